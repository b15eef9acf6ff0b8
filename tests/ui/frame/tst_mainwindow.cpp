/*
 * Drives the real MainWindow through a CommandRegistry wired to a QtWindowControl. It checks the
 * frameless size and centring, the maximize, minimize and close commands and buttons, title bar
 * dragging and double-clicks, resize edge detection, and that child widgets show no stock context
 * menu. Each test gets a fresh registry, window and control from init(), so commands registered in
 * one run never act on another window. Mouse input goes either through QTest helpers or through
 * sendMouse, which hands hand-built events straight to a widget. Window state changes arrive
 * asynchronously, so they are awaited with QTRY_ rather than checked at once.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "host/commandregistry.h"
#include "host/hostconfig.h"
#include "host/windowcommands.h"
#include "ui/frame/mainwindow.h"
#include "ui/frame/qtwindowcontrol.h"
#include "ui/frame/statusbar.h"
#include "ui/frame/titlebar.h"
#include "ui/frame/windowevents.h"

namespace {

// Builds a mouse event at a widget-local point and delivers it synchronously with sendEvent,
// without the window system. The global position is mapped from the widget, so drag code that
// works in global coordinates sees a consistent move. A move names no triggering button while
// press and release name the left one; `buttons` is the held state after the event, hence NoButton
// on release.
void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    const QPointF global = w->mapToGlobal(QPointF(local));
    QMouseEvent e(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Closes a menu that pops up (a blocking exec() included) and says whether one did.
class PopupWatch
{
public:
    PopupWatch()
    {
        // A zero-delay timer also fires inside the event loop that a blocking exec() spins, so a
        // menu opened that way is closed instead of hanging the test.
        QTimer::singleShot(0, [this] { closeAny(); });
    }
    bool sawMenu()
    {
        // Looks once more for a popup opened without a blocking loop, which the timer may not have
        // seen.
        closeAny();
        return m_saw;
    }

private:
    void closeAny()
    {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            // Only a QMenu counts as seen; any other popup is still closed but leaves the flag as
            // it was.
            m_saw = m_saw || qobject_cast<QMenu*>(popup);
            popup->close();
        }
    }
    bool m_saw = false;
};

} // namespace

// The main window with its real title bar and status bar, driven through the window commands.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The control is built over the window before the commands are registered against it, so the
    // win_ commands act on this window. Waiting for exposure makes the later geometry and state
    // checks run against a mapped window.
    void init()
    {
        m_commands = std::make_unique<CommandRegistry>();
        m_window = std::make_unique<MainWindow>(WindowSettings{}, *m_commands);
        m_control = std::make_unique<QtWindowControl>(m_window.get());
        registerWindowCommands(*m_commands, *m_control);
        m_window->centreOnScreen();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // The control goes before the window it was built over; the registry stays until the next
        // init replaces it.
        m_control.reset();
        m_window.reset();
    }
    void startsFramelessAtItsSize();
    void maximizeCommand_data();
    void maximizeCommand();
    void windowButtonsSendCommands();
    void dragAreaDoubleClick();
    void dragAreaMovesButButtonsDoNot();
    void edges_data();
    void edges();
    void closeCommandClosesWindow();
    void noPlatformContextMenu_data();
    void noPlatformContextMenu();

private:
    // A point of the title bar's empty stretch, in title bar coordinates.
    QPoint stretchPoint() const;

    std::unique_ptr<CommandRegistry> m_commands;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QtWindowControl> m_control;
};

// Takes the midpoint between the right edge of the child named menuBar and the left edge of the
// palette button, at half the bar's height, so it lands on neither a menu title nor a button. It
// assumes the menu bar lies left of the palette button.
QPoint TestMainWindow::stretchPoint() const
{
    TitleBar* bar = m_window->titleBar();
    auto* menus = bar->findChild<QWidget*>(QStringLiteral("menuBar"));
    const int left = menus->geometry().right();
    const int right = bar->paletteButton()->geometry().left();
    return {(left + right) / 2, bar->height() / 2};
}

void TestMainWindow::startsFramelessAtItsSize()
{
    // A fresh window is 1280×800 and centred on the available screen area. The resize to 400×300
    // is clamped to the 960×600 minimum, and the 36 px title bar and 24 px status bar then span
    // the full width, the status bar at y = 600 − 24 = 576.
    QCOMPARE(m_window->size(), QSize(1280, 800));
    QCOMPARE(m_window->minimumSize(), QSize(960, 600));
    QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(m_window->objectName(), QStringLiteral("main"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Zentora"));
    const QRect screen = m_window->screen()->availableGeometry();
    QCOMPARE(m_window->geometry().center(), screen.center());
    m_window->resize(400, 300);
    QCOMPARE(m_window->size(), QSize(960, 600));
    QCOMPARE(m_window->titleBar()->geometry(), QRect(0, 0, 960, 36));
    QCOMPARE(m_window->statusBar()->geometry(), QRect(0, 600 - 24, 960, 24));
}

void TestMainWindow::maximizeCommand_data()
{
    QTest::addColumn<QStringList>("before"); // commands that set the window up
    QTest::addColumn<bool>("maximized");     // after one more win_maximize
    // Maximize toggles: from restored or minimised the window ends maximised, from maximised it
    // restores, and minimised from maximised also ends maximised.
    QTest::newRow("restored") << QStringList{} << true;
    QTest::newRow("maximised") << QStringList{"win_maximize"} << false;
    QTest::newRow("minimised") << QStringList{"win_minimize"} << true;
    QTest::newRow("minimised from maximised") << QStringList{"win_maximize", "win_minimize"} << true;
}

void TestMainWindow::maximizeCommand()
{
    QFETCH(QStringList, before);
    QFETCH(bool, maximized);
    // Captured before any command, so a restore must bring back exactly the starting geometry.
    const QRect normal = m_window->geometry();
    for (const QString& command : before) {
        QVERIFY(m_commands->invoke(command).ok());
        if (command == QLatin1String("win_maximize"))
            QTRY_VERIFY(m_window->isMaximized());
        else
            QTRY_VERIFY(m_window->isMinimized());
    }
    QVERIFY(m_commands->invoke(QStringLiteral("win_maximize")).ok());
    // Whatever the start, win_maximize must leave the window unminimised before its maximised
    // state is compared.
    QTRY_VERIFY(!m_window->isMinimized());
    QTRY_COMPARE(m_window->isMaximized(), maximized);
    if (!maximized)
        QTRY_COMPARE(m_window->geometry(), normal);
}

void TestMainWindow::windowButtonsSendCommands()
{
    TitleBar* bar = m_window->titleBar();
    // The buttons are checked on the window's real state, as they act through the registered
    // commands. showNormal brings the window back from minimised so the close click reaches a
    // visible window.
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    QTRY_VERIFY(m_window->isMaximized());
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_window->isMaximized());
    QTest::mouseClick(bar->minimizeButton(), Qt::LeftButton);
    QTRY_VERIFY(m_window->isMinimized());
    m_window->showNormal();
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_window->isVisible());
}

void TestMainWindow::dragAreaDoubleClick()
{
    TitleBar* bar = m_window->titleBar();
    // A double click on the empty stretch of the bar toggles maximise, the same as the maximize
    // command.
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, stretchPoint());
    QTRY_VERIFY(m_window->isMaximized());
    // A button is not part of the drag area.
    QTest::mouseDClick(bar->paletteButton(), Qt::LeftButton);
    QVERIFY(m_window->isMaximized());
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, stretchPoint());
    QTRY_VERIFY(!m_window->isMaximized());
}

void TestMainWindow::dragAreaMovesButButtonsDoNot()
{
    TitleBar* bar = m_window->titleBar();
    const QPoint at = stretchPoint();
    const QPoint start = m_window->pos();
    // The drag is a press, one move by (50, 30) and a release, all in title bar coordinates; the
    // window must end moved by exactly that offset.
    sendMouse(bar, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, at + QPoint(50, 30), Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, at + QPoint(50, 30), Qt::NoButton);
    QTRY_COMPARE(m_window->pos(), start + QPoint(50, 30));

    const QPoint moved = m_window->pos();
    // The same gesture on the maximize button must leave the window where it is, checked at once
    // rather than awaited.
    sendMouse(bar->maximizeButton(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    sendMouse(bar->maximizeButton(), QEvent::MouseMove, QPoint(20, 20), Qt::LeftButton);
    sendMouse(bar->maximizeButton(), QEvent::MouseButtonRelease, QPoint(20, 20), Qt::NoButton);
    QCOMPARE(m_window->pos(), moved);
}

void TestMainWindow::edges_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("edges");
    // Points are window-local on the 1280×800 window. x = 2 and x = 1277 (1280 − 3) count as on
    // the left and right edges, and (1279, 799), the last pixel, hits two edges at once. (5, 5) is
    // past the border on both axes. The top row shows that the edge wins over the title bar lying
    // under it.
    QTest::newRow("inside") << QPoint(600, 400) << 0;
    QTest::newRow("left") << QPoint(2, 400) << int(Qt::LeftEdge);
    QTest::newRow("right") << QPoint(1277, 400) << int(Qt::RightEdge);
    QTest::newRow("top, over the title bar") << QPoint(600, 0) << int(Qt::TopEdge);
    QTest::newRow("bottom right corner") << QPoint(1279, 799) << int(Qt::RightEdge | Qt::BottomEdge);
    QTest::newRow("just inside") << QPoint(5, 5) << 0;
}

void TestMainWindow::edges()
{
    QFETCH(QPoint, at);
    QFETCH(int, edges);
    QCOMPARE(int(m_window->events().edgesAt(at)), edges);
    // Once maximised the same points hit no edge, so there is nothing to resize from.
    m_window->showMaximized();
    QTRY_VERIFY(m_window->isMaximized());
    QCOMPARE(int(m_window->events().edgesAt(at)), 0);
}

void TestMainWindow::closeCommandClosesWindow()
{
    // A single win_close must emit closing exactly once and leave the window hidden.
    QSignalSpy closing(m_window.get(), &MainWindow::closing);
    QVERIFY(m_commands->invoke(QStringLiteral("win_close")).ok());
    QTRY_VERIFY(!m_window->isVisible());
    QCOMPARE(closing.count(), 1);
}

void TestMainWindow::noPlatformContextMenu_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("programMenu"); // the widget asks for the program's own menu
    // kind picks the widget built in the test; programMenu marks rows set to CustomContextMenu,
    // which must emit customContextMenuRequested instead of showing a menu.
    QTest::newRow("text field") << "field" << false;
    QTest::newRow("scroll bar") << "scrollbar" << false;
    QTest::newRow("text area") << "textarea" << false;
    QTest::newRow("a widget's own menu") << "custom" << true;
    QTest::newRow("a text area's own menu") << "customtextarea" << true;
}

void TestMainWindow::noPlatformContextMenu()
{
    QFETCH(QString, kind);
    QFETCH(bool, programMenu);
    // Created after the window is shown, as the views' widgets will be.
    QWidget* widget = nullptr;
    QWidget* target = nullptr; // where the pointer is
    if (kind == QLatin1String("field")) {
        widget = new QLineEdit(QStringLiteral("文字"), m_window->body());
    } else if (kind == QLatin1String("scrollbar")) {
        widget = new QScrollBar(Qt::Vertical, m_window->body());
    } else if (kind.endsWith(QLatin1String("textarea"))) {
        auto* area = new QPlainTextEdit(QStringLiteral("文字"), m_window->body());
        // A text area takes context events on its viewport, so the event goes there rather than to
        // the area itself.
        target = area->viewport();
        widget = area;
    } else {
        widget = new QWidget(m_window->body());
    }
    if (kind.startsWith(QLatin1String("custom")))
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
    widget->setGeometry(10, 10, 120, 120);
    widget->show();
    if (!target)
        target = widget;
    QSignalSpy custom(widget, &QWidget::customContextMenuRequested);

    // Created just before the event so its zero timer closes any menu the event opens, including
    // one shown by a blocking exec().
    PopupWatch watch;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &event);
    // No menu may pop up, whether the widget would show its stock one or asks for the program's
    // own menu through the signal.
    QVERIFY(!watch.sawMenu());
    QCOMPARE(custom.count(), programMenu ? 1 : 0);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
