#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "permissionset.h"
#include "status.h"

// The host's file service: the only code that touches the disk for the
// program's files. Every path goes through the permission set first. Calls are
// synchronous and safe from any thread (the set is immutable).
class FileService
{
public:
    struct Entry
    {
        QString name;
        bool isDir = false;  // a link to a folder counts as a folder
        bool isLink = false; // a symbolic link (or, on Windows, a junction)
    };

    // Reads files that a listing which followed no link found below one
    // folder. The folder's permission and real path are checked once; a file
    // below it then needs no link resolved, since none lies on its way: the
    // file itself is opened without following a link, and its path is matched
    // against the patterns as written and as it really lies.
    class FolderReader
    {
    public:
        // `rel`: a path below the folder without "." or ".." steps, whose
        // folders on the way are not links.
        Result<QByteArray> readFile(const QString& rel) const;

    private:
        friend class FileService;
        FolderReader(const PermissionSet& permissions, QString cleaned, QString real)
            : m_permissions(&permissions), m_cleaned(std::move(cleaned)), m_real(std::move(real)),
              m_allowsAll(permissions.allowsAllBelow(m_cleaned, m_real))
        {
        }
        const PermissionSet* m_permissions;
        QString m_cleaned; // the folder as written
        QString m_real;    // where it really lies
        bool m_allowsAll;  // no file below it needs the patterns asked
    };

    explicit FileService(const PermissionSet& permissions) : m_permissions(permissions) {}

    Result<FolderReader> folderReader(const QString& folder) const;

    Result<bool> exists(const QString& path) const;
    // The last change of the file (a link: of what it leads to), ms since the epoch.
    Result<qint64> modifiedTime(const QString& path) const;
    Status mkdir(const QString& path, bool recursive) const;
    Result<QList<Entry>> readDir(const QString& path) const;
    Result<QByteArray> readFile(const QString& path) const;
    // UTF-8; a leading byte-order mark is dropped, malformed bytes become U+FFFD.
    Result<QString> readTextFile(const QString& path) const;
    // UTF-8 without a byte-order mark, written atomically: a failure at any
    // point leaves the earlier file as it was.
    Status writeTextFile(const QString& path, const QString& text) const;
    // Any bytes (an exported book), written atomically like a text file.
    Status writeFile(const QString& path, const QByteArray& bytes) const;
    Status remove(const QString& path, bool recursive) const;
    Status rename(const QString& from, const QString& to) const;

    static QString decodeText(const QByteArray& bytes);

private:
    Result<QString> allowed(const char* operation, const QString& path) const;
    static Status replaceFile(const QString& cleaned, const QString& path, const QByteArray& bytes);
    const PermissionSet& m_permissions;
};
