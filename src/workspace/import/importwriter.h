#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include "host/status.h"
#include "importplan.h"

class ChapterHistory;
class FileOps;

// Shared between an import writing on a worker and the interface thread.
struct ImportProgress
{
    std::atomic<int> done{0};           // files written
    std::atomic<bool> cancelled{false}; // set by the author; the import stops before its next file
    // Called on the writing thread after each file with the number written so far.
    std::function<void(int done)> fileWritten;
};

struct ImportResult
{
    Status status;
    bool cancelled = false;
    // The files written, in the plan's order (all of them on success; none
    // after a failure or a cancel, which remove what they wrote).
    QStringList written;
    // The folders the import created, outermost first.
    QStringList createdFolders;
};

// The folder an import into `folder` writes to (absolute), `folder` being
// relative to the book or an absolute path inside it ("" is the book folder).
// An error unless it is, or will be, a folder of the book's own: not outside
// it (links resolved), not `.zentora` or another hidden folder, not a file.
Result<QString> importTarget(const QString& book, const QString& folder);

// Where each of the plan's files would be written into `target` (from
// importTarget) as the disk stands now, in the plan's order: the names
// writeImport gives them, so a preview shows what lands.
QStringList importPaths(const FileOps& files, const QString& target, const ImportPlan& plan);

// Writes the plan's files into `target` (from importTarget), each volume in a
// folder of its own. Never replaces anything: a name that is taken, by a file
// or folder already there or by an earlier file of the same import, gets the
// next free one ("第一章 (2).md"). Safe on a worker thread. A failure or a
// cancel removes every file and folder it wrote, so nothing is left half done.
ImportResult writeImport(const FileOps& files, const QString& target, const ImportPlan& plan,
                         ImportProgress* progress = nullptr);

// Records each written file in the chapter history as it was imported.
void recordImport(ChapterHistory& history, const ImportResult& result, const ImportPlan& plan);

// The file name a title gets: safe on every system, white space runs as one
// space, at most 80 characters, with ".md".
QString importFileName(const QString& title);
