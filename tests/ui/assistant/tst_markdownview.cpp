#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextTable>

#include "host/linkopener.h"
#include "testsupport.h"
#include "ui/assistant/markdownview.h"
#include "ui/shared/theme.h"

Q_DECLARE_METATYPE(MarkdownView::Kind)

namespace {

using Kind = MarkdownView::Kind;

QList<Kind> kinds(const MarkdownView& view)
{
    QList<Kind> out;
    for (const auto& s : view.segments())
        out.append(s.kind);
    return out;
}

// The character format at the first occurrence of `text` in the view.
QTextCharFormat formatOf(const MarkdownView& view, const QString& text)
{
    for (const auto& s : view.segments()) {
        QTextCursor c = s.document->find(text);
        if (!c.isNull()) {
            c.setPosition(c.selectionStart() + 1);
            return c.charFormat();
        }
    }
    return {};
}

const QString mixed =
    QStringLiteral("# 标题\n\n第一段，**加粗**与*斜体*，`代码`，~~删除~~。\n第二行。\n\n"
                   "1. 一\n2. 二\n\n3. 三（空行后继续编号）\n   续行\n\n"
                   "- [ ] 待办\n- [x] 完成\n\n"
                   "| 人物 | 年龄 |\n|:--|--:|\n| 林夜 | 17 |\n| 苏白 | 18 |\n\n"
                   "```cpp\nint main()\n{\n\n    return 0;\n}\n```\n\n"
                   "> 引用的话\n> 第二行\n\n"
                   "见 https://example.com 与 [链接](https://example.org/a)。\n\n---\n\n结尾。");

} // namespace

// Markdown replies rendered into documents, and streamed block by block.
class TestMarkdownView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void segments_data();
    void segments();
    void inlineFormats();
    void tableHasRuledCellsAndBoldHeader();
    void listsAndTasks();
    void linksOpenThroughTheHost();
    void streamedEqualsWhole_data();
    void streamedEqualsWhole();
    void finishedBlocksAreNotRenderedAgain();
    void textThatDoesNotExtendStartsOver();
};

void TestMarkdownView::segments_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QList<Kind>>("expected");
    QTest::addColumn<QString>("plain");

    QTest::newRow("paragraphs share one document")
        << "一。\n\n二。" << QList<Kind>{Kind::Text} << "一。\n二。";
    QTest::newRow("a top-level code block is a box of its own")
        << "看：\n\n```\nint a;\n\nint b;\n```\n\n完。" << QList<Kind>{Kind::Text, Kind::Code, Kind::Text}
        << "看：\nint a;\n\nint b;\n完。";
    QTest::newRow("a quotation is a box with the bar")
        << "> 引文\n\n正文" << QList<Kind>{Kind::Quote, Kind::Text} << "引文\n正文";
    QTest::newRow("code inside a list stays in the text")
        << "- 项\n\n  ```\n  x\n  ```" << QList<Kind>{Kind::Text}
        << QStringLiteral("•\u00a0项\nx").replace(u'\u00a0', u' ');
}

void TestMarkdownView::segments()
{
    QFETCH(QString, markdown);
    QFETCH(QList<Kind>, expected);
    QFETCH(QString, plain);

    MarkdownView view(nullptr);
    view.setText(markdown);
    QCOMPARE(kinds(view), expected);
    QCOMPARE(view.plainText(), plain);
    for (const auto& s : view.segments()) {
        if (s.kind == Kind::Code)
            QCOMPARE(s.widget->findChild<QTextBrowser*>()->lineWrapMode(), QTextEdit::NoWrap);
    }
}

void TestMarkdownView::inlineFormats()
{
    MarkdownView view(nullptr);
    view.setText(mixed);
    QCOMPARE(formatOf(view, QStringLiteral("标题")).font().pixelSize(), Theme::textLg);
    QCOMPARE(formatOf(view, QStringLiteral("标题")).fontWeight(), 700);
    QCOMPARE(formatOf(view, QStringLiteral("加粗")).fontWeight(), int(QFont::DemiBold));
    QVERIFY(formatOf(view, QStringLiteral("斜体")).fontItalic());
    QCOMPARE(formatOf(view, QStringLiteral("斜体")).foreground().color(), Theme::inkDim);
    QVERIFY(formatOf(view, QStringLiteral("删除")).fontStrikeOut());
    const QTextCharFormat code = formatOf(view, QStringLiteral("代码"));
    QCOMPARE(code.foreground().color(), Theme::accent);
    QCOMPARE(code.background().color(), Theme::inkRaised);
    QCOMPARE(code.font().pixelSize(), Theme::textCaption);
    QCOMPARE(formatOf(view, QStringLiteral("引用的话")).foreground().color(), Theme::inkDim);
    // A line break in the source stays one.
    QVERIFY(view.plainText().contains(QStringLiteral("删除。\n第二行。")));
    QCOMPARE(formatOf(view, QStringLiteral("第一段")).font().pixelSize(), Theme::textLabel);
}

