#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "projectrecord.h"

class FileOps;

// What an older book record turned into: the status marks and the target.
struct LegacyConversion
{
    OrderedMap<QString> statusByPath;
    qint64 targetWords = 0;
};

// When `projectJson` is an older record (a top-level array `nodes`), writes
// its items out as folders and files under `book`, adds a non-empty
// `sessions` array to `.zentora/chats.json` and replaces the record with an
// ordinary one for the day `today`. Replaces no file of the book: a name that
// is taken gets the next free one ("name (2).md"), conversations already in
// `chats.json` stay, and running it again over the same record changes
// nothing. The record is replaced only when everything was written.
// nullopt for any other text.
std::optional<LegacyConversion> convertLegacyNodes(const FileOps& files, const QString& book,
                                                   const QByteArray& projectJson, const QString& today);
