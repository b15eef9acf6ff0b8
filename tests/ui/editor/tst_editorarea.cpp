/*
 * Drives the editor area end to end through EditorFixture, which writes chapter files into a book
 * folder, opens it, and exposes the store, the editing surface and the editor widget. Each slot
 * builds its own fixture, puts files, calls open() and usually activates a document through the
 * store before simulating keys and clicks, so every test starts from a fresh book. Checks run both
 * ways: what the author does must reach the store state and, after the automatic save, the file on
 * disk, and store changes must reach the surface, tabs, breadcrumb and menus. Each _data table
 * feeds a body that fetches its columns by name, so the names and types must match.
 */
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextFragment>

#include "editor/editorfixture.h"
#include "ui/editor/breadcrumbbar.h"
#include "ui/editor/emptystate.h"
#include "ui/editor/outlinepopover.h"
#include "ui/editor/tabstrip.h"

// The editor as the author meets it: typing, the store's text shown when the
// surface is not being typed in, tabs, the breadcrumb, the empty states, the
// outline and the context menu.
class TestEditorArea : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Theme::apply runs once before any slot, so the fonts and sizes that linePitch and the layout
    // checks measure are the themed ones.
    void initTestCase() { Theme::apply(*qApp); }
    void typingReachesStoreAndFile();
    void focusedSurfaceKeepsItsText();
    void noTabOpen();
    void tabs();
    void tabMenu_data();
    void tabMenu();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void sceneBreak_data();
    void sceneBreak();
    void quoteSubmenu_data();
    void quoteSubmenu();
    void boldIsOnScreenOnly();
    void breadcrumbChain();
    void emptyStates_data();
    void emptyStates();
    void outline();
    void outlineStaysBelowTheBreadcrumb();
    void readOnlyDocument();
    void undoStaysWithItsDocument_data();
    void undoStaysWithItsDocument();
    void linePitch();
};

void TestEditorArea::typingReachesStoreAndFile()
{
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), QStringLiteral("夜。"));
    QVERIFY(f.open());
    // open() only loads the book; a document becomes active through the store, and the surface is
    // focused before typing so the keys land in it.
    f.store->openDoc(f.abs(QStringLiteral("第1章.md")));
    f.focusSurface();
    f.surface()->moveCursor(QTextCursor::End);
    // The typed newline stays a line break: the expected content is the original text followed by
    // the typed text, with nothing else changed.
    EditorFixture::type(f.surface(), QStringLiteral("雪落\n无声"));
    const QString expected = QStringLiteral("夜。雪落\n无声");
    QCOMPARE(f.surface()->plainText(), expected);
    QCOMPARE(f.state().content, expected);
    QVERIFY(f.state().dirty);
    // The count of 6 covers the seven characters of 夜。雪落\n无声 less the newline, so punctuation
    // counts and the line break does not.
    QCOMPARE(f.editor->breadcrumb()->wordsText(), QStringLiteral("6 字"));
    // The automatic save runs later, so the file is polled for up to 10 s, and the dirty flag must
    // clear once the file is written.
    QTRY_COMPARE_WITH_TIMEOUT(f.disk(QStringLiteral("第1章.md")), expected, 10000);
    QTRY_VERIFY(!f.state().dirty);
}

void TestEditorArea::focusedSurfaceKeepsItsText()
{
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), QStringLiteral("原文"));
    QVERIFY(f.open());
    const QString doc = f.abs(QStringLiteral("第1章.md"));
    f.store->openDoc(doc);
    f.focusSurface();
    // A store edit made while the surface has focus changes the store content but not the text on
    // screen, so what the author is typing is not overwritten.
    QVERIFY(waitResult(f.store->applyDocEdit(doc, QStringLiteral("助手改写的文本"))).ok());
    QCOMPARE(f.state().content, QStringLiteral("助手改写的文本"));
    QCOMPARE(f.surface()->plainText(), QStringLiteral("原文"));

    // Losing focus is what makes the surface take the store's text.
    f.focusElsewhere();
    QCOMPARE(f.surface()->plainText(), QStringLiteral("助手改写的文本"));

    // Not focused: a change from elsewhere shows at once.
    QVERIFY(waitResult(f.store->applyDocEdit(doc, QStringLiteral("第二次"))).ok());
    QCOMPARE(f.surface()->plainText(), QStringLiteral("第二次"));
}

