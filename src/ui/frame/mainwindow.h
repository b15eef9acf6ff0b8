#pragma once

#include <QWidget>

class CommandRegistry;
class StatusBar;
class TitleBar;
class WindowEvents;
struct WindowSettings;

// The one frameless main window: the title bar on top, the body, the status bar
// below. The title bar's window buttons and its drag area send the window
// commands; the frame controller fills the body.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    MainWindow(const WindowSettings& settings, CommandRegistry& commands, QWidget* parent = nullptr);

    TitleBar* titleBar() const { return m_titleBar; }
    StatusBar* statusBar() const { return m_statusBar; }
    // Empty until setBody().
    QWidget* body() const { return m_body; }
    WindowEvents& events() const { return *m_events; }

    // Places the window centred on its screen at its initial size.
    void centreOnScreen();
    // Puts `body` between the title bar and the status bar, replacing the one there.
    void setBody(QWidget* body);

Q_SIGNALS:
    // The window is about to close, for any reason.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TitleBar* m_titleBar;
    QWidget* m_body;
    StatusBar* m_statusBar;
    WindowEvents* m_events;
};
