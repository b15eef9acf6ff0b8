#pragma once

#include <QHash>
#include <QString>

#include <optional>

#include "status.h"

// The per-user local storage area: string items that survive restarts, kept as
// one JSON object in a file of the fenced storage folder. Every change is
// written through at once (atomically).
class LocalStorage
{
public:
    // `file` is the storage file; a missing, unreadable or malformed file starts empty.
    explicit LocalStorage(QString file);

    std::optional<QString> getItem(const QString& key) const;
    Status setItem(const QString& key, const QString& value);
    Status removeItem(const QString& key);
    QString file() const { return m_file; }

private:
    Status write() const;
    QString m_file;
    QHash<QString, QString> m_items;
};
