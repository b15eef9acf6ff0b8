#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "status.h"

class PermissionSet;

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

    explicit FileService(const PermissionSet& permissions) : m_permissions(permissions) {}

    Result<bool> exists(const QString& path) const;
    Status mkdir(const QString& path, bool recursive) const;
    Result<QList<Entry>> readDir(const QString& path) const;
    Result<QByteArray> readFile(const QString& path) const;
    // UTF-8; a leading byte-order mark is dropped, malformed bytes become U+FFFD.
    Result<QString> readTextFile(const QString& path) const;
    // UTF-8 without a byte-order mark, written atomically: a failure at any
    // point leaves the earlier file as it was.
    Status writeTextFile(const QString& path, const QString& text) const;
    Status remove(const QString& path, bool recursive) const;
    Status rename(const QString& from, const QString& to) const;

    static QString decodeText(const QByteArray& bytes);

private:
    Result<QString> allowed(const char* operation, const QString& path) const;
    const PermissionSet& m_permissions;
};
