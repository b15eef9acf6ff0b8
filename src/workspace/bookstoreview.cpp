// The workbench's view state of BookStore: views, panels and their sizes (not saved).
#include "bookstore.h"

// Each setter here emits changed even when the value does not change.
void BookStore::setView(const QString& view)
{
    m_state.activeView = view;
    Q_EMIT changed();
}

void BookStore::setSidebarOpen(bool open)
{
    m_state.sidebarOpen = open;
    Q_EMIT changed();
}

void BookStore::toggleSidebar()
{
    m_state.sidebarOpen = !m_state.sidebarOpen;
    Q_EMIT changed();
}

void BookStore::toggleBottom()
{
    m_state.bottomOpen = !m_state.bottomOpen;
    Q_EMIT changed();
}

void BookStore::toggleAiPanel()
{
    m_state.aiPanelOpen = !m_state.aiPanelOpen;
    Q_EMIT changed();
}

void BookStore::setBottomTab(const QString& tab)
{
    m_state.bottomTab = tab;
    // Picking a tab always opens the bottom panel, so showing a tab needs no separate toggle.
    m_state.bottomOpen = true;
    Q_EMIT changed();
}

void BookStore::openSearch()
{
    // changed goes out from setBottomTab before searchOpened, so the panel is already open when
    // searchOpened arrives.
    setBottomTab(QStringLiteral("search"));
    Q_EMIT searchOpened();
}

void BookStore::setSearchQuery(const QString& text)
{
    m_state.searchQuery = text;
    Q_EMIT changed();
}

void BookStore::setPanelSize(const QString& key, int px)
{
    // An unknown key changes nothing and emits nothing.
    if (key == QLatin1String("sidebar"))
        m_state.layout.sidebar = px;
    else if (key == QLatin1String("aiPanel"))
        m_state.layout.aiPanel = px;
    else if (key == QLatin1String("bottom"))
        m_state.layout.bottom = px;
    else
        return;
    Q_EMIT changed();
}
