/*
 * Wraps FileService so that failures take the shape the header promises: empty list, 0 or nullopt
 * on reads, the service's Status on writes and nothing at all on removal. Every path-taking method
 * except the static readDocument normalises its path before handing it on. No state is held beyond
 * the reference to the service.
 */
#include "fileops.h"

#include "host/fileservice.h"
#include "paths.h"

QList<DirEntry> FileOps::readDirEntries(const QString& folder) const
{
    auto listed = m_files.readDir(normalizePath(folder));
    // Any listing failure gives an empty list, which looks the same as an empty folder.
    return listed ? std::move(listed.value()) : QList<DirEntry>();
}

qint64 FileOps::modifiedTime(const QString& path) const
{
    const auto time = m_files.modifiedTime(normalizePath(path));
    return time ? time.value() : 0;
}

std::optional<QString> FileOps::readText(const QString& path) const
{
    auto text = m_files.readTextFile(normalizePath(path));
    if (!text)
        return std::nullopt;
    return std::move(text.value());
}

std::optional<DecodedText> FileOps::readDocument(const QString& path) const
{
    auto bytes = m_files.readFile(normalizePath(path));
    if (!bytes)
        return std::nullopt;
    // The raw bytes go through decodeBookText, so the result carries how they were decoded as well
    // as the text.
    return decodeBookText(bytes.value());
}

std::optional<FileService::FolderReader> FileOps::folderReader(const QString& folder) const
{
    auto reader = m_files.folderReader(normalizePath(folder));
    if (!reader)
        return std::nullopt;
    return std::move(reader.value());
}

std::optional<DecodedText> FileOps::readDocument(const FileService::FolderReader& reader, const QString& rel)
{
    // `rel` is handed to the reader as given, without normalising; resolving it below the folder
    // is the reader's work.
    auto bytes = reader.readFile(rel);
    if (!bytes)
        return std::nullopt;
    return decodeBookText(bytes.value());
}

Status FileOps::writeText(const QString& path, const QString& text) const
{
    const QString p = normalizePath(path);
    const QString parent = parentPath(p);
    // When parentPath gives back the path itself there is no parent to create; a failed mkdir ends
    // the call before anything is written.
    if (parent != p) {
        if (auto made = m_files.mkdir(parent, true); !made)
            return made;
    }
    return m_files.writeTextFile(p, text);
}

Status FileOps::makeDir(const QString& path) const
{
    return m_files.mkdir(normalizePath(path), true);
}

Status FileOps::renamePath(const QString& from, const QString& to) const
{
    return m_files.rename(normalizePath(from), normalizePath(to));
}

// The recursive removal's result is discarded, so a failure here reaches no caller.
void FileOps::removePath(const QString& path) const
{
    (void)m_files.remove(normalizePath(path), true);
}

bool FileOps::pathExists(const QString& path) const
{
    // A check that itself fails reads as absent.
    return m_files.exists(normalizePath(path)).valueOr(false);
}
