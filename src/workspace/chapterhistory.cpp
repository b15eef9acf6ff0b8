/*
 * Records and reads the open book's chapter history on a single-thread pool, so every HistoryRepo
 * call runs on one worker in the order it was queued. Each public call runs on the caller's
 * thread: it turns the path into a book-relative one, captures the book and a time from the
 * replaceable clock, then queues a task that gets the repository through repoFor. m_edited is
 * touched only on the caller's thread and tracks the chapters the author is editing, with the time
 * of their last record; authorSaving, tabClosed, record, recordEdited and moved keep it up to
 * date. Pruning runs once per book, after a timer that setBook restarts. Results come back as
 * QFutures or through the queued recorded signal.
 */
#include "chapterhistory.h"

#include <QDebug>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "paths.h"

QString historyCauseText(HistoryCause cause)
{
    // Maps each cause to the label stored with the recorded state; a value outside the listed
    // cases gives an empty string.
    switch (cause) {
    case HistoryCause::StartEdit:
        return QStringLiteral("开始编辑");
    case HistoryCause::AutoSave:
        return QStringLiteral("自动保存");
    case HistoryCause::TabClosed:
        return QStringLiteral("关闭标签");
    case HistoryCause::BookClosed:
        return QStringLiteral("离开作品");
    case HistoryCause::ProgramEnd:
        return QStringLiteral("退出程序");
    case HistoryCause::AiWrite:
        return QStringLiteral("AI 写入");
    case HistoryCause::Revert:
        return QStringLiteral("撤销");
    case HistoryCause::PartKept:
        return QStringLiteral("部分保留");
    case HistoryCause::Restore:
        return QStringLiteral("恢复");
    case HistoryCause::TrashRestore:
        return QStringLiteral("回收站还原");
    case HistoryCause::LegacyConversion:
        return QStringLiteral("旧格式转换");
    case HistoryCause::EncodingConversion:
        return QStringLiteral("编码转换");
    case HistoryCause::Import:
        return QStringLiteral("导入");
    case HistoryCause::Replace:
        return QStringLiteral("替换");
    case HistoryCause::UndoReplace:
        return QStringLiteral("撤销替换");
    }
    return QString();
}

ChapterHistory::ChapterHistory(QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // With one thread, tasks run in the order queued, and m_repo is only ever touched by that
    // thread.
    m_pool.setMaxThreadCount(1);
    m_pruneTimer.setSingleShot(true);
    m_pruneTimer.setInterval(pruneDelayMs);
    connect(&m_pruneTimer, &QTimer::timeout, this, &ChapterHistory::prune);
}

ChapterHistory::~ChapterHistory()
{
    // Queued tasks capture this, so they must all finish before the members go away; the
    // repository is then released here because no task can still use it.
    m_pool.waitForDone();
    m_repo.reset();
}

void ChapterHistory::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void ChapterHistory::setBook(const QString& bookFolder)
{
    m_book = bookFolder;
    m_edited.clear();
    // The repository is opened afresh for the book (what git caches of it may be stale).
    (void)QtConcurrent::run(&m_pool, [this] { m_repo.reset(); });
    // Starting the timer again puts off pruning the new book by pruneDelayMs; with no book, a
    // pending prune is dropped.
    if (m_book.isEmpty())
        m_pruneTimer.stop();
    else
        m_pruneTimer.start();
}

void ChapterHistory::prune()
{
    // Stopped because waitForIdle also calls this, and the timer must not fire a second prune.
    m_pruneTimer.stop();
    if (m_book.isEmpty())
        return;
    // Copied because m_book may change before the task runs; the task prunes the book it was
    // queued for.
    const QString book = m_book;
    const qint64 now = m_clock().toMSecsSinceEpoch();
    (void)QtConcurrent::run(&m_pool, [this, book, now] { repoFor(book).prune(now); });
}

QString ChapterHistory::chapterRel(const QString& path) const
{
    if (m_book.isEmpty())
        return QString();
    const QString p = normalizePath(path);
    const QString rel = relPath(p, m_book);
    // Treated as outside the book when relPath gives the path back unchanged, gives nothing, or
    // climbs out with "../".
    if (rel == p || rel.isEmpty() || rel.startsWith(QLatin1String("../")))
        return QString();
    return rel;
}

HistoryRepo& ChapterHistory::repoFor(const QString& book)
{
    // Reopens when nothing is open or the open repository belongs to another book, for example
    // after setBook queued a reset.
    if (!m_repo || m_repo->bookFolder() != book)
        m_repo = HistoryRepo::open(book);
    return *m_repo;
}

void ChapterHistory::enqueue(const QString& path, const QString& text, HistoryCause cause)
{
    const QString rel = chapterRel(path);
    if (rel.isEmpty())
        return;
    const QString book = m_book;
    const QString p = normalizePath(path);
    const qint64 now = m_clock().toMSecsSinceEpoch();
    // The emit is queued to this object's thread and may run later, so it is guarded by a
    // QPointer.
    QPointer<ChapterHistory> self(this);
    (void)QtConcurrent::run(&m_pool, [this, self, book, rel, p, text, cause, now] {
        // Only a true value emits recorded; false emits nothing, and a failure is only logged.
        const Result<bool> added = repoFor(book).record(rel, text, historyCauseText(cause), now);
        if (!added.ok())
            qWarning().noquote() << "[history] record failed" << rel << added.error();
        else if (added.value())
            QMetaObject::invokeMethod(
                this,
                [self, p] {
                    if (self)
                        Q_EMIT self->recorded(p);
                },
                Qt::QueuedConnection);
    });
}

