// Reading a novel kept as one .txt: its encoding, and where it splits.
#include <QStringEncoder>
#include <QTest>

#include "support/bookfixture.h"
#include "workspace/import/importtext.h"
#include "workspace/import/novelsplit.h"

using namespace Qt::StringLiterals;

namespace {

// Encodes with or without a byte-order mark, so detection is tested both ways.
QByteArray utf16(const QString& s, QStringConverter::Encoding e, bool bom)
{
    QStringEncoder encoder(e, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(s);
}

// Each file of a plan as "folder/title" (no folder: the title alone).
QStringList layout(const ImportPlan& plan)
{
    QStringList out;
    for (const ImportFile& f : plan.files)
        out.append(f.folder.isEmpty() ? f.title : f.folder + u'/' + f.title);
    return out;
}

} // namespace

class TestNovelImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodingIsDetected_data();
    void encodingIsDetected();
    void chosenEncodingIsUsed();
    void novelSplitsAtHeadings_data();
    void novelSplitsAtHeadings();
    void chapterTextIsKeptExactly();
    void prefaceIsKept();
    void authorsPatternSplits();
    void invalidPatternSaysWhy();
};

void TestNovelImport::encodingIsDetected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    // Each row decodes to the same sample, so every encoding can expect the same text back.
    const QString gb = legacySamples()[0].text;
    const QString big5 = legacySamples()[1].text;
    QTest::newRow("UTF-8") << u8(gb) << u"UTF-8"_s << gb;
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + u8(gb) << u"UTF-8"_s << gb;
    QTest::newRow("UTF-16LE with mark") << utf16(gb, QStringConverter::Utf16LE, true) << u"UTF-16LE"_s << gb;
    QTest::newRow("UTF-16BE with mark") << utf16(gb, QStringConverter::Utf16BE, true) << u"UTF-16BE"_s << gb;
    // Without a mark, UTF-16LE has to be recognised from the bytes alone.
    QTest::newRow("UTF-16LE without mark")
        << utf16(gb, QStringConverter::Utf16LE, false) << u"UTF-16LE"_s << gb;
    QTest::newRow("GB18030") << gb18030(gb) << u"GB18030"_s << gb;
    QTest::newRow("Big5") << encoded(big5, "Big5") << u"Big5"_s << big5;
    // Reading also turns CRLF line breaks into LF.
    QTest::newRow("Windows line breaks")
        << u8(u"第一章\r\n他来了。\r\n"_s) << u"UTF-8"_s << u"第一章\n他来了。\n"_s;
}

void TestNovelImport::encodingIsDetected()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    QCOMPARE(detectImportEncoding(bytes), encoding);
    const ImportText read = readImportText(bytes);
    QCOMPARE(read.encoding, encoding);
    // text holds a value only when the bytes decode in the chosen encoding.
    QVERIFY(read.text);
    QCOMPARE(*read.text, text);
}

void TestNovelImport::chosenEncodingIsUsed()
{
    const QString big5 = legacySamples()[1].text;
    const QByteArray bytes = encoded(big5, "Big5");
    // The author's choice wins over the detector: read as GB18030 the bytes
    // give other characters, and as UTF-8 none at all.
    const ImportText asGb = readImportText(bytes, u"GB18030"_s);
    QCOMPARE(asGb.encoding, u"GB18030"_s);
    QVERIFY(asGb.text);
    // As GB18030 the Big5 bytes give some text, just not the original.
    QVERIFY(*asGb.text != big5);
    const ImportText asUtf8 = readImportText(bytes, u"UTF-8"_s);
    QVERIFY(!asUtf8.text);
    // A lower-case name such as gbk counts as known.
    QVERIFY(isKnownEncoding(u"gbk"_s));
    QVERIFY(!isKnownEncoding(u"no-such-encoding"_s));
}

