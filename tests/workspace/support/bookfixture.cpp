/*
 * Sets up a book store over a temporary folder and supplies helpers that write fixtures in a
 * chosen encoding and read files back. The constructor chains permissions, FileService, FileOps
 * and BookStore, each built over the one before, so tests reach the disk only through that stack.
 * put, bytes and exists take paths relative to the book folder and go through abs. snapshot and
 * entriesBelow capture a folder's state for before-and-after comparisons.
 */
#include "bookfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <QCoro/QCoroTask>

#include <unicode/ucnv.h>

#include "testsupport.h"

BookFixture::BookFixture()
{
    // Both levels of the book path are non-ASCII, so every test using the fixture also passes CJK
    // names through the file layer.
    book = root.path() + QStringLiteral("/书库/长夜");
    QDir().mkpath(book);
    permissions = testPermissions(root.path() + QStringLiteral("/user"));
    service = std::make_unique<FileService>(*permissions);
    files = std::make_unique<FileOps>(*service);
    store = std::make_unique<BookStore>(*files, ui);
    // The clock reads now on each call, so a test moves time by assigning f.now between steps.
    store->setClock([this] { return now; });
    dialogs = std::make_unique<DialogScript>(ui);
}

void BookFixture::put(const QString& rel, const QByteArray& utf8) const
{
    writeFixture(abs(rel), utf8);
}

QByteArray BookFixture::bytes(const QString& rel) const
{
    return fileBytes(abs(rel));
}

bool BookFixture::exists(const QString& rel) const
{
    return QFileInfo::exists(abs(rel));
}

QString BookFixture::abs(const QString& rel) const
{
    return book + QLatin1Char('/') + rel;
}

void BookFixture::load()
{
    // waitFor spins the event loop until the load ends, which lets DialogScript's queued answers
    // fire during it.
    const Status loaded = QCoro::waitFor(store->loadWorkspace(book));
    Q_ASSERT(loaded.ok());
}

QByteArray u8(const QString& s)
{
    return s.toUtf8();
}

QByteArray gb18030(const QString& s)
{
    return encoded(s, "GB18030");
}

QByteArray encoded(const QString& s, const char* encoding)
{
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding, &error);
    // Fail on a character the encoding lacks rather than write a substitute.
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    // Four bytes per UTF-16 unit plus four: a 3-unit string gets a 16-byte buffer.
    QByteArray bytes(s.size() * 4 + 4, Qt::Uninitialized);
    const int32_t length =
        ucnv_fromUChars(converter, bytes.data(), int32_t(bytes.size()),
                        reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()), &error);
    ucnv_close(converter);
    // Any failure, an unmappable character included, aborts the whole test program through qFatal.
    if (U_FAILURE(error))
        qFatal("cannot write the fixture in %s: %s", encoding, u_errorName(error));
    // Drops the uninitialised tail beyond the converted bytes.
    bytes.truncate(length);
    return bytes;
}

QList<LegacySample> legacySamples()
{
    using namespace Qt::StringLiterals;
    return {
        {"GB18030",
         u"第一章 开端\n夜色沉沉，他推开那扇旧木门，屋里的灯还亮着。母亲坐在桌边缝衣服，听见声音抬起头来。"_s},
        {"Big5",
         u"第一章 開端\n夜色沉沉，他推開那扇舊木門，屋裡的燈還亮著。母親坐在桌邊縫衣服，聽見聲音抬起頭來。"_s},
        {"Shift_JIS",
         u"第一章 はじまり\n夜が更けて、彼は古い木の扉を開けた。部屋の明かりはまだついていた。"_s},
        {"EUC-KR", u"제1장 시작\n밤이 깊어지자 그는 오래된 나무 문을 열었다. 방의 불은 아직 켜져 있었다."_s},
    };
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Files only, so an emptied folder leaves no key; Hidden makes the book's dot-folders count.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), fileBytes(path));
    }
    return files;
}

QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}
