#pragma once

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "historycause.h"
#include "historyrepo.h"

// The chapter history of the open book (HistoryRepo), recorded and read on a
// worker thread in the order asked, so a write never waits for git. Besides
// the states recorded before a write replaces a chapter, it records the
// author's own work: the text a chapter had when the author began editing it,
// then at most every 10 minutes while it is edited, and when its tab closes,
// the book is left or the program ends.
class ChapterHistory : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit ChapterHistory(QObject* parent = nullptr);
    // Waits for the queued records.
    ~ChapterHistory() override;

    void setClock(Clock clock);
    // The book whose chapters are recorded from now on ("" when none); its
    // history is pruned in the background once the book has been open for
    // `pruneDelayMs` (or at `waitForIdle`, whichever comes first).
    void setBook(const QString& bookFolder);
    const QString& book() const { return m_book; }

    // Records `text` as a state of the chapter `path` before a write of the
    // given cause replaces it. Paths outside the open book are ignored.
    void record(const QString& path, const QString& text, HistoryCause cause);
    // The author's text of `path` is about to be saved over `before`.
    void authorSaving(const QString& path, const QString& before, const QString& text);
    // The tab of `path` closed, holding `text`.
    void tabClosed(const QString& path, const QString& text);
    // Records the chapters the author edited since their last record, each
    // with the text `textOf` gives, then forgets them.
    void recordEdited(HistoryCause cause, const std::function<QString(const QString& path)>& textOf);
    // The file or folder at `from` now lies at `to` (renamed, moved into the
    // trash or restored from it): the history of every file now at or below
    // `to`, at any depth and of any kind, follows it.
    void moved(const QString& from, const QString& to);
    // Blocks until every queued record (and a pruning still waiting) is
    // written (the program is ending).
    void waitForIdle();

    // A chapter's states, newest first.
    QFuture<QList<HistoryState>> states(const QString& path);
    // A chapter's text in one state.
    QFuture<std::optional<QString>> text(const QString& path, const QString& id);

    static constexpr qint64 autoRecordMs = 10 * 60 * 1000;
    // Opening the repository loads the history's module and reads its
    // references: work the book's first frames need not share the machine with.
    static constexpr int pruneDelayMs = 3000;

Q_SIGNALS:
    // A state of `path` was added.
    void recorded(const QString& path);

private:
    // The chapter's path relative to the open book; "" when outside it.
    QString chapterRel(const QString& path) const;
    void enqueue(const QString& path, const QString& text, HistoryCause cause);
    HistoryRepo& repoFor(const QString& book);
    void prune();

    QThreadPool m_pool;                  // one thread: records and reads keep their order
    std::unique_ptr<HistoryRepo> m_repo; // used on the worker thread only
    Clock m_clock;
    QString m_book;
    // Chapters the author edited, with the time of their last record.
    QHash<QString, qint64> m_edited;
    QTimer m_pruneTimer;
};
