#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "customproviders.h"
#include "modelref.h"

class LocalStorage;

// The AI settings: keys, enabled models, default model, temperature and three
// interface preferences.
struct AiSettings
{
    // provider id → API key; kept in the credential store, never in the record
    QMap<QString, QString> providerKeys;
    QStringList enabledModels; // in the order they were enabled, no duplicates
    QString defaultModel = defaultModelRef();
    double temperature = 0.65;
    bool voiceInput = false;
    bool voicePlayback = true;
    QString theme = QStringLiteral("dark"); // "dark" or "light"
    // The author's own services, in the order added (see customproviders.h).
    QList<Provider> customProviders;
    // provider id → extra request headers; in the credential store like keys
    QMap<QString, ExtraHeaders> providerHeaders;

    bool operator==(const AiSettings&) const = default;
};

// The fields `set` replaces; an empty member stays as it is.
struct AiSettingsChange
{
    std::optional<double> temperature;
    std::optional<bool> voiceInput;
    std::optional<bool> voicePlayback;
    std::optional<QString> theme;
};

namespace AiSettingsRecord {
inline const QString name = QStringLiteral("zentora-ai-settings");
inline constexpr int version = 3;
// The record's members in the order they are written.
QStringList memberOrder();

// The stored state without keys.
QJsonObject toState(const AiSettings& settings);
// `state` laid over the defaults member by member; a member of the wrong type
// keeps its default. Keys are not read from a record.
AiSettings fromState(const QJsonObject& state);
// The current reference for a model name stored by version 1.
QString modelForOldName(const QString& name);
// Turns a stored state of an older version into a version-3 one. A version-1
// `apiKey` comes out as the `sensenova` entry of `providerKeys`, which the
// caller must take out of the state before it is written anywhere.
QJsonObject migrate(QJsonObject state, int fromVersion);
// The appearance stored in `storage`, read without loading the store: the
// window's first frame is drawn in it. "dark" when none is stored.
QString storedTheme(const LocalStorage& storage);
} // namespace AiSettingsRecord
