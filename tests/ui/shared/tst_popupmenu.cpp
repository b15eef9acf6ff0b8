/*
 * Checks the popup menu in two halves. The placement rows call MenuPlacement's pure functions with
 * a window size and compare the returned top-left corner, so they need no widgets. For the
 * interaction tests, init builds a fresh 800 × 600 window with a pass-through menu bar label and
 * an outside label, then opens a four-entry menu at (50, 60). Each action that runs appends its id
 * to m_ran, and cleanup deletes the window after each test. Clicks, keys, wheel events and hovers
 * then check which inputs choose an entry, which close the menu and which leave it open.
 */
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "ui/shared/popupmenu.h"

class TestPopupMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placeMenu_data();
    void placeMenu();
    void placeSubmenu_data();
    void placeSubmenu();

    void init();
    void cleanup();
    void choosingRunsActionAndCloses();
    void disabledAndSubmenuEntriesDoNothing();
    void rightClickInsideDoesNothing();
    void closesOnOutsidePressEscapeAndWheel_data();
    void closesOnOutsidePressEscapeAndWheel();
    void pressOnPassThroughKeepsItOpen();
    void hoverOpensOneSubmenu();

private:
    MenuEntries entries();
    QWidget* m_window = nullptr;
    QLabel* m_outside = nullptr;
    QLabel* m_menuBar = nullptr;
    PopupMenu* m_menu = nullptr;
    QStringList m_ran;
};

// Worked from the rows, with a 1280 × 800 window. x is kept while x + 456 ≤ 1280 (824 stays) and
// otherwise becomes 1056. y is kept while y + height ≤ 800 (600 with 200 stays) and otherwise
// becomes 800 − height − 8 (700 with 200 gives 592). When even that does not fit, 4 px are left at
// the left or top edge.
void TestPopupMenu::placeMenu_data()
{
    QTest::addColumn<QPoint>("requested");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");

    const QSize w(1280, 800);
    QTest::newRow("fits") << QPoint(100, 100) << 200 << w << QPoint(100, 100);
    QTest::newRow("x + 456 exactly the width") << QPoint(824, 100) << 200 << w << QPoint(824, 100);
    QTest::newRow("x + 456 beyond the width") << QPoint(825, 100) << 200 << w << QPoint(1056, 100);
    QTest::newRow("far right") << QPoint(1270, 10) << 200 << w << QPoint(1056, 10);
    QTest::newRow("narrow window keeps 4 px") << QPoint(50, 10) << 100 << QSize(200, 600) << QPoint(4, 10);
    QTest::newRow("bottom overflow lifted") << QPoint(100, 700) << 200 << w << QPoint(100, 592);
    QTest::newRow("bottom exactly fits") << QPoint(100, 600) << 200 << w << QPoint(100, 600);
    QTest::newRow("taller than window keeps 4 px") << QPoint(100, 300) << 900 << w << QPoint(100, 4);
    QTest::newRow("both") << QPoint(1200, 790) << 100 << w << QPoint(1056, 692);
}

void TestPopupMenu::placeMenu()
{
    QFETCH(QPoint, requested);
    QFETCH(int, height);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    QCOMPARE(MenuPlacement::placeMenu(requested, height, window), expected);
}

// Worked from the rows. The submenu goes at the entry's left + width + 2 (100 + 216 + 2 = 318)
// while that plus 216 stays within 1280; otherwise it goes at left − 216 − 2 (849 gives 631). Its
// top is the entry's top unless it would run past the bottom, in which case it is lifted (700 with
// four entries gives 664).
void TestPopupMenu::placeSubmenu_data()
{
    QTest::addColumn<QRect>("entry");
    QTest::addColumn<int>("count");
    QTest::addColumn<QPoint>("expected");

    // Window 1280 x 800.
    QTest::newRow("right of the entry") << QRect(100, 200, 216, 28) << 3 << QPoint(318, 200);
    QTest::newRow("right edge + 216 exactly the width") << QRect(848, 200, 216, 28) << 3 << QPoint(1066, 200);
    QTest::newRow("overflowing: left of the entry") << QRect(849, 200, 216, 28) << 3 << QPoint(631, 200);
    QTest::newRow("clamped above the bottom") << QRect(100, 700, 216, 28) << 4 << QPoint(318, 664);
    QTest::newRow("entry top is lower bound") << QRect(100, 600, 216, 28) << 4 << QPoint(318, 600);
}

