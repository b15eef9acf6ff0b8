/*
 * Builds the search tab: a query field with a replace toggle, above a stacked page that shows a
 * note, the scrolled ResultList or the ReplacePane. sync reads the BookStore state, mirrors the
 * query into the field and packs everything the hits depend on into an Inputs value. It starts a
 * new search only when that value differs from the last one. BookSearch answers through
 * resultsChanged, and showHits then picks the page. Edits in the field are written to the store
 * rather than searched directly.
 */
#include "ui/bottompanel/searchview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/bottompanel/replacepane.h"
#include "ui/bottompanel/resultlist.h"
#include "ui/shared/label.h"
#include "ui/shared/optiontoggle.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"

QString SearchView::placeholderText()
{
    return QStringLiteral("跨全稿搜索 Search across the book… (Ctrl+Shift+F)");
}

QString SearchView::blankText()
{
    return QStringLiteral("输入关键词开始搜索 Enter keywords to search");
}

QString SearchView::noMatchText()
{
    return QStringLiteral("无匹配结果 No matches");
}

SearchView::SearchView(BookStore& book, QWidget* parent)
    : QWidget(parent), m_book(book), m_search(book, book.files())
{
    setObjectName(QStringLiteral("searchView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 0);
    column->setSpacing(4);
    m_field = new TextField(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(placeholderText());
    m_field->setFont(Theme::monospaceFont(Theme::textCaption));
    m_field->setClearButtonEnabled(false);
    // textEdited fires only for the user's own edits, not for setText, so the field mirroring the
    // store in sync does not write the query back.
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_book.setSearchQuery(text); });
    auto* queryRow = new QHBoxLayout;
    queryRow->setSpacing(4);
    queryRow->addWidget(m_field, 1);
    m_replaceToggle = new OptionToggle(QStringLiteral("replaceToggle"), QStringLiteral("⇄ 替换"),
                                       QStringLiteral("切换替换 Toggle Replace"), this);
    queryRow->addWidget(m_replaceToggle);
    column->addLayout(queryRow);

    m_pages = new QStackedWidget(this);
    m_note = makeLabel(blankText(), Theme::monospaceFont(Theme::textCaption), Theme::inkFaint, m_pages);
    m_note->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(m_pages);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_results = new ResultList;
    m_scroll->setWidget(m_results);
    // The panel's own background shows through (setWidget turned filling on).
    m_results->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_pane = new ReplacePane(book, m_pages);
    // The stack holds the note, the scrolled hits and the replace pane; showHits switches among
    // them.
    m_pages->addWidget(m_note);
    m_pages->addWidget(m_scroll);
    m_pages->addWidget(m_pane);
    column->addWidget(m_pages, 1);

    connect(m_results, &ResultList::hitClicked, this, [this](const QString& path) { m_book.openDoc(path); });
    connect(&m_search, &BookSearch::resultsChanged, this, &SearchView::showHits);
    // Turning replace mode on or off tells the pane whether it is now live, then lets showHits
    // swap the page.
    connect(m_replaceToggle, &QAbstractButton::toggled, this, [this] {
        m_pane->sync(m_inputs.query, m_inputs.active && replaceMode());
        showHits();
    });
    sync();
}

bool SearchView::replaceMode() const
{
    return m_replaceToggle->isChecked();
}

void SearchView::sync()
{
    const BookStore::State& s = m_book.state();
    if (m_field->text() != s.searchQuery)
        m_field->setText(s.searchQuery);
    // The pane is synced before the early return below, so it follows the store even when none of
    // this view's own inputs changed.
    m_pane->sync(s.searchQuery, s.bottomTab == QLatin1String("search") && replaceMode());
    // The tree is compared by its data pointer, so a replaced tree counts as a change even when
    // its contents look the same.
    const Inputs now{s.searchQuery,         s.bottomTab == QLatin1String("search"),
                     s.workspacePath,       s.tree.constData(),
                     s.activeDoc,           s.content,
                     m_book.cacheRevision()};
    if (now == m_inputs)
        return;
    if (now.book != m_inputs.book) {
        // Hits of another book (or of none) must not stay clickable.
        m_results->setGroups({});
        m_shownHits.clear();
    }
    m_inputs = now;
    // While the tab is hidden the search is cleared rather than run.
    if (now.active)
        m_search.search(now.query); // a blank query clears at once
    else
        m_search.clear();
    showHits();
}

void SearchView::showHits()
{
    // The query is trimmed and lowercased so it can be compared with the search's shownQuery; a
    // query of only spaces counts as blank.
    const QString q = m_inputs.query.trimmed().toLower();
    if (!m_inputs.active || m_inputs.book.isEmpty()) {
        // Leaving the tab drops the hits; coming back searches afresh.
        m_results->setGroups({});
        m_shownHits.clear();
    } else if (replaceMode()) {
        m_pages->setCurrentWidget(m_pane);
    } else if (q.isEmpty()) {
        m_note->setText(blankText());
        m_pages->setCurrentWidget(m_note);
    } else if (!m_search.hits().isEmpty()) {
        // The list is rebuilt only when the hits really differ from those shown, so a repeated
        // answer with the same hits keeps the hover state and the layout.
        if (m_search.hits() != m_shownHits) {
            m_shownHits = m_search.hits();
            m_results->setGroups(m_search.groups());
        }
        m_pages->setCurrentWidget(m_scroll);
    } else if (m_search.shownQuery() == q) {
        m_note->setText(noMatchText());
        m_pages->setCurrentWidget(m_note);
    }
    // Otherwise the first answer for this query is still on its way: what is
    // shown stays until it comes.
    Q_EMIT hitsChanged();
}

QString SearchView::noteText() const
{
    // Returns an empty string whenever the hits or the replace pane are the current page.
    return m_pages->currentWidget() == m_note ? m_note->text() : QString();
}
