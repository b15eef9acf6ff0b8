#include "persistedrecord.h"

#include <QDebug>
#include <QJsonDocument>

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
    if (version.isDouble() && version.toInt() != m_version) {
        if (!m_migrate) {
            qWarning().noquote()
                << "State loaded from storage couldn't be migrated since no migrate function was provided";
            return {};
        }
        QJsonObject migrated = m_migrate(state, version.toInt());
        save(migrated);
        return migrated;
    }
    return state;
}

void PersistedRecord::save(const QJsonObject& state)
{
    const QJsonObject record{{QStringLiteral("state"), state}, {QStringLiteral("version"), m_version}};
    const auto written =
        m_storage.setItem(m_name, QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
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
    for (auto it = stored.begin(); it != stored.end(); ++it)
        defaults.insert(it.key(), it.value());
    return defaults;
}