void TestEditorArea::noTabOpen()
{
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), QStringLiteral("字"));
    QVERIFY(f.open());
    // With no document active, the tab strip is hidden and the breadcrumb shows a placeholder
    // chain and a zero count.
    QVERIFY(!f.editor->tabStrip()->isVisible());
    QCOMPARE(f.editor->breadcrumb()->shownChain(),
             QStringList{QStringLiteral("未打开文档 No document open")});
    QCOMPARE(f.editor->breadcrumb()->wordsText(), QStringLiteral("0 字"));
    // isVisibleTo judges visibility relative to the editor, so the result does not depend on
    // whether the top-level window is shown.
    QVERIFY(!f.editor->breadcrumb()->historyButton()->isVisibleTo(f.editor));
}

void TestEditorArea::tabs()
{
    EditorFixture f;
    f.put(QStringLiteral("卷一/第1章.md"), QStringLiteral("一"));
    f.put(QStringLiteral("卷一/第2章.MD"), QStringLiteral("二"));
    f.put(QStringLiteral("笔记.md"), QStringLiteral("记"));
    QVERIFY(f.open());
    const QString one = f.abs(QStringLiteral("卷一/第1章.md"));
    const QString two = f.abs(QStringLiteral("卷一/第2章.MD"));
    const QString note = f.abs(QStringLiteral("笔记.md"));
    f.store->openDoc(one);
    f.store->openDoc(two);
    f.store->openDoc(note);
    TabStrip* strip = f.editor->tabStrip();
    QVERIFY(strip->isVisible());
    // Tabs keep the order the documents were opened in, so index 1 is 第2章.
    QCOMPARE(strip->tabs().size(), 3);
    // The upper-case .MD extension still counts as a chapter: the tab name drops it, while the
    // tooltip keeps the path relative to the book.
    QCOMPARE(strip->tabs()[1].name, QStringLiteral("第2章"));
    QCOMPARE(strip->tabs()[1].tooltip, QStringLiteral("卷一/第2章.MD"));

    // Clicking a tab activates it; typing puts the dot on the active tab.
    QTest::mouseClick(strip->tabFor(one), Qt::LeftButton, {}, QPoint(8, 12));
    QCOMPARE(f.state().activeDoc, one);
    f.focusSurface();
    EditorFixture::type(f.surface(), QStringLiteral("新"));
    // Tab 0 is the one just clicked; typing marks only the active document dirty.
    QVERIFY(strip->tabs()[0].active && strip->tabs()[0].dirty);

    // The close cross closes that tab without activating it.
    QWidget* noteTab = strip->tabFor(note);
    // The pointer is moved onto the cross before the click, 14 px in from the tab's right edge,
    // which is where the cross sits.
    QTest::mouseMove(noteTab, QPoint(noteTab->width() - 14, 12));
    QTest::mouseClick(noteTab, Qt::LeftButton, {}, QPoint(noteTab->width() - 14, 12));
    // This is polled because closing has not finished when the click returns; the active document
    // is unchanged because the cross was on another tab.
    QTRY_COMPARE(f.state().openTabs, (QStringList{one, two}));
    QCOMPARE(f.state().activeDoc, one);

    // A document gone from disk keeps a faded tab that cannot be activated.
    QVERIFY(QFile::remove(two));
    // refresh() is awaited so the store has seen the deleted file before the tab is checked.
    QCoro::waitFor(f.store->refresh());
    QVERIFY(!strip->tabs()[1].present);
    // The faded tab still exists and takes the click, but the first chapter stays active.
    QTest::mouseClick(strip->tabFor(two), Qt::LeftButton, {}, QPoint(8, 12));
    QCOMPARE(f.state().activeDoc, one);
}

