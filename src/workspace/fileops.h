#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "doctext.h"
#include "host/fileservice.h"
#include "host/status.h"

// One entry of a folder listing: its name, whether it is (or leads to) a
// folder, and whether it is a link.
using DirEntry = FileService::Entry;

// The book file operations with their fixed failure behaviour: reads answer
// empty values, writes report errors, removal never fails. Paths are
// normalised first. Safe to use from a worker thread.
class FileOps
{
public:
    explicit FileOps(const FileService& files) : m_files(files) {}

    QList<DirEntry> readDirEntries(const QString& folder) const;
    // The file's last change, ms since the epoch; 0 when it cannot be told.
    qint64 modifiedTime(const QString& path) const;
    // nullopt when the file is missing or cannot be read.
    std::optional<QString> readText(const QString& path) const;
    // A document the author or the assistant may edit, with how its bytes
    // read (decodeBookText); nullopt when missing or unreadable.
    std::optional<DecodedText> readDocument(const QString& path) const;
    // For many documents below one folder (FileService::FolderReader);
    // nullopt when the folder may not be read.
    std::optional<FileService::FolderReader> folderReader(const QString& folder) const;
    // readDocument for `rel` below the reader's folder, reached through no link.
    static std::optional<DecodedText> readDocument(const FileService::FolderReader& reader,
                                                   const QString& rel);
    // Creates the missing parent folders, then replaces the file atomically.
    Status writeText(const QString& path, const QString& text) const;
    Status makeDir(const QString& path) const;
    Status renamePath(const QString& from, const QString& to) const;
    void removePath(const QString& path) const;
    bool pathExists(const QString& path) const;

    const FileService& service() const { return m_files; }

private:
    const FileService& m_files;
};