void TestPopupMenu::placeSubmenu()
{
    QFETCH(QRect, entry);
    QFETCH(int, count);
    QFETCH(QPoint, expected);
    QCOMPARE(MenuPlacement::placeSubmenu(entry, count, QSize(1280, 800)), expected);
}

// The tests address entries by index. Entry 0 (open) runs an action; entry 1 is disabled though it
// has an action; entry 2 holds a two-entry submenu and also has an action; entry 3 follows a
// separator. run returns a closure that appends the entry's id to m_ran, so a test sees exactly
// which action fired; draft has no action at all.
MenuEntries TestPopupMenu::entries()
{
    const auto run = [this](const char* id) { return [this, id] { m_ran.append(QString::fromLatin1(id)); }; };
    MenuEntry open{QStringLiteral("open"), QStringLiteral("打开"), QStringLiteral("Open")};
    open.action = run("open");
    MenuEntry off{QStringLiteral("off"), QStringLiteral("粘贴"), QStringLiteral("Paste")};
    off.disabled = true;
    off.action = run("off");
    MenuEntry status{QStringLiteral("status"), QStringLiteral("状态"), QStringLiteral("Status")};
    status.action = run("status");
    MenuEntry done{QStringLiteral("done"), QStringLiteral("完成"), QStringLiteral("Done")};
    done.action = run("done");
    status.submenu = {done,
                      MenuEntry{QStringLiteral("draft"), QStringLiteral("草稿"), QStringLiteral("Draft")}};
    MenuEntry other{QStringLiteral("other"), QStringLiteral("其他"), QStringLiteral("Other")};
    other.separatorBefore = true;
    other.action = run("other");
    return {open, off, status, other};
}

void TestPopupMenu::init()
{
    m_ran.clear();
    m_window = new QWidget;
    m_window->resize(800, 600);
    m_menuBar = new QLabel(QStringLiteral("menu bar"), m_window);
    m_menuBar->setGeometry(0, 0, 200, 36);
    m_outside = new QLabel(QStringLiteral("outside"), m_window);
    m_outside->setGeometry(600, 500, 100, 50);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The menu bar label is registered before opening, so presses on it are exempt from the
    // outside-press close.
    m_menu = new PopupMenu(m_window);
    m_menu->addPassThrough(m_menuBar);
    m_menu->open(QPoint(50, 60), entries());
    QVERIFY(m_menu->isOpen());
}

void TestPopupMenu::cleanup()
{
    // Deleting the window takes its labels with it; the member pointers are set again by the next
    // init.
    delete m_window;
    m_window = nullptr;
}

void TestPopupMenu::choosingRunsActionAndCloses()
{
    MenuPanel* panel = m_menu->panel();
    // (50, 60) fits inside the 800 × 600 window, so placement leaves the panel exactly where it
    // was asked.
    QCOMPARE(panel->pos(), QPoint(50, 60));
    QVERIFY(panel->width() >= MenuPlacement::minWidth);
    QCOMPARE(panel->entryRect(0).height(), MenuPlacement::entryHeight);
    // The spy is made before the click so that the single closed emission is caught.
    QSignalSpy closed(m_menu, &PopupMenu::closed);
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->entryRect(0).center());
    QCOMPARE(m_ran, QStringList{QStringLiteral("open")});
    QVERIFY(!m_menu->isOpen());
    QCOMPARE(closed.count(), 1);
}

void TestPopupMenu::disabledAndSubmenuEntriesDoNothing()
{
    MenuPanel* panel = m_menu->panel();
    // Entry 1 is disabled and entry 2 only opens its submenu. Although both carry actions, neither
    // click may run one or close the menu.
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->entryRect(1).center());
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->entryRect(2).center());
    QVERIFY(m_ran.isEmpty());
    QVERIFY(m_menu->isOpen());
}

