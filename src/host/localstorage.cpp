/*
 * Keeps string items in a hash loaded once from a JSON file and rewrites the whole file on every
 * change through QSaveFile, so the file on disk holds either the old object or the new one.
 */
#include "localstorage.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

LocalStorage::LocalStorage(QString file) : m_file(std::move(file))
{
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const auto doc = QJsonDocument::fromJson(f.readAll());
    const auto obj = doc.object();
    // Values that are not strings are dropped; a file that is not a JSON object yields no items.
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (it.value().isString())
            m_items.insert(it.key(), it.value().toString());
}

std::optional<QString> LocalStorage::getItem(const QString& key) const
{
    const auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return it.value();
}

Status LocalStorage::setItem(const QString& key, const QString& value)
{
    // The hash changes first, so if writing fails the item stays changed in memory and the failure
    // is returned.
    m_items.insert(key, value);
    return write();
}

Status LocalStorage::removeItem(const QString& key)
{
    // Removing a key that is absent succeeds without touching the file.
    if (!m_items.remove(key))
        return {};
    return write();
}

Status LocalStorage::write() const
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QJsonObject obj;
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        obj.insert(it.key(), it.value());
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        return Status::failure(f.errorString());
    f.write(QJsonDocument(obj).toJson(QJsonDocument::Compact));
    if (!f.commit())
        return Status::failure(f.errorString());
    return {};
}
