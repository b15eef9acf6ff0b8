/*
 * Builds the book's folder tree by listing folders recursively up to treeDepth levels, setting
 * each node's markdown, outside and viaLink flags while listing, and sorting every level folders
 * first, then by zh-CN collation. The remaining functions walk a finished tree: depth-first
 * collection of markdown files, lookup by normalised path, the chain of ancestors down to a path,
 * and a recursive word total. The pointers they return point into the tree passed in, so they stay
 * valid only while that tree lives unchanged.
 */
#include "filetree.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

#include "fileops.h"
#include "paths.h"

namespace {

const QCollator& zhCollator()
{
    // QCollator is not safe to share between threads; one per thread.
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        // With numeric mode off, digits compare one character at a time, so "10" sorts before "9".
        c.setNumericMode(false);
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

FileTree buildLevel(const FileOps& files, const QString& book, const QString& folder, const QString& prefix,
                    int level, bool outside, bool viaLink)
{
    // Level 0 is the book folder itself, so levels 0 to treeDepth-1 are listed; a folder on the
    // last level gets no children.
    if (level >= treeDepth)
        return {};
    FileTree list;
    const auto entries = files.readDirEntries(folder);
    list.reserve(entries.size());
    // At level 1 the prefix is the name of the top-level folder, so only folders directly under
    // the top ".zentora" whose names begin with "history" are skipped.
    for (const auto& e : entries) {
        // The chapter history's repositories are the program's own storage, not the author's.
        if (e.isDir && level == 1 && prefix == QLatin1String(".zentora") &&
            e.name.startsWith(QLatin1String("history")))
            continue;
        FileNode node;
        node.path = normalizePath(joinPath(folder, e.name));
        // At the top level the prefix is empty, so rel is the bare name, e.g. "a.md", then
        // "vol/a.md" one level down.
        node.rel = prefix.isEmpty() ? e.name : prefix + QLatin1Char('/') + e.name;
        node.name = e.name;
        node.isDir = e.isDir;
        node.markdown = !e.isDir && hasMarkdownSuffix(e.name);
        // Only a link can lead elsewhere: below a folder inside the book, any
        // other entry is inside too.
        node.outside = outside || (e.isLink && !isRealPathInBook(book, node.path));
        node.viaLink = viaLink || e.isLink;
        // The recursion passes this node's flags down, so the children inherit outside and
        // viaLink.
        if (e.isDir)
            node.children =
                buildLevel(files, book, node.path, node.rel, level + 1, node.outside, node.viaLink);
        list.append(std::move(node));
    }
    // Each child list was already sorted by its own recursive call before this level is sorted.
    return sortEntries(std::move(list));
}

void collectMarkdown(const FileTree& tree, bool chaptersOnly, QList<const FileNode*>& out)
{
    for (const auto& node : tree) {
        // Skipping an outside folder also skips its whole subtree.
        if (chaptersOnly && node.outside)
            continue;
        if (node.isDir) {
            // The ".zentora" name is matched at any depth, not only at the top.
            if (!(chaptersOnly && node.name == QLatin1String(".zentora")))
                collectMarkdown(node.children, chaptersOnly, out);
        } else if (node.markdown) {
            out.append(&node);
        }
    }
}

bool chainTo(const FileTree& tree, const QString& path, QList<const FileNode*>& chain)
{
    for (const auto& node : tree) {
        chain.append(&node);
        // Depth-first: a node is pushed before the test and popped when neither it nor any
        // descendant matches, so on success the chain ends with the match and holds its ancestors
        // in order before it.
        if (node.path == path || (node.isDir && chainTo(node.children, path, chain)))
            return true;
        chain.removeLast();
    }
    return false;
}

} // namespace

int compareNames(const QString& a, const QString& b)
{
    // Answers the collator's three-way result: negative, zero or positive.
    return zhCollator().compare(a, b);
}

FileTree buildTree(const FileOps& files, const QString& bookFolder)
{
    const QString book = normalizePath(bookFolder);
    // The book folder is listed as level 0 with an empty prefix and neither flag set.
    return buildLevel(files, book, book, QString(), 0, false, false);
}

FileTree sortEntries(FileTree list)
{
    const QCollator& collator = zhCollator();
    // stable_sort keeps entries that compare equal in the order the listing gave them.
    std::stable_sort(list.begin(), list.end(), [&](const FileNode& a, const FileNode& b) {
        if (a.isDir != b.isDir)
            return a.isDir;
        return collator.compare(a.name, b.name) < 0;
    });
    return list;
}

QList<const FileNode*> listChapters(const FileTree& tree)
{
    QList<const FileNode*> out;
    collectMarkdown(tree, true, out);
    return out;
}

QList<const FileNode*> listMarkdownFiles(const FileTree& tree)
{
    QList<const FileNode*> out;
    collectMarkdown(tree, false, out);
    return out;
}

const FileNode* findEntry(const FileTree& tree, const QString& path)
{
    const QString p = normalizePath(path);
    // Pre-order search: the first node in display order with that path is the one answered.
    for (const auto& node : tree) {
        if (node.path == p)
            return &node;
        if (node.isDir)
            if (const FileNode* found = findEntry(node.children, p))
                return found;
    }
    return nullptr;
}

QList<const FileNode*> entryChain(const FileTree& tree, const QString& path)
{
    QList<const FileNode*> chain;
    if (!chainTo(tree, normalizePath(path), chain))
        chain.clear();
    return chain;
}

qsizetype entryWords(const FileNode& entry, const QHash<QString, qsizetype>& wordsByPath)
{
    // A file's count comes from the map, 0 when absent; a folder sums its children recursively, so
    // an empty folder counts 0.
    if (!entry.isDir)
        return wordsByPath.value(entry.path, 0);
    qsizetype sum = 0;
    for (const auto& child : entry.children)
        sum += entryWords(child, wordsByPath);
    return sum;
}
