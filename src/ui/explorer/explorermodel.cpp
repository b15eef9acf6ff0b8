/*
 * Flattens BookStore's file tree into a list model of visible rows. The book's root row comes
 * first, then entries in depth-first order, going only into expanded folders and filtering by name
 * below the top level. sync compares the store's state with copies taken at the last layout, and
 * either resets the list or emits dataChanged for only the affected rows. Rows hold pointers into
 * m_tree, the model's shared copy of the store's tree, which stays as it is until the next layOut.
 * data reads the live store state for each role.
 */
#include "ui/explorer/explorermodel.h"

#include <QMimeData>
#include <QSet>

const QString ExplorerModel::mimeType = QStringLiteral("application/x-zentora-path");
const QString ExplorerModel::rootKey = QStringLiteral("__root__");

ExplorerModel::ExplorerModel(const BookStore& book, QObject* parent)
    : QAbstractListModel(parent), m_book(book)
{
    sync();
}

bool ExplorerModel::rootOpen() const
{
    // The root's open state shares the expanded map with folders, under rootKey, and is open when
    // the key is absent.
    return m_book.state().expanded.value(rootKey, true);
}

void ExplorerModel::setFilter(const QString& text)
{
    // Setting the same filter again does not rebuild.
    if (text == m_filter)
        return;
    m_filter = text;
    layOut();
}

void ExplorerModel::sync()
{
    const BookStore::State& s = m_book.state();
    // The tree is replaced, never edited in place, so its data pointer tells a new tree.
    if (s.workspacePath != m_workspace || s.tree.constData() != m_tree.constData() ||
        s.tree.size() != m_tree.size() || !(s.expanded == m_expanded)) {
        // Any structural change resets the whole model; layOut copies every compared value, so the
        // finer checks below are not needed then.
        layOut();
        return;
    }
    if (s.bookTitle != m_title) {
        m_title = s.bookTitle;
        // Row 0 is the root, and it exists only while a workspace is open.
        if (!m_rows.isEmpty())
            rowChanged(0, {Qt::DisplayRole});
    }
    if (s.activeDoc != m_activeDoc) {
        const QString old = m_activeDoc;
        m_activeDoc = s.activeDoc;
        // Both the old and the new active rows repaint. A path with no row gives -1, which
        // rowChanged ignores.
        rowChanged(rowOfPath(old), {ActiveRole});
        rowChanged(rowOfPath(m_activeDoc), {ActiveRole});
    }
    if (!(s.statusByPath == m_status)) {
        // Collects rels whose status changed or disappeared: old {a: done} and new {b: draft}
        // gives {a, b}.
        QSet<QString> rels;
        for (const QString& rel : s.statusByPath.keys()) {
            if (s.statusByPath.value(rel) != m_status.value(rel))
                rels.insert(rel);
        }
        for (const QString& rel : m_status.keys()) {
            if (!s.statusByPath.contains(rel))
                rels.insert(rel);
        }
        m_status = s.statusByPath;
        // Statuses are keyed by rel but rows by absolute path, so each path is rebuilt as
        // workspace + "/" + rel.
        const QString book = m_workspace + QLatin1Char('/');
        for (const QString& rel : rels)
            rowChanged(rowOfPath(book + rel), {StatusRole});
    }
    if (m_book.cacheRevision() != m_cacheRevision) {
        // Some chapter other than the active one changed: every count may have.
        m_cacheRevision = m_book.cacheRevision();
        m_totalWords = s.totalWords;
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {WordsRole});
    } else if (s.totalWords != m_totalWords) {
        // Typing in the active chapter: its row and the folders holding it.
        m_totalWords = s.totalWords;
        // pathChanged ignores an empty active document.
        pathChanged(m_activeDoc, {WordsRole});
    }
}

void ExplorerModel::layOut()
{
    const BookStore::State& s = m_book.state();
    // Every member is replaced between the begin and end of the reset, so views never see a
    // half-built list.
    beginResetModel();
    m_workspace = s.workspacePath;
    m_tree = s.tree;
    m_expanded = s.expanded;
    m_status = s.statusByPath;
    m_title = s.bookTitle;
    m_activeDoc = s.activeDoc;
    m_cacheRevision = m_book.cacheRevision();
    m_totalWords = s.totalWords;
    m_rows.clear();
    m_rowOfPath.clear();
    if (!m_workspace.isEmpty()) {
        // The root row has no node and sits at level 0.
        m_rows.append({Kind::Root, nullptr, 0});
        if (rootOpen()) {
            // The top level is listed whatever the filter.
            // Read through a const reference: a non-const walk would detach the shared tree.
            for (const FileNode& node : std::as_const(m_tree)) {
                // The row index is recorded before appending, so it equals the new row's position.
                m_rowOfPath.insert(node.path, int(m_rows.size()));
                m_rows.append({Kind::Entry, &node, 1});
                // Folders are collapsed unless their rel is marked expanded.
                if (node.isDir && m_expanded.value(node.rel, false))
                    addChildren(node, 2);
            }
        }
    }
    endResetModel();
}

