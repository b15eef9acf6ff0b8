#include "bookfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <QCoro/QCoroTask>

#include "testsupport.h"

BookFixture::BookFixture()
{
    book = root.path() + QStringLiteral("/书库/长夜");
    QDir().mkpath(book);
    permissions = testPermissions(root.path() + QStringLiteral("/user"));
    service = std::make_unique<FileService>(*permissions);
    files = std::make_unique<FileOps>(*service);
    store = std::make_unique<BookStore>(*files, ui);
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
    const Status loaded = QCoro::waitFor(store->loadWorkspace(book));
    Q_ASSERT(loaded.ok());
}

QByteArray u8(const QString& s)
{
    return s.toUtf8();
}

QByteArray gb18030(const QString& s)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(s);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), fileBytes(path));
    }
    return files;
}
