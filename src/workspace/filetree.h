#pragma once

#include <QHash>
#include <QList>
#include <QString>

class FileOps;

// One entry of the book tree.
struct FileNode
{
    QString path; // absolute, normalised
    QString rel;  // relative to the book folder
    QString name;
    bool isDir = false;
    // A file whose name ends in ".md", in any case. Kept beside the other
    // flags so that listing a book's chapters reads no names.
    bool markdown = false;
    // Its real path, links resolved, lies outside the book: a link leading out
    // (or nowhere), or an entry below one. Listed, but not part of the book.
    bool outside = false;
    // The entry is a link, or lies below a folder that is one.
    bool viaLink = false;
    QList<FileNode> children; // folders only, sorted
};

using FileTree = QList<FileNode>;

// Levels below the book folder that the tree lists.
inline constexpr int treeDepth = 7;

// Lists the book folder seven levels deep, every entry included, each level
// sorted, marking the entries that lead out of the book (isRealPathInBook).
// Reads no file contents. Safe on a worker thread.
FileTree buildTree(const FileOps& files, const QString& bookFolder);
// Folders before files, then by name in zh-CN collation; equal names keep their order.
FileTree sortEntries(FileTree list);
// Chapters: .md files outside any ".zentora" folder whose real path lies in
// the book, in display order.
QList<const FileNode*> listChapters(const FileTree& tree);
// Every .md file, ".zentora" included, in display order.
QList<const FileNode*> listMarkdownFiles(const FileTree& tree);
const FileNode* findEntry(const FileTree& tree, const QString& path);
// The entries from the top level down to the entry at `path`; empty when absent.
QList<const FileNode*> entryChain(const FileTree& tree, const QString& path);
qsizetype entryWords(const FileNode& entry, const QHash<QString, qsizetype>& wordsByPath);
// Whether `a` sorts before `b` by name in zh-CN collation.
int compareNames(const QString& a, const QString& b);
