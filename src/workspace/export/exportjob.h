#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "exportbook.h"

class FileOps;

// One export, gathered before it runs: the chapters in the order they go
// out, the options and where the file goes.
struct ExportRequest
{
    QString bookFolder;
    ExportBook book; // the chosen chapters, in reading order
    ExportOptions options;
    QString outPath;
    // Source archive: rel → text of a document with edits not yet saved,
    // taken instead of its file.
    QHash<QString, QString> unsaved;
};

// Builds the file and writes it atomically (a temporary file moved into
// place): a failed or cancelled export leaves no file and an earlier one as it
// was. Safe on a worker thread.
Status runExport(const FileOps& files, const ExportRequest& request, const ExportProgress& progress = {});

// The files of a source archive for the chosen chapters: their paths, and
// with `includeBookData` the book's own record, rules and conversations from
// ".zentora" (never its trash or history).
QStringList sourceArchiveFiles(const ExportRequest& request);

// Builds the request for the book read from disk: every chapter in reading
// order, or those of the top-level folder `volume`.
Result<ExportRequest> requestFromDisk(const BookOnDisk& book, const QString& volume);
