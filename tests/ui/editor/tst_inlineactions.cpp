/*
 * Checks that picking a writing action on a selection posts a user chat message built from the
 * selected text. The action can come from the floating toolbar or from the context menu's AI
 * submenu. Each test builds its own EditorFixture, writes one chapter, opens the book and the
 * document, then selects by keyboard so the editor state and the toolbar update together. The data
 * rows pair each action with its expected message: a prefix, the quoted selection, then an
 * ellipsis. Four selected characters are quoted whole, while a 200-character selection is cut to
 * its first 60. Further tests check that a collapsed selection, or a switch to another document,
 * leaves nothing to act on.
 */
#include <QAbstractButton>

#include "editor/editorfixture.h"
#include "ui/editor/selectiontoolbar.h"

// Writing actions on a selection: the floating toolbar and the context menu's
// AI submenu send their instruction as the author's next message.
class TestInlineActions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp); }
    void toolbar_data();
    void toolbar();
    void contextMenu_data();
    void contextMenu();
    void collapsedSelectionHidesToolbarAndDisablesActions();
    void selectionDoesNotFollowToAnotherDocument();

private:
    // Walks the chat log from newest to oldest and returns the latest message whose role is
    // "user". It returns an empty string when there is none, and the disabled-entry test relies on
    // that to show nothing was sent.
    static QString lastUserMessage(const EditorFixture& f)
    {
        const auto messages = f.chats->messages();
        for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
            if (it->role == QLatin1String("user"))
                return it->text;
        }
        return {};
    }
};

namespace {

// A ten-character paragraph; the toolbar and menu rows select its first four characters.
const QString opening = QStringLiteral("她推开门，风雪扑面。");

// Ten characters repeated 20 times, giving exactly 200. The row that selects all of them shows the
// message keeping only the first 60.
QString twoHundred()
{
    return QString(QStringLiteral("一二三四五六七八九十")).repeated(20);
}

} // namespace

void TestInlineActions::toolbar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    // The button column holds the button's object name, not its label, because toolbar() finds the
    // button with findChild by that name.
    QTest::newRow("polish") << opening << 4 << "Polish" << QStringLiteral("润色选中段落：她推开门…");
    QTest::newRow("continue") << opening << 4 << "Continue" << QStringLiteral("继续写作选中段落：她推开门…");
    QTest::newRow("200 characters") << twoHundred() << 200 << "Translate"
                                    << QStringLiteral("翻译选中段落：") + twoHundred().left(60) +
                                           QStringLiteral("…");
}

void TestInlineActions::toolbar()
{
    QFETCH(QString, text);
    QFETCH(int, selected);
    QFETCH(QString, button);
    QFETCH(QString, message);
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), text);
    QVERIFY(f.open());
    f.store->openDoc(f.abs(QStringLiteral("第1章.md")));
    f.store->toggleAiPanel(); // hidden: the action shows it
    // Opening the document with a selection is not enough: the toolbar stays hidden until a
    // selection is made.
    SelectionToolbar* toolbar = f.editor->selectionToolbar();
    QVERIFY(!toolbar->isVisible());

    // A keyboard selection shows the toolbar on the key's release.
    f.selectByKeys(0, selected);
    QCOMPARE(f.state().selectedText, text.left(selected));
    QVERIFY(toolbar->isVisible());
    // The selection starts at position 0, so a cursor at the document's start gives its first
    // line's rect.
    const QRect start = f.surface()->cursorRect(QTextCursor(f.surface()->document()));
    const int top = f.surface()->viewport()->mapTo(toolbar->parentWidget(), start.topLeft()).y();
    // The toolbar sits SelectionToolbar::lift pixels above the selection's top, mapped into its
    // parent, and is clamped at 0. When the line's top is nearer the parent's edge than lift, the
    // toolbar sits at y 0 instead of going off the top.
    QCOMPARE(toolbar->y(), std::max(0, top - SelectionToolbar::lift));

    // The order of findChildren is the order of the buttons, so the comparison also fixes their
    // order.
    QStringList labels;
    for (QAbstractButton* b : toolbar->findChildren<QAbstractButton*>())
        labels << b->text();
    QCOMPARE(labels, (QStringList{"继续 Continue", "润色 Polish", "重写 Rewrite", "翻译 Translate",
                                  "扩写 Expand", "缩写 Shorten"}));
    QTest::mouseClick(toolbar->findChild<QAbstractButton*>(button), Qt::LeftButton);
    // Clicking an action hides the toolbar and opens the AI panel, which the test closed
    // beforehand.
    QVERIFY(!toolbar->isVisible());
    QVERIFY(f.state().aiPanelOpen);
    QCOMPARE(lastUserMessage(f), message);
    // The selection stays in the surface.
    QVERIFY(f.surface()->hasFocus());
    QCOMPARE(f.surface()->textCursor().selectedText(), text.left(selected));
}