void ExplorerModel::addChildren(const FileNode& folder, int level)
{
    for (const FileNode& child : folder.children) {
        // A child that fails the filter is skipped together with its whole subtree.
        if (!passesFilter(child))
            continue;
        m_rowOfPath.insert(child.path, int(m_rows.size()));
        m_rows.append({Kind::Entry, &child, level});
        if (child.isDir && m_expanded.value(child.rel, false))
            addChildren(child, level + 1);
    }
}

bool ExplorerModel::passesFilter(const FileNode& node) const
{
    if (m_filter.isEmpty())
        return true;
    // Any folder with children passes, so matches deeper down can still be reached; such a folder
    // stays listed even when nothing inside it matches.
    return node.name.contains(m_filter, Qt::CaseInsensitive) || (node.isDir && !node.children.isEmpty());
}

void ExplorerModel::rowChanged(int row, const QList<int>& roles)
{
    // Guards the -1 that rowOfPath returns for paths without a row.
    if (row < 0 || row >= m_rows.size())
        return;
    Q_EMIT dataChanged(index(row), index(row), roles);
}

void ExplorerModel::pathChanged(const QString& path, const QList<int>& roles)
{
    if (path.isEmpty())
        return;
    for (const FileNode* node : entryChain(m_tree, path))
        rowChanged(rowOfPath(node->path), roles);
}

const FileNode* ExplorerModel::node(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].node : nullptr;
}

ExplorerModel::Kind ExplorerModel::kind(int row) const
{
    // An out-of-range row is reported as an entry.
    return row >= 0 && row < m_rows.size() ? m_rows[row].kind : Kind::Entry;
}

int ExplorerModel::rowOfPath(const QString& path) const
{
    return m_rowOfPath.value(path, -1);
}

bool ExplorerModel::showsEmptyBook() const
{
    // True when a workspace is open, its tree is empty and the root is expanded.
    return !m_workspace.isEmpty() && m_tree.isEmpty() && rootOpen();
}

int ExplorerModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ExplorerModel::data(const QModelIndex& index, int role) const
{
    // isValid already rules out negative rows, so only the upper bound is checked.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    const BookStore::State& s = m_book.state();
    if (row.kind == Kind::Root) {
        switch (role) {
        case Qt::DisplayRole:
            return s.bookTitle;
        case KindRole:
            return int(Kind::Root);
        case PathRole:
            return s.workspacePath;
        case LevelRole:
            return 0;
        case IsDirRole:
        case HasChildrenRole:
            return true;
        case ExpandedRole:
            return rootOpen();
        default:
            return {};
        }
    }
    const FileNode& n = *row.node;
    switch (role) {
    case Qt::DisplayRole:
        return n.name;
    case KindRole:
        return int(Kind::Entry);
    case PathRole:
        return n.path;
    case RelRole:
        return n.rel;
    case IsDirRole:
        return n.isDir;
    case LevelRole:
        return row.level;
    case HasChildrenRole:
        return n.isDir && !n.children.isEmpty();
    case ExpandedRole:
        // Expansion is read from the live store state, not from the copy kept in m_expanded.
        return s.expanded.value(n.rel, false);
    case WordsRole:
        return qint64(entryWords(n, s.wordsByPath));
    case StatusRole:
        // A missing status reads as "draft", which gets no dot in the tree.
        return s.statusByPath.value(n.rel, QStringLiteral("draft"));
    case ActiveRole:
        // Only files can be active.
        return !n.isDir && n.path == s.activeDoc;
    case OutsideRole:
        return n.outside;
    default:
        return {};
    }
}

Qt::ItemFlags ExplorerModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The root row cannot be dragged; entries can.
    if (kind(index.row()) == Kind::Root)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QStringList ExplorerModel::mimeTypes() const
{
    return {mimeType};
}

QMimeData* ExplorerModel::mimeData(const QModelIndexList& indexes) const
{
    // Only the first index is used. A row without a node gives no mime data, so no drag starts.
    if (indexes.isEmpty() || !node(indexes.first().row()))
        return nullptr;
    auto* mime = new QMimeData;
    // The payload is the entry's absolute path in UTF-8, under the model's own mime type.
    mime->setData(mimeType, indexes.first().data(PathRole).toString().toUtf8());
    return mime;
}

Qt::DropActions ExplorerModel::supportedDragActions() const
{
    // Copy only, so the view never removes the source row after a drop.
    return Qt::CopyAction;
}
