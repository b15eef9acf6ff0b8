/*
 * Converts AI settings to and from the JSON state of their stored record, upgrades older records,
 * and reads the theme before any store loads. toState and fromState share the member-name
 * constants below, so every written member is read back under the same name. migrate rewrites
 * version-1 members first, then filters model references for any version other than the current
 * one. storedTheme reads the raw item from LocalStorage and digs the theme out of its "state"
 * member.
 */
#include "aisettings.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include "host/localstorage.h"

namespace {

// One name per record member, used by toState, fromState, migrate and memberOrder alike, so
// writing and reading cannot drift apart.
const QString kProviderKeys = QStringLiteral("providerKeys");
const QString kEnabledModels = QStringLiteral("enabledModels");
const QString kDefaultModel = QStringLiteral("defaultModel");
const QString kTemperature = QStringLiteral("temperature");
const QString kVoiceInput = QStringLiteral("voiceInput");
const QString kVoicePlayback = QStringLiteral("voicePlayback");
const QString kTheme = QStringLiteral("theme");
const QString kCustomProviders = QStringLiteral("customProviders");

// Entries that are not strings are skipped; a value that is not an array gives an empty list.
QStringList stringList(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        if (v.isString())
            out.append(v.toString());
    return out;
}

} // namespace

QStringList AiSettingsRecord::memberOrder()
{
    // providerKeys is not in this order, matching toState, which never writes keys.
    return {kEnabledModels, kDefaultModel, kTemperature,    kVoiceInput,
            kVoicePlayback, kTheme,        kCustomProviders};
}

QJsonObject AiSettingsRecord::toState(const AiSettings& s)
{
    QJsonObject state{
        {kEnabledModels, QJsonArray::fromStringList(s.enabledModels)},
        {kDefaultModel, s.defaultModel},
        {kTemperature, s.temperature},
        {kVoiceInput, s.voiceInput},
        {kVoicePlayback, s.voicePlayback},
        {kTheme, s.theme},
    };
    // Written only when there are any, so a record without them stays as it was.
    if (!s.customProviders.isEmpty())
        state.insert(kCustomProviders, customProvidersToJson(s.customProviders));
    return state;
}

AiSettings AiSettingsRecord::fromState(const QJsonObject& state)
{
    AiSettings s;
    // Each member is read only when its JSON type matches; for example a temperature stored as the
    // string "0.7" leaves the default 0.65 in place.
    if (state.value(kEnabledModels).isArray())
        s.enabledModels = stringList(state.value(kEnabledModels));
    if (state.value(kDefaultModel).isString())
        s.defaultModel = state.value(kDefaultModel).toString();
    if (state.value(kTemperature).isDouble())
        s.temperature = state.value(kTemperature).toDouble();
    if (state.value(kVoiceInput).isBool())
        s.voiceInput = state.value(kVoiceInput).toBool();
    if (state.value(kVoicePlayback).isBool())
        s.voicePlayback = state.value(kVoicePlayback).toBool();
    if (state.value(kTheme).isString())
        s.theme = state.value(kTheme).toString();
    if (state.value(kCustomProviders).isArray())
        s.customProviders = customProvidersFromJson(state.value(kCustomProviders).toArray());
    return s;
}

QString AiSettingsRecord::modelForOldName(const QString& name)
{
    // Names stored by version 1; a name not listed maps to the default model.
    static const QHash<QString, QString> oldNames{
        {QStringLiteral("SenseNova 6.5 Flash"), QStringLiteral("sensenova/sensenova-6.8-flash-lite")},
        {QStringLiteral("SenseNova 6.5 Pro"), QStringLiteral("sensenova/sensenova-6.8-flash-lite")},
        {QStringLiteral("SenseNova 5.5"), QStringLiteral("sensenova/sensenova-6.8-flash-lite")},
    };
    // Any name not in the table, including an empty one, falls back to the built-in default
    // reference.
    return oldNames.value(name, defaultModelRef());
}

QJsonObject AiSettingsRecord::migrate(QJsonObject state, int fromVersion)
{
    if (fromVersion < 2) {
        const QString apiKey = state.value(QStringLiteral("apiKey")).toString();
        // An empty apiKey is dropped without creating a providerKeys entry.
        if (!apiKey.isEmpty())
            state.insert(kProviderKeys, QJsonObject{{QStringLiteral("sensenova"), apiKey}});
        state.remove(QStringLiteral("apiKey"));

        const QString model = state.value(QStringLiteral("model")).toString();
        // The old model name becomes both an enabled model and the default; for example "SenseNova
        // 5.5" with no enabled models gives enabled [sensenova/sensenova-6.8-flash-lite] and that
        // same default.
        if (!model.isEmpty()) {
            const QString ref = modelForOldName(model);
            QStringList enabled = stringList(state.value(kEnabledModels));
            enabled.append(ref);
            enabled.removeDuplicates();
            state.insert(kEnabledModels, QJsonArray::fromStringList(enabled));
            state.insert(kDefaultModel, ref);
        }
        state.remove(QStringLiteral("model"));
    }
    // Also runs on the output of the version-1 step above, so a mapped reference is checked too.
    // Unknown references are dropped; for example enabled [x, y] with only y known and default x
    // becomes enabled [y] and default y.
    if (fromVersion != version) {
        QStringList enabled;
        for (const QString& ref : stringList(state.value(kEnabledModels)))
            if (isKnownModelRef(ref))
                enabled.append(ref);
        state.insert(kEnabledModels, QJsonArray::fromStringList(enabled));
        if (!isKnownModelRef(state.value(kDefaultModel).toString()))
            state.insert(kDefaultModel, enabled.isEmpty() ? defaultModelRef() : enabled.first());
    }
    return state;
}

QString AiSettingsRecord::storedTheme(const LocalStorage& storage)
{
    const auto item = storage.getItem(name);
    // Missing item, malformed JSON or absent members all end in an undefined value here.
    const QJsonValue theme = item ? QJsonDocument::fromJson(item->toUtf8())
                                        .object()
                                        .value(QStringLiteral("state"))
                                        .toObject()
                                        .value(QStringLiteral("theme"))
                                  : QJsonValue();
    // A theme that is not a string counts as absent, giving "dark".
    return theme.isString() ? theme.toString() : QStringLiteral("dark");
}
