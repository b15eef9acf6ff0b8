// The book folder and its tree of BookStore: loading, scanning, creating and
// renaming entries, open folders.
#include "bookstore.h"

#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <thread>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#endif

#include <QCoro/QCoroFuture>

#include "bookstoreshared.h"
#include "chapterhistory.h"
#include "fileops.h"
#include "legacybook.h"
#include "paths.h"
#include "uistore.h"
#include "writingstats.h"

using bookstore::isAtOrBelow;
using bookstore::movedPath;
using bookstore::projectRecordRel;

namespace {

// Fewer chapters than this are read on the scan's own thread alone.
constexpr qsizetype sharedReadMinimum = 64;

// Runs this thread only on a processor that would otherwise be idle.
void runOnlyWhenIdle()
{
#ifdef Q_OS_LINUX
    const sched_param none{};
    (void)::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none);
#endif
}

QString withoutTrailingSlashes(QString p)
{
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

} // namespace

QCoro::Task<Status> BookStore::loadWorkspace(QString path)
{
    QPointer<BookStore> self(this);
    if (Status flushed = co_await flushSave(); !flushed)
        co_return flushed;
    if (!self)
        co_return Status::failure(QStringLiteral("closed"));

    const QString book = withoutTrailingSlashes(normalizePath(path));
    // Loading a folder that is gone would re-create it with the first record written.
    if (!m_files.pathExists(book))
        co_return Status::failure(QStringLiteral("book folder missing: %1").arg(book));
    if (m_history) {
        // The author's work in the book being left, while its texts are cached.
        m_history->recordEdited(HistoryCause::BookClosed, [this](const QString& p) { return cachedText(p); });
        m_history->setBook(book);
    }
    if (m_stats)
        m_stats->loadBook(book);
    m_cache.clear();
    ++m_cacheRevision;
    m_conversions.clear();
    const quint64 generation = ++m_generation;

    ProjectRecord record;
    const QString recordPath = joinPath(book, projectRecordRel);
    if (const auto text = m_files.readText(recordPath)) {
        const QByteArray utf8 = text->toUtf8();
        if (auto legacy = convertLegacyNodes(m_files, book, utf8, todayKey())) {
            record.statusByPath = legacy->statusByPath;
            record.targetWords = legacy->targetWords;
        } else if (auto parsed = parseProjectRecord(utf8)) {
            record = std::move(*parsed);
        }
    }

    const QString today = todayKey();
    m_state.workspacePath = book;
    m_state.bookTitle = baseName(book);
    m_state.targetWords = record.targetWords;
    m_state.statusByPath = record.statusByPath;
    m_state.expanded = record.expanded;
    m_state.readingOrder = record.readingOrder;
    m_state.wordsToday = record.today == today ? record.wordsToday : 0;
    m_state.today = today;
    m_state.dirty = false;
    // The previous book's tree and tabs must not be shown under the new folder
    // while the new one is read.
    m_state.tree.clear();
    m_state.wordsByPath.clear();
    m_state.totalWords = 0;
    m_state.openTabs.clear();
    m_state.activeDoc.clear();
    setContent(QString());
    updateDocLock();
    Q_EMIT changed();

    co_await refresh();
    if (!self || generation != m_generation)
        co_return Status();

    QSet<QString> markdown;
    for (const FileNode* node : listMarkdownFiles(m_state.tree))
        markdown.insert(node->path);
    // A link in the book that leads out of it is listed in the tree, but its
    // tab is not restored.
    const auto restorable = [&](const QString& tab) { return markdown.contains(tab) && isInBook(tab); };
    QStringList tabs;
    for (const QString& tabRel : record.openTabs) {
        const QString tab = normalizePath(joinPath(book, tabRel));
        if (!tabs.contains(tab) && restorable(tab))
            tabs.append(tab);
    }
    QString active;
    if (record.activeRel) {
        const QString candidate = normalizePath(joinPath(book, *record.activeRel));
        if (restorable(candidate))
            active = candidate;
    }
    if (active.isEmpty() && !tabs.isEmpty())
        active = tabs.last();
    m_state.openTabs = tabs;
    m_state.activeDoc = active;
    if (!active.isEmpty())
        showDoc(active);
    Q_EMIT changed();
    co_return Status();
}