void TestEditorArea::tabMenu_data()
{
    // Each row gives the menu entry id, the index right-clicked among a, b and c, the tabs and
    // active tab expected afterwards, and whether the sidebar ends open.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("clicked"); // which of the three tabs is right-clicked
    QTest::addColumn<QStringList>("tabsAfter");
    QTest::addColumn<QString>("activeAfter");
    QTest::addColumn<bool>("sidebarAfter");
    // The tabs are a, b, c; b is active, the sidebar closed.
    QTest::newRow("close another") << "close" << 2 << QStringList{"a", "b"} << "b" << false;
    // Closing the active b makes its right neighbour c active.
    QTest::newRow("close the active") << "close" << 1 << QStringList{"a", "c"} << "c" << false;
    // Close others keeps only the right-clicked a, which also becomes active.
    QTest::newRow("close others") << "others" << 0 << QStringList{"a"} << "a" << false;
    QTest::newRow("close all") << "all" << 2 << QStringList{} << "" << false;
    // Locate opens the sidebar and activates the clicked tab a without closing any tab.
    QTest::newRow("reveal in tree") << "locate" << 0 << QStringList{"a", "b", "c"} << "a" << true;
    // History leaves the tabs, the active document and the sidebar as they were; its effect is the
    // historyRequested signal checked in tabMenu.
    QTest::newRow("history") << "history" << 2 << QStringList{"a", "b", "c"} << "b" << false;
}

void TestEditorArea::tabMenu()
{
    QFETCH(QString, entry);
    QFETCH(int, clicked);
    QFETCH(QStringList, tabsAfter);
    QFETCH(QString, activeAfter);
    QFETCH(bool, sidebarAfter);
    EditorFixture f;
    for (const char* name : {"a", "b", "c"})
        f.put(QStringLiteral("正文/%1.md").arg(QLatin1String(name)), QStringLiteral("文本"));
    QVERIFY(f.open());
    const auto path = [&f](const QString& n) {
        // An empty name maps to an empty QString, which is what activeDoc holds once every tab is
        // closed, as in the close-all row.
        return n.isEmpty() ? QString() : f.abs(QStringLiteral("正文/%1.md").arg(n));
    };
    // Opening b a second time makes it active again without adding a tab, which gives tabs a, b
    // and c with b active.
    for (const char* name : {"a", "b", "c", "b"})
        f.store->openDoc(path(QString::fromLatin1(name)));
    // The sidebar is closed here so the locate row can show it opening.
    f.store->setSidebarOpen(false);
    // Unsaved text of the active document is written before it closes.
    f.focusSurface();
    EditorFixture::type(f.surface(), QStringLiteral("改"));
    // The content after typing is kept to compare against b's file once b stops being active.
    const QString typed = f.state().content;

    // clicked indexes a, b, c; for example, 2 picks c.
    const QString target = path(QStringList{"a", "b", "c"}[clicked]);
    QSignalSpy history(f.editor, &EditorArea::historyRequested);
    EditorFixture::rightClick(f.editor->tabStrip()->tabFor(target), QPoint(6, 6));
    PopupMenu* menu = f.editor->popupMenu();
    QVERIFY(menu && menu->isOpen());
    QStringList ids;
    for (const MenuEntry& e : menu->panel()->entries())
        ids << e.id;
    // For every row the tab menu must list these five ids in this order.
    QCOMPARE(ids, (QStringList{"close", "others", "all", "locate", "history"}));
    QVERIFY(EditorFixture::choose(menu->panel(), entry));
    // Only the history entry asks for the chapter's recorded versions, of the tab clicked.
    QCOMPARE(history.count(), entry == QLatin1String("history") ? 1 : 0);
    if (!history.isEmpty())
        QCOMPARE(history.first().first().toString(), target);

    QStringList expected;
    for (const QString& n : tabsAfter)
        expected << path(n);
    QTRY_COMPARE(f.state().openTabs, expected);
    QCOMPARE(f.state().activeDoc, path(activeAfter));
    QCOMPARE(f.state().sidebarOpen, sidebarAfter);
    // Whenever b stops being active, whether closed or left for another tab, its unsaved typing
    // must already be on disk; in the history row b stays active, so the file is not checked.
    if (activeAfter != QLatin1String("b"))
        QCOMPARE(f.disk(QStringLiteral("正文/b.md")), typed);
}

