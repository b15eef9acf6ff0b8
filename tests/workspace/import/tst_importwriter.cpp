// Writing an import into the book: where, under which names, and undoing it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <QCoro/QCoroFuture>

#include "support/bookfixture.h"
#include "testsupport.h"
#include "workspace/chapterhistory.h"
#include "workspace/import/importsource.h"
#include "workspace/import/importwriter.h"
#include "workspace/import/novelsplit.h"
#include "workspace/paths.h"

using namespace Qt::StringLiterals;

namespace {

ImportPlan novel(const QString& text)
{
    // Splits with the default heading pattern, as an import does without a custom one.
    return splitNovel(text, headingExpression(defaultHeadingPattern()));
}

// Every file below `folder` (not `.zentora`), relative to it.
QStringList filesBelow(const QString& folder)
{
    // snapshot() keys are paths relative to the folder. Those under .zentora are skipped so only
    // the book's own files are compared.
    QStringList out;
    const QStringList all = snapshot(folder).keys();
    for (const QString& rel : all)
        if (!rel.startsWith(u".zentora"_s))
            out.append(rel);
    return out;
}

// A chapter body of about `chars` characters in paragraphs indented the
// Chinese way, different for every `seed`.
QString body(int seed, int chars)
{
    // The pool is indexed from the seed and position in steps of 7, so each seed gives different
    // text.
    static const QString pool =
        u"夜色沉沉他推开那扇旧木门屋里的灯还亮着母亲坐在桌边缝衣服听见声音抬起头来风从窗外吹进"
        u"雨落在青石板上远处传来钟声城中的人都睡了只有他还醒着"_s;
    QString out;
    int n = 0;
    // Each paragraph adds 61 to the count, 60 pool characters plus the full stop, not counting the
    // indent. For 3,100 that gives 51 paragraphs, ending at 3,111.
    while (n < chars) {
        QString paragraph = u"　　"_s;
        for (int i = 0; i < 60; ++i)
            paragraph += pool.at((seed * 31 + n + i * 7) % pool.size());
        paragraph += u"。"_s;
        out += paragraph + u'\n';
        n += 61;
    }
    // Drops the final newline so the body ends with a full stop.
    out.chop(1);
    return out;
}

} // namespace

class TestImportWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesIntoChosenFolder();
    void neverReplacesAnything();
    void cancelRemovesWhatItWrote();
    void targetMustBeFolderOfTheBook_data();
    void targetMustBeFolderOfTheBook();
    void importIsRecordedInHistory();
    void largeGb18030NovelImportsExactly();
};

void TestImportWriter::writesIntoChosenFolder()
{
    BookFixture f;
    // The title line becomes the preface, the volume a folder, and the two chapters files inside
    // it.
    const ImportPlan plan =
        novel(u"书名\n第一卷 风起\n第一章 开端\n他来了。\n第二章 归来\n她走了。\n完。\n"_s);
    const QString target = importTarget(f.book, u"导入"_s).value();
    const ImportResult result = writeImport(*f.files, target, plan);
    QVERIFY(result.status.ok());
    QCOMPARE(result.written,
             (QStringList{f.abs(u"导入/前言.md"_s), f.abs(u"导入/第一卷 风起/第一章 开端.md"_s),
                          f.abs(u"导入/第一卷 风起/第二章 归来.md"_s)}));
    // Only folders this import made are listed, which is what a cancel removes.
    QCOMPARE(result.createdFolders, (QStringList{f.abs(u"导入"_s), f.abs(u"导入/第一卷 风起"_s)}));
    QCOMPARE(f.bytes(u"导入/前言.md"_s), u8(u"书名\n"_s));
    // The last chapter runs to the end of the text, so 完。 belongs to it.
    QCOMPARE(f.bytes(u"导入/第一卷 风起/第二章 归来.md"_s), u8(u"# 第二章 归来\n\n她走了。\n完。\n"_s));
}