BookStore::Scan BookStore::scanBook(const FileOps& files, const QString& book, const DocCache& known)
{
    Scan scan;
    scan.tree = buildTree(files, book);
    QList<const FileNode*> missing;
    for (const FileNode* chapter : listChapters(scan.tree))
        if (!known.contains(chapter->path))
            missing.append(chapter);
    // A chapter reached through no link is read below the book's real folder,
    // resolved once; one behind a link has its whole path resolved.
    const std::optional<FileService::FolderReader> reader = files.folderReader(book);
    // The chapters are shared out one at a time between this thread and, for a
    // whole book read afresh, a second one of its own that runs only on a processor that
    // would otherwise be idle: it never slows the window, and whatever it
    // does not get to, this thread reads; the most it can hold back is the
    // one chapter it is reading.
    std::atomic<qsizetype> next = 0;
    const auto readShare = [&] {
        DocCache read;
        for (qsizetype i = next++; i < missing.size(); i = next++) {
            const FileNode* chapter = missing[i];
            const std::optional<DecodedText> document = reader && !chapter->viaLink
                                                            ? FileOps::readDocument(*reader, chapter->rel)
                                                            : files.readDocument(chapter->path);
            DecodedText text = document.value_or(DecodedText{});
            const qsizetype words = countWords(text.text);
            read.insert(chapter->path, CachedDoc{std::move(text.text), words, text.form,
                                                 std::move(text.encoding), text.lineEnding});
        }
        return read;
    };
    // Only a book's first reading is shared: a thread that runs only when a
    // processor is idle can wait long on a busy machine, and a later refresh
    // (a few new chapters, or an import's) must not wait on it.
    if (!known.isEmpty() || missing.size() < sharedReadMinimum) {
        scan.fresh = readShare();
        return scan;
    }
    DocCache helped;
    std::thread helper([&] {
        runOnlyWhenIdle();
        helped = readShare();
    });
    scan.fresh = readShare();
    helper.join();
    scan.fresh.reserve(missing.size());
    for (auto it = helped.cbegin(); it != helped.cend(); ++it)
        scan.fresh.insert(it.key(), it.value());
    return scan;
}

QCoro::Task<> BookStore::refresh()
{
    if (!hasBook())
        co_return;
    QPointer<BookStore> self(this);
    const quint64 generation = m_generation;
    const quint64 seq = ++m_refreshSeq;
    const FileOps* files = &m_files;
    const QString book = m_state.workspacePath;
    // The cache is shared with the scan, not copied; held only by the task so
    // that adding the scan's texts afterwards does not copy it either.
    QFuture<Scan> future =
        QtConcurrent::run([files, book, known = m_cache] { return scanBook(*files, book, known); });
    m_scans.removeIf([](const QFuture<Scan>& f) { return f.isFinished(); });
    m_scans.append(future);
    Scan scan = co_await future;
    if (!self || generation != m_generation || seq < m_appliedRefresh)
        co_return;
    m_appliedRefresh = seq;
    applyScan(std::move(scan));
}