void TestPopupMenu::rightClickInsideDoesNothing()
{
    MenuPanel* panel = m_menu->panel();
    // Only the left button chooses: a right click on an enabled entry leaves the menu open and the
    // action unrun.
    QTest::mouseClick(panel, Qt::RightButton, {}, panel->entryRect(0).center());
    QVERIFY(m_ran.isEmpty());
    QVERIFY(m_menu->isOpen());
}

void TestPopupMenu::closesOnOutsidePressEscapeAndWheel_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("outside press") << QStringLiteral("press");
    QTest::newRow("outside right press") << QStringLiteral("right");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("wheel inside") << QStringLiteral("wheel");
}

void TestPopupMenu::closesOnOutsidePressEscapeAndWheel()
{
    QFETCH(QString, how);
    if (how == QLatin1String("press")) {
        QTest::mouseClick(m_outside, Qt::LeftButton);
    } else if (how == QLatin1String("right")) {
        QTest::mouseClick(m_outside, Qt::RightButton);
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(m_window, Qt::Key_Escape);
    } else {
        QWidget* panel = m_menu->panel();
        // A wheel notch down (angle delta −120) is delivered straight to the panel at (10, 10)
        // inside it, so even scrolling within the menu must close it.
        QWheelEvent wheel(QPointF(10, 10), panel->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(panel, &wheel);
    }
    // However the menu closes, no action may run.
    QVERIFY(!m_menu->isOpen());
    QVERIFY(m_ran.isEmpty());
}

void TestPopupMenu::pressOnPassThroughKeepsItOpen()
{
    // The menu bar label was registered as pass-through in init, so a press on it must not close
    // the menu.
    QTest::mouseClick(m_menuBar, Qt::LeftButton);
    QVERIFY(m_menu->isOpen());
}

void TestPopupMenu::hoverOpensOneSubmenu()
{
    // The pointer is moved off the entry first: a move to where it already is sends nothing.
    MenuPanel* panel = m_menu->panel();
    QTest::mouseMove(panel, panel->entryRect(0).center());
    QTest::mouseMove(panel, panel->entryRect(2).center());
    // QTRY_VERIFY keeps the event loop running while it polls, since the submenu may appear only
    // after the hover has been processed.
    QTRY_VERIFY(m_menu->submenuPanel());
    MenuPanel* sub = m_menu->submenuPanel();
    // The entry rectangle is mapped from panel coordinates into the window's, the space
    // placeSubmenu works in; 2 is the submenu's entry count (done and draft).
    const QRect entry(panel->mapToParent(panel->entryRect(2).topLeft()), panel->entryRect(2).size());
    QCOMPARE(sub->pos(), MenuPlacement::placeSubmenu(entry, 2, m_window->size()));

    // Choosing in the submenu runs that entry and closes the whole menu.
    QTest::mouseClick(sub, Qt::LeftButton, {}, sub->entryRect(0).center());
    // Only done runs; the action of the parent status entry does not.
    QCOMPARE(m_ran, QStringList{QStringLiteral("done")});
    QVERIFY(!m_menu->isOpen());

    // Hovering an entry without a submenu closes the open one.
    m_menu->open(QPoint(50, 60), entries());
    // The panel pointer is fetched again after reopening instead of reusing the earlier one.
    panel = m_menu->panel();
    QTest::mouseMove(panel, panel->entryRect(0).center());
    QTest::mouseMove(panel, panel->entryRect(2).center());
    QTRY_VERIFY(m_menu->submenuPanel());
    QTest::mouseMove(panel, panel->entryRect(3).center());
    // The submenu's closing is polled like its opening, and the top-level menu must outlive it.
    QTRY_VERIFY(!m_menu->submenuPanel());
    QVERIFY(m_menu->isOpen());
}

QTEST_MAIN(TestPopupMenu)
#include "tst_popupmenu.moc"