void TestImportWriter::neverReplacesAnything()
{
    BookFixture f;
    f.put(u"第一章 开端.md"_s, "mine");
    f.put(u"第一卷/第三章.md"_s, "mine too");
    // Two chapters share a title, and a third clashes with a file in an existing folder.
    const ImportPlan plan = novel(u"第一章 开端\n新的。\n第一章 开端\n又一个。\n第一卷\n第三章\n卷中。"_s);
    const ImportResult result = writeImport(*f.files, f.book, plan);
    QVERIFY(result.status.ok());
    // Taken names get a suffix counting up from (2). A clash inside 第一卷 gives a new 第一卷 (2) folder
    // rather than renaming the chapter.
    QCOMPARE(result.written, (QStringList{f.abs(u"第一章 开端 (2).md"_s), f.abs(u"第一章 开端 (3).md"_s),
                                          f.abs(u"第一卷 (2)/第三章.md"_s)}));
    QCOMPARE(f.bytes(u"第一章 开端.md"_s), QByteArray("mine"));
    QCOMPARE(f.bytes(u"第一卷/第三章.md"_s), QByteArray("mine too"));
    QCOMPARE(f.bytes(u"第一章 开端 (3).md"_s), u8(u"# 第一章 开端\n\n又一个。\n"_s));
}

void TestImportWriter::cancelRemovesWhatItWrote()
{
    BookFixture f;
    f.put(u"正文/旧章.md"_s, "old");
    QString text;
    for (int i = 1; i <= 20; ++i)
        text += u"第%1卷\n第%1章\n正文。\n"_s.arg(i);
    const ImportPlan plan = novel(text);
    const QStringList before = filesBelow(f.book);
    ImportProgress progress;
    // The author cancels while the fourth file is being written.
    progress.fileWritten = [&progress](int done) {
        if (done == 3)
            progress.cancelled = true;
    };
    const ImportResult result =
        writeImport(*f.files, importTarget(f.book, u"正文/导入"_s).value(), plan, &progress);
    QVERIFY(result.cancelled);
    QVERIFY(result.status.ok());
    // A cancelled import reports nothing written and removes its files and the target folder it
    // made, while the existing 正文 folder is kept.
    QVERIFY(result.written.isEmpty());
    QCOMPARE(progress.done.load(), 3);
    QCOMPARE(filesBelow(f.book), before);
    QVERIFY(!QFileInfo::exists(f.abs(u"正文/导入"_s)));
    QVERIFY(QFileInfo(f.abs(u"正文"_s)).isDir());
}

void TestImportWriter::targetMustBeFolderOfTheBook_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("target"); // relative to the book; "-" when refused
    QTest::newRow("the book itself") << u""_s << u""_s;
    QTest::newRow("a folder of the book") << u"正文"_s << u"正文"_s;
    // A trailing slash is dropped, and a folder that does not exist yet is accepted.
    QTest::newRow("a new folder") << u"正文/导入/"_s << u"正文/导入"_s;
    QTest::newRow("backslashes") << u"正文\\导入"_s << u"正文/导入"_s;
    QTest::newRow("absolute inside") << u"<book>/正文"_s << u"正文"_s;
    // The refused rows are the program's folder (even when reached through ..), any hidden folder,
    // paths leaving the book, a file, and a link pointing outside.
    QTest::newRow("the program's folder") << u".zentora"_s << u"-"_s;
    QTest::newRow("inside the program's folder") << u"正文/../.zentora/trash"_s << u"-"_s;
    QTest::newRow("a hidden folder") << u".git"_s << u"-"_s;
    QTest::newRow("up and out") << u"../别的书"_s << u"-"_s;
    QTest::newRow("absolute outside") << u"<root>/别处"_s << u"-"_s;
    QTest::newRow("a file") << u"正文/旧章.md"_s << u"-"_s;
    QTest::newRow("through a link out") << u"外链/新"_s << u"-"_s;
}

void TestImportWriter::targetMustBeFolderOfTheBook()
{
    QFETCH(QString, folder);
    QFETCH(QString, target);
    BookFixture f;
    f.put(u"正文/旧章.md"_s, "old");
    QDir().mkpath(f.root.filePath(u"别处"_s));
    // 外链 inside the book links to a folder beside it, so a path through it leads out of the book.
    QVERIFY(QFile::link(f.root.filePath(u"别处"_s), f.abs(u"外链"_s)));
    // The placeholders become absolute paths only here, because the fixture's folders exist only
    // once the test runs.
    folder.replace(u"<book>"_s, f.book).replace(u"<root>"_s, f.root.path());
    const Result<QString> result = importTarget(f.book, folder);
    if (target == u"-"_s) {
        QVERIFY(!result.ok());
        QVERIFY(result.error().startsWith(u"只能导入到作品内的文件夹"_s));
    } else {
        QVERIFY2(result.ok(), qPrintable(result.error()));
        QCOMPARE(result.value(), target.isEmpty() ? f.book : f.abs(target));
    }
}

