#pragma once

#include <QStackedWidget>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "workspace/bookstore.h"

class ActivityBar;
class ResizeHandle;
class WelcomeScreen;

// The views the frame places in the body, each a class of its own folder.
struct BodyRegions
{
    // Replaces everything below while no book is open; built when first
    // shown (a start with a book never shows it).
    std::function<WelcomeScreen*()> welcome;
    QWidget* explorer = nullptr; // left of the main area, beside every view
    // The "workbench" view: the editor column over the bottom panel, and the
    // assistant panel to their right.
    QWidget* editor = nullptr;
    QWidget* bottomPanel = nullptr;
    QWidget* assistant = nullptr;
    // The main area's other views, by their `activeView` name. Each is built
    // when it is first shown: none of them is seen at start-up.
    std::vector<std::pair<QString, std::function<QWidget*()>>> views;
};

// The body between the title bar and the status bar, built from the regions: the
// welcome screen, or the activity bar, the explorer and its resize handle, and the
// main area showing the current view. It shows the view state it is given and
// reports the author's requests; it changes no store itself.
class FrameBody : public QStackedWidget
{
    Q_OBJECT
public:
    explicit FrameBody(const BodyRegions& regions, QWidget* parent = nullptr);

    // Which body, which view, which panels are open, and their sizes.
    void showState(const BookStore::State& book, bool welcome);
    // Zen mode: the main area alone, every panel hidden whatever the state
    // says; turning it off shows the last state given again.
    void setZen(bool on);
    bool zen() const { return m_zen; }

    // Null until it is first shown.
    WelcomeScreen* welcomeScreen() const { return m_welcome; }
    QWidget* workbench() const { return m_workbench; }
    ActivityBar* activityBar() const { return m_activity; }
    // The main-area view of that name, or null while it has not been shown.
    QWidget* view(const QString& name) const;
    // "sidebar", "aiPanel" or "bottom".
    ResizeHandle* handle(const QString& key) const;

Q_SIGNALS:
    void viewRequested(const QString& view);
    void panelResized(const QString& key, int px);

private:
    QWidget* buildWorkbenchView(const BodyRegions& regions);
    ResizeHandle* makeHandle(const QString& key, const PanelLimits& limits, bool vertical, bool invert,
                             const QString& tooltip, QWidget* parent);

    std::function<WelcomeScreen*()> m_buildWelcome;
    WelcomeScreen* m_welcome = nullptr;
    QWidget* m_workbench;
    ActivityBar* m_activity;
    QWidget* m_explorer;
    QWidget* m_assistant;
    QWidget* m_bottomPanel;
    QStackedWidget* m_views;
    struct View
    {
        QString name;
        std::function<QWidget*()> build; // empty once built
        QWidget* widget = nullptr;
    };
    QWidget* shownView(const QString& name);

    std::vector<View> m_viewList; // the workbench first
    std::vector<std::pair<QString, ResizeHandle*>> m_handles;
    PanelLayout m_layout; // as last shown: where a drag starts
    bool m_zen = false;
    std::optional<BookStore::State> m_shown; // the last state given (panel flags)
    bool m_welcomeShown = false;
};
