#pragma once

#include <QString>
#include <QStringList>

#include "host/status.h"
#include "importplan.h"

class FileService;

// What the author chose for reading the files.
struct ImportOptions
{
    QString encoding;       // of .txt and .md files; empty: detected per file
    QString headingPattern; // .txt chapter headings; empty: the default pattern
};

// The kinds of file an import reads.
enum class ImportKind
{
    Novel,    // .txt: one text split at its chapter headings
    Word,     // .docx: chapters by heading styles
    Markdown, // .md: each file one chapter
    Unknown,
};
ImportKind importKindOf(const QString& path);

// Reads the files (through the file service, so its permissions hold) and
// plans what importing them writes, file after file. Fails, naming the file,
// on a kind it does not read, a file it cannot read, text not valid in the
// chosen encoding, or an invalid heading pattern.
Result<ImportPlan> planImport(const FileService& files, const QStringList& paths,
                              const ImportOptions& options);