void TestEditorArea::contextMenuEntries_data()
{
    QTest::addColumn<bool>("selection");
    QTest::newRow("nothing selected") << false;
    QTest::newRow("text selected") << true;
}

void TestEditorArea::contextMenuEntries()
{
    QFETCH(bool, selection);
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), QStringLiteral("她推开门，风雪扑面。"));
    f.put(QStringLiteral("第2章.md"), QStringLiteral("二"));
    QVERIFY(f.open());
    f.store->openDoc(f.abs(QStringLiteral("第1章.md")));
    // selectByKeys(0, 4) selects the first four characters, 她推开门, while (0, 0) leaves just a caret
    // at the start.
    f.selectByKeys(0, selection ? 4 : 0);
    f.rightClickSurface();
    PopupMenu* menu = f.editor->popupMenu();
    QVERIFY(menu && menu->isOpen());
    QStringList ids;
    for (const MenuEntry& e : menu->panel()->entries())
        ids << e.id;
    // The entry list is the same with or without a selection; only the disabled flags differ.
    QCOMPARE(ids, (QStringList{"cut", "copy", "paste", "format", "ai", "sep", "quote"}));
    for (const char* id : {"cut", "copy", "format"})
        QCOMPARE(EditorFixture::entry(menu->panel(), QString::fromLatin1(id))->disabled, !selection);
    for (const char* id : {"paste", "ai", "sep", "quote"})
        QVERIFY(!EditorFixture::entry(menu->panel(), QString::fromLatin1(id))->disabled);
    MenuPanel* ai = EditorFixture::openSubmenu(menu, QStringLiteral("ai"));
    QVERIFY(ai);
    // The ai submenu has six entries, and they are enabled only when text is selected.
    QCOMPARE(ai->entries().size(), std::size_t(6));
    for (const MenuEntry& e : ai->entries())
        QCOMPARE(e.disabled, !selection);

    // Copy and paste through the menu.
    if (selection) {
        // Each command is chosen from a newly opened menu, so the earlier menu is closed first.
        menu->close();
        f.rightClickSurface();
        QVERIFY(EditorFixture::choose(f.editor->popupMenu()->panel(), QStringLiteral("copy")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("她推开门"));
        // Moving to the end clears the selection, so paste appends instead of replacing 她推开门.
        f.surface()->moveCursor(QTextCursor::End);
        f.rightClickSurface();
        QVERIFY(EditorFixture::choose(f.editor->popupMenu()->panel(), QStringLiteral("paste")));
        QCOMPARE(f.state().content, QStringLiteral("她推开门，风雪扑面。她推开门"));
    }
}

void TestEditorArea::sceneBreak_data()
{
    QTest::addColumn<bool>("caretInSurface");
    QTest::addColumn<QString>("expected");
    // selectByKeys(1, 1) selects 乙, which the break replaces, with a blank line on each side.
    QTest::newRow("at the caret, replacing the selection") << true << QStringLiteral("甲\n\n***\n\n丙");
    // When focus has left the surface, the break goes after the end of the text instead, and the
    // selection is not touched.
    QTest::newRow("caret elsewhere: appended") << false << QStringLiteral("甲乙丙\n\n\n\n***\n\n");
}

void TestEditorArea::sceneBreak()
{
    QFETCH(bool, caretInSurface);
    QFETCH(QString, expected);
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), QStringLiteral("甲乙丙"));
    QVERIFY(f.open());
    f.store->openDoc(f.abs(QStringLiteral("第1章.md")));
    f.selectByKeys(1, 1);
    f.rightClickSurface();
    // Focus moves away only after the menu is open, so when the entry is chosen there is no caret
    // in the surface.
    if (!caretInSurface)
        f.focusElsewhere();
    QVERIFY(EditorFixture::choose(f.editor->popupMenu()->panel(), QStringLiteral("sep")));
    QCOMPARE(f.state().content, expected);
    QCOMPARE(f.surface()->plainText(), expected);
    // The store and the surface both hold the new text at once, and the file follows through the
    // automatic save.
    QTRY_COMPARE_WITH_TIMEOUT(f.disk(QStringLiteral("第1章.md")), expected, 10000);
}

