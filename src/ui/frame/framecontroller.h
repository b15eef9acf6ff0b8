#pragma once

#include <QObject>

#include "ui/frame/appstores.h"
#include "ui/frame/shortcuts.h"

class DialogView;
class FrameBody;
class MainWindow;
class ZenMode;
class QKeyEvent;

// The frame of the main window, kept thin: it gives the title bar its menus,
// places the views in the body, shows the stores' state in the body and the
// status bar, shows the interface store's dialog, and carries out the global
// shortcuts. The views themselves do the rest with the stores they are given.
class FrameController : public QObject
{
    Q_OBJECT
public:
    FrameController(MainWindow& window, AppStores stores);

    FrameBody* body() const { return m_body; }
    DialogView* dialogView() const { return m_dialog; }
    ZenMode* zenMode() const { return m_zen; }
    const AppStores& stores() const { return m_s; }

private:
    void refresh();
    // After a reset of the local settings: the program starts again, as at start-up.
    void startOver();
    // The import dialog, over the window, when a book is open.
    void openImport();
    bool handleKey(QKeyEvent& event);
    void run(FrameAction action);

    MainWindow& m_window;
    AppStores m_s;
    FrameBody* m_body = nullptr;
    DialogView* m_dialog = nullptr;
    ZenMode* m_zen = nullptr;
};
