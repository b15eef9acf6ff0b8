#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "status.h"

// Zip archives held in memory, through libzip in the program's zip module
// (libzentora-zip.so, see modules.h), loaded by the first call: libzip links
// the crypto library, which every start would otherwise map and relocate.
namespace Zip {

struct Entry
{
    QString name;
    QByteArray bytes;
    bool store = false; // uncompressed (an EPUB's `mimetype` must be)
};

// The reason the zip module cannot be loaded; nullopt when it can.
std::optional<QString> unavailable();

// The archive of `entries`, in their order. Compression reports its share
// done (0–1) to `progress` and stops when `cancelled` answers true.
Result<QByteArray> write(const QList<Entry>& entries, const std::function<void(double)>& progress,
                         const std::function<bool()>& cancelled);

// The entries called `names` in the archive `archive`, each nullopt when it is
// missing, unreadable or larger than `maxEntryBytes`. Fails when the archive
// cannot be opened.
Result<QList<std::optional<QByteArray>>> readEntries(const QByteArray& archive, const QList<QByteArray>& names,
                                                     qint64 maxEntryBytes);

// Unpacks the archive into `folder` and answers the entry names in archive
// order. Every name is checked before anything is written: one that would
// leave the folder fails the whole archive, as does unpacking to more than
// `maxTotalBytes`. The archive's consistency is checked on opening.
Result<QStringList> extract(const QByteArray& archive, const QString& folder, qint64 maxTotalBytes);

// What the module exports, under `apiSymbol`: a function answering this table.
struct Api
{
    Result<QByteArray> (*write)(const QList<Entry>&, const std::function<void(double)>&,
                                const std::function<bool()>&);
    Result<QList<std::optional<QByteArray>>> (*readEntries)(const QByteArray&, const QList<QByteArray>&, qint64);
    Result<QStringList> (*extract)(const QByteArray&, const QString&, qint64);
};
using ApiFunction = const Api* (*)();
inline constexpr char moduleFile[] = "libzentora-zip.so";
inline constexpr char apiSymbol[] = "zentoraZipApi";

} // namespace Zip