void TestEditorArea::quoteSubmenu_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QStringList>("offered"); // empty: no quote entry
    // The offer is the other .md files in the open file's own folder: 资料/人物.md is in a subfolder
    // and notes.txt is not markdown, so neither appears.
    QTest::newRow("at the book root")
        << QStringList{"序.md", "第1章.md", "第2章.md", "资料/人物.md", "notes.txt"} << "第1章.md"
        << QStringList{"第2章", "序"};
    // A chapter with no sibling chapter in its folder gets no quote entry; 第2章.md at the root does
    // not count.
    QTest::newRow("alone in its folder")
        << QStringList{"卷一/第1章.md", "第2章.md"} << "卷一/第1章.md" << QStringList{};
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("卷/%1.md").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("the first eight of twelve")
        << twelve << "卷/01.md" << QStringList{"02", "03", "04", "05", "06", "07", "08", "09"};
}

void TestEditorArea::quoteSubmenu()
{
    QFETCH(QStringList, files);
    QFETCH(QString, open);
    QFETCH(QStringList, offered);
    EditorFixture f;
    for (const QString& file : files)
        f.put(file, QStringLiteral("文"));
    QVERIFY(f.open());
    f.store->openDoc(f.abs(open));
    f.store->toggleAiPanel(); // closed: quoting opens it
    f.focusSurface();
    f.rightClickSurface();
    PopupMenu* menu = f.editor->popupMenu();
    QVERIFY(menu->isOpen());
    if (offered.isEmpty()) {
        QVERIFY(!EditorFixture::entry(menu->panel(), QStringLiteral("quote")));
        return;
    }
    MenuPanel* sub = EditorFixture::openSubmenu(menu, QStringLiteral("quote"));
    QVERIFY(sub);
    QStringList names;
    for (const MenuEntry& e : sub->entries())
        names << e.cn;
    QCOMPARE(names, offered);
    // The first offered entry is chosen, and its id is what the chat takes as its context
    // reference.
    const QString chosen = sub->entries().front().id;
    QVERIFY(EditorFixture::choose(sub, chosen));
    QCOMPARE(f.chats->state().contextRef, chosen);
    QVERIFY(f.state().aiPanelOpen);
}

void TestEditorArea::boldIsOnScreenOnly()
{
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), QStringLiteral("风雪夜归人"));
    f.put(QStringLiteral("第2章.md"), QStringLiteral("二"));
    QVERIFY(f.open());
    const QString one = f.abs(QStringLiteral("第1章.md"));
    f.store->openDoc(one);
    f.selectByKeys(0, 2);
    // Ctrl+B on the first two characters splits the first block, so its first fragment holds just
    // 风雪.
    QTest::keyClick(f.surface(), Qt::Key_B, Qt::ControlModifier);
    const QTextFragment first = f.surface()->document()->firstBlock().begin().fragment();
    QCOMPARE(first.text(), QStringLiteral("风雪"));
    QVERIFY(first.charFormat().fontWeight() >= QFont::Bold);
    // Bold changes formatting only: the store is not dirty and its content is unchanged.
    QVERIFY(!f.state().dirty);
    QCOMPARE(f.state().content, QStringLiteral("风雪夜归人"));

    // Typing next to it saves plain text only.
    f.surface()->moveCursor(QTextCursor::End);
    EditorFixture::type(f.surface(), QStringLiteral("。"));
    // What is saved is plain text, so the file carries no trace of the bold.
    QTRY_COMPARE_WITH_TIMEOUT(f.disk(QStringLiteral("第1章.md")), QStringLiteral("风雪夜归人。"), 10000);

    // Shown again, the text has no bold.
    f.store->openDoc(f.abs(QStringLiteral("第2章.md")));
    f.store->openDoc(one);
    const QTextFragment again = f.surface()->document()->firstBlock().begin().fragment();
    QCOMPARE(again.text(), QStringLiteral("风雪夜归人。"));
    QVERIFY(again.charFormat().fontWeight() < QFont::Bold);
}