void TestMarkdownView::tableHasRuledCellsAndBoldHeader()
{
    MarkdownView view(nullptr);
    view.setText(QStringLiteral("| 人物 | 年龄 |\n|:--|--:|\n| 林夜 | 17 |"));
    QCOMPARE(view.segments().size(), size_t(1));
    QTextDocument* doc = view.segments().front().document;
    QTextTable* table = nullptr;
    for (QTextFrame* frame : doc->rootFrame()->childFrames()) {
        if ((table = qobject_cast<QTextTable*>(frame)))
            break;
    }
    QVERIFY(table);
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->columns(), 2);
    const QTextTableFormat f = table->format();
    QCOMPARE(f.border(), 1.0);
    QCOMPARE(f.width(), QTextLength(QTextLength::PercentageLength, 100));
    QCOMPARE(f.borderBrush().color(), Theme::inkBorder);
    const QTextTableCell header = table->cellAt(0, 0);
    QCOMPARE(header.format().background().color(), Theme::inkRaised);
    QCOMPARE(header.firstCursorPosition().block().text(), QStringLiteral("人物"));
    QTextCursor inHeader = header.firstCursorPosition();
    inHeader.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(inHeader.charFormat().fontWeight(), 700);
    QCOMPARE(inHeader.charFormat().font().pixelSize(), Theme::textCaption);
    const QTextTableCell age = table->cellAt(1, 1);
    QCOMPARE(age.firstCursorPosition().block().text(), QStringLiteral("17"));
    QCOMPARE(age.firstCursorPosition().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

void TestMarkdownView::listsAndTasks()
{
    MarkdownView view(nullptr);
    view.setText(mixed);
    const QString text = view.plainText();
    // Numbering goes on across a blank line; tasks show their boxes.
    QVERIFY(text.contains(QStringLiteral("1. 一\n2. 二\n3. 三（空行后继续编号）")));
    QVERIFY(text.contains(QStringLiteral("☐ 待办\n☑ 完成")));
    const QTextCursor item = view.segments().front().document->find(QStringLiteral("三（"));
    QCOMPARE(item.blockFormat().leftMargin(), 20.0);
    QCOMPARE(formatOf(view, QStringLiteral("2.")).foreground().color(), Theme::inkFaint);
}

void TestMarkdownView::linksOpenThroughTheHost()
{
    QTemporaryDir dir;
    auto permissions = testPermissions(dir.path());
    QList<QUrl> opened;
    LinkOpener links(*permissions, [&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    MarkdownView view(&links);
    view.setText(QStringLiteral("见 https://example.com 与 [链接](https://example.org/a)。"));
    const QTextCharFormat autolink = formatOf(view, QStringLiteral("example.com"));
    QVERIFY(autolink.isAnchor());
    QCOMPARE(autolink.anchorHref(), QStringLiteral("https://example.com"));
    QVERIFY(autolink.fontUnderline());
    QCOMPARE(autolink.foreground().color(), Theme::accent);

    view.resize(400, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* browser = static_cast<QTextBrowser*>(view.segments().front().widget);
    QTextCursor c = browser->document()->find(QStringLiteral("链接"));
    const QRect r = browser->cursorRect(c);
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, r.center() - QPoint(4, 0));
    QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))}));
}

void TestMarkdownView::streamedEqualsWhole_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::newRow("mixed blocks") << mixed;
    QTest::newRow("ends inside an open fence") << QStringLiteral("前文\n\n```\na\n\nb");
    QTest::newRow("indented continuation after a blank line")
        << QStringLiteral("- 项一\n\n    仍属项一\n\n- 项二\n\n结尾");
}

void TestMarkdownView::streamedEqualsWhole()
{
    QFETCH(QString, markdown);
    MarkdownView whole(nullptr);
    whole.setText(markdown);
    MarkdownView streamed(nullptr);
    for (qsizetype n = 2; n < markdown.size() + 2; n += 2)
        streamed.setText(markdown.left(n));
    QCOMPARE(kinds(streamed), kinds(whole));
    for (size_t i = 0; i < whole.segments().size(); ++i)
        QCOMPARE(streamed.segments()[i].document->toHtml(), whole.segments()[i].document->toHtml());
}

void TestMarkdownView::finishedBlocksAreNotRenderedAgain()
{
    MarkdownView view(nullptr);
    QString text = QStringLiteral("```\ncode\n```\n\n正在写");
    view.setText(text);
    QCOMPARE(kinds(view), (QList<Kind>{Kind::Code, Kind::Text}));
    QWidget* code = view.segments()[0].widget;
    const int revision = view.segments()[0].document->revision();
    for (const QString& more :
         {QStringLiteral("的段落"), QStringLiteral("。\n\n下一段"), QStringLiteral("\n\n| a |")})
        view.setText(text += more);
    QCOMPARE(view.segments()[0].widget, code);
    QCOMPARE(view.segments()[0].document->revision(), revision);
    QCOMPARE(view.plainText(), QStringLiteral("code\n正在写的段落。\n下一段\n| a |"));
}

void TestMarkdownView::textThatDoesNotExtendStartsOver()
{
    MarkdownView view(nullptr);
    view.setText(QStringLiteral("第一段\n\n第二段"));
    view.setText(QStringLiteral("全新\n\n```\nx\n```"));
    QCOMPARE(kinds(view), (QList<Kind>{Kind::Text, Kind::Code}));
    QCOMPARE(view.plainText(), QStringLiteral("全新\nx"));
    view.setText(QString());
    QVERIFY(view.segments().empty() || view.plainText().isEmpty());
}

QTEST_MAIN(TestMarkdownView)
#include "tst_markdownview.moc"
