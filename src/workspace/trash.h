#pragma once

#include <QList>
#include <QString>

class FileOps;

// One entry of a book's trash, `.zentora/trash`.
struct TrashEntry
{
    QString name; // the entry's name in the trash
    QString path; // absolute path inside the trash
    QString rel;  // where it came from, relative to the book folder
    bool isDir = false;
    // The original of a file converted to UTF-8: the encoding it is in; empty otherwise.
    QString encoding;
};

// The trash folder of `book`.
QString trashFolderOf(const QString& book);
// Whether the rel path belongs to the program's own records, which cannot be trashed.
bool isProtectedFromTrash(const QString& rel);
// "{ms}_{sanitised name}" for the first millisecond from `ms` on whose name and
// sidecar are both free in `trash`, so that no earlier entry is overwritten.
QString freeTrashName(const FileOps& files, const QString& trash, qint64 ms, const QString& baseName);
QString sidecarPath(const QString& entryPath);
// The sidecar text: {"rel":…,"isDir":…} without indentation, and for the
// original of a conversion to UTF-8 also "encoding".
QString sidecarText(const QString& rel, bool isDir, const QString& encoding = {});
// The entries of the trash folder, newest first.
QList<TrashEntry> readTrash(const FileOps& files, const QString& trash);
