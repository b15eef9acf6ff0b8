#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

#include "host/status.h"
#include "workspace/paths.h"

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
// The git side lives in a module of its own (libzentora-githistory.so), loaded
// by the first `open`: libgit2 and the libraries it pulls in cost the program's
// start several milliseconds, and the history is first needed after the book
// has loaded. Should the module be missing, every repository answers with
// that error and records nothing.
//
// Not thread-safe: one thread at a time.
class HistoryRepo
{
public:
    // The history of the book at `bookFolder`; nothing is read before first use.
    static std::unique_ptr<HistoryRepo> open(const QString& bookFolder);

    virtual ~HistoryRepo() = default;
    HistoryRepo(const HistoryRepo&) = delete;
    HistoryRepo& operator=(const HistoryRepo&) = delete;

    const QString& bookFolder() const { return m_book; }
    QString gitDir() const { return joinPath(m_book, QStringLiteral(".zentora/history.git")); }

    // Adds `text` as the newest state of the chapter `rel`: true when added,
    // false when it equals the newest state already recorded.
    virtual Result<bool> record(const QString& rel, const QString& text, const QString& cause, qint64 timeMs) = 0;
    // Chapters moved (old rel, new rel): their lines follow. A line already
    // at the new place belongs to a chapter no longer there: it is set aside
    // under a name of its own, never joined to the one arriving.
    virtual void moved(const QList<std::pair<QString, QString>>& rels, qint64 nowMs) = 0;
    // The chapter's states, newest first; empty when none or unreadable.
    virtual QList<HistoryState> states(const QString& rel) = 0;
    // The chapter's text in state `id`; nullopt when it cannot be read.
    virtual std::optional<QString> text(const QString& rel, const QString& id) = 0;
    // Drops the states pruning does not keep at `nowMs` (historyprune.h) and
    // answers how many went. Packs the repository afterwards when states went
    // or many loose objects gathered.
    virtual int prune(qint64 nowMs) = 0;
    // Writes everything reachable into one pack, then removes the loose
    // objects now in it and what is older than `repackGraceMs`: a newer object
    // or pack may be part of another instance's record the walk did not see.
    virtual Status repack() = 0;
    // Bytes the repository takes on disk.
    virtual qint64 sizeOnDisk() const = 0;

    static constexpr qint64 staleLockMs = 5 * 60 * 1000;
    static constexpr qint64 repackGraceMs = 60 * 60 * 1000;

protected:
    explicit HistoryRepo(QString bookFolder) : m_book(std::move(bookFolder)) {}

private:
    QString m_book;
};

// The module's one entry point: a new repository object for `bookFolder`.
using HistoryRepoFactory = HistoryRepo* (*)(const QString& bookFolder);
inline constexpr char historyModuleFile[] = "libzentora-githistory.so";
inline constexpr char historyFactorySymbol[] = "zentoraOpenHistoryRepo";