void TestEditorArea::breadcrumbChain()
{
    EditorFixture f;
    // 1234 repeats of one character check that the count is shown with a thousands separator.
    f.put(QStringLiteral("卷一/上/第1章.md"), QString(QStringLiteral("字")).repeated(1234));
    f.put(QStringLiteral("卷一/上/第2章.md"), QStringLiteral("二"));
    QVERIFY(f.open());
    f.store->openDoc(f.abs(QStringLiteral("卷一/上/第1章.md")));
    BreadcrumbBar* bar = f.editor->breadcrumb();
    // The chain lists the folders and then the file name with its extension, while the surface
    // heading drops .md.
    QCOMPARE(bar->shownChain(), (QStringList{"卷一", "上", "第1章.md"}));
    QCOMPARE(bar->wordsText(), QStringLiteral("1,234 字"));
    QCOMPARE(f.surface()->heading(), QStringLiteral("第1章"));

    // The crumbs are found by object name, one per element of the chain.
    const auto crumbs = bar->findChildren<QAbstractButton*>(QStringLiteral("crumb"));
    QCOMPARE(crumbs.size(), 3);
    // A folder crumb's tooltip is its path relative to the book.
    QCOMPARE(crumbs[1]->toolTip(), QStringLiteral("卷一/上"));
    QTest::mouseClick(crumbs[0], Qt::LeftButton); // a folder: nothing
    QCOMPARE(f.state().activeDoc, f.abs(QStringLiteral("卷一/上/第1章.md")));

    // The AI panel starts open here, and the toggle in the bar closes it.
    QVERIFY(f.state().aiPanelOpen);
    QTest::mouseClick(bar->aiToggle(), Qt::LeftButton);
    QVERIFY(!f.state().aiPanelOpen);

    // The history button asks for the active chapter's recorded versions.
    QSignalSpy history(f.editor, &EditorArea::historyRequested);
    QVERIFY(bar->historyButton()->isVisibleTo(f.editor));
    QTest::mouseClick(bar->historyButton(), Qt::LeftButton);
    QCOMPARE(history.count(), 1);
    QCOMPARE(history.first().first().toString(), f.abs(QStringLiteral("卷一/上/第1章.md")));
}

void TestEditorArea::emptyStates_data()
{
    QTest::addColumn<bool>("withChapter");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("hint");
    QTest::newRow("no chapter") << false << QStringLiteral("这个文件夹还是空的 The folder is empty")
                                << QStringLiteral(
                                       "从创建第一章开始你的创作 · Start by creating your first chapter");
    QTest::newRow("chapters") << true << QStringLiteral("从左侧资源管理器选择一个 .md 文件开始写作")
                              << QStringLiteral("Select a markdown file from the explorer to start writing");
}

void TestEditorArea::emptyStates()
{
    QFETCH(bool, withChapter);
    QFETCH(QString, title);
    QFETCH(QString, hint);
    EditorFixture f;
    // The rules file under .zentora does not count as a chapter, so this book still shows the
    // no-chapter state.
    f.put(withChapter ? QStringLiteral("第1章.md") : QStringLiteral(".zentora/rules.md"),
          QStringLiteral("文"));
    QVERIFY(f.open());
    EmptyState* empty = f.editor->emptyState();
    QVERIFY(empty->isVisible());
    // While an empty state shows, the editing surface is hidden.
    QVERIFY(!f.surface()->isVisible());
    QCOMPARE(empty->findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(), title);
    QCOMPARE(empty->findChild<QLabel*>(QStringLiteral("emptyHint"))->text(), hint);
    auto* button = empty->findChild<QPushButton*>(QStringLiteral("newFirstChapter"));
    // The create button shows only when the book has no chapter.
    QCOMPARE(button->isVisible(), !withChapter);
    if (!withChapter) {
        // It asks for the new chapter's name.
        QTest::mouseClick(button, Qt::LeftButton);
        // The dialog is set through the UI state after the click, so the check polls until it
        // appears.
        QTRY_VERIFY(f.ui.state().dialog.has_value());
        QCOMPARE(f.ui.state().dialog->title, QStringLiteral("新建章节 New Chapter"));
    }
}