void TestNovelImport::novelSplitsAtHeadings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("Chinese numerals")
        << u"第一章 开端\n他来了。\n第二十一章 归来\n她走了。\n第一百零一章\n完。"_s
        << QStringList{u"第一章 开端"_s, u"第二十一章 归来"_s, u"第一百零一章"_s};
    // Numbers may be Arabic or full-width, and 回 and 节 mark headings as well as 章.
    QTest::newRow("Arabic and full-width numbers")
        << u"第1章 a\nx\n第２章　b\ny\n第10回 c\nz\n第3节\nw"_s
        << QStringList{u"第1章 a"_s, u"第２章　b"_s, u"第10回 c"_s, u"第3节"_s};
    QTest::newRow("named parts") << u"序章 长夜\na\n楔子\nb\n番外 一\nc\n尾声\nd\n后记\ne"_s
                                 << QStringList{u"序章 长夜"_s, u"楔子"_s, u"番外 一"_s, u"尾声"_s,
                                                u"后记"_s};
    // A volume heading starts a folder. Text between it and the first chapter becomes a 卷首 file
    // inside that folder.
    QTest::newRow("volumes start folders")
        << u"第一卷 风起\n卷首语。\n第一章 a\nx\n第二卷 云涌\n第二章 b\ny"_s
        << QStringList{u"第一卷 风起/卷首"_s, u"第一卷 风起/第一章 a"_s, u"第二卷 云涌/第二章 b"_s};
    // The full-width indent before a heading is not part of the title.
    QTest::newRow("indented heading")
        << u"　　第五章　归来\n　　他回来了。"_s << QStringList{u"第五章　归来"_s};
    QTest::newRow("a sentence beginning like a heading does not split")
        << u"第一章 开端\n第三章的时候，他已经离开了这座城市。\n番外篇里，他又回来了。"_s
        << QStringList{u"第一章 开端"_s};
    QTest::newRow("a heading inside a line does not split")
        << u"第一章 开端\n　　他翻到第三章，停住了。\n　　“第二章 归来”是他写的。"_s
        << QStringList{u"第一章 开端"_s};
    // A heading followed by 40 more characters is too long to count as one.
    QTest::newRow("a long line does not split")
        << u"第一章 开端\n第二章"_s + QString(40, u'长') + u"\n"_s << QStringList{u"第一章 开端"_s};
    // With no heading, the whole text becomes a single 前言 file.
    QTest::newRow("no heading at all") << u"只有一段文字。"_s << QStringList{u"前言"_s};
}

void TestNovelImport::novelSplitsAtHeadings()
{
    QFETCH(QString, text);
    QFETCH(QStringList, files);
    const ImportPlan plan = splitNovel(text, headingExpression(defaultHeadingPattern()));
    QCOMPARE(layout(plan), files);
}

void TestNovelImport::chapterTextIsKeptExactly()
{
    const QString text = u"第一章 开端\n\n　　他来了。\n\n　　 她走了。  \n\n\n第二章 归来\n"_s;
    const ImportPlan plan = splitNovel(text, headingExpression(defaultHeadingPattern()));
    QCOMPARE(plan.files.size(), 2);
    // The heading becomes a Markdown heading; the lines between the headings
    // stay as they were, without the blank lines around them.
    QCOMPARE(plan.files[0].text, u"# 第一章 开端\n\n　　他来了。\n\n　　 她走了。  \n"_s);
    // 8 is the four characters of each of the two body lines, punctuation included. The heading,
    // indents and spaces are not counted.
    QCOMPARE(plan.files[0].words, 8);
    QCOMPARE(plan.files[1].text, u"# 第二章 归来\n"_s);
    QCOMPARE(plan.files[1].words, 0);
    QCOMPARE(plan.chapterCount(), 2);
}

void TestNovelImport::prefaceIsKept()
{
    const QString text = u"长夜\n作者：某人\n\n简介：一个人的夜。\n\n第一章 开端\n他来了。"_s;
    const ImportPlan plan = splitNovel(text, headingExpression(defaultHeadingPattern()));
    QCOMPARE(layout(plan), (QStringList{u"前言"_s, u"第一章 开端"_s}));
    // Text before the first heading is flagged as the preface. plan.preface keeps it without the
    // trailing newline, and chapterCount leaves it out.
    QVERIFY(plan.files[0].preface);
    QCOMPARE(plan.files[0].text, u"长夜\n作者：某人\n\n简介：一个人的夜。\n"_s);
    QCOMPARE(plan.preface, u"长夜\n作者：某人\n\n简介：一个人的夜。"_s);
    QCOMPARE(plan.chapterCount(), 1);
}

void TestNovelImport::authorsPatternSplits()
{
    // An author whose chapters read "Chapter 1" writes their own pattern.
    const ImportPlan plan =
        splitNovel(u"Chapter 1\na\nChapter 2 Home\nb"_s, headingExpression(u"Chapter \\d+.*"_s));
    QCOMPARE(layout(plan), (QStringList{u"Chapter 1"_s, u"Chapter 2 Home"_s}));
}

void TestNovelImport::invalidPatternSaysWhy()
{
    QString error;
    // The unbalanced parenthesis does not compile, and the message gives the character position of
    // the fault.
    headingExpression(u"第(章"_s, &error);
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(u"个字符处"_s), qPrintable(error));
    headingExpression(defaultHeadingPattern(), &error);
    // A pattern that compiles clears the error left by the previous call.
    QCOMPARE(error, QString());
}

QTEST_GUILESS_MAIN(TestNovelImport)
#include "tst_novelimport.moc"
