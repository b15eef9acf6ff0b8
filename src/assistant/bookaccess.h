#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "host/status.h"
#include "workspace/doctext.h"
#include "workspace/filetree.h"

// What the book tools need of the open book. The workspace store provides it
// in the program; tests provide it over a temporary folder.
class BookAccess
{
public:
    virtual ~BookAccess() = default;

    // The open book folder; empty when no book is open.
    virtual QString bookFolder() const = 0;
    virtual const FileTree& tree() const = 0;
    // The last loaded or saved text of a file, or the empty text.
    virtual QString cachedText(const QString& path) const = 0;
    // The file on disk, decoded as the editor shows it (UTF-8, else the
    // encoding detected, "\n" line breaks); nothing when it is missing or unreadable.
    virtual std::optional<QString> readText(const QString& path) const = 0;
    // How the file's bytes read (Utf8 for a missing file). The tools write
    // only UTF-8 files: anything else would be replaced from a decoding.
    virtual TextForm textForm(const QString& path) const
    {
        (void)path;
        return TextForm::Utf8;
    }
    // The active document's path, whether it has unsaved edits, and the editor's text.
    virtual std::optional<QString> activeDoc() const = 0;
    virtual bool dirty() const = 0;
    virtual QString content() const = 0;
    // Writes the file (creating missing folders) and updates cache, counts,
    // tree and editor; fails with the error text.
    virtual QCoro::Task<Status> applyDocEdit(QString path, QString text) = 0;
};