void BookStore::applyScan(Scan scan)
{
    // Texts the program wrote while the scan ran are newer than what it read.
    for (auto it = scan.fresh.begin(); it != scan.fresh.end(); ++it)
        if (!m_cache.contains(it.key())) {
            m_cache.insert(it.key(), std::move(it.value()));
            ++m_cacheRevision;
        }
    QHash<QString, qsizetype> words;
    qint64 total = 0;
    for (const FileNode* chapter : listChapters(scan.tree)) {
        // The active document's unsaved text counts, so that the next
        // keystroke's difference is not taken against the saved text.
        const qsizetype n = (m_state.dirty && chapter->path == m_state.activeDoc)
                                ? m_state.contentWords
                                : m_cache.value(chapter->path).words;
        words.insert(chapter->path, n);
        total += n;
    }
    m_state.tree = std::move(scan.tree);
    m_state.wordsByPath = std::move(words);
    m_state.totalWords = total;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> BookStore::createFolder(QString parentRel, std::optional<QString> name)
{
    if (!hasBook())
        co_return std::nullopt;
    QPointer<BookStore> self(this);
    if (!name) {
        AskOptions options;
        options.title = QStringLiteral("新建文件夹 New Folder");
        options.defaultValue = QStringLiteral("新建文件夹");
        options.placeholder = QStringLiteral("文件夹名 Folder name");
        options.okText = QStringLiteral("创建 Create");
        name = co_await m_ui.ask(options);
        if (!self || !name || !hasBook())
            co_return std::nullopt;
    }
    const QString clean = sanitizeName(*name);
    const QString target = normalizePath(joinPath(joinPath(m_state.workspacePath, parentRel), clean));
    if (m_files.pathExists(target)) {
        {
            const QString message = QStringLiteral("已存在同名项：\n") + clean;
            co_await notice(QStringLiteral("创建失败"), message);
        }
        co_return std::nullopt;
    }
    if (Status made = m_files.makeDir(target); !made) {
        {
            const QString message = made.error();
            co_await notice(QStringLiteral("新建文件夹失败"), message);
        }
        co_return std::nullopt;
    }
    m_state.expanded.insert(relPath(target, m_state.workspacePath), true);
    co_await refresh();
    if (!self)
        co_return std::nullopt;
    schedulePersist();
    co_return target;
}

QCoro::Task<std::optional<QString>> BookStore::createFile(QString parentRel, std::optional<QString> name)
{
    if (!hasBook())
        co_return std::nullopt;
    QPointer<BookStore> self(this);
    if (!name) {
        AskOptions options;
        options.title = QStringLiteral("新建章节 New Chapter");
        options.defaultValue = QStringLiteral("无题 Untitled");
        options.placeholder = QStringLiteral("章节名（自动补 .md）Chapter name");
        options.okText = QStringLiteral("创建 Create");
        name = co_await m_ui.ask(options);
        if (!self || !name || !hasBook())
            co_return std::nullopt;
    }
    QString clean = sanitizeName(*name);
    if (!hasChapterSuffix(clean))
        clean += QLatin1String(".md");
    const QString rel = parentRel.isEmpty() ? clean : parentRel + QLatin1Char('/') + clean;
    const QString target = normalizePath(joinPath(m_state.workspacePath, rel));
    if (m_files.pathExists(target)) {
        {
            const QString message = QStringLiteral("已存在同名文件：\n") + clean;
            co_await notice(QStringLiteral("创建失败"), message);
        }
        co_return std::nullopt;
    }
    if (Status written = m_files.writeText(target, QString()); !written) {
        {
            const QString message = written.error();
            co_await notice(QStringLiteral("新建章节失败"), message);
        }
        co_return std::nullopt;
    }
    cacheText(target, QString(), LineEnding::Lf);
    if (!parentRel.isEmpty())
        m_state.expanded.insert(parentRel, true);
    m_state.wordsByPath.insert(target, 0);
    co_await refresh();
    if (!self)
        co_return std::nullopt;
    openDoc(target);
    schedulePersist();
    co_return target;
}

QCoro::Task<> BookStore::renameNode(QString path, QString newName)
{
    if (!hasBook())
        co_return;
    QPointer<BookStore> self(this);
    const QString p = normalizePath(path);
    const QString r = relPath(p, m_state.workspacePath);
    if (r == p || r == QLatin1String(".zentora") || r.startsWith(QLatin1String(".zentora/")))
        co_return;
    const FileNode* node = findEntry(m_state.tree, p);
    const bool isDir = node ? node->isDir : !hasChapterSuffix(baseName(p));
    QString name = sanitizeName(newName);
    if (!isDir && hasChapterSuffix(baseName(p)) && !hasChapterSuffix(name))
        name += QLatin1String(".md");
    const QString q = normalizePath(joinPath(parentPath(p), name));
    if (q == p || m_files.pathExists(q))
        co_return;
    if (p == m_state.activeDoc && m_state.dirty) {
        if (Status flushed = co_await flushSave(); !flushed || !self)
            co_return;
    }
    if (Status moved = m_files.renamePath(p, q); !moved)
        co_return;
    carryRecords(p, q);
    if (m_history)
        m_history->moved(p, q);
    if (m_stats)
        m_stats->entryMoved(p, q);
    Q_EMIT entryMoved(p, q);
    Q_EMIT changed();
    co_await refresh();
    if (!self)
        co_return;
    schedulePersist();
}

void BookStore::carryRecords(const QString& from, const QString& to)
{
    QHash<QString, qsizetype> words;
    for (auto it = m_state.wordsByPath.cbegin(); it != m_state.wordsByPath.cend(); ++it)
        words.insert(isAtOrBelow(it.key(), from) ? movedPath(it.key(), from, to) : it.key(), it.value());
    m_state.wordsByPath = std::move(words);

    DocCache cache;
    cache.reserve(m_cache.size());
    for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
        cache.insert(isAtOrBelow(it.key(), from) ? movedPath(it.key(), from, to) : it.key(), it.value());
    m_cache = std::move(cache);
    ++m_cacheRevision;

    const QString& book = m_state.workspacePath;
    const QString fromRel = relPath(from, book);
    const QString toRel = relPath(to, book);
    const auto carryKeys = [&](auto& map) {
        for (const QString& key : QStringList(map.keys())) {
            if (!isAtOrBelow(key, fromRel))
                continue;
            const auto value = map.value(key);
            map.remove(key);
            map.insert(movedPath(key, fromRel, toRel), value);
        }
    };
    carryKeys(m_state.statusByPath);
    carryKeys(m_state.expanded);
    // A renamed chapter keeps its place in the author's reading order.
    for (QString& rel : m_state.readingOrder)
        if (isAtOrBelow(rel, fromRel))
            rel = movedPath(rel, fromRel, toRel);

    QHash<QString, Conversion> conversions;
    for (auto it = m_conversions.cbegin(); it != m_conversions.cend(); ++it)
        conversions.insert(isAtOrBelow(it.key(), from) ? movedPath(it.key(), from, to) : it.key(),
                           it.value());
    m_conversions = std::move(conversions);

    for (QString& tab : m_state.openTabs)
        if (isAtOrBelow(tab, from))
            tab = movedPath(tab, from, to);
    if (isAtOrBelow(m_state.activeDoc, from))
        m_state.activeDoc = movedPath(m_state.activeDoc, from, to);
    if (m_state.aiTyping && isAtOrBelow(m_state.aiTyping->path, from))
        m_state.aiTyping->path = movedPath(m_state.aiTyping->path, from, to);
}

void BookStore::toggleExpand(const QString& rel)
{
    m_state.expanded.insert(rel, !m_state.expanded.value(rel, false));
    schedulePersist();
    Q_EMIT changed();
}

void BookStore::setExpanded(const QString& rel, bool open)
{
    m_state.expanded.insert(rel, open);
    schedulePersist();
    Q_EMIT changed();
}

void BookStore::setBookTitle(const QString& title)
{
    m_state.bookTitle = title;
    Q_EMIT changed();
}

void BookStore::clearWorkspace()
{
    if (m_history) {
        m_history->recordEdited(HistoryCause::BookClosed, [this](const QString& p) { return cachedText(p); });
        m_history->setBook(QString());
    }
    if (m_stats)
        m_stats->loadBook(QString());
    ++m_generation;
    m_saveTimer.stop();
    m_persistTimer.stop();
    m_state.workspacePath.clear();
    m_state.activeDoc.clear();
    m_state.tree.clear();
    m_state.openTabs.clear();
    m_state.dirty = false;
    setContent(QString());
    m_conversions.clear();
    updateDocLock();
    Q_EMIT changed();
}
