/*
 * Tests a Markdown view that splits a reply into a row of segments, each with its kind, a
 * QTextDocument and a widget. Text segments show their DocumentView directly, while code and
 * quotation segments hold one inside a box. The helpers in the anonymous namespace read segments
 * back as kinds, character formats or views. Most tests call setText once with a whole reply, or
 * again and again with longer prefixes to mimic streaming, and then compare plain text, formats,
 * segment kinds or document revisions. Tests that click, drag, scroll or hover first show the view
 * and wait until its window is exposed.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QThread>
#include <QToolTip>
#include <QWheelEvent>

#include "host/linkopener.h"
#include "testsupport.h"
#include "ui/assistant/documentview.h"
#include "ui/assistant/markdownrender.h"
#include "ui/assistant/markdownview.h"
#include "ui/shared/theme.h"

// Lets Kind, and so QList<Kind>, serve as a QTest data column read back with QFETCH.
Q_DECLARE_METATYPE(MarkdownView::Kind)

namespace {

using Kind = MarkdownView::Kind;

// Kinds in segment order, so a layout can be compared with an expected list or with a second view.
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
            // A cursor's charFormat is the format of the character before its position. Stepping
            // one past the match start therefore reads the match's first character, not whatever
            // precedes it.
            c.setPosition(c.selectionStart() + 1);
            return c.charFormat();
        }
    }
    // When no segment holds the text, this returns an empty format, and the caller's comparisons
    // fail.
    return {};
}

// One of each construct: heading, inline styles, an ordered list broken by a blank line, tasks, an
// aligned table, a fence with an empty line inside, a quotation, a bare and a bracketed link, and
// a rule.
const QString mixed =
    QStringLiteral("# 标题\n\n第一段，**加粗**与*斜体*，`代码`，~~删除~~。\n第二行。\n\n"
                   "1. 一\n2. 二\n\n3. 三（空行后继续编号）\n   续行\n\n"
                   "- [ ] 待办\n- [x] 完成\n\n"
                   "| 人物 | 年龄 |\n|:--|--:|\n| 林夜 | 17 |\n| 苏白 | 18 |\n\n"
                   "```cpp\nint main()\n{\n\n    return 0;\n}\n```\n\n"
                   "> 引用的话\n> 第二行\n\n"
                   "见 https://example.com 与 [链接](https://example.org/a)。\n\n---\n\n结尾。");

// A long reply as a model writes one: headings, paragraphs, a table, tasks,
// code and a quotation, over and over.
QString longReply(int units)
{
    // Each unit carries its own number in the heading, so no two units are identical. The trailing
    // "完。" is left as the last, still open paragraph.
    QString out;
    for (int i = 1; i <= units; ++i)
        out += QStringLiteral("## "
                              "第%1节\n\n第一章前半段**铺垫偏长**，建议把*回忆*"
                              "压缩到三段以内，让林夜在第二页就遇到苏白。\n\n"
                              "| 人物 | 年龄 |\n|:--|--:|\n| 林夜 | 17 |\n| 苏白 | 18 |\n\n"
                              "- [x] 人物出场\n- [ ] 中段冲突\n\n"
                              "```python\nfor chapter in book:\n    print(chapter.title)\n```\n\n"
                              "> 节奏是呼吸，不是奔跑。\n\n")
                   .arg(i);
    return out + QStringLiteral("完。");
}

// A link opener that records what it was asked to open.
struct OpenedLinks
{
    // Members initialise in declaration order. The directory must exist before testPermissions
    // reads its path, and the permissions before the opener dereferences them.
    QTemporaryDir dir;
    std::shared_ptr<PermissionSet> permissions = testPermissions(dir.path());
    QList<QUrl> opened;
    // Each URL the opener is asked to open is appended to opened, and the call reports success by
    // returning true.
    LinkOpener opener{*permissions, [this](const QUrl& url) {
                          opened.append(url);
                          return true;
                      }};
};

DocumentView* textViewOf(const MarkdownView& view, Kind kind)
{
    // Returns the first segment of the kind, or nullptr when there is none. A text segment's
    // widget is itself the DocumentView. For the boxed kinds it is found as a child of the box.
    for (const auto& s : view.segments()) {
        if (s.kind == kind)
            return kind == Kind::Text ? static_cast<DocumentView*>(s.widget)
                                      : s.widget->findChild<DocumentView*>();
    }
    return nullptr;
}

// Documents made as the renderer asks for them, without widgets.
struct PlainSink : MarkdownSink
{
    // Documents and flags sit behind unique_ptr so their addresses stay put when the vectors grow;
    // the Target handed out holds raw pointers to them.
    std::vector<std::unique_ptr<QTextDocument>> documents;
    std::vector<std::unique_ptr<bool>> fresh;
    // The part argument is ignored: every request gets a new document and a flag at the same
    // index, the flag starting true.
    Target part(MarkdownPart) override
    {
        documents.push_back(std::make_unique<QTextDocument>());
        // Each document is set up the same way before the renderer writes into it.
        setUpMarkdownDocument(documents.back().get());
        fresh.push_back(std::make_unique<bool>(true));
        return {documents.back().get(), fresh.back().get()};
    }
    QString plainText() const
    {
        QStringList parts;
        for (const auto& d : documents)
            parts.append(d->toPlainText());
        // The documents' texts in creation order, one per line, so a test can search all output at
        // once.
        return parts.join(u'\n');
    }
};

QString repeated(const QString& unit, int times)
{
    // A one-line wrapper over QString::repeated, used to build very deep inputs.
    return unit.repeated(times);
}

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
    void longReplyRendersWhatIsOnScreenFirst();
    void textIsSelectedAndCopied();
    void codeScrollsSideways();
    void deepNestingRendersOnASmallStack_data();
    void deepNestingRendersOnASmallStack();
    void referencesResolveOverTheWholeReply_data();
    void referencesResolveOverTheWholeReply();
    void aLaterDefinitionRendersOnlyTheBlocksThatUseIt();
    void linkTooltipShowsTheAddressAsText();
};

void TestMarkdownView::segments_data()
{
    // Each row gives the Markdown source, the segment kinds it must produce and the view's plain
    // text.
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
    // Every code box must turn off wrapping, so that long lines scroll sideways instead of
    // folding.
    for (const auto& s : view.segments()) {
        if (s.kind == Kind::Code)
            QCOMPARE(s.widget->findChild<DocumentView*>()->wrap(), DocumentView::Wrap::None);
    }
}

void TestMarkdownView::inlineFormats()
{
    MarkdownView view(nullptr);
    view.setText(mixed);
    // The heading is 700 in weight at textLg. Inline bold below uses DemiBold, so the two weights
    // must stay distinct.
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
    // Ordinary paragraph text uses the textLabel size.
    QCOMPARE(formatOf(view, QStringLiteral("第一段")).font().pixelSize(), Theme::textLabel);
}

void TestMarkdownView::tableHasRuledCellsAndBoldHeader()
{
    MarkdownView view(nullptr);
    view.setText(QStringLiteral("| 人物 | 年龄 |\n|:--|--:|\n| 林夜 | 17 |"));
    // A table on its own stays inside a single text segment rather than getting a box.
    QCOMPARE(view.segments().size(), size_t(1));
    QTextDocument* doc = view.segments().front().document;
    QTextTable* table = nullptr;
    // qobject_cast yields null for frames that are not tables, so the assignment in the condition
    // keeps the first table found.
    for (QTextFrame* frame : doc->rootFrame()->childFrames()) {
        if ((table = qobject_cast<QTextTable*>(frame)))
            break;
    }
    QVERIFY(table);
    // One header row plus one body row gives 2 rows.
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
    // As in formatOf, the cursor moves one character so charFormat reports the header's first
    // character.
    inHeader.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(inHeader.charFormat().fontWeight(), 700);
    QCOMPARE(inHeader.charFormat().font().pixelSize(), Theme::textCaption);
    const QTextTableCell age = table->cellAt(1, 1);
    QCOMPARE(age.firstCursorPosition().block().text(), QStringLiteral("17"));
    // The "--:" marker under the second column right-aligns its cells. The mask drops any vertical
    // alignment bits before comparing.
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
    // List items are indented by 20 pixels.
    QCOMPARE(item.blockFormat().leftMargin(), 20.0);
    // The number marker is drawn fainter than the item text.
    QCOMPARE(formatOf(view, QStringLiteral("2.")).foreground().color(), Theme::inkFaint);
}

void TestMarkdownView::linksOpenThroughTheHost()
{
    OpenedLinks links;
    MarkdownView view(&links.opener);
    view.setText(QStringLiteral("见 https://example.com 与 [链接](https://example.org/a)。"));
    const QTextCharFormat autolink = formatOf(view, QStringLiteral("example.com"));
    QVERIFY(autolink.isAnchor());
    QCOMPARE(autolink.anchorHref(), QStringLiteral("https://example.com"));
    QVERIFY(autolink.fontUnderline());
    QCOMPARE(autolink.foreground().color(), Theme::accent);

    // Clicking needs a laid-out, exposed window, so that cursorRect maps to real pixels.
    view.resize(400, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* text = static_cast<DocumentView*>(view.segments().front().widget);
    const QTextCursor c = text->document()->find(QStringLiteral("链接"));
    // The centre of the caret rect one position into "链接" lies between its two characters, inside
    // the link's anchor.
    const QRect r = text->cursorRect(c.selectionStart() + 1);
    QTest::mouseClick(text, Qt::LeftButton, {}, r.center());
    QCOMPARE(links.opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))}));
}

void TestMarkdownView::streamedEqualsWhole_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::newRow("mixed blocks") << mixed;
    // A fence that never closes must render the same whether it is streamed or given whole.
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
    // Prefixes grow two characters at a time. The bound of size + 2 makes the last prefix the
    // whole text for odd and even lengths alike. With size 11, n runs 2, 4, …, 12, and left(12)
    // returns all 11 characters.
    for (qsizetype n = 2; n < markdown.size() + 2; n += 2)
        streamed.setText(markdown.left(n));
    QCOMPARE(kinds(streamed), kinds(whole));
    // Comparing HTML checks formats as well as text, segment by segment.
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
    // The document's revision changes with every edit, so an equal revision later proves the
    // finished code block was left alone.
    const int revision = view.segments()[0].document->revision();
    for (const QString& more :
         {QStringLiteral("的段落"), QStringLiteral("。\n\n下一段"), QStringLiteral("\n\n| a |")})
        view.setText(text += more);
    // The same widget pointer shows the code box was kept, not rebuilt.
    QCOMPARE(view.segments()[0].widget, code);
    QCOMPARE(view.segments()[0].document->revision(), revision);
    QCOMPARE(view.plainText(), QStringLiteral("code\n正在写的段落。\n下一段\n| a |"));
}

void TestMarkdownView::textThatDoesNotExtendStartsOver()
{
    MarkdownView view(nullptr);
    view.setText(QStringLiteral("第一段\n\n第二段"));
    // The new text does not start with the old one, so nothing of "第一段" may remain.
    view.setText(QStringLiteral("全新\n\n```\nx\n```"));
    QCOMPARE(kinds(view), (QList<Kind>{Kind::Text, Kind::Code}));
    QCOMPARE(view.plainText(), QStringLiteral("全新\nx"));
    view.setText(QString());
    // Empty input may leave no segments or only empty ones; either is accepted.
    QVERIFY(view.segments().empty() || view.plainText().isEmpty());
}

void TestMarkdownView::longReplyRendersWhatIsOnScreenFirst()
{
    // Forty units are far taller than the 400-pixel area, so most of the reply starts off screen.
    const QString reply = longReply(40);
    QScrollArea area;
    // A resizable widget lets the view's own height set the scroll range.
    area.setWidgetResizable(true);
    area.resize(320, 400);
    auto* view = new MarkdownView(nullptr);
    area.setWidget(view);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    view->setText(reply);
    // Nothing but the last, unfinished block is rendered yet.
    const int pages = view->pendingPages();
    // Right after setText, the rest is queued as pending pages rather than rendered at once.
    QVERIFY(pages > 10);
    QCOMPARE(view->plainText(), QStringLiteral("完。"));
    // A few turns of the event loop let the area paint. Painting makes the visible start of the
    // reply render.
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
    // At this point the height is mostly the estimate made by spacers standing in for pages not
    // yet rendered.
    const int estimated = view->height();
    // What the scroll area shows was painted, so it is rendered.
    QVERIFY(view->plainText().startsWith(QStringLiteral("第1节\n第一章前半段铺垫偏长")));

    // The background renders the rest; the whole equals the reply streamed.
    QTRY_COMPARE(view->pendingPages(), 0);
    MarkdownView streamed(nullptr);
    // Streaming in steps of 97 characters, with the bound at size + 97, so the last prefix covers
    // the whole reply.
    for (qsizetype n = 97; n < reply.size() + 97; n += 97)
        streamed.setText(reply.left(n));
    // (Line breaks may differ where pages split the documents.)
    QCOMPARE(view->plainText().remove(u'\n'), streamed.plainText().remove(u'\n'));
    // Spacers stood in at about the right height: the scroll range did not jump.
    QTRY_VERIFY(view->height() > estimated * 3 / 4 && view->height() < estimated * 5 / 4);

    // Streaming on after it renders only the new blocks.
    view->setText(reply + QStringLiteral("\n\n又一段。\n\n"));
    QVERIFY(view->plainText().endsWith(QStringLiteral("完。\n又一段。")));
    QCOMPARE(view->pendingPages(), 0);
}

void TestMarkdownView::textIsSelectedAndCopied()
{
    OpenedLinks links;
    MarkdownView view(&links.opener);
    view.setText(QStringLiteral("林夜拔剑，[苏白](https://example.org/su)后退。"));
    view.resize(400, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    DocumentView* text = textViewOf(view, Kind::Text);
    QVERIFY(text);
    // A screen reader reads the text.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(text);
    QVERIFY(accessible);
    // The text view reports itself to accessibility as static text, and its name is the text
    // without link markup.
    QCOMPARE(accessible->role(), QAccessible::StaticText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("林夜拔剑，苏白后退。"));

    // A drag from the link selects; it does not open the link.
    const int su = text->document()->find(QStringLiteral("苏白")).selectionStart();
    // The press lands one pixel past the caret before "苏", inside the link.
    QTest::mousePress(text, Qt::LeftButton, {}, text->cursorRect(su).center() + QPoint(1, 0));
    // The move is sent by hand with the left button held, so the view sees a drag. Position su + 4
    // falls just after "苏白后退", which is four characters.
    QMouseEvent move(QEvent::MouseMove, text->cursorRect(su + 4).center(),
                     text->mapToGlobal(text->cursorRect(su + 4).center()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(text, &move);
    QTest::mouseRelease(text, Qt::LeftButton, {}, text->cursorRect(su + 4).center());
    QCOMPARE(text->selectedText(), QStringLiteral("苏白后退"));
    QVERIFY(links.opened.isEmpty());
    // Ctrl+C puts the selection on the system clipboard.
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("苏白后退"));

    // A click on the link opens it and drops the selection.
    QTest::mouseClick(text, Qt::LeftButton, {}, text->cursorRect(su + 1).center());
    QCOMPARE(links.opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/su"))}));
    QVERIFY(text->selectedText().isEmpty());
}

void TestMarkdownView::codeScrollsSideways()
{
    MarkdownView view(nullptr);
    // Two hundred unwrapped characters overflow the 300-pixel width and need a horizontal bar.
    view.setText(QStringLiteral("```\n") + QString(200, u'x') + QStringLiteral("\n```\n\n短。"));
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    DocumentView* code = textViewOf(view, Kind::Code);
    QVERIFY(code);
    QTRY_VERIFY(code->horizontalScrollBar() && code->horizontalScrollBar()->isVisible());
    // The code widget is taller than its document, with room for the visible bar.
    QVERIFY(code->height() > code->document()->size().height());

    const auto wheel = [code](QPoint delta) {
        // A wheel event with the given angle delta and no buttons. Whether the code view accepted
        // it tells the test if the event was kept or passed on.
        QWheelEvent e(QPointF(10, 10), code->mapToGlobal(QPointF(10, 10)), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(code, &e);
        return e.isAccepted();
    };
    // A vertical turn is not accepted, so it can reach the scrolling parent, and the code stays at
    // offset 0.
    QVERIFY(!wheel(QPoint(0, -120))); // up and down go to the message list
    QCOMPARE(code->horizontalOffset(), 0);
    // A horizontal turn is taken by the code view and moves it right.
    QVERIFY(wheel(QPoint(-120, 0)));
    QVERIFY(code->horizontalOffset() > 0);

    // Short code needs no bar.
    view.setText(QStringLiteral("```\nint a;\n```"));
    // The new text does not extend the old, so the view rebuilds and the code view has to be
    // looked up again.
    code = textViewOf(view, Kind::Code);
    QVERIFY(!code->horizontalScrollBar() || !code->horizontalScrollBar()->isVisible());
}

void TestMarkdownView::deepNestingRendersOnASmallStack_data()
{
    // A model caught in a loop can nest without end; the program's own
    // thread may have as little as 1 MiB of stack (the Windows default).
    QTest::addColumn<QString>("markdown");
    // Every row nests about 30000 levels deep. Rows that repeat a group of two or three markers
    // use deep / 2 or deep / 3 repeats, so the depth stays the same. The quotation row instead
    // puts 10000 ">" on each of three lines.
    const int deep = 30000;
    QTest::newRow("quotations") << repeated(QStringLiteral("> "), deep) + QStringLiteral("尽头");
    QTest::newRow("bulleted lists") << repeated(QStringLiteral("- "), deep) + QStringLiteral("尽头");
    QTest::newRow("numbered lists") << repeated(QStringLiteral("1. "), deep) + QStringLiteral("尽头");
    QTest::newRow("quotations and lists mixed")
        << repeated(QStringLiteral("> - 1. "), deep / 3) + QStringLiteral("尽头");
    QTest::newRow("a quotation over several lines")
        << repeated(repeated(QStringLiteral(">"), deep / 3) + QStringLiteral(" 一行\n"), 3) +
               QStringLiteral("尽头");
    QTest::newRow("emphasis") << repeated(QStringLiteral("*"), deep) + QStringLiteral("尽头") +
                                     repeated(QStringLiteral("*"), deep);
    QTest::newRow("emphasis and images") << repeated(QStringLiteral("*!["), deep / 2) +
                                                QStringLiteral("尽头") +
                                                repeated(QStringLiteral("](a)*"), deep / 2);
    QTest::newRow("images in a link") << QStringLiteral("[") + repeated(QStringLiteral("!["), deep) +
                                             QStringLiteral("尽头") + repeated(QStringLiteral("](a)"), deep) +
                                             QStringLiteral("](b)");
}

void TestMarkdownView::deepNestingRendersOnASmallStack()
{
    QFETCH(QString, markdown);
    QString shown;
    // The lambda captures by reference. shown is read only after wait has returned, so the thread
    // has finished writing it.
    std::unique_ptr<QThread> thread(QThread::create([&markdown, &shown] {
        PlainSink sink;
        // The parser and the sink run without any widget, so only the rendering itself uses the
        // small stack.
        ParsedMarkdown(markdown).write(sink);
        shown = sink.plainText();
    }));
    // The stack size has to be set before start to apply to the thread.
    thread->setStackSize(1024 * 1024);
    thread->start();
    // A two-minute limit fails the row instead of hanging the run.
    QVERIFY(thread->wait(QDeadlineTimer(120000)));
    // "尽头" sits at the innermost level, so finding it proves the deepest content was rendered.
    QVERIFY(shown.contains(QStringLiteral("尽头")));
}

void TestMarkdownView::referencesResolveOverTheWholeReply_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QStringList>("links"); // text=address of each link
    QTest::addColumn<QStringList>("notes"); // the footnote markers

    // A full reference "[苏白][su]" and a shortcut "[林夜]" both resolve to definitions that come
    // later. Definitions and their titles produce no text.
    QTest::newRow("defined after use")
        << QStringLiteral("见[苏白][su]与[林夜]。\n\n中间一段。\n\n[su]: https://example.org/su\n"
                          "[林夜]: <https://example.org/lin> \"林夜的页\"")
        << QStringLiteral("见苏白与林夜。\n中间一段。")
        << QStringList{"苏白=https://example.org/su", "林夜=https://example.org/lin"} << QStringList{};
    // Labels match without regard to case, so "[SU]" defines "su". A definition inside a quotation
    // also serves the list and the table. In the table, the shortcut "[su]" shows as "su".
    QTest::newRow("defined before use, in a quotation")
        << QStringLiteral(
               "> [SU]: https://example.org/su\n> 引文\n\n- 项：[苏白][su]\n\n| 列 |\n|--|\n| [su] |")
        << QStringLiteral("引文\n• 项：苏白\n\n列\nsu\n")
        << QStringList{"苏白=https://example.org/su", "su=https://example.org/su"} << QStringList{};
    // Of two definitions for x, links use the first address, and the second definition adds no
    // text.
    QTest::newRow("the first definition holds")
        << QStringLiteral("[甲][x]\n\n[x]: https://example.org/1\n\n[x]: https://example.org/2")
        << QStringLiteral("甲") << QStringList{"甲=https://example.org/1"} << QStringList{};
    // Footnotes are numbered in the order of their definitions, not of their references. "^2" is
    // defined first and becomes [1]; "夜" becomes [2]. Bold inside a note is rendered.
    QTest::newRow("footnotes") << QStringLiteral(
                                      "夜色[^夜]如墨[^2]。\n\n[^2]: 第二条。\n\n[^夜]: 第一条，**加粗**。")
                               << QStringLiteral("夜色[2]如墨[1]。\n[1] 第二条。\n[2] 第一条，加粗。")
                               << QStringList{} << QStringList{"[2]", "[1]"};
    // An undefined reference and a footnote marker with no definition are kept as literal text.
    QTest::newRow("an undefined label stays as written")
        << QStringLiteral("见[无此][nope]。\n\n[^无]") << QStringLiteral("见[无此][nope]。\n[^无]")
        << QStringList{} << QStringList{};
}

void TestMarkdownView::referencesResolveOverTheWholeReply()
{
    QFETCH(QString, markdown);
    QFETCH(QString, plain);
    QFETCH(QStringList, links);
    QFETCH(QStringList, notes);

    MarkdownView whole(nullptr);
    whole.setText(markdown);
    MarkdownView streamed(nullptr);
    // Prefixes grow three characters at a time from 1, and the bound of size + 3 makes the last
    // one the whole reply. This also checks that uses appearing before their definitions are
    // resolved once the definition streams in.
    for (qsizetype n = 1; n < markdown.size() + 3; n += 3)
        streamed.setText(markdown.left(n));
    for (const MarkdownView* view : {&whole, &streamed}) {
        QCOMPARE(view->plainText(), plain);
        for (const QString& link : links) {
            // The text is everything before the first "=", and the address is everything after it,
            // so an "=" inside an address stays whole.
            const QString text = link.section(u'=', 0, 0);
            const QTextCharFormat f = formatOf(*view, text);
            // On failure, QVERIFY2 names the link text that was not an anchor.
            QVERIFY2(f.isAnchor(), qPrintable(text));
            QCOMPARE(f.anchorHref(), link.section(u'=', 1));
            QCOMPARE(f.foreground().color(), Theme::accent);
        }
        for (const QString& note : notes) {
            const QTextCharFormat f = formatOf(*view, note);
            // Footnote markers are raised as superscript.
            QCOMPARE(f.verticalAlignment(), QTextCharFormat::AlignSuperScript);
        }
    }
}

void TestMarkdownView::aLaterDefinitionRendersOnlyTheBlocksThatUseIt()
{
    MarkdownView view(nullptr);
    QString text = QStringLiteral("第一段见[苏白][su]。\n\n> 引文一句。\n\n正在写");
    view.setText(text);
    // Before "su" is defined, the reference shows exactly as written.
    QCOMPARE(view.plainText(), QStringLiteral("第一段见[苏白][su]。\n引文一句。\n正在写"));
    QCOMPARE(kinds(view), (QList<Kind>{Kind::Text, Kind::Quote, Kind::Text}));
    QTextDocument* quote = view.segments()[1].document;
    const int revision = quote->revision();
    // The added text finishes the open paragraph and defines "su", so the first paragraph must now
    // render as a link.
    view.setText(text += QStringLiteral("的段落。\n\n[su]: https://example.org/su\n\n结尾"));
    QCOMPARE(view.plainText(), QStringLiteral("第一段见苏白。\n引文一句。\n正在写的段落。\n结尾"));
    QCOMPARE(formatOf(view, QStringLiteral("苏白")).anchorHref(), QStringLiteral("https://example.org/su"));
    // The quotation names no label: it was not rendered again.
    QCOMPARE(view.segments()[1].document, quote);
    QCOMPARE(quote->revision(), revision);
}

void TestMarkdownView::linkTooltipShowsTheAddressAsText()
{
    // An address may hold what looks like markup; the tip shows it as it is.
    const QString href = QStringLiteral("https://example.org/?q=<b>粗</b>");
    MarkdownView view(nullptr);
    view.setText(QStringLiteral("见[链接](") + href + u')');
    view.resize(400, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    DocumentView* text = textViewOf(view, Kind::Text);
    QVERIFY(text);
    const QPoint at =
        text->cursorRect(text->document()->find(QStringLiteral("链接")).selectionStart() + 1).center();
    // A tooltip help event at the link's position asks the view to show its tip.
    QHelpEvent help(QEvent::ToolTip, at, text->mapToGlobal(at));
    QApplication::sendEvent(text, &help);
    QLabel* tip = nullptr;
    // The tip appears as a top-level QTipLabel, which may show after a delay, so QTRY_VERIFY keeps
    // searching until one is visible.
    QTRY_VERIFY([&tip] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = static_cast<QLabel*>(w);
        }
        return tip != nullptr;
    }());
    // What the label shows: rich text is laid out, plain text shown as it is.
    const bool rich = tip->textFormat() == Qt::RichText ||
                      (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(tip->text()));
    QCOMPARE(rich ? QTextDocumentFragment::fromHtml(tip->text()).toPlainText() : tip->text(), href);
    // Hiding the tip keeps it from lingering into later tests.
    QToolTip::hideText();
}

QTEST_MAIN(TestMarkdownView)
#include "tst_markdownview.moc"
