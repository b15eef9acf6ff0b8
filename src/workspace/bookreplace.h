#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "textmatch.h"

class BookStore;
class FileOps;

// One match of a book-wide replace, as the author reviews it.
struct ReplaceHit
{
    TextMatch match;
    QString before; // the stretch of its line around the match, as it is
    QString after;  // the same stretch with the replacement in place
    // Finds the hit again in a text that changed since the preview: its whole
    // line, which match of the query on that line it is, and how many equal
    // lines with such a match come before it.
    QString key;

    bool operator==(const ReplaceHit&) const = default;
};

// The hits of one chapter.
struct ReplaceFile
{
    QString path;
    QString rel;
    QString text; // the text the hits were found in
    QList<ReplaceHit> hits;
};

// What one Replace All did.
struct ReplaceOutcome
{
    int replaced = 0;       // hits replaced
    QStringList changed;    // rel paths of the files written
    int skipped = 0;        // checked hits that no longer matched their file
    QStringList skippedIn;  // rel paths of the files with such hits
    QStringList failed;     // "rel: reason" for files that could not be written
    bool cancelled = false; // stopped before every file was handled
};

// What undoing it did.
struct UndoOutcome
{
    QStringList restored;  // rel paths put back
    QStringList leftAlone; // rel paths edited since the replace, not touched
    QStringList failed;    // "rel: reason"
};

// The book-wide replace: a preview of every hit of a query over the book's
// chapters (off the interface thread; the newest preview wins), Replace All
// over the hits the author keeps checked, and one-step undo of the last run.
// Texts come from where the search takes them: the editor's unsaved text,
// the store's cache, the disk. Writing goes through the book store, which
// records each chapter's text in its history before it changes.
class BookReplace : public QObject
{
    Q_OBJECT
public:
    BookReplace(BookStore& book, const FileOps& files, QObject* parent = nullptr);
    ~BookReplace() override;

    // Starts a preview of `query` over the open book as it is now. An empty
    // or invalid query clears it at once.
    void preview(const TextQuery& query);
    void clear();
    bool busy() const { return m_running != 0; }
    const TextQuery& shownQuery() const { return m_shownQuery; }
    const QList<ReplaceFile>& files() const { return m_files; }
    int hitCount() const;

    // The author's choice, kept across previews by each hit's key.
    bool isChecked(const QString& path, const ReplaceHit& hit) const;
    void setChecked(const QString& path, const ReplaceHit& hit, bool checked);
    void setFileChecked(const QString& path, bool checked);
    int checkedCount() const;
    int checkedFileCount() const;

    // Replaces the checked hits of the shown preview, file after file. A file
    // changed since the preview is looked at again: hits that no longer match
    // are skipped. cancel() stops between files, so each file is either fully
    // replaced or untouched.
    QCoro::Task<ReplaceOutcome> replaceAll();
    void cancel() { m_cancel = true; }
    bool running() const { return m_busyWriting; }

    // Whether the last run can be undone, and undoing it: every file it wrote
    // gets its earlier text back, except files edited since, left alone.
    bool canUndo() const;
    QCoro::Task<UndoOutcome> undo();

Q_SIGNALS:
    void previewChanged();
    // During replaceAll or undo: `done` of `total` files handled.
    void progress(int done, int total);
    void undoChanged();

private:
    struct Source
    {
        QString path;
        QString rel;
        QString text; // null: read it from disk
    };
    struct Outcome
    {
        quint64 generation = 0;
        TextQuery query;
        QList<ReplaceFile> files;
    };
    struct Written
    {
        QString path;
        QString rel;
        QString before;
        QString after;
    };

    static Outcome run(quint64 generation, TextQuery query, QList<Source> sources,
                       std::function<std::optional<QString>(const QString&)> read);
    void finished(QFutureWatcher<Outcome>* watcher);
    void waitForWorkers();
    static QString uncheckKey(const QString& path, const QString& key);

    BookStore& m_book;
    const FileOps& m_filesAccess;
    QList<ReplaceFile> m_files;
    TextQuery m_shownQuery;
    QSet<QString> m_unchecked; // path + hit key of the hits the author unchecked
    quint64 m_generation = 0;
    int m_running = 0;
    bool m_bookGone = false;
    bool m_cancel = false;
    bool m_busyWriting = false;
    // The last run, for its undo.
    QString m_undoBook;
    QList<Written> m_written;
};

// The hits of `matches` in `text` with their before → after stretches.
QList<ReplaceHit> replaceHits(const TextMatcher& matcher, const QString& text,
                              const QList<TextMatch>& matches);