void TestEditorArea::outline()
{
    EditorFixture f;
    QVERIFY(f.open());
    BreadcrumbBar* bar = f.editor->breadcrumb();
    OutlinePopover* popover = f.editor->outline();
    // The outline is opened before any chapter exists, so it shows its empty label.
    QTest::mouseClick(bar->outlineToggle(), Qt::LeftButton);
    QVERIFY(popover->isVisible());
    QVERIFY(popover->findChild<QLabel*>(QStringLiteral("outlineEmpty"))->isVisible());

    f.put(QStringLiteral("卷二/第3章.md"), QStringLiteral("三"));
    f.put(QStringLiteral("第1章.md"), QStringLiteral("一"));
    f.put(QStringLiteral(".zentora/rules.md"), QStringLiteral("规则"));
    // After the refresh the outline lists chapters only, 第3章 in 卷二 before the root 第1章, and leaves
    // out the rules file under .zentora.
    QCoro::waitFor(f.store->refresh());
    QStringList names;
    for (const OutlineEntry& e : popover->entries())
        names << e.name;
    QCOMPARE(names, (QStringList{"第3章", "第1章"}));
    const auto entries = popover->findChildren<QAbstractButton*>(QStringLiteral("outlineEntry"));
    QCOMPARE(entries.size(), 2);
    // Clicking an entry makes its chapter active and closes the popover.
    QTest::mouseClick(entries[0], Qt::LeftButton);
    QCOMPARE(f.state().activeDoc, f.abs(QStringLiteral("卷二/第3章.md")));
    QVERIFY(!popover->isVisible());
}

void TestEditorArea::readOnlyDocument()
{
    EditorFixture f;
    // The length 12 is given explicitly because the bytes contain a NUL that would otherwise end
    // the literal; the test expects content like this to open read-only.
    writeFixture(f.abs(QStringLiteral("图.md")), QByteArray("PNG\0\x01\x02binary", 12));
    QVERIFY(f.open());
    f.store->openDoc(f.abs(QStringLiteral("图.md")));
    QVERIFY(f.state().readOnly);
    QVERIFY(f.surface()->isReadOnly());
    QVERIFY(f.editor->findChild<QLabel*>(QStringLiteral("readOnlyNotice"))->isVisible());
    const QString before = f.surface()->plainText();
    f.focusSurface();
    // Typing into a read-only surface changes neither the text shown nor the dirty flag.
    EditorFixture::type(f.surface(), QStringLiteral("改"));
    QCOMPARE(f.surface()->plainText(), before);
    QVERIFY(!f.state().dirty);
}

void TestEditorArea::outlineStaysBelowTheBreadcrumb()
{
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), QStringLiteral("一"));
    QVERIFY(f.open());
    f.store->openDoc(f.abs(QStringLiteral("第1章.md")));
    BreadcrumbBar* bar = f.editor->breadcrumb();
    OutlinePopover* popover = f.editor->outline();
    QTest::mouseClick(bar->outlineToggle(), Qt::LeftButton);
    QVERIFY(popover->isVisible());
    // 24 px from the left and 40 px from the top of the area under the breadcrumb.
    const QPoint place(24, bar->geometry().bottom() + 1 + 40);
    QCOMPARE(popover->pos(), place);

    // Typing whole screens of lines moves nothing.
    f.focusSurface();
    f.surface()->moveCursor(QTextCursor::End);
    // The scroll range is taken before typing; forty typed lines must raise it, which proves the
    // surface grew while the popover held still.
    const int range = f.surface()->verticalScrollBar()->maximum();
    for (int i = 0; i < 40; ++i)
        EditorFixture::type(f.surface(), QStringLiteral("雪\n"));
    QVERIFY(f.surface()->verticalScrollBar()->maximum() > range);
    QCOMPARE(popover->pos(), place);
    // Besides keeping its position, the popover must not overlap the breadcrumb.
    QVERIFY(!popover->geometry().intersects(bar->geometry()));
}

