#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class QTimer;
class SettingsStore;

// Named per-user JSON documents kept by the host's settings store, each in
// the store file "zentora/{name}.json" as its member "data". Saving is
// delayed: a burst of changes to one document within the delay is written
// once, with the last value.
class SettingsDocuments : public QObject
{
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    static constexpr int saveDelayMs = 800;

    explicit SettingsDocuments(SettingsStore& store, QObject* parent = nullptr);

    // The stored value, or null when there is none or it cannot be read.
    Json loadDocument(const QString& name);
    // Records `value` as pending for `name` and restarts that name's timer.
    void saveDocument(const QString& name, Json value);
    // Writes the pending value of `name` now (the timer calls this).
    void flushDocument(const QString& name);
    // Writes every pending document now.
    void flushAll();

    bool hasPending(const QString& name) const;

Q_SIGNALS:
    // A document was written to its store file.
    void written(const QString& name);

private:
    struct Pending
    {
        QTimer* timer = nullptr;
        std::optional<Json> value;
    };

    static QString storeName(const QString& name);

    SettingsStore& m_store;
    QHash<QString, Pending> m_pending;
};
