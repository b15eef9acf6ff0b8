#pragma once

#include <QWidget>

class CommandRegistry;
struct WindowSettings;

// The one frameless main window: title bar on top, body, status bar below.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    MainWindow(const WindowSettings& settings, CommandRegistry& commands, QWidget* parent = nullptr);

    QWidget* titleBar() const { return m_titleBar; }
    QWidget* body() const { return m_body; }
    QWidget* statusBar() const { return m_statusBar; }

    // Places the window centred on its screen at its initial size.
    void centreOnScreen();
    // Replaces the placeholder title bar, body and status bar.
    void setFrame(QWidget* titleBar, QWidget* body, QWidget* statusBar);

Q_SIGNALS:
    // The window is about to close, for any reason.
    void closing();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildTitleBar(CommandRegistry& commands);

    QWidget* m_titleBar = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_statusBar = nullptr;
};
