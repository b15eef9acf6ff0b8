// Word documents as chapters: headings, emphasis, and what is left out.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include "support/bookfixture.h"
#include "testsupport.h"
#include "workspace/import/docximport.h"

using namespace Qt::StringLiterals;

namespace {

// A .docx made by hand: its parts zipped as Word stores them.
QByteArray zipParts(const QList<std::pair<const char*, QByteArray>>& parts, const QString& path)
{
    // Returns an empty array if the archive cannot be opened. Otherwise the file is truncated,
    // filled with the parts, closed, and its bytes read back.
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    for (const auto& [name, bytes] : parts) {
        // With 0 as the last argument libzip does not free the buffer, and it reads the buffer
        // when zip_close runs. The caller's parts therefore stay alive until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    return fileBytes(path);
}

// Lists each planned file as folder/title, or as the title alone when it has no folder.
QStringList layout(const ImportPlan& plan)
{
    QStringList out;
    for (const ImportFile& f : plan.files)
        out.append(f.folder.isEmpty() ? f.title : f.folder + u'/' + f.title);
    return out;
}

} // namespace

class TestDocxImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handWrittenDocumentIsRead();
    void pandocDocumentIsRead();
    void notADocumentIsRefused_data();
    void notADocumentIsRefused();

private:
    QTemporaryDir m_dir;
};

void TestDocxImport::handWrittenDocumentIsRead()
{
    // Word in Chinese names its heading styles by number ("1", "2"); the
    // built-in names say which is which.
    const QByteArray styles = R"(<?xml version="1.0" encoding="UTF-8"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/></w:style>
  <w:style w:type="paragraph" w:styleId="2"><w:name w:val="heading 2"/></w:style>
</w:styles>)";
    // The runs set bold by bare presence and by val 1, use italic, switch bold off with val 0, and
    // include a tab, a drawing and a table, so each formatting rule is exercised.
    const QByteArray document = u8(uR"(<?xml version="1.0" encoding="UTF-8"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:body>
  <w:p><w:r><w:t>长夜 作者：某人</w:t></w:r></w:p>
  <w:p><w:pPr><w:pStyle w:val="2"/></w:pPr><w:r><w:t>第一卷 风起</w:t></w:r></w:p>
  <w:p><w:pPr><w:pStyle w:val="1"/></w:pPr><w:r><w:t>第一章</w:t></w:r><w:r><w:t xml:space="preserve"> 开端</w:t></w:r></w:p>
  <w:p><w:r><w:t xml:space="preserve">他</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>推开</w:t></w:r><w:r><w:rPr><w:b w:val="1"/></w:rPr><w:t>门</w:t></w:r><w:r><w:t>，</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>灯还亮着</w:t></w:r><w:r><w:rPr><w:b w:val="0"/></w:rPr><w:t>。</w:t></w:r></w:p>
  <w:p><w:r><w:drawing><w:inline><w:docPr name="图"/></w:inline></w:drawing></w:r></w:p>
  <w:tbl><w:tr><w:tc><w:p><w:r><w:t>表中文字</w:t></w:r></w:p></w:tc></w:tr></w:tbl>
  <w:p><w:r><w:t>她</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>笑了。</w:t></w:r></w:p>
  <w:p><w:pPr><w:pStyle w:val="1"/></w:pPr><w:r><w:t>第二章 归来</w:t></w:r></w:p>
  <w:p><w:r><w:rPr><w:b/><w:i/></w:rPr><w:t>完。</w:t></w:r></w:p>
</w:body></w:document>)"_s);
    const QByteArray docx = zipParts({{"word/document.xml", document}, {"word/styles.xml", styles}},
                                     m_dir.filePath(u"hand.docx"_s));
    const Result<ImportPlan> plan = readDocx(docx);
    QVERIFY2(plan.ok(), qPrintable(plan.error()));
    // The style-2 paragraph, heading 2, opens a volume folder. The style-1 paragraphs, heading 1,
    // start chapters inside it. The paragraph before any heading becomes the preface.
    QCOMPARE(layout(plan.value()),
             (QStringList{u"前言"_s, u"第一卷 风起/第一章 开端"_s, u"第一卷 风起/第二章 归来"_s}));
    QCOMPARE(plan.value().preface, u"长夜 作者：某人"_s);
    // The two neighbouring bold runs merge into one **推开门**, the run with bold set to 0 stays
    // plain, and the tab is kept.
    QCOMPARE(plan.value().files[1].text, u"# 第一章 开端\n\n他**推开门**，*灯还亮着*。\n\n她\t笑了。\n"_s);
    // A run that is both bold and italic is wrapped in three asterisks.
    QCOMPARE(plan.value().files[2].text, u"# 第二章 归来\n\n***完。***\n"_s);
    // The table's text and the picture are not imported, and the preview says so.
    QCOMPARE(plan.value().leftOut,
             (QStringList{u"1 个图片或图形 images and drawings"_s, u"1 个表格 tables"_s}));
}

void TestDocxImport::pandocDocumentIsRead()
{
    const QString pandoc = QStandardPaths::findExecutable(u"pandoc"_s);
    // The test fails rather than skips when pandoc is not installed.
    QVERIFY2(!pandoc.isEmpty(), "pandoc is needed to make the document (scripts/packages.txt)");
    const QString md = m_dir.filePath(u"book.md"_s);
    const QString docx = m_dir.filePath(u"book.docx"_s);
    writeFixture(md, u8(u"书前的话。\n\n## 第一卷\n\n# 第一章 开端\n\n他**推开**门，*灯*还亮着。\n\n"
                        u"| 甲 | 乙 |\n|---|---|\n| 1 | 2 |\n\n# 第二章 归来\n\n她笑了。\n"_s));
    QProcess p;
    p.start(pandoc, {u"-o"_s, docx, md});
    // Gives pandoc up to a minute to write the document.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const Result<ImportPlan> plan = readDocx(fileBytes(docx));
    QVERIFY2(plan.ok(), qPrintable(plan.error()));
    QCOMPARE(layout(plan.value()),
             (QStringList{u"前言"_s, u"第一卷/第一章 开端"_s, u"第一卷/第二章 归来"_s}));
    QCOMPARE(plan.value().files[1].text, u"# 第一章 开端\n\n他**推开**门，*灯*还亮着。\n"_s);
    QCOMPARE(plan.value().files[2].text, u"# 第二章 归来\n\n她笑了。\n"_s);
    // Only the table is reported as left out, since this document has no pictures.
    QCOMPARE(plan.value().leftOut, QStringList{u"1 个表格 tables"_s});
}

void TestDocxImport::notADocumentIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("not a zip") << u8(u"第一章 纯文本"_s) << u"不是 .docx 文件 Not a .docx file"_s;
    // A valid zip without word/document.xml gets its own error, distinct from bytes that are not a
    // zip at all.
    QTest::newRow("a zip without a document")
        << zipParts({{"other.txt", "x"}}, m_dir.filePath(u"other.zip"_s))
        << u"文件中没有 Word 正文 No Word document inside"_s;
}

void TestDocxImport::notADocumentIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const Result<ImportPlan> plan = readDocx(bytes);
    QVERIFY(!plan.ok());
    QCOMPARE(plan.error(), error);
}

QTEST_GUILESS_MAIN(TestDocxImport)
#include "tst_docximport.moc"
