// Status marks, the target and the trash of BookStore.
#include "bookstore.h"

#include <QPointer>

#include <cmath>

#include "fileops.h"
#include "paths.h"

namespace {

// A rel path read from a sidecar stays inside the book: no absolute path,
// drive, backslash or ".." segment.
bool isSafeRel(const QString& rel)
{
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.contains(QLatin1Char('\\')) ||
        rel.contains(QLatin1Char(':')))
        return false;
    const auto segments = QStringView(rel).split(u'/');
    return std::none_of(segments.begin(), segments.end(),
                        [](QStringView s) { return s.isEmpty() || s == u"." || s == u".."; });
}

} // namespace

void BookStore::setStatus(const QString& rel, const QString& status)
{
    m_state.statusByPath.insert(rel, status);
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
    const QString& book = m_state.workspacePath;
    const QString p = normalizePath(path);
    const QString r = relPath(p, book);
    if (r == p || isProtectedFromTrash(r))
        co_return;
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

    const auto gone = [&](const QString& tab) {
        return tab == p || (tab.size() > p.size() && tab.startsWith(p) && tab.at(p.size()) == u'/');
    };
    const bool activeGone = !m_state.activeDoc.isEmpty() && gone(m_state.activeDoc);
    m_state.openTabs.removeIf(gone);
    if (activeGone) {
        // The trash keeps the file as last saved; unsaved edits go with the tab.
        m_saveTimer.stop();
        m_state.activeDoc = m_state.openTabs.isEmpty() ? QString() : m_state.openTabs.last();
        if (m_state.activeDoc.isEmpty()) {
            setContent(QString());
            m_state.dirty = false;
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
    // A sidecar is a file in the book folder and may have been edited by hand:
    // a place outside the book restores to the top level instead.
    const QString rel =
        isSafeRel(normalizePath(entry.rel)) ? normalizePath(entry.rel) : sanitizeName(entry.name);
    const QString target = normalizePath(joinPath(m_state.workspacePath, rel));
    if (m_files.pathExists(target))
        co_return;
    if (Status made = m_files.makeDir(parentPath(target)); !made)
        co_return;
    if (Status moved = m_files.renamePath(entry.path, target); !moved)
        co_return;
    m_files.removePath(sidecarPath(entry.path));
    co_await refresh();
    if (self)
        schedulePersist();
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
