/*
 * Builds the bottom panel: a row of tab buttons from the tabs table plus a collapse button, above
 * a stacked body. Clicks only write to the BookStore (the tab key, or a toggle). On each BookStore
 * change, refresh reads the state back to set the panel's fixed height, the tab selection, the
 * visible page and the search badge. The log and search pages are created lazily by logView and
 * searchView on first use, and refreshLog passes pipeline logs on only once the log page exists.
 * Focusing the search field is held in m_focusPending while the panel is hidden and applied in
 * showEvent.
 */
#include "ui/bottompanel/bottompanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "pipeline/pipelinestore.h"
#include "ui/bottompanel/logview.h"
#include "ui/bottompanel/searchview.h"
#include "ui/bottompanel/tabbutton.h"
#include "ui/shared/label.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"

namespace {

struct TabInfo
{
    const char* key;
    const char* label;
    const char* icon;
};

// refresh and refreshBadge compare against these keys, so "search" and "problems" must stay
// spelled as they are here.
constexpr TabInfo tabs[] = {
    {"log", "执行日志 EXECUTION LOG", ""},
    {"problems", "问题 PROBLEMS", ""},
    {"search", "搜索 SEARCH", "magnifier"},
};

} // namespace

BottomPanel::BottomPanel(BookStore& book, PipelineStore& pipeline, QWidget* parent)
    : Panel(Fill::InkPanel, Edge::Top, parent), m_book(book), m_pipeline(pipeline)
{
    setObjectName(QStringLiteral("bottomPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("bottomTabs"));
    // The panel's top contents margin is taken off, so the row plus that margin is tabRowHeight
    // tall.
    tabRow->setFixedHeight(tabRowHeight - contentsMargins().top());
    auto* row = new QHBoxLayout(tabRow);
    row->setContentsMargins(12, 0, 6, 0);
    row->setSpacing(16);
    for (const TabInfo& info : tabs) {
        auto* tab = new TabButton(QString::fromLatin1(info.key), QString::fromUtf8(info.label),
                                  QString::fromLatin1(info.icon), tabRow);
        // A click only records the key in the store; the selection updates when refresh runs on
        // the store's change.
        connect(tab, &TabButton::clicked, this, [this, tab] { m_book.setBottomTab(tab->key()); });
        row->addWidget(tab);
        m_tabs.append(tab);
    }
    row->addStretch(1);
    m_collapse = new CollapseButton(tabRow);
    connect(m_collapse, &CollapseButton::clicked, this, [this] { m_book.toggleBottom(); });
    row->addWidget(m_collapse);
    column->addWidget(tabRow);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("bottomBody"));
    m_problems = makeLabel(QStringLiteral("暂无问题 — 0 errors, 0 warnings"),
                           Theme::monospaceFont(Theme::textCaption), Theme::inkFaint, m_pages);
    m_problems->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_problems);
    column->addWidget(m_pages, 1);

    connect(&m_book, &BookStore::changed, this, &BottomPanel::refresh);
    connect(&m_book, &BookStore::searchOpened, this, &BottomPanel::focusField);
    connect(&m_pipeline, &PipelineStore::changed, this, &BottomPanel::refreshLog);
    // Both run once here to apply the state the stores already hold.
    refresh();
    refreshLog();
}

LogView* BottomPanel::logView()
{
    if (!m_log) {
        m_log = new LogView(m_pages);
        m_pages->addWidget(m_log);
        // Seeded with the current logs, because refreshLog does nothing while the page does not
        // exist.
        m_log->setEntries(m_pipeline.state().logs);
    }
    return m_log;
}

SearchView* BottomPanel::searchView()
{
    if (!m_search) {
        m_search = new SearchView(m_book, m_pages);
        m_pages->addWidget(m_search);
        // Each change in the hit count updates the search tab's badge.
        connect(m_search, &SearchView::hitsChanged, this, &BottomPanel::refreshBadge);
        m_search->sync();
    }
    return m_search;
}

TabButton* BottomPanel::tab(const QString& key) const
{
    for (TabButton* t : m_tabs) {
        if (t->key() == key)
            return t;
    }
    // Returns nullptr for an unknown key; refreshBadge relies on the "search" tab existing.
    return nullptr;
}

QWidget* BottomPanel::body() const
{
    return m_pages;
}

void BottomPanel::refresh()
{
    const BookStore::State& s = m_book.state();
    // For example, when open with layout.bottom at 200 the panel is 228 px tall; when collapsed it
    // is 28 px.
    setFixedHeight(tabRowHeight + (s.bottomOpen ? s.layout.bottom : 0));
    for (TabButton* t : m_tabs)
        t->setSelected(t->key() == s.bottomTab);
    m_collapse->setExpanded(s.bottomOpen);
    m_pages->setVisible(s.bottomOpen);
    // The search runs while its tab is selected, even collapsed: its badge counts the hits.
    if (s.bottomTab == QLatin1String("search"))
        m_pages->setCurrentWidget(searchView());
    else if (s.bottomTab == QLatin1String("problems"))
        m_pages->setCurrentWidget(m_problems);
    else if (s.bottomOpen)
        m_pages->setCurrentWidget(logView());
    // The search is synced on every store change, once it exists.
    if (m_search)
        m_search->sync();
    refreshBadge();

    // The field takes the focus when the search tab comes into view.
    const bool searchShown = s.bottomOpen && s.bottomTab == QLatin1String("search");
    // Focus is taken only on the change from hidden to shown; leaving the search tab drops any
    // pending focus.
    if (searchShown && !m_searchShown)
        focusField();
    else if (!searchShown)
        m_focusPending = false;
    m_searchShown = searchShown;
}

void BottomPanel::focusField()
{
    // A hidden panel cannot take focus, so the request waits for showEvent.
    if (!isVisible()) {
        m_focusPending = true; // when the workbench shows the panel again
        return;
    }
    m_focusPending = false;
    // searchView() creates the search page if it does not exist yet.
    searchView()->field()->setFocus(Qt::ShortcutFocusReason);
}

void BottomPanel::showEvent(QShowEvent* event)
{
    Panel::showEvent(event);
    if (m_focusPending)
        focusField();
}

void BottomPanel::refreshLog()
{
    if (m_log)
        m_log->setEntries(m_pipeline.state().logs);
}

void BottomPanel::refreshBadge()
{
    TabButton* search = tab(QStringLiteral("search"));
    // An empty query removes the badge. Otherwise the badge shows the hit count, or 0 if the
    // search page has not been built.
    if (m_book.state().searchQuery.isEmpty())
        search->setBadge(std::nullopt);
    else
        search->setBadge(m_search ? m_search->hitCount() : 0);
}
