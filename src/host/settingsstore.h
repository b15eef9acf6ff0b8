#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

#include "status.h"

class PermissionSet;

// One key-value store file: a JSON object whose members are the keys. It is
// read once when opened and written only when save() is asked for, in one
// atomic replacement of the file.
class KeyValueStore
{
public:
    using Json = nlohmann::ordered_json;

    explicit KeyValueStore(QString file);

    const QString& file() const { return m_file; }
    // Why the file could not be read when the store was opened (or reloaded);
    // the store then starts empty and the next save replaces the file.
    const std::optional<QString>& openError() const { return m_openError; }

    std::optional<Json> get(const QString& key) const;
    bool has(const QString& key) const;
    void set(const QString& key, Json value);
    bool remove(const QString& key);
    void clear();
    QStringList keys() const;
    qsizetype length() const { return qsizetype(m_members.size()); }

    // Reads the file again, dropping unsaved changes.
    void reload();
    Status save() const;

private:
    QString m_file;
    Json m_members = Json::object();
    std::optional<QString> m_openError;
};

// The host's key-value settings store: named store files below the per-user
// data folder, each opened once on first use and shared by every later caller.
class SettingsStore
{
public:
    SettingsStore(const PermissionSet& permissions, QString dataFolder);
    ~SettingsStore();

    // The store file `name` (a relative path such as "zentora/library.json").
    // Refused names (absolute, with "..", or leading into the fenced folder)
    // answer an error.
    Result<KeyValueStore*> open(const QString& name);

    const QString& folder() const { return m_folder; }

private:
    const PermissionSet& m_permissions;
    QString m_folder;
    QHash<QString, std::shared_ptr<KeyValueStore>> m_open;
};
