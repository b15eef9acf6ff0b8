#pragma once

#include <QString>
#include <QStringList>

// The update part of the configuration record. The endpoint and the public
// key come from the build (ZENTORA_UPDATE_ENDPOINT, ZENTORA_UPDATE_PUBKEY).
struct UpdateSettings
{
    QStringList endpoints;                           // https addresses ending in /latest.json
    QString pubkey;                                  // base64 of a minisign public-key file
    QString installMode = QStringLiteral("passive"); // how a Windows installer runs
};

UpdateSettings builtinUpdateSettings();
