#pragma once

#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "filetree.h"

class BookStore;
class FileOps;

// One chapter that contains the query.
struct SearchHit
{
    QString path;
    QString rel;
    QString snippet;

    bool operator==(const SearchHit&) const = default;
};

// The hits of one folder, in order of first appearance.
struct SearchGroup
{
    QString label; // the folder's relative path, or "（根目录）" at the top level
    QList<SearchHit> hits;

    bool operator==(const SearchGroup&) const = default;
};

// The snippet around a match at `position` of `length` characters: up to 24
// characters before it and 48 after, line breaks as spaces, with "…" marks.
QString searchSnippet(const QString& text, qsizetype position, qsizetype length);
QList<SearchGroup> groupSearchHits(const QList<SearchHit>& hits);

// Book-wide search over the chapters, off the interface thread. Each chapter's
// lower-cased text is kept between searches and made again only when the
// chapter's text changes, so a keystroke in the active chapter scans that
// chapter alone; chapters not in the store's cache are read from disk once.
// The newest search wins: an older one that finishes later is dropped.
class BookSearch : public QObject
{
    Q_OBJECT
public:
    BookSearch(const BookStore& book, const FileOps& files, QObject* parent = nullptr);
    ~BookSearch() override;

    // Starts a search for `query` over the open book as it is now; an empty
    // query (after trimming) clears the results at once.
    void search(const QString& query);
    void clear();

    const QList<SearchHit>& hits() const { return m_hits; }
    QList<SearchGroup> groups() const { return groupSearchHits(m_hits); }
    // The query the shown hits answer (trimmed, lower-cased).
    const QString& shownQuery() const { return m_shownQuery; }
    bool busy() const { return m_running != 0; }

Q_SIGNALS:
    // New hits are shown (or cleared).
    void resultsChanged();

private:
    // What the worker needs of one chapter.
    struct Source
    {
        QString path;
        QString rel;
        QString text;                                  // in its own letter case; null: read it from disk
        QString lowered;                               // the kept lower-cased text; null: make it
        std::optional<std::optional<SearchHit>> known; // this chapter's answer to the same query
    };
    struct Found
    {
        QString path;
        QString text;    // the text searched (a disk read lands here)
        QString lowered; // made by the worker when it was missing
        std::optional<SearchHit> hit;
    };
    struct Outcome
    {
        quint64 generation = 0;
        QString query;
        QList<Found> found;
    };
    struct Kept
    {
        QString text; // shares the source's buffer: a cheap identity check
        QString lowered;
        QString query; // the last query answered for this text, and its answer
        std::optional<SearchHit> hit;
    };

    // What the shown hits were computed from.
    struct Snapshot
    {
        QString book;
        const void* tree = nullptr;
        quint64 cacheRevision = 0;
        QString activeDoc;
        int activeIndex = -1; // the active document among the chapters; -1: not a chapter
    };

    // A keystroke in the active chapter, with everything else as the shown
    // hits saw it: re-scans that chapter alone. False when more has changed.
    bool searchActiveOnly(const QString& query);
    static Outcome run(quint64 generation, QString query, QList<Source> sources,
                       std::function<std::optional<QString>(const QString&)> read);
    void finished(QFutureWatcher<Outcome>* watcher);
    void waitForWorkers();

    const BookStore& m_book;
    const FileOps& m_files;
    QHash<QString, Kept> m_kept; // path → last seen text and its lower-cased form
    QString m_keptBook;
    QList<SearchHit> m_hits;
    QList<int> m_hitIndex; // each hit's position among the chapters
    Snapshot m_shown;
    Snapshot m_pending; // of the newest search still running
    QString m_shownQuery;
    quint64 m_generation = 0;
    int m_running = 0;
    bool m_bookGone = false;
};
