#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "host/status.h"
#include "semver.h"

// One downloadable installer of a release.
struct ReleaseEntry
{
    QString url;
    QString signature; // base64 of a minisign signature file
};

// The release manifest served at the update address.
struct ReleaseManifest
{
    SemVer version;
    QString versionText;
    QString notes;
    std::optional<QDateTime> pubDate;
    // Keyed by platform; empty when the manifest has the flat form.
    QMap<QString, ReleaseEntry> platforms;
    std::optional<ReleaseEntry> flat; // `url` and `signature` at the top level
    QJsonObject raw;

    // The entry for the first of `keys` present; the flat form answers every
    // key. Fails naming the keys tried.
    Result<ReleaseEntry> entryFor(const QStringList& keys) const;
};

Result<ReleaseManifest> parseReleaseManifest(const QByteArray& json);

// RFC 3339 date-time ("2024-05-01T12:00:00Z", "...+08:00", fractions allowed).
std::optional<QDateTime> parseRfc3339(const QString& text);
