#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

class LocalStorage;

// The saved form of a store in the local storage area: an item holding
// {"state": …, "version": n}. A store loads it once when created and writes
// its whole state after every change.
class PersistedRecord
{
public:
    // Turns a stored state of an older version into the current one.
    using Migrate = std::function<QJsonObject(const QJsonObject& state, int fromVersion)>;

    PersistedRecord(LocalStorage& storage, QString name, int version, Migrate migrate = {});

    // The stored members to lay over the store's starting values (empty when
    // there is nothing usable). A migrated state is written back at once.
    QJsonObject load();
    void save(const QJsonObject& state);
    void clear();

    const QString& name() const { return m_name; }
    // Writes these state members first, in this order (a QJsonObject alone
    // would sort them by name).
    void setMemberOrder(QStringList order) { m_memberOrder = std::move(order); }

private:
    LocalStorage& m_storage;
    QString m_name;
    int m_version;
    Migrate m_migrate;
    QStringList m_memberOrder;
};

// Lays `stored` over `defaults` member by member at the top level: a stored
// member replaces the default whole.
QJsonObject overlayState(QJsonObject defaults, const QJsonObject& stored);
