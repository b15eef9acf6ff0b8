/*
 * Builds a two-page stack: the workbench page, and a welcome page that is built the first time it
 * is needed. The workbench page is the activity bar, the explorer, the sidebar handle and an inner
 * stack of views. The first of these views is the editor over the bottom handle and bottom panel,
 * beside the AI handle and the assistant. The other views are built from their builders when first
 * shown. showState applies a book state to all of these. setZen replays the last state kept in
 * m_shown, so zen hides and restores panels without a new state. Each handle reads its size from
 * m_layout and reports drags as panelResized with its key.
 */
#include "ui/frame/framebody.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/frame/activitybar.h"
#include "ui/frame/welcomescreen.h"
#include "ui/shared/resizehandle.h"

namespace {

QHBoxLayout* row(QWidget* parent)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Any key other than the first two reads the bottom size; only makeHandle's three keys reach here.
int sizeOf(const PanelLayout& layout, const QString& key)
{
    if (key == QLatin1String("sidebar"))
        return layout.sidebar;
    if (key == QLatin1String("aiPanel"))
        return layout.aiPanel;
    return layout.bottom;
}

} // namespace

FrameBody::FrameBody(const BodyRegions& regions, QWidget* parent)
    : QStackedWidget(parent), m_buildWelcome(regions.welcome), m_explorer(regions.explorer),
      m_assistant(regions.assistant), m_bottomPanel(regions.bottomPanel)
{
    setObjectName(QStringLiteral("body"));
    m_workbench = new QWidget(this);
    m_workbench->setObjectName(QStringLiteral("workbenchBody"));
    QHBoxLayout* columns = row(m_workbench);
    m_activity = new ActivityBar(m_workbench);
    connect(m_activity, &ActivityBar::viewRequested, this, &FrameBody::viewRequested);
    ResizeHandle* sidebarHandle =
        makeHandle(QStringLiteral("sidebar"), PanelLayout::sidebarLimits, false, false,
                   QStringLiteral("拖动调整侧边栏宽度 Resize Sidebar"), m_workbench);
    m_views = new QStackedWidget(m_workbench);
    m_views->addWidget(buildWorkbenchView(regions));
    // The workbench entry has no builder since it is already built, and as the first entry it is
    // the fallback in shownView.
    m_viewList.push_back({QStringLiteral("workbench"), {}, m_views->widget(0)});
    for (const auto& [name, build] : regions.views)
        m_viewList.push_back({name, build, nullptr});
    columns->addWidget(m_activity);
    columns->addWidget(m_explorer);
    columns->addWidget(sidebarHandle);
    columns->addWidget(m_views, 1);

    addWidget(m_workbench);
}

QWidget* FrameBody::buildWorkbenchView(const BodyRegions& regions)
{
    auto* view = new QWidget(m_views);
    QHBoxLayout* columns = row(view);
    auto* editorColumn = new QWidget(view);
    auto* stack = new QVBoxLayout(editorColumn);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(regions.editor, 1);
    stack->addWidget(makeHandle(QStringLiteral("bottom"), PanelLayout::bottomLimits, true, true,
                                QStringLiteral("拖动调整面板高度 Resize Panel"), editorColumn));
    stack->addWidget(regions.bottomPanel);
    columns->addWidget(editorColumn, 1);
    columns->addWidget(makeHandle(QStringLiteral("aiPanel"), PanelLayout::aiPanelLimits, false, true,
                                  QStringLiteral("拖动调整 AI 面板宽度 Resize AI Panel"), view));
    columns->addWidget(regions.assistant);
    return view;
}

ResizeHandle* FrameBody::makeHandle(const QString& key, const PanelLimits& limits, bool vertical, bool invert,
                                    const QString& tooltip, QWidget* parent)
{
    // Only the bottom handle is vertical; the aiPanel and bottom handles pass invert, the sidebar
    // handle does not.
    auto* handle = new ResizeHandle(
        {.dir = vertical ? ResizeHandle::Dir::Y : ResizeHandle::Dir::X,
         .min = limits.min,
         .max = limits.max,
         .reset = limits.reset,
         .invert = invert,
         .tooltip = tooltip},
        [this, key] { return sizeOf(m_layout, key); }, [this, key](int px) { Q_EMIT panelResized(key, px); },
        parent);
    // Kept by key for handle(), which returns null for a key not made here.
    m_handles.emplace_back(key, handle);
    return handle;
}

QWidget* FrameBody::view(const QString& name) const
{
    for (const View& view : m_viewList) {
        if (view.name == name)
            return view.widget;
    }
    return nullptr;
}

QWidget* FrameBody::shownView(const QString& name)
{
    for (View& view : m_viewList) {
        if (view.name != name)
            continue;
        if (!view.widget) {
            // std::exchange empties the builder before it runs, so each view is built once and
            // then added to the inner stack.
            view.widget = std::exchange(view.build, {})();
            m_views->addWidget(view.widget);
        }
        return view.widget;
    }
    // An unknown name shows the workbench.
    return m_viewList.front().widget; // an unknown name shows the workbench
}

ResizeHandle* FrameBody::handle(const QString& key) const
{
    for (const auto& [name, handle] : m_handles) {
        if (name == key)
            return handle;
    }
    return nullptr;
}

void FrameBody::setZen(bool on)
{
    // Setting the same value does nothing; before any showState the flag is only stored, since
    // m_shown is still empty.
    if (on == m_zen)
        return;
    m_zen = on;
    if (m_shown)
        showState(*m_shown, m_welcomeShown);
}

void FrameBody::showState(const BookStore::State& book, bool welcome)
{
    // Only the panel flags and sizes are needed again, for leaving zen mode.
    if (!m_shown)
        m_shown.emplace();
    m_shown->activeView = book.activeView;
    m_shown->sidebarOpen = book.sidebarOpen;
    m_shown->aiPanelOpen = book.aiPanelOpen;
    m_shown->bottomOpen = book.bottomOpen;
    m_shown->layout = book.layout;
    m_welcomeShown = welcome;
    m_layout = book.layout;
    // The welcome screen is built on the first welcome state, and its builder is emptied so it
    // runs once.
    if (welcome && !m_welcome) {
        m_welcome = std::exchange(m_buildWelcome, {})();
        addWidget(m_welcome);
    }
    // The cast gives both branches of the conditional the same type.
    setCurrentWidget(welcome ? static_cast<QWidget*>(m_welcome) : m_workbench);
    m_activity->setCurrentView(book.activeView);
    m_activity->setVisible(!m_zen);
    // Zen hides the sidebar and its handle whatever the state says.
    const bool sidebar = book.sidebarOpen && !m_zen;
    m_explorer->setVisible(sidebar);
    handle(QStringLiteral("sidebar"))->setVisible(sidebar);
    // The width is set even while hidden, so reopening shows the last size.
    m_explorer->setFixedWidth(book.layout.sidebar);
    m_views->setCurrentWidget(shownView(book.activeView));
    const bool assistant = book.aiPanelOpen && !m_zen;
    m_assistant->setVisible(assistant);
    handle(QStringLiteral("aiPanel"))->setVisible(assistant);
    m_assistant->setFixedWidth(book.layout.aiPanel);
    // Closing the bottom panel collapses its handle rather than hiding the panel; the panel and
    // handle are hidden only in zen.
    handle(QStringLiteral("bottom"))->setCollapsed(!book.bottomOpen);
    handle(QStringLiteral("bottom"))->setVisible(!m_zen);
    m_bottomPanel->setVisible(!m_zen);
}
