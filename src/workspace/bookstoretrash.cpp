// Status marks, the target and the trash of BookStore.
#include "bookstore.h"

#include <QPointer>

#include <cmath>
#include <optional>

#include "bookstoreshared.h"
#include "chapterhistory.h"
#include "fileops.h"
#include "paths.h"
#include "uistore.h"
#include "writingstats.h"

using bookstore::isAtOrBelow;

namespace {

// The place a sidecar names, with "." segments and doubled slashes taken out
// and ".." applied; nothing when it is absolute, names a drive or climbs out
// of the book. Any other name is the author's own (Linux allows "Part 1: x.md").
std::optional<QString> cleanRel(const QString& rel)
{
    if (rel.startsWith(u'/'))
        return std::nullopt;
    if (rel.size() >= 2 && rel.at(0).unicode() < 128 && rel.at(0).isLetter() && rel.at(1) == u':')
        return std::nullopt;
    QStringList kept;
    for (const auto segment : QStringView(rel).split(u'/')) {
        if (segment.isEmpty() || segment == u".")
            continue;
        if (segment == u"..") {
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            continue;
        }
        kept.append(segment.toString());
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(u'/');
}

// A free place beside `target` for the original of a file converted to UTF-8:
// "第1章（Big5 原文）.md", then "第1章（Big5 原文 2）.md" and so on.
QString freeOriginalPath(const FileOps& files, const QString& target, const QString& encoding)
{
    const QString folder = parentPath(target);
    const QString name = baseName(target);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString count = n > 1 ? QStringLiteral(" %1").arg(n) : QString();
        // The encoding comes from a sidecar, which may have been edited by hand.
        const QString free =
            sanitizeName(stem + QStringLiteral("（%1 原文%2）").arg(encoding, count) + suffix);
        const QString path = normalizePath(joinPath(folder, free));
        if (!files.pathExists(path))
            return path;
    }
}

} // namespace

void BookStore::setStatus(const QString& rel, const QString& status)
{
    m_state.statusByPath.insert(rel, status);
    schedulePersist();
    Q_EMIT changed();
}

void BookStore::setReadingOrder(const QStringList& rels)
{
    if (!hasBook() || m_state.readingOrder == rels)
        return;
    m_state.readingOrder = rels;
    schedulePersist();
    Q_EMIT changed();
}

void BookStore::setTargetWords(double words)
{
    // Not a number (or not a finite one) means no target.
    if (!std::isfinite(words))
        words = 0;
    m_state.targetWords = qint64(std::clamp(std::floor(words), 0.0, 9.0e15));
    schedulePersist();
    Q_EMIT changed();
}

bool BookStore::isTrashEntryPath(const QString& path) const
{
    const QString trash = trashFolderOf(m_state.workspacePath);
    const QString p = normalizePath(path);
    return p.size() > trash.size() + 1 && p.startsWith(trash + QLatin1Char('/')) &&
           !p.mid(trash.size() + 1).contains(QLatin1Char('/'));
}

QCoro::Task<> BookStore::deleteNode(QString path)
{
    if (!hasBook())
        co_return;
    QPointer<BookStore> self(this);
    const QString p = normalizePath(path);
    if (const QString r = relPath(p, m_state.workspacePath); r == p || isProtectedFromTrash(r))
        co_return;
    const auto gone = [&](const QString& tab) { return isAtOrBelow(tab, p); };
    if (m_state.dirty && !m_state.activeDoc.isEmpty() && gone(m_state.activeDoc)) {
        // The trash gets the latest text, not what the auto-save last wrote.
        const quint64 generation = m_generation;
        if (Status flushed = co_await flushSave(); !flushed || !self || generation != m_generation)
            co_return;
    }
    const QString& book = m_state.workspacePath;
    const QString r = relPath(p, book);
    const FileNode* node = findEntry(m_state.tree, p);
    const bool isDir = node && node->isDir;

    const qint64 ms = m_clock().toMSecsSinceEpoch();
    const QString trash = trashFolderOf(book);
    if (Status made = m_files.makeDir(trash); !made)
        co_return;
    const QString entry = joinPath(trash, freeTrashName(m_files, trash, ms, baseName(p)));
    if (Status moved = m_files.renamePath(p, entry); !moved)
        co_return;
    (void)m_files.writeText(sidecarPath(entry), sidecarText(r, isDir));
    if (m_history) {
        // The author's work in the closing tabs is recorded, then the
        // histories go into the trash with their chapters.
        for (const QString& tab : std::as_const(m_state.openTabs))
            if (gone(tab))
                recordClosedTab(tab);
        m_history->moved(p, entry);
    }
    if (m_stats)
        m_stats->entryMoved(p, entry);

    const bool activeGone = !m_state.activeDoc.isEmpty() && gone(m_state.activeDoc);
    m_state.openTabs.removeIf(gone);
    if (activeGone) {
        m_saveTimer.stop();
        m_state.activeDoc = m_state.openTabs.isEmpty() ? QString() : m_state.openTabs.last();
        if (m_state.activeDoc.isEmpty()) {
            setContent(QString());
            m_state.dirty = false;
            updateDocLock();
        } else {
            showDoc(m_state.activeDoc);
        }
    }
    Q_EMIT changed();
    co_await refresh();
    if (self)
        schedulePersist();
}

