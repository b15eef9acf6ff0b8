#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "agenttool.h"

class BookAccess;

// A write made by edit_file, handed on as a change proposal.
struct EditApplied
{
    QString path; // absolute, forward slashes
    QString name; // relative to the book folder
    QString newText;
    QString oldText;
    qsizetype delta = 0; // words of newText minus words of oldText
};

struct BookToolCallbacks
{
    std::function<void(const EditApplied&)> onEditApplied;
    std::function<void(const QString& name, const QString& error)> onEditFailed;
};

// The four tools over the open book: list_files, read_file, search_files,
// edit_file, in this order. `book` must outlive the tools.
AgentTools createBookTools(BookAccess& book, BookToolCallbacks callbacks);

// The path guard: the absolute path that `input` names inside `bookFolder`,
// or nothing when it lies outside, names the folder itself or a hidden entry
// (".zentora" excepted). Purely textual; see realPathInside for links.
std::optional<QString> resolveBookPath(const QString& bookFolder, const QString& input);

// Whether `path`, with every link resolved (for a missing file: its nearest
// existing ancestor), still lies inside the real book folder outside hidden
// entries, so a link inside the book cannot lead a tool out of it.
bool realPathInside(const QString& bookFolder, const QString& path);
