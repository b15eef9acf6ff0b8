#pragma once

#include <QObject>
#include <QPointer>

class ActivityBar;
class AiSettingsStore;
class BookStore;
class CommandRegistry;
class DialogView;
class LibraryStore;
class MainWindow;
class QStackedWidget;
class QWidget;
class ResizeHandle;
class StatusBar;
class TitleBar;
class UiStore;
class WelcomeScreen;

// The stores the frame shows and drives.
struct WorkbenchStores
{
    BookStore& book;
    LibraryStore& library;
    UiStore& ui;
    AiSettingsStore& aiSettings;
    CommandRegistry& commands;
};

// The frame inside the main window: title bar with its menus, the welcome
// screen or the activity bar, sidebar and main area with their resize handles,
// the status bar, the dialog over everything, and the global shortcuts.
class Workbench : public QObject
{
    Q_OBJECT
public:
    Workbench(MainWindow& window, WorkbenchStores stores);

    QWidget* welcomeScreen() const;
    QWidget* workbenchBody() const;
    DialogView* dialogView() const { return m_dialog; }
    TitleBar* titleBar() const { return m_titleBar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildBody();
    QWidget* buildWorkbenchView();
    void refresh();
    void syncDialog();
    bool handleShortcut(int key, Qt::KeyboardModifiers modifiers);

    MainWindow& m_window;
    WorkbenchStores m_s;
    TitleBar* m_titleBar = nullptr;
    StatusBar* m_statusBar = nullptr;
    QStackedWidget* m_body = nullptr;
    WelcomeScreen* m_welcome = nullptr;
    QWidget* m_workbench = nullptr;
    ActivityBar* m_activity = nullptr;
    QWidget* m_sidebar = nullptr;
    ResizeHandle* m_sidebarHandle = nullptr;
    QStackedWidget* m_views = nullptr;
    QWidget* m_bottom = nullptr;
    ResizeHandle* m_bottomHandle = nullptr;
    QWidget* m_aiPanel = nullptr;
    ResizeHandle* m_aiHandle = nullptr;
    DialogView* m_dialog = nullptr;
    quint64 m_dialogSeq = 0;
    bool m_dialogShown = false;
};
