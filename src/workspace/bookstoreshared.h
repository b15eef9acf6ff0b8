#pragma once

#include <QLatin1String>
#include <QString>

// Helpers shared by the source files of BookStore (bookstore*.cpp), nothing else.
namespace bookstore {

inline const QLatin1String projectRecordRel(".zentora/project.json");

// Whether `path` is `root` or lies below it.
inline bool isAtOrBelow(const QString& path, const QString& root)
{
    return path == root ||
           (path.size() > root.size() && path.startsWith(root) && path.at(root.size()) == u'/');
}

// `path`, at or below `from`, at the same place below `to`.
inline QString movedPath(const QString& path, const QString& from, const QString& to)
{
    return to + path.mid(from.size());
}

} // namespace bookstore
