#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "host/status.h"

struct git_repository;

// One recorded state of a chapter.
struct HistoryState
{
    QString id; // the commit
    qint64 timeMs = 0;
    QString cause;
    qsizetype words = 0;
};

// The chapter history of one book: a bare git repository at
// `.zentora/history.git`, opened on demand. Each chapter (by its path relative
// to the book) has its own line of commits, one per recorded state, under
// refs/chapters/; git stores equal texts once and packs similar ones as
// deltas. A git repository the author keeps for the book is never opened:
// this one is found by its exact path, with no search upwards, and a link in
// its place is not followed. Another instance of the program may use the same
// repository at the same time.
//
// Only a repository that cannot be opened or read is taken for damaged: it is
// moved aside and a fresh one started (when it cannot be moved, nothing more
// is recorded in it this time; nothing of it is ever deleted). Anything else
// that stops a record (a full disk, a file in the way, another writer holding
// a chapter line's lock) costs that one record only.
//
// Locks: libgit2 holds a ref's `.lock` file only while it writes the ref's few
// bytes, and git records no owner in it. A lock older than `staleLockMs` can
// therefore have no live holder (its process ended before removing it) and
// is cleared; a younger one belongs to a writer at work.
//
// Not thread-safe: one thread at a time.
class HistoryRepo
{
public:
    explicit HistoryRepo(QString bookFolder);
    ~HistoryRepo();
    HistoryRepo(const HistoryRepo&) = delete;
    HistoryRepo& operator=(const HistoryRepo&) = delete;

    const QString& bookFolder() const { return m_book; }
    QString gitDir() const;

    // Adds `text` as the newest state of the chapter `rel`: true when added,
    // false when it equals the newest state already recorded.
    Result<bool> record(const QString& rel, const QString& text, const QString& cause, qint64 timeMs);
    // Chapters moved (old rel, new rel): their lines follow. A line already
    // at the new place belongs to a chapter no longer there: it is set aside
    // under a name of its own, never joined to the one arriving.
    void moved(const QList<std::pair<QString, QString>>& rels, qint64 nowMs);
    // The chapter's states, newest first; empty when none or unreadable.
    QList<HistoryState> states(const QString& rel);
    // The chapter's text in state `id`; nullopt when it cannot be read.
    std::optional<QString> text(const QString& rel, const QString& id);
    // Drops the states pruning does not keep at `nowMs` (historyprune.h) and
    // answers how many went. Packs the repository afterwards when states went
    // or many loose objects gathered.
    int prune(qint64 nowMs);
    // Writes everything reachable into one pack, then removes the loose
    // objects now in it and what is older than `repackGraceMs`: a newer object
    // or pack may be part of another instance's record the walk did not see.
    Status repack();
    // Bytes the repository takes on disk.
    qint64 sizeOnDisk() const;

    static constexpr qint64 staleLockMs = 5 * 60 * 1000;
    static constexpr qint64 repackGraceMs = 60 * 60 * 1000;

private:
    bool ensureOpen();
    void close();
    // Moves the damaged repository aside and starts a new one; false when no
    // new one could be started.
    bool setAside(const QString& why);
    // Removes the lock files of the repository no process holds any more;
    // answers how many.
    int clearStaleLocks() const;
    // Renames a chapter line, clearing stale locks in its way.
    bool renameLine(const QByteArray& from, const QByteArray& to);
    int looseObjectCount() const;

    QString m_book;
    git_repository* m_repo = nullptr;
    // A link in the repository's place, or a damaged repository that could
    // not be moved aside: not used again by this object.
    bool m_unusable = false;
};