QList<TrashEntry> BookStore::listTrash() const
{
    if (!hasBook())
        return {};
    return readTrash(m_files, trashFolderOf(m_state.workspacePath));
}

QCoro::Task<> BookStore::restoreTrash(TrashEntry entry)
{
    if (!hasBook() || !isTrashEntryPath(entry.path))
        co_return;
    QPointer<BookStore> self(this);
    const QString& book = m_state.workspacePath;
    // A sidecar is a file in the book folder and may have been edited by hand:
    // a place outside the book (also through a link) restores to the top
    // level under the entry's name instead.
    std::optional<QString> rel = cleanRel(normalizePath(entry.rel));
    if (rel && !isInBook(joinPath(book, *rel)))
        rel.reset();
    if (!rel)
        rel = sanitizeName(entry.name);
    QString target = normalizePath(joinPath(book, *rel));
    // The original of a converted file finds its place taken by the UTF-8
    // version: it comes back beside it, and the author is told where.
    QString taken;
    if (m_files.pathExists(target)) {
        if (entry.encoding.isEmpty() || entry.isDir)
            co_return;
        taken = baseName(target);
        target = freeOriginalPath(m_files, target, entry.encoding);
        rel = relPath(target, book);
    }
    if (Status made = m_files.makeDir(parentPath(target)); !made)
        co_return;
    if (Status moved = m_files.renamePath(entry.path, target); !moved)
        co_return;
    m_files.removePath(sidecarPath(entry.path));
    if (m_history)
        m_history->moved(entry.path, target);
    if (m_stats)
        m_stats->entryMoved(entry.path, target);
    // What is cached for the place may be another file's text (one trashed
    // or converted since): the restored file is read afresh.
    m_cache.removeIf([&](const auto& it) { return isAtOrBelow(it.key(), target); });
    ++m_cacheRevision;
    m_conversions.removeIf([&](const auto& it) { return isAtOrBelow(it.key(), target); });
    if (const QString& from = entry.rel; *rel != from && taken.isEmpty()) {
        // The marks kept under the old spelling of the place follow it.
        const QStringList keys = m_state.statusByPath.keys();
        for (const QString& key : keys) {
            if (key != from && !key.startsWith(from + u'/'))
                continue;
            const QString status = m_state.statusByPath.value(key);
            m_state.statusByPath.remove(key);
            m_state.statusByPath.insert(*rel + key.mid(from.size()), status);
        }
    }
    co_await refresh();
    if (!self)
        co_return;
    schedulePersist();
    if (!taken.isEmpty()) {
        const QString restored = baseName(target);
        (void)m_ui.notify(QStringLiteral("已用新名称恢复 Restored under a new name"),
                          QStringLiteral("「%1」已存在，%2 编码的原文件恢复为「%3」。\n"
                                         "%1 exists already: the %2 original was restored as %3.")
                              .arg(taken, entry.encoding, restored));
    }
}

void BookStore::purgeTrash(const TrashEntry& entry)
{
    // Only entries of this book's trash may be deleted for good.
    if (!hasBook() || !isTrashEntryPath(entry.path))
        return;
    m_files.removePath(entry.path);
    m_files.removePath(sidecarPath(normalizePath(entry.path)));
}

void BookStore::emptyTrash()
{
    if (!hasBook())
        return;
    m_files.removePath(trashFolderOf(m_state.workspacePath));
}
