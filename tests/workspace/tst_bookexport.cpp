/*
 * Checks book export in every format against a small book written to disk. Each test fills a
 * BookFixture, turns it into an ExportRequest through readBookFromDisk and requestFromDisk, edits
 * the options, runs runExport, and then inspects the bytes, the zip entries read back with libzip,
 * or the verdict of epubcheck or pandoc, skipping only the external check when that tool is
 * absent. The cancel and failure cases check that no output file is created and that an existing
 * one is kept.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <zip.h>

#include <atomic>

#include "bookfixture.h"
#include "testsupport.h"
#include "workspace/export/exportjob.h"
#include "workspace/legacyencoding.h"

using namespace Qt::StringLiterals;

namespace {

// Entry names and contents of a zip file, in archive order.
QList<std::pair<QString, QByteArray>> zipEntries(const QString& path)
{
    QList<std::pair<QString, QByteArray>> out;
    int error = 0;
    // An unreadable archive yields an empty list, so the lookups that follow find nothing and the
    // comparisons fail.
    zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // st.size is the uncompressed size, so the buffer holds the whole entry.
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        out.append({QString::fromUtf8(st.name), bytes});
    }
    zip_discard(z);
    return out;
}

struct ToolRun
{
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(600000);
    // A crash or timeout reports -1; output merges stdout and stderr to serve as the failure
    // message.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// epubcheck as a command: Debian installs it as a jar that runs through the
// system's jar handler, which a container may lack, so java runs the jar itself.
std::optional<QStringList> epubcheckCommand()
{
    // The jar run by java is tried before an epubcheck command on the path.
    const QString jar = u"/usr/share/java/epubcheck.jar"_s;
    const QString java = QStandardPaths::findExecutable(u"java"_s);
    if (QFileInfo::exists(jar) && !java.isEmpty())
        return QStringList{java, u"-jar"_s, jar};
    const QString tool = QStandardPaths::findExecutable(u"epubcheck"_s);
    if (!tool.isEmpty())
        return QStringList{tool};
    return std::nullopt;
}

ToolRun epubcheck(const QStringList& command, const QString& file)
{
    // The first word is the program and the rest its arguments, e.g. {java, -jar, jar} runs java
    // -jar jar file.
    return runTool(command.first(), command.mid(1) + QStringList{file});
}

} // namespace

class TestBookExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void txtInGb18030WithLayout();
    void txtAsWrittenWithByteOrderMark();
    void markdownBook();
    void oneVolume();
    void epubPassesEpubcheck();
    void largeEpubPassesEpubcheck();
    void docxReadsBackThroughPandoc();
    void sourceArchiveHoldsTheSources_data();
    void sourceArchiveHoldsTheSources();
    void cancelledExportLeavesNothing();
    void failuresWriteNothing();

private:
    // A small book: a prologue, two volumes, an afterword.
    void putBook(BookFixture& f) const;
    ExportRequest request(BookFixture& f, ExportFormat format, const QString& volume = {}) const;
};

// Chapters are written out of reading order, so the expected orders below come from the export,
// not from creation order; the rules file in the book's data folder is not a chapter.
void TestBookExport::putBook(BookFixture& f) const
{
    f.put(u"楔子.md"_s, u8(u"# 楔子\n\n夜色**很深**。\n\n\n\n风从山口吹来。\n"_s));
    f.put(u"第一卷 初入/第二章 夜行.md"_s, u8(u"他走进*雨*里。\n她没有回头。\n\n---\n\n天亮了。"_s));
    f.put(u"第一卷 初入/第一章 出发.md"_s, u8(u"# 第一章 出发\n\n清晨，[小镇](other.md)醒来。\n"_s));
    f.put(u"第二卷 风云/第十章.md"_s, u8(u"## 第十章 重逢\n\n> 旧信一封。\n\n- 刀\n- 剑\n"_s));
    f.put(u"后记.md"_s, u8(u"谢谢读到这里的你。"_s));
    f.put(u".zentora/rules.md"_s, u8(u"规则"_s));
}

ExportRequest TestBookExport::request(BookFixture& f, ExportFormat format, const QString& volume) const
{
    // Reads the book afresh, so files put before the call are included.
    const auto book = readBookFromDisk(*f.files, f.book);
    Q_ASSERT(book.ok());
    auto r = requestFromDisk(book.value(), volume);
    Q_ASSERT(r.ok());
    ExportRequest out = r.value();
    // A fixed title and a target under root/out, outside the book folder, keep names and headings
    // in the checks predictable.
    out.book.title = u"山河"_s;
    out.options.format = format;
    QDir().mkpath(f.root.filePath(u"out"_s));
    out.outPath = f.root.filePath(u"out/山河."_s + exportFormatSuffix(format));
    return out;
}

void TestBookExport::txtInGb18030WithLayout()
{
    BookFixture f;
    putBook(f);
    ExportRequest r = request(f, ExportFormat::Txt);
    r.options.encoding = TextEncoding::Gb18030;
    r.options.layout = true;
    r.options.crlf = true;
    QVERIFY2(runExport(*f.files, r).ok(), qPrintable(runExport(*f.files, r).error()));
    const QByteArray bytes = fileBytes(r.outPath);
    // With crlf, every line feed must belong to a CRLF pair.
    QVERIFY(!bytes.contains('\n') || bytes.count("\r\n") == bytes.count('\n'));
    const auto text = decodeFrom(bytes, "GB18030");
    QVERIFY(text);
    const QString expected = uR"(楔子

　　夜色很深。

　　风从山口吹来。


第一卷 初入


第一章 出发

　　清晨，小镇醒来。


第二章 夜行

　　他走进雨里。

　　她没有回头。

＊　＊　＊

　　天亮了。


第二卷 风云


第十章 重逢

　　旧信一封。

　　• 刀

　　• 剑


后记

　　谢谢读到这里的你。
)"_s;
    // Line endings were checked above, so CRLF is folded to LF before the text comparison.
    QCOMPARE(QString(*text).replace(u"\r\n"_s, u"\n"_s), expected);
}

void TestBookExport::txtAsWrittenWithByteOrderMark()
{
    BookFixture f;
    f.put(u"第2章.md"_s, u8(u"**二**\n"_s));
    f.put(u"第1章.md"_s, u8(u"一"_s));
    ExportRequest r = request(f, ExportFormat::Txt);
    r.options.encoding = TextEncoding::Utf8Bom;
    QVERIFY2(runExport(*f.files, r).ok(), qPrintable(runExport(*f.files, r).error()));
    // As written: Markdown marks stay, chapters follow their numbers though 第2章 was written first,
    // titles come from file names, and the UTF-8 byte order mark leads.
    QCOMPARE(fileBytes(r.outPath), QByteArray("\xEF\xBB\xBF") + u8(u"第1章\n\n一\n\n\n第2章\n\n**二**\n"_s));
}

void TestBookExport::markdownBook()
{
    BookFixture f;
    f.put(u"第二章.md"_s, u8(u"# 第二章 远行\n\n路很长。\n"_s));
    f.put(u"第一章.md"_s, u8(u"开始。"_s));
    const ExportRequest r = request(f, ExportFormat::Markdown);
    QVERIFY2(runExport(*f.files, r).ok(), qPrintable(runExport(*f.files, r).error()));
    // The book title is the top heading and chapters are second-level; 第二章's own heading gives its
    // title and leaves the body, while 第一章 takes its file name.
    QCOMPARE(QString::fromUtf8(fileBytes(r.outPath)),
             u"# 山河\n\n## 第一章\n\n开始。\n\n## 第二章 远行\n\n路很长。\n"_s);
}

void TestBookExport::oneVolume()
{
    BookFixture f;
    putBook(f);
    // Naming a volume keeps only that folder's chapters, in reading order.
    const ExportRequest r = request(f, ExportFormat::Markdown, u"第一卷 初入"_s);
    QCOMPARE(r.book.chapters.size(), 2);
    QCOMPARE(r.book.chapters.at(0).title, u"第一章 出发"_s);
    QCOMPARE(r.book.chapters.at(1).title, u"第二章 夜行"_s);
    const auto missing = readBookFromDisk(*f.files, f.book);
    // An unknown volume name makes the request fail.
    QVERIFY(!requestFromDisk(missing.value(), u"第九卷"_s).ok());
}

void TestBookExport::epubPassesEpubcheck()
{
    BookFixture f;
    putBook(f);
    // One chapter crammed with a table, strikethrough, raw HTML, an image with no file, an
    // external link, a task item, a code block holding a tag and a form feed, so epubcheck sees
    // how each is rendered.
    f.put(u"第二卷 风云/第十一章.md"_s, u8(u"| 人 | 物 |\n|:--|--:|\n| 甲 | 乙 |\n\n~~删~~ <b>raw</b> "
                                           u"![图](x.png) [外](https://example.com)\n\n"
                                           u"- [x] 完成\n\n```\ncode <tag>\n```\n\x0c"_s));
    ExportRequest r = request(f, ExportFormat::Epub);
    r.book.author = u"佚名"_s;
    QVERIFY2(runExport(*f.files, r).ok(), qPrintable(runExport(*f.files, r).error()));

    // The first entry is `mimetype`, stored without compression.
    const QByteArray bytes = fileBytes(r.outPath);
    // A ZIP local header is 30 bytes before the name, so the first name starts at offset 30;
    // offset 8 is the compression method, 0 meaning stored, and the content right after the 8-byte
    // name shows there is no extra field.
    QCOMPARE(bytes.mid(30, 8), QByteArray("mimetype"));
    QCOMPARE(bytes.at(8), char(0));
    QCOMPARE(bytes.mid(38, 20), QByteArray("application/epub+zip"));
    const auto entries = zipEntries(r.outPath);
    QByteArray nav;
    for (const auto& [name, content] : entries)
        if (name == u"OEBPS/nav.xhtml"_s)
            nav = content;
    // The table of contents by volume and chapter.
    const QString navText = QString::fromUtf8(nav);
    QVERIFY(navText.indexOf(u"楔子"_s) < navText.indexOf(u"第一卷 初入"_s));
    QVERIFY(navText.indexOf(u"第一卷 初入"_s) < navText.indexOf(u"第一章 出发"_s));
    QVERIFY(navText.indexOf(u"第十章 重逢"_s) < navText.indexOf(u"第十一章"_s));

    const auto checker = epubcheckCommand();
    // Skipped only after the structural checks above have run.
    if (!checker)
        QSKIP("epubcheck is not installed");
    const ToolRun run = epubcheck(*checker, r.outPath);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // A clean exit is not enough: any warning fails too.
    QVERIFY2(!run.output.contains(u"WARNING"_s) && !run.output.contains(u"ERROR"_s), qPrintable(run.output));
}

void TestBookExport::largeEpubPassesEpubcheck()
{
    const auto checker = epubcheckCommand();
    if (!checker)
        QSKIP("epubcheck is not installed");
    // Generated here rather than kept: a book of many volumes and chapters.
    BookFixture f;
    // One hundred chapters per volume: chapter i goes to volume (i − 1) / 100 + 1, so chapter 100
    // is in volume 1, chapter 101 in volume 2, twenty volumes in all.
    const int chapters = 2000;
    for (int i = 1; i <= chapters; ++i)
        f.put(u"第%1卷/第%2章.md"_s.arg((i - 1) / 100 + 1).arg(i),
              u8(u"# 第%1章 标题\n\n第一段，*强调*。\n第二段。\n"_s.arg(i)));
    const ExportRequest r = request(f, ExportFormat::Epub);
    QCOMPARE(r.book.chapters.size(), chapters);
    // Index 9 is 第10章 only under numeric ordering; plain character order would put it second,
    // after 第100章.
    QCOMPARE(r.book.chapters.at(9).title, u"第10章 标题"_s);
    QVERIFY2(runExport(*f.files, r).ok(), qPrintable(runExport(*f.files, r).error()));
    const ToolRun run = epubcheck(*checker, r.outPath);
    // Only the first 2000 characters of the report go into the message.
    QVERIFY2(run.exitCode == 0, qPrintable(run.output.left(2000)));
    QVERIFY2(!run.output.contains(u"WARNING"_s) && !run.output.contains(u"ERROR"_s),
             qPrintable(run.output.left(2000)));
}

void TestBookExport::docxReadsBackThroughPandoc()
{
    BookFixture f;
    putBook(f);
    ExportRequest r = request(f, ExportFormat::Docx);
    r.options.docxFont = u"仿宋"_s;
    QVERIFY2(runExport(*f.files, r).ok(), qPrintable(runExport(*f.files, r).error()));
    const auto entries = zipEntries(r.outPath);
    QByteArray styles;
    for (const auto& [name, content] : entries)
        if (name == u"word/styles.xml"_s)
            styles = content;
    // The chosen font must reach the East Asian font attribute of the styles.
    QVERIFY(QString::fromUtf8(styles).contains(u"w:eastAsia=\"仿宋\""_s));

    const QString pandoc = QStandardPaths::findExecutable(u"pandoc"_s);
    if (pandoc.isEmpty())
        QSKIP("pandoc is not installed");
    const ToolRun run =
        runTool(pandoc, {u"-f"_s, u"docx"_s, u"-t"_s, u"markdown"_s, u"--wrap=none"_s, r.outPath});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // Blank lines dropped and each line trimmed, so paragraphs can be matched as whole lines.
    QStringList lines = run.output.split(u'\n', Qt::SkipEmptyParts);
    for (QString& l : lines)
        l = l.trimmed();
    // Every chapter is a level-one heading, in reading order, with its text.
    QStringList headings;
    for (const QString& l : lines)
        if (l.startsWith(u"# "_s))
            headings.append(l.mid(2));
    // Only chapters become level-one headings; the volume titles do not show up as such.
    QCOMPARE(headings,
             (QStringList{u"楔子"_s, u"第一章 出发"_s, u"第二章 夜行"_s, u"第十章 重逢"_s, u"后记"_s}));
    // Emphasis survives as Markdown marks, while the link around 小镇 is reduced to its text.
    for (const QString& para :
         {u"夜色**很深**。"_s, u"风从山口吹来。"_s, u"清晨，小镇醒来。"_s, u"他走进*雨*里。"_s,
          u"她没有回头。"_s, u"天亮了。"_s, u"旧信一封。"_s, u"谢谢读到这里的你。"_s})
        QVERIFY2(lines.contains(para), qPrintable(para + u" missing in:\n"_s + run.output));
}

void TestBookExport::sourceArchiveHoldsTheSources_data()
{
    QTest::addColumn<bool>("includeBookData");
    QTest::newRow("sources only") << false;
    QTest::newRow("with the book's data") << true;
}

void TestBookExport::sourceArchiveHoldsTheSources()
{
    QFETCH(bool, includeBookData);
    BookFixture f;
    putBook(f);
    // A trashed chapter in the book's data folder, absent from both expected lists.
    f.put(u".zentora/trash/旧.md"_s, "old");
    ExportRequest r = request(f, ExportFormat::SourceArchive);
    r.options.includeBookData = includeBookData;
    // An edit not yet saved goes in as the author sees it.
    r.unsaved.insert(u"后记.md"_s, u"改过的后记"_s);
    QVERIFY2(runExport(*f.files, r).ok(), qPrintable(runExport(*f.files, r).error()));
    QMap<QString, QByteArray> got;
    for (const auto& [name, bytes] : zipEntries(r.outPath))
        got.insert(name, bytes);
    QStringList expected{u"山河/楔子.md"_s, u"山河/第一卷 初入/第一章 出发.md"_s,
                         u"山河/第一卷 初入/第二章 夜行.md"_s, u"山河/第二卷 风云/第十章.md"_s,
                         u"山河/后记.md"_s};
    if (includeBookData)
        expected.append(u"山河/.zentora/rules.md"_s);
    // QMap returns its keys sorted, so the expected list is sorted to match.
    expected.sort();
    QCOMPARE(got.keys(), expected);
    QCOMPARE(got.value(u"山河/后记.md"_s), u8(u"改过的后记"_s));
    // Saved chapters are copied byte for byte.
    QCOMPARE(got.value(u"山河/楔子.md"_s), f.bytes(u"楔子.md"_s));
}

void TestBookExport::cancelledExportLeavesNothing()
{
    BookFixture f;
    for (int i = 1; i <= 30; ++i)
        f.put(u"第%1章.md"_s.arg(i), u8(u"正文"_s));
    for (ExportFormat format : {ExportFormat::Txt, ExportFormat::Epub, ExportFormat::Docx,
                                ExportFormat::Markdown, ExportFormat::SourceArchive}) {
        const ExportRequest r = request(f, format);
        std::atomic<bool> cancel = false;
        // Sets the flag once three units are done; the same atomic is passed as the cancel flag,
        // so runExport sees it mid-run.
        ExportProgress progress{[&](qsizetype done, qsizetype) {
                                    if (done >= 3)
                                        cancel = true;
                                },
                                &cancel};
        const Status s = runExport(*f.files, r, progress);
        QVERIFY(!s.ok());
        QCOMPARE(s.error(), exportCancelledText());
        // A cancelled run leaves no file at the target.
        QVERIFY(!QFileInfo::exists(r.outPath));
        // An earlier export at that place stays as it was.
        writeFixture(r.outPath, "earlier");
        // cancel is still set from the first run, so this run stops too, and the earlier file must
        // survive.
        QVERIFY(!runExport(*f.files, r, progress).ok());
        QCOMPARE(fileBytes(r.outPath), QByteArray("earlier"));
        QFile::remove(r.outPath);
    }
    // No temporary or partial file remains from any format.
    QCOMPARE(
        QDir(f.root.filePath(u"out"_s)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
}

void TestBookExport::failuresWriteNothing()
{
    BookFixture f;
    f.put(u"第1章.md"_s, u8(u"𠀀 and ☃"_s));
    ExportRequest r = request(f, ExportFormat::Txt);
    // Into the book's own data folder: refused.
    r.outPath = f.abs(u".zentora/out.txt"_s);
    QVERIFY(!runExport(*f.files, r).ok());
    QVERIFY(!f.exists(u".zentora/out.txt"_s));
    // No chapters.
    r = request(f, ExportFormat::Epub);
    // An empty chapter list fails before any file is written.
    r.book.chapters.clear();
    QVERIFY(!runExport(*f.files, r).ok());
    QVERIFY(!QFileInfo::exists(r.outPath));
}

QTEST_GUILESS_MAIN(TestBookExport)
#include "tst_bookexport.moc"
