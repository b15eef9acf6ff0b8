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
// its items out as folders and files under `book`, moves a non-empty
// `sessions` array to `.zentora/chats.json` and replaces the record with an
// ordinary one for the day `today`. nullopt for any other text.
std::optional<LegacyConversion> convertLegacyRecord(const FileOps& files, const QString& book,
                                                    const QByteArray& projectJson, const QString& today);
