#pragma once

#include <QList>

#include "ui/shared/panel.h"

class BookStore;
class CollapseButton;
class LogView;
class PipelineStore;
class QLabel;
class QStackedWidget;
class SearchView;
class TabButton;

// The bottom panel under the editor: a 28 px tab row (execution log,
// problems, search, and the collapse button) and, while expanded, a body of
// `layout.bottom` px showing the selected tab. Its open flag, tab, height and
// search query live in the book store; the log comes from the pipeline store.
class BottomPanel : public Panel
{
    Q_OBJECT
public:
    BottomPanel(BookStore& book, PipelineStore& pipeline, QWidget* parent = nullptr);

    static constexpr int tabRowHeight = 28;

    TabButton* tab(const QString& key) const;
    CollapseButton* collapseButton() const { return m_collapse; }
    QWidget* body() const;
    // The log and the search are made when their tab is first shown.
    LogView* logView();
    QLabel* problemsView() const { return m_problems; }
    SearchView* searchView();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshLog();
    void refreshBadge();
    void focusField();

    BookStore& m_book;
    PipelineStore& m_pipeline;
    QList<TabButton*> m_tabs;
    CollapseButton* m_collapse;
    QStackedWidget* m_pages;
    LogView* m_log = nullptr;
    QLabel* m_problems;
    SearchView* m_search = nullptr;
    bool m_searchShown = false; // the search tab is selected and expanded
    bool m_focusPending = false;
};
