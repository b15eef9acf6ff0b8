#pragma once

#include <QString>
#include <QWidget>

#include "workspace/booksearch.h"

class BookStore;
class QLabel;
class QScrollArea;
class QStackedWidget;
class OptionToggle;
class ReplacePane;
class ResultList;
class TextField;

// The search tab: the query field, and under it the hits grouped by folder,
// or a note when the query is blank or matches nothing. The search runs
// again whenever the query, the tab, the tree, the active document or its
// text changes; it searches only while its tab is selected.
class SearchView : public QWidget
{
    Q_OBJECT
public:
    explicit SearchView(BookStore& book, QWidget* parent = nullptr);

    // Follows the book store: the field's text, and a new search when
    // anything the hits depend on changed.
    void sync();
    // The number of chapters shown as hits.
    qsizetype hitCount() const { return m_search.hits().size(); }

    TextField* field() const { return m_field; }
    ResultList* results() const { return m_results; }
    // The note shown instead of the hits; empty while hits are shown.
    QString noteText() const;
    BookSearch& search() { return m_search; }
    // The toggle beside the query that shows the replace mode, and its pane.
    OptionToggle* replaceToggle() const { return m_replaceToggle; }
    ReplacePane* replacePane() const { return m_pane; }
    bool replaceMode() const;

    static QString placeholderText();
    static QString blankText();
    static QString noMatchText();

Q_SIGNALS:
    void hitsChanged();

private:
    // What the hits are computed from.
    struct Inputs
    {
        QString query;
        bool active = false; // the search tab is selected
        QString book;
        const void* tree = nullptr;
        QString activeDoc;
        QString content;
        quint64 cacheRevision = 0;

        bool operator==(const Inputs&) const = default;
    };
    void showHits();

    BookStore& m_book;
    BookSearch m_search;
    Inputs m_inputs;
    TextField* m_field;
    QStackedWidget* m_pages;
    QLabel* m_note;
    QScrollArea* m_scroll;
    ResultList* m_results;
    OptionToggle* m_replaceToggle;
    ReplacePane* m_pane;
    QList<SearchHit> m_shownHits;
};
