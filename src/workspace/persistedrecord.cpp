/*
 * Keeps one store's state in a named local storage item as a JSON record holding "state" and
 * "version". load parses the item, passes a state from another version to the migrate function and
 * writes the result straight back through save. save writes the whole state at once: compactly in
 * Qt's key order, or, once a member order is set, through nlohmann's ordered_json so the chosen
 * members lead. overlayState merges a loaded state over defaults. A failed write or removal is
 * only logged.
 */
#include "persistedrecord.h"

#include <QDebug>
#include <QJsonDocument>

#include <nlohmann/json.hpp>

#include "host/localstorage.h"

PersistedRecord::PersistedRecord(LocalStorage& storage, QString name, int version, Migrate migrate)
    : m_storage(storage), m_name(std::move(name)), m_version(version), m_migrate(std::move(migrate))
{
}

QJsonObject PersistedRecord::load()
{
    const auto item = m_storage.getItem(m_name);
    if (!item)
        return {};
    const auto doc = QJsonDocument::fromJson(item->toUtf8());
    if (!doc.isObject())
        return {};
    const QJsonObject record = doc.object();
    const QJsonObject state = record.value(QStringLiteral("state")).toObject();
    const QJsonValue version = record.value(QStringLiteral("version"));
    // A record without a numeric "version" counts as current and is used as is; e.g. version 1
    // stored while m_version is 2 calls m_migrate(state, 1).
    if (version.isDouble() && version.toInt() != m_version) {
        if (!m_migrate) {
            qWarning().noquote()
                << "State loaded from storage couldn't be migrated since no migrate function was provided";
            return {};
        }
        QJsonObject migrated = m_migrate(state, version.toInt());
        // save stamps m_version, so the next load finds the current version and does not migrate
        // again.
        save(migrated);
        return migrated;
    }
    return state;
}

namespace {

// The record text with the state members in `order` first, the rest after.
QString orderedRecordText(const QJsonObject& state, int version, const QStringList& order)
{
    using Json = nlohmann::ordered_json;
    // The state goes through compact JSON text because QJsonObject walks its keys sorted;
    // ordered_json then keeps whatever insertion order it is given.
    const Json parsed = Json::parse(QJsonDocument(state).toJson(QJsonDocument::Compact).toStdString());
    Json ordered = Json::object();
    for (const QString& member : order) {
        const auto it = parsed.find(member.toStdString());
        if (it != parsed.end())
            ordered[member.toStdString()] = *it;
    }
    // Members missing from `order` follow in the sorted order Qt wrote them; names in `order` that
    // the state lacks are skipped.
    for (const auto& [member, value] : parsed.items())
        if (!ordered.contains(member))
            ordered[member] = value;
    // "state" comes before "version", the same order the compact Qt path gives, since Qt sorts the
    // keys.
    const Json record{{"state", ordered}, {"version", version}};
    return QString::fromStdString(record.dump());
}

} // namespace

void PersistedRecord::save(const QJsonObject& state)
{
    const QJsonObject record{{QStringLiteral("state"), state}, {QStringLiteral("version"), m_version}};
    const QString text = m_memberOrder.isEmpty()
                             ? QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))
                             : orderedRecordText(state, m_version, m_memberOrder);
    const auto written = m_storage.setItem(m_name, text);
    if (!written)
        qWarning().noquote() << QStringLiteral("[storage] save %1 failed").arg(m_name) << written.error();
}

void PersistedRecord::clear()
{
    const auto removed = m_storage.removeItem(m_name);
    if (!removed)
        qWarning().noquote() << QStringLiteral("[storage] clear %1 failed").arg(m_name) << removed.error();
}

QJsonObject overlayState(QJsonObject defaults, const QJsonObject& stored)
{
    // Example: defaults {a:1, b:{x:1}} and stored {b:{y:2}} give {a:1, b:{y:2}}; b's x is lost,
    // not merged.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        defaults.insert(it.key(), it.value());
    return defaults;
}