void ChapterHistory::record(const QString& path, const QString& text, HistoryCause cause)
{
    enqueue(path, text, cause);
    // What the chapter holds after this write is not the author's: their next
    // save starts a new stretch of editing.
    m_edited.remove(normalizePath(path));
}

void ChapterHistory::authorSaving(const QString& path, const QString& before, const QString& text)
{
    const QString p = normalizePath(path);
    if (chapterRel(p).isEmpty())
        return;
    const qint64 now = m_clock().toMSecsSinceEpoch();
    // The first save of a stretch records the text from before the edit; later saves record the
    // new text only after autoRecordMs. Example: a save at minute 0 records before, a save at
    // minute 4 records nothing, and a save at minute 10 records the text and restarts the count.
    const auto last = m_edited.constFind(p);
    if (last == m_edited.cend()) {
        enqueue(p, before, HistoryCause::StartEdit);
        m_edited.insert(p, now);
    } else if (now - *last >= autoRecordMs) {
        enqueue(p, text, HistoryCause::AutoSave);
        m_edited.insert(p, now);
    }
}

void ChapterHistory::tabClosed(const QString& path, const QString& text)
{
    const QString p = normalizePath(path);
    // Only a chapter edited since its last record gets a TabClosed state.
    if (!m_edited.contains(p))
        return;
    enqueue(p, text, HistoryCause::TabClosed);
    m_edited.remove(p);
}

void ChapterHistory::recordEdited(HistoryCause cause, const std::function<QString(const QString&)>& textOf)
{
    // Each chapter is queued with the text textOf gives for it, under the caller's cause.
    for (auto it = m_edited.cbegin(); it != m_edited.cend(); ++it)
        enqueue(it.key(), textOf(it.key()), cause);
    m_edited.clear();
}

void ChapterHistory::moved(const QString& from, const QString& to)
{
    const QString source = normalizePath(from), target = normalizePath(to);
    // Both ends must lie inside the book and differ; otherwise m_edited is left as it is.
    if (chapterRel(source).isEmpty() || chapterRel(target).isEmpty() || source == target)
        return;
    const auto below = [](const QString& path, const QString& root) {
        // The slash check stops /b/ch1 from matching /b/ch10/x; at() is in range because a longer
        // path starting with root has a character at root.size().
        return path == root || (path.startsWith(root) && path.at(root.size()) == u'/');
    };
    // The files are listed now, while they are where the move put them. Links
    // inside are listed, not followed, so a link back up cannot loop.
    QStringList files;
    if (QFileInfo(target).isDir()) {
        QDirIterator it(target, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(normalizePath(it.next()));
    } else {
        files.append(target);
    }
    QList<std::pair<QString, QString>> rels;
    for (const QString& file : std::as_const(files)) {
        // Gets the old path by swapping the target prefix for source: with target /b/new and file
        // /b/new/a.txt it gives /b/old/a.txt. For a single file, mid gives "" and the old path is
        // just source.
        const QString fromRel = chapterRel(source + file.mid(target.size()));
        const QString toRel = chapterRel(file);
        // Pairs with either end outside the book are dropped.
        if (!fromRel.isEmpty() && !toRel.isEmpty())
            rels.append({fromRel, toRel});
    }
    // The author's editing goes on under the new paths.
    QHash<QString, qint64> edited;
    for (auto it = m_edited.cbegin(); it != m_edited.cend(); ++it)
        edited.insert(below(it.key(), source) ? target + it.key().mid(source.size()) : it.key(), it.value());
    m_edited = std::move(edited);
    if (rels.isEmpty())
        return;
    const QString book = m_book;
    const qint64 now = m_clock().toMSecsSinceEpoch();
    (void)QtConcurrent::run(&m_pool, [this, book, rels, now] { repoFor(book).moved(rels, now); });
}

void ChapterHistory::waitForIdle()
{
    // A prune still waiting runs now instead of being lost, and waitForDone then blocks until it
    // and every record have finished.
    if (m_pruneTimer.isActive())
        prune();
    m_pool.waitForDone();
}

QFuture<QList<HistoryState>> ChapterHistory::states(const QString& path)
{
    const QString rel = chapterRel(path);
    const QString book = m_book;
    // Outside the book the answer is ready at once, without going through the worker.
    if (rel.isEmpty())
        return QtFuture::makeReadyFuture(QList<HistoryState>());
    // Queued behind any pending records, so the read sees them.
    return QtConcurrent::run(&m_pool, [this, book, rel] { return repoFor(book).states(rel); });
}

QFuture<std::optional<QString>> ChapterHistory::text(const QString& path, const QString& id)
{
    const QString rel = chapterRel(path);
    const QString book = m_book;
    if (rel.isEmpty())
        return QtFuture::makeReadyFuture(std::optional<QString>());
    return QtConcurrent::run(&m_pool, [this, book, rel, id] { return repoFor(book).text(rel, id); });
}
