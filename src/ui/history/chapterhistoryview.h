#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "historyoverlay.h"
#include "workspace/historyrepo.h"

struct AppStores;
class BookStore;
class ChapterHistory;
class DiffPane;
class QLabel;
class QListWidget;
class QPushButton;

// The recorded states of one chapter: a list (time, cause, word change), the
// chosen state beside the current text with the differences marked, and
// "恢复此版本 Restore", which records the current text before writing the
// state back, so a restore can itself be undone.
class ChapterHistoryView : public HistoryOverlay
{
    Q_OBJECT
public:
    ChapterHistoryView(BookStore& book, ChapterHistory& history, const QString& path, QWidget* host);

    QListWidget* list() const { return m_list; }
    DiffPane* statePane() const { return m_statePane; }
    DiffPane* currentPane() const { return m_currentPane; }
    QPushButton* restoreButton() const { return m_restore; }
    const QList<HistoryState>& states() const { return m_states; }
    // The state shown, "" when none.
    QString shownState() const { return m_shownId; }
    // The list is being read or a state's text is being fetched.
    bool isBusy() const { return m_busy > 0; }

    // Reads the list again (after a state was recorded).
    QCoro::Task<> reload();

Q_SIGNALS:
    // The list and the shown state are up to date.
    void settled();

private:
    QCoro::Task<> showState(int row);
    QCoro::Task<> restore();
    QString currentText() const;
    void compare();
    void updateRestore();

    BookStore& m_book;
    ChapterHistory& m_history;
    QString m_path;
    QList<HistoryState> m_states;
    QString m_shownId;
    QString m_shownText;
    // The shown state's text could be read; one that cannot is never restored.
    bool m_shownReadable = false;
    QString m_comparedCurrent;
    int m_busy = 0;
    QListWidget* m_list;
    QLabel* m_empty;
    QLabel* m_stateCaption;
    DiffPane* m_statePane;
    DiffPane* m_currentPane;
    QLabel* m_summary;
    QPushButton* m_restore;
};

// Opens the history of chapter `path` over the window of `host`.
ChapterHistoryView* openChapterHistory(const AppStores& stores, const QString& path, QWidget* host);
