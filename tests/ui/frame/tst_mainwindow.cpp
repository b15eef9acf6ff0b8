#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include "host/commandregistry.h"
#include "host/hostconfig.h"
#include "host/windowcommands.h"
#include "ui/frame/mainwindow.h"
#include "ui/frame/qtwindowcontrol.h"

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    const QPointF global = w->mapToGlobal(QPointF(local));
    QMouseEvent e(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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
        m_control.reset();
        m_window.reset();
    }
    void startsFramelessAtItsSize();
    void maximizeToggles();
    void dragAreaDoubleClick();
    void dragAreaMovesButButtonsDoNot();
    void closeCommandClosesWindow();

private:
    std::unique_ptr<CommandRegistry> m_commands;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QtWindowControl> m_control;
};

void TestMainWindow::startsFramelessAtItsSize()
{
    QCOMPARE(m_window->size(), QSize(1280, 800));
    QCOMPARE(m_window->minimumSize(), QSize(960, 600));
    QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(m_window->objectName(), QStringLiteral("main"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Zentora"));
    const QRect screen = m_window->screen()->availableGeometry();
    QCOMPARE(m_window->geometry().center(), screen.center());
    m_window->resize(400, 300);
    QCOMPARE(m_window->size(), QSize(960, 600));
    QCOMPARE(m_window->titleBar()->height(), 36);
    QCOMPARE(m_window->statusBar()->height(), 24);
}

void TestMainWindow::maximizeToggles()
{
    const QRect before = m_window->geometry();
    QVERIFY(m_commands->invoke(QStringLiteral("win_maximize")).ok());
    QTRY_VERIFY(m_window->isMaximized());
    QVERIFY(m_commands->invoke(QStringLiteral("win_maximize")).ok());
    QTRY_VERIFY(!m_window->isMaximized());
    QTRY_COMPARE(m_window->geometry(), before);

    QVERIFY(m_commands->invoke(QStringLiteral("win_minimize")).ok());
    QTRY_VERIFY(m_window->isMinimized());
    QVERIFY(m_commands->invoke(QStringLiteral("win_maximize")).ok());
    QTRY_VERIFY(m_window->isMaximized());
}

void TestMainWindow::dragAreaDoubleClick()
{
    QTest::mouseDClick(m_window->titleBar(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 18));
    QTRY_VERIFY(m_window->isMaximized());
    auto* minimize = m_window->titleBar()->findChild<QToolButton*>(QStringLiteral("minimize"));
    QVERIFY(minimize);
    QTest::mouseDClick(minimize, Qt::LeftButton);
    QVERIFY(m_window->isMaximized());
    QTest::mouseDClick(m_window->titleBar(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 18));
    QTRY_VERIFY(!m_window->isMaximized());
}

void TestMainWindow::dragAreaMovesButButtonsDoNot()
{
    QWidget* bar = m_window->titleBar();
    const QPoint start = m_window->pos();
    sendMouse(bar, QEvent::MouseButtonPress, QPoint(400, 18), Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, QPoint(450, 48), Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, QPoint(450, 48), Qt::NoButton);
    QTRY_COMPARE(m_window->pos(), start + QPoint(50, 30));

    auto* maximize = bar->findChild<QToolButton*>(QStringLiteral("maximize"));
    const QPoint moved = m_window->pos();
    sendMouse(maximize, QEvent::MouseMove, QPoint(20, 20), Qt::LeftButton);
    QCOMPARE(m_window->pos(), moved);
}

void TestMainWindow::closeCommandClosesWindow()
{
    QVERIFY(m_commands->invoke(QStringLiteral("win_close")).ok());
    QTRY_VERIFY(!m_window->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