void TestImportWriter::importIsRecordedInHistory()
{
    BookFixture f;
    ChapterHistory history;
    history.setBook(f.book);
    const ImportPlan plan = novel(u"第一章 开端\n他来了。"_s);
    const ImportResult result = writeImport(*f.files, f.book, plan);
    // recordImport puts each written file into the history with the cause 导入.
    recordImport(history, result, plan);
    // A state read with result() runs at once if it can: let the records go first.
    history.waitForIdle();
    const QList<HistoryState> states = history.states(f.abs(u"第一章 开端.md"_s)).result();
    QCOMPARE(states.size(), 1);
    QCOMPARE(states[0].cause, u"导入"_s);
    // The recorded state is the file exactly as written, heading included.
    QCOMPARE(history.text(f.abs(u"第一章 开端.md"_s), states[0].id).result(),
             std::optional<QString>(u"# 第一章 开端\n\n他来了。\n"_s));
}

void TestImportWriter::largeGb18030NovelImportsExactly()
{
    BookFixture f;
    // 序章, five volumes of 99 chapters (numbered in Arabic and full-width
    // digits), four 番外: 500 chapters, about 3 MB in GB18030.
    struct Expected
    {
        QString rel;
        QString text;
    };
    QList<Expected> expected;
    QString text;
    const auto chapter = [&](const QString& folder, const QString& title, const QString& content) {
        text += title + u"\n\n"_s + content + u"\n\n"_s;
        // Each expected file sits in its volume folder, or at the top when there is none, with its
        // title as a Markdown heading.
        expected.append({(folder.isEmpty() ? QString() : folder + u'/') + title + u".md"_s,
                         u"# "_s + title + u"\n\n"_s + content + u'\n'});
    };
    chapter(QString(), u"序章 长夜将尽"_s, body(0, 3100));
    static const QStringList volumeNumbers{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s};
    int n = 0;
    for (const QString& v : volumeNumbers) {
        const QString volume = u"第%1卷 卷名%1"_s.arg(v);
        text += volume + u"\n\n"_s;
        for (int i = 0; i < 99; ++i) {
            ++n;
            QString number = QString::number(n);
            if (n % 2 == 0)
                for (QChar& c : number)
                    c = QChar(c.unicode() - u'0' + 0xFF10); // full-width digits
            QString content = body(n, 3100);
            if (n == 250) // a heading-like line inside the chapter, and one within a line
                content += u"\n第三百章的时候，他已经离开了这座城市。\n　　他翻到第二章，停住了。"_s;
            chapter(volume, u"第%1章 标题%2"_s.arg(number).arg(n), content);
        }
    }
    for (int i = 1; i <= 4; ++i)
        chapter(u"第五卷 卷名五"_s, u"番外%1"_s.arg(i), body(1000 + i, 3100));
    const QString source = f.root.filePath(u"长夜.txt"_s);
    writeFixture(source, gb18030(text));
    // Confirms the fixture really is larger than 3 MB.
    QVERIFY(QFileInfo(source).size() > 3'000'000);

    // planImport is given default options, so it detects the encoding itself.
    const Result<ImportPlan> plan = planImport(*f.service, {source}, ImportOptions{});
    QVERIFY2(plan.ok(), qPrintable(plan.error()));
    QCOMPARE(plan.value().encoding, u"GB18030"_s);
    QCOMPARE(plan.value().files.size(), 500);
    const ImportResult result = writeImport(*f.files, f.book, plan.value());
    QVERIFY(result.status.ok());
    QCOMPARE(result.written.size(), 500);
    // Files are written in reading order, matching the expected list one to one.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(result.written[i], f.abs(expected[i].rel));
        QCOMPARE(QString::fromUtf8(f.bytes(expected[i].rel)), expected[i].text);
    }
    // Exactly 500 files exist in the book, with nothing extra written.
    QCOMPARE(filesBelow(f.book).size(), 500);
}

QTEST_GUILESS_MAIN(TestImportWriter)
#include "tst_importwriter.moc"
