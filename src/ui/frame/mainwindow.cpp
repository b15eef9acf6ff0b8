/*
 * Builds the frameless main window as a vertical stack of the title bar, a placeholder body and
 * the status bar, with no margins or spacing. The title bar's window buttons are wired to the
 * command registry's window commands by name. setBody later swaps the placeholder for the real
 * body in the same slot of the layout. closeEvent emits closing before the base class handles the
 * close.
 */
#include "ui/frame/mainwindow.h"

#include <QScreen>
#include <QVBoxLayout>

#include "host/commandregistry.h"
#include "host/hostconfig.h"
#include "ui/frame/statusbar.h"
#include "ui/frame/titlebar.h"
#include "ui/frame/windowevents.h"

MainWindow::MainWindow(const WindowSettings& settings, CommandRegistry& commands, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(settings.label);
    setWindowTitle(settings.title);
    setMinimumSize(settings.minimumSize);
    resize(settings.initialSize);
    // The title bar, the body's panels and the status bar cover the window
    // and each paints its own background: filling the whole window under them
    // first cost a tenth of the first frame.
    setAttribute(Qt::WA_NoSystemBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_titleBar = new TitleBar(this);
    m_body = new QWidget(this);
    m_statusBar = new StatusBar(this);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_body, 1);
    layout->addWidget(m_statusBar);

    // Each call builds a slot that invokes the named command and ignores its result; the registry
    // is captured by reference, so it must outlive the window and its title bar.
    const auto invoke = [&commands](const char* command) {
        return [&commands, command] { (void)commands.invoke(QString::fromLatin1(command)); };
    };
    connect(m_titleBar, &TitleBar::minimizeRequested, this, invoke("win_minimize"));
    connect(m_titleBar, &TitleBar::maximizeRequested, this, invoke("win_maximize"));
    connect(m_titleBar, &TitleBar::closeRequested, this, invoke("win_close"));
    // The window events get the same maximize command, along with whether the window may be
    // resized at all.
    m_events = new WindowEvents(this, invoke("win_maximize"), settings.resizable);
}

void MainWindow::centreOnScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    QRect frame(QPoint(), size());
    frame.moveCenter(avail.center());
    move(frame.topLeft());
}

void MainWindow::setBody(QWidget* body)
{
    auto* box = static_cast<QVBoxLayout*>(layout());
    // replaceWidget returns the layout item that held the placeholder; that item and the
    // placeholder widget are both deleted, and the new body takes the middle place between the
    // bars.
    delete box->replaceWidget(m_body, body);
    delete m_body;
    m_body = body;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    Q_EMIT closing();
    QWidget::closeEvent(event);
}