void TestEditorArea::undoStaysWithItsDocument_data()
{
    QTest::addColumn<QString>("text"); // both chapters start with it
    // In both rows the two chapters start identical, empty or 同, so only the document itself tells
    // them apart.
    QTest::newRow("two empty chapters") << QString();
    QTest::newRow("two chapters with the same text") << QStringLiteral("同");
}

void TestEditorArea::undoStaysWithItsDocument()
{
    QFETCH(QString, text);
    EditorFixture f;
    f.put(QStringLiteral("甲.md"), text);
    f.put(QStringLiteral("乙.md"), text);
    QVERIFY(f.open());
    f.store->openDoc(f.abs(QStringLiteral("乙.md")));
    // 乙 is opened first and 甲 last, so 甲 is active and takes the edits.
    f.store->openDoc(f.abs(QStringLiteral("甲.md")));
    f.focusSurface();
    f.surface()->moveCursor(QTextCursor::End);
    // ABC followed by three backspaces leaves 甲's text as it was while filling its undo history.
    EditorFixture::type(f.surface(), QStringLiteral("ABC"));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(f.surface(), Qt::Key_Backspace);
    // Bold, too, belongs to the text it was put on.
    f.selectByKeys(0, 1);
    QTest::keyClick(f.surface(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(f.state().content, text);

    QTest::mouseClick(f.editor->tabStrip()->tabFor(f.abs(QStringLiteral("乙.md"))), Qt::LeftButton, {},
                      QPoint(8, 12));
    QCOMPARE(f.state().activeDoc, f.abs(QStringLiteral("乙.md")));
    f.focusSurface();
    // Two undos in 乙 must find none of 甲's steps to replay, so the text, content, dirty flag and
    // formatting all stay as they started.
    QTest::keyClick(f.surface(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(f.surface(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.surface()->plainText(), text);
    QCOMPARE(f.state().content, text);
    QVERIFY(!f.state().dirty);
    // Both the first block's format and the format at the first character are checked for bold.
    QVERIFY(f.surface()->document()->firstBlock().charFormat().fontWeight() < QFont::Bold);
    QTextCursor first(f.surface()->document());
    first.movePosition(QTextCursor::NextCharacter);
    QVERIFY(first.charFormat().fontWeight() < QFont::Bold);
    // flushSave forces any pending save, so the file must still hold the starting text.
    QVERIFY(waitResult(f.store->flushSave()).ok());
    QCOMPARE(f.disk(QStringLiteral("乙.md")), text);
}

void TestEditorArea::linePitch()
{
    // The manuscript's lines are 1.9 × the 17 px text apart, between paragraphs
    // and between the lines a long paragraph wraps into.
    EditorFixture f;
    // 400 characters in one paragraph, enough to wrap into at least three lines in the surface.
    const QString wrapped = QString(QStringLiteral("风雪夜归人")).repeated(80);
    f.put(QStringLiteral("第1章.md"), QStringLiteral("一\n二\n") + wrapped);
    QVERIFY(f.open());
    f.store->openDoc(f.abs(QStringLiteral("第1章.md")));
    // pitch is the line-height factor times the manuscript text size, in pixels.
    const double pitch = EditorSurface::lineHeight * Theme::textManuscript;
    QTextDocument* doc = f.surface()->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const QTextBlock one = doc->firstBlock();
    const QTextBlock two = one.next();
    // The first two blocks are one-character paragraphs, and their tops must differ by one pitch,
    // within 1 px.
    QVERIFY(qAbs(layout->blockBoundingRect(two).top() - layout->blockBoundingRect(one).top() - pitch) < 1.0);
    const QTextLayout* lines = two.next().layout();
    QVERIFY(lines->lineCount() >= 3);
    QVERIFY(qAbs(lines->lineAt(2).y() - lines->lineAt(1).y() - pitch) < 1.0);
}

QTEST_MAIN(TestEditorArea)
#include "tst_editorarea.moc"
