/*
 * Tests TitleBar inside a plain 1000×600 window that init builds afresh, with the bar at the top
 * of a zero-margin column. The menus come from menuBarMenus, whose save and workflow actions
 * record their names in m_ran, so a test can see which action ran. The tests cover the maximise
 * flag and button signals, the menu bar's open, toggle and hover-switch rules, running an entry,
 * the icons the menu entries name, and the brand block with the window icon. ActivityBar is
 * checked alone as a window of its own.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ui/frame/activitybar.h"
#include "ui/frame/titlebar.h"
#include "ui/frame/windowevents.h"
#include "ui/shared/icons.h"
#include "ui/shared/popupmenu.h"

class TestTitleBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void maximiseFlagFlips();
    void buttonsSignalAndTooltips();
    void menuBarOpensTogglesAndSwitches();
    void entryRunsItsAction();
    void menuEntriesUseKnownIcons();
    void activityBarMarksCurrentView();
    void markBlockHoldsTheProgramIcon();

private:
    QWidget* m_window = nullptr;
    TitleBar* m_bar = nullptr;
    QStringList m_ran;
};

void TestTitleBar::init()
{
    // Cleared first, so each test sees only the actions it triggered itself.
    m_ran.clear();
    m_window = new QWidget;
    m_window->resize(1000, 600);
    auto* column = new QVBoxLayout(m_window);
    column->setContentsMargins(0, 0, 0, 0);
    m_bar = new TitleBar(m_window);
    column->addWidget(m_bar);
    column->addStretch(1);
    MenuBarActions actions;
    actions.save = [this] { m_ran.append(QStringLiteral("save")); };
    actions.workflow = [this] { m_ran.append(QStringLiteral("workflow")); };
    m_bar->setMenus(menuBarMenus(actions));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestTitleBar::cleanup()
{
    // The bar is a child of the window and is deleted with it; init sets a new m_bar before the
    // next test uses it.
    delete m_window;
    m_window = nullptr;
}

void TestTitleBar::maximiseFlagFlips()
{
    QSignalSpy spy(m_bar, &TitleBar::maximizeRequested);
    QVERIFY(!m_bar->maximizedFlag());
    // Each click flips the flag from the bar's own state, with no real window to maximise, and
    // emits maximizeRequested; three clicks give three signals and leave the flag set.
    QTest::mouseClick(m_bar->maximizeButton(), Qt::LeftButton);
    QVERIFY(m_bar->maximizedFlag());
    QTest::mouseClick(m_bar->maximizeButton(), Qt::LeftButton);
    QVERIFY(!m_bar->maximizedFlag());
    QTest::mouseClick(m_bar->maximizeButton(), Qt::LeftButton);
    QVERIFY(m_bar->maximizedFlag());
    QCOMPARE(spy.count(), 3);
}

void TestTitleBar::buttonsSignalAndTooltips()
{
    QSignalSpy palette(m_bar, &TitleBar::paletteRequested);
    QSignalSpy minimize(m_bar, &TitleBar::minimizeRequested);
    QSignalSpy close(m_bar, &TitleBar::closeRequested);
    QTest::mouseClick(m_bar->paletteButton(), Qt::LeftButton);
    QTest::mouseClick(m_bar->minimizeButton(), Qt::LeftButton);
    QTest::mouseClick(m_bar->closeButton(), Qt::LeftButton);
    QCOMPARE(palette.count(), 1);
    QCOMPARE(minimize.count(), 1);
    QCOMPARE(close.count(), 1);
    QCOMPARE(m_bar->paletteButton()->toolTip(), QStringLiteral("命令面板 Command Palette (Ctrl+K)"));
    QCOMPARE(m_bar->minimizeButton()->toolTip(), QStringLiteral("最小化 Minimize"));
    QCOMPARE(m_bar->maximizeButton()->toolTip(), QStringLiteral("最大化 Maximize"));
    QCOMPARE(m_bar->closeButton()->toolTip(), QStringLiteral("关闭 Close"));
    QCOMPARE(m_bar->height(), 36);
    QCOMPARE(m_bar->closeButton()->size(), QSize(32, 28));
    // Buttons are not part of the drag area; the bar itself is.
    QVERIFY(WindowEvents::isDragArea(m_bar));
    QVERIFY(!WindowEvents::isDragArea(m_bar->closeButton()));
    QVERIFY(!WindowEvents::isDragArea(m_bar->menuButton(QStringLiteral("file"))));
}

void TestTitleBar::menuBarOpensTogglesAndSwitches()
{
    QAbstractButton* file = m_bar->menuButton(QStringLiteral("file"));
    QAbstractButton* view = m_bar->menuButton(QStringLiteral("view"));
    QTest::mouseClick(file, Qt::LeftButton);
    QCOMPARE(m_bar->openMenuId(), QStringLiteral("file"));
    // The panel opens at the title's x in window coordinates and at y = 36, just under the 36 px
    // bar.
    QCOMPARE(m_bar->popup()->panel()->pos(), QPoint(file->mapTo(m_window, QPoint()).x(), 36));

    // Clicking the open title closes it.
    QTest::mouseClick(file, Qt::LeftButton);
    QVERIFY(m_bar->openMenuId().isEmpty());

    // While open, moving onto another title opens that one.
    QTest::mouseClick(file, Qt::LeftButton);
    QTest::mouseMove(view);
    // Awaited, as the switch may follow the move only once pending events have run.
    QTRY_COMPARE(m_bar->openMenuId(), QStringLiteral("view"));
    QCOMPARE(m_bar->popup()->panel()->x(), view->mapTo(m_window, QPoint()).x());

    // Not open: hovering opens nothing.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(m_bar->openMenuId().isEmpty());
    QTest::mouseMove(file);
    // qWait(0) lets pending events run, so a late open from the hover would show up before the
    // check.
    QTest::qWait(0);
    QVERIFY(m_bar->openMenuId().isEmpty());
}

void TestTitleBar::entryRunsItsAction()
{
    QTest::mouseClick(m_bar->menuButton(QStringLiteral("file")), Qt::LeftButton);
    MenuPanel* panel = m_bar->popup()->panel();
    int save = -1;
    // Finds the index of the entry with id save; the test fails if the File menu has none.
    for (int i = 0; i < int(panel->entries().size()); ++i) {
        if (panel->entries()[std::size_t(i)].id == QLatin1String("save"))
            save = i;
    }
    QVERIFY(save >= 0);
    // Clicking the centre of that entry's rect must run its action once and close the menu.
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->entryRect(save).center());
    QCOMPARE(m_ran, QStringList{QStringLiteral("save")});
    QVERIFY(m_bar->openMenuId().isEmpty());
}

void TestTitleBar::menuEntriesUseKnownIcons()
{
    int withIcon = 0;
    // Menus built with no actions still list their entries and icons, and every named icon must
    // exist in Icons.
    for (const MenuBarMenu& menu : menuBarMenus({})) {
        for (const MenuEntry& e : menu.entries) {
            if (!e.icon.isEmpty()) {
                QVERIFY2(Icons::exists(e.icon), qPrintable(e.icon));
                ++withIcon;
            }
        }
    }
    // All File entries but Close Tab, Find, Command Palette and the seven View entries.
    QCOMPARE(withIcon, 9 + 2 + 8);
}

void TestTitleBar::activityBarMarksCurrentView()
{
    ActivityBar bar;
    QSignalSpy spy(&bar, &ActivityBar::viewRequested);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Clicking a button only emits viewRequested with that view's id; the current view stays
    // workbench until setCurrentView is called.
    QTest::mouseClick(bar.button(QStringLiteral("settings")), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("settings"));
    // The bar only shows what it is told.
    QCOMPARE(bar.currentView(), QStringLiteral("workbench"));
    bar.setCurrentView(QStringLiteral("workflow"));
    // Grabbed after setCurrentView: the pixel at x = 0 level with the workflow button has the
    // marker colour #8b5cf6, and the pixel level with workbench does not.
    const QImage shot = bar.grab().toImage();
    const QRect workflow = bar.button(QStringLiteral("workflow"))->geometry();
    QCOMPARE(QColor(shot.pixel(0, workflow.center().y())).name(), QStringLiteral("#8b5cf6"));
    QVERIFY(QColor(shot.pixel(0, bar.button(QStringLiteral("workbench"))->geometry().center().y())).name() !=
            QStringLiteral("#8b5cf6"));
    QCOMPARE(bar.button(QStringLiteral("settings"))->toolTip(), QStringLiteral("设置 Settings (Ctrl+,)"));
}

void TestTitleBar::markBlockHoldsTheProgramIcon()
{
    // The block is exactly 76 px wide and the version label follows it at once.
    QCOMPARE(m_bar->brand()->geometry(), QRect(0, 0, 76, m_bar->brand()->height()));
    auto* version = m_bar->findChild<QLabel*>(QStringLiteral("version"));
    QVERIFY(version);
    QCOMPARE(version->x(), 76);
    // The whole name fits inside the block.
    for (QLabel* label : m_bar->brand()->findChildren<QLabel*>()) {
        // Only the label with the name is checked: it must end before x = 76 and not be squeezed
        // below its size hint.
        if (label->text() == QLatin1String("ZENTORA")) {
            QVERIFY(label->geometry().right() < 76);
            QVERIFY(label->width() >= label->sizeHint().width());
        }
    }

    // It shows the window's icon at 16 px, not a line drawing.
    QPixmap red(32, 32);
    // A solid red 32 px icon, so any sampled pixel of the mark shows whether it draws the window
    // icon scaled down to 16 px.
    red.fill(QColor(255, 0, 0));
    m_window->setWindowIcon(QIcon(red));
    QLabel* mark = m_bar->mark();
    QCOMPARE(mark->size(), QSize(16, 16));
    const QImage shot = mark->grab().toImage();
    QCOMPARE(shot.pixelColor(8, 8), QColor(255, 0, 0));
    // deviceIndependentSize divides out the pixel ratio, so it stays 16×16 on any screen.
    QCOMPARE(mark->pixmap().deviceIndependentSize(), QSizeF(16, 16));
}

QTEST_MAIN(TestTitleBar)
#include "tst_titlebar.moc"
