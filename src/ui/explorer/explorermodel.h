#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include "workspace/bookstore.h"

// The rows the explorer's tree shows, read from the book store: the root row
// (the book's title) and, under an open root, the entries of every open
// folder one level deeper, as the filter lets them through. The rows point
// into the store's tree; the figures (counts, marks, the active document) are
// read from the store whenever a row is drawn.
//
// sync() is called on every change of the store. It lays the rows out again
// only when the tree, the open folders, the book or the filter changed; a
// change of one chapter's count or mark only tells the view that its row (and
// the folders above it) changed.
class ExplorerModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static const QString mimeType; // "application/x-zentora-path"
    static const QString rootKey;  // "__root__", the root row's key in `expanded`

    enum class Kind
    {
        Root,
        Entry
    };
    enum Role
    {
        KindRole = Qt::UserRole + 1,
        PathRole,
        RelRole,
        IsDirRole,
        LevelRole,       // 0 for the root row, 1 for the top-level entries
        HasChildrenRole, // a folder with at least one child
        ExpandedRole,
        WordsRole,
        StatusRole, // "draft" when unmarked
        ActiveRole,
        OutsideRole, // the entry leads out of the book (FileNode::outside)
    };

    explicit ExplorerModel(const BookStore& book, QObject* parent = nullptr);

    void sync();
    void setFilter(const QString& text);
    const QString& filter() const { return m_filter; }

    // The entry a row shows; null for the root row.
    const FileNode* node(int row) const;
    Kind kind(int row) const;
    // The row showing the entry at `path`, -1 when none.
    int rowOfPath(const QString& path) const;
    // A book is open, its root is open and the book folder has no entries.
    bool showsEmptyBook() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct Row
    {
        Kind kind;
        const FileNode* node; // null for the root row
        int level;
    };

    bool rootOpen() const;
    void layOut();
    void addChildren(const FileNode& folder, int level);
    bool passesFilter(const FileNode& node) const;
    void rowChanged(int row, const QList<int>& roles);
    // The rows of `path` and the folders above it.
    void pathChanged(const QString& path, const QList<int>& roles);

    const BookStore& m_book;
    QString m_filter;
    QList<Row> m_rows;
    QHash<QString, int> m_rowOfPath;
    // What the rows were laid out from and drawn with: implicitly shared with
    // the store, used only to tell what changed since.
    FileTree m_tree;
    OrderedMap<bool> m_expanded;
    OrderedMap<QString> m_status;
    QString m_workspace;
    QString m_title;
    QString m_activeDoc;
    quint64 m_cacheRevision = 0;
    qint64 m_totalWords = 0;
};