void TestInlineActions::contextMenu_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message");
    // The submenu's messages use a shorter prefix than the toolbar's for the same action, and the
    // entry ids ("cont", "trans") differ from the toolbar's button names.
    QTest::newRow("rewrite") << "rewrite" << QStringLiteral("重写：她推开门…");
    QTest::newRow("continue") << "cont" << QStringLiteral("继续：她推开门…");
    QTest::newRow("translate") << "trans" << QStringLiteral("翻译：她推开门…");
}

void TestInlineActions::contextMenu()
{
    QFETCH(QString, entry);
    QFETCH(QString, message);
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), opening);
    QVERIFY(f.open());
    f.store->openDoc(f.abs(QStringLiteral("第1章.md")));
    f.store->toggleAiPanel();
    f.selectByKeys(0, 4);
    f.rightClickSurface();
    // openSubmenu finds the "ai" entry of the popup menu and opens its panel; null fails the next
    // check.
    MenuPanel* ai = EditorFixture::openSubmenu(f.editor->popupMenu(), QStringLiteral("ai"));
    QVERIFY(ai);
    QStringList ids;
    for (const MenuEntry& e : ai->entries())
        ids << e.id;
    // The submenu offers the same six actions as the toolbar, in a different order.
    QCOMPARE(ids, (QStringList{"cont", "polish", "rewrite", "expand", "shorten", "trans"}));
    QVERIFY(EditorFixture::choose(ai, entry));
    QCOMPARE(lastUserMessage(f), message);
    QVERIFY(f.state().aiPanelOpen);
}

void TestInlineActions::collapsedSelectionHidesToolbarAndDisablesActions()
{
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), opening);
    QVERIFY(f.open());
    f.store->openDoc(f.abs(QStringLiteral("第1章.md")));
    f.selectByKeys(0, 4);
    QVERIFY(f.editor->selectionToolbar()->isVisible());
    // With nothing moved since the keyboard selection, the surface's cursor rect is at the
    // selection's end.
    const QRect end = f.surface()->cursorRect(); // at the selection's end
    // A plain click 30 px past the end collapses the selection, which must hide the toolbar and
    // clear the state's selected text.
    QTest::mouseClick(f.surface()->viewport(), Qt::LeftButton, {}, end.center() + QPoint(30, 0));
    QVERIFY(!f.editor->selectionToolbar()->isVisible());
    QCOMPARE(f.state().selectedText, QString());
    f.rightClickSurface();
    MenuPanel* ai = EditorFixture::openSubmenu(f.editor->popupMenu(), QStringLiteral("ai"));
    QVERIFY(ai);
    // With no selection, every AI entry is present but disabled.
    for (const MenuEntry& e : ai->entries())
        QVERIFY(e.disabled);
    // A disabled entry does nothing.
    QVERIFY(EditorFixture::choose(ai, QStringLiteral("polish")));
    QCOMPARE(lastUserMessage(f), QString());
}

void TestInlineActions::selectionDoesNotFollowToAnotherDocument()
{
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), opening);
    f.put(QStringLiteral("第2章.md"), QStringLiteral("第二章"));
    QVERIFY(f.open());
    f.store->openDoc(f.abs(QStringLiteral("第1章.md")));
    f.selectByKeys(0, 4);
    QVERIFY(!f.state().selectedText.isEmpty());
    // Switching documents hides the toolbar at once, but the cleared selection may reach the state
    // only after the event loop runs, hence the QTRY.
    f.store->openDoc(f.abs(QStringLiteral("第2章.md")));
    QVERIFY(!f.editor->selectionToolbar()->isVisible());
    QTRY_COMPARE(f.state().selectedText, QString());
    f.rightClickSurface();
    // Cut is disabled in the second document, so no selection was carried over from the first.
    QVERIFY(EditorFixture::entry(f.editor->popupMenu()->panel(), QStringLiteral("cut"))->disabled);
}

QTEST_MAIN(TestInlineActions)
#include "tst_inlineactions.moc"
