/*
 * Loads and saves named JSON documents through the host settings store, batching writes per name.
 * saveDocument keeps only the latest value for a name and restarts that name's single-shot timer,
 * which is created on the first save and owned by this object. When the timer fires, or
 * flushDocument or flushAll is called, the value is taken out and written under "data". written is
 * emitted only after the store saved; a failed write is logged and the value is dropped.
 */
#include "settingsdocuments.h"

#include <QDebug>
#include <QTimer>

#include "host/settingsstore.h"

namespace {

const QString dataKey = QStringLiteral("data");

void logFailure(const char* what, const QString& name, const QString& error)
{
    qWarning().noquote() << QStringLiteral("[storage] %1 %2 failed").arg(QLatin1String(what), name) << error;
}

} // namespace

SettingsDocuments::SettingsDocuments(SettingsStore& store, QObject* parent) : QObject(parent), m_store(store)
{
}

QString SettingsDocuments::storeName(const QString& name)
{
    return QStringLiteral("zentora/%1.json").arg(name);
}

SettingsDocuments::Json SettingsDocuments::loadDocument(const QString& name)
{
    auto store = m_store.open(storeName(name));
    if (!store) {
        logFailure("load", name, store.error());
        return nullptr;
    }
    // An open error counts as a failure only when no data could be read; a store that opened with
    // an error but still holds data is used.
    if (const auto& error = store.value()->openError(); error && !store.value()->has(dataKey)) {
        logFailure("load", name, *error);
        return nullptr;
    }
    return store.value()->get(dataKey).value_or(nullptr);
}

void SettingsDocuments::saveDocument(const QString& name, Json value)
{
    // operator[] creates the entry on first use; entries stay, so later saves of the name reuse
    // its timer.
    Pending& p = m_pending[name];
    if (!p.timer) {
        p.timer = new QTimer(this);
        p.timer->setSingleShot(true);
        p.timer->setInterval(saveDelayMs);
        connect(p.timer, &QTimer::timeout, this, [this, name] { flushDocument(name); });
    }
    p.value = std::move(value);
    // start() restarts a running timer, so each save pushes the write back; saves at 0 and 500 ms
    // are written once, at about 1300 ms.
    p.timer->start();
}

bool SettingsDocuments::hasPending(const QString& name) const
{
    const auto it = m_pending.constFind(name);
    return it != m_pending.constEnd() && it->value.has_value();
}

void SettingsDocuments::flushDocument(const QString& name)
{
    auto it = m_pending.find(name);
    if (it == m_pending.end())
        return;
    // Stopping first keeps an explicit flush from being followed by a second write when the timer
    // fires.
    it->timer->stop();
    if (!it->value)
        return;
    Json value = std::move(*it->value);
    // The value is taken out before writing, so hasPending is false even if the write then fails.
    it->value.reset();

    auto store = m_store.open(storeName(name));
    if (!store) {
        logFailure("save", name, store.error());
        return;
    }
    store.value()->set(dataKey, std::move(value));
    if (auto saved = store.value()->save(); !saved) {
        logFailure("save", name, saved.error());
        return;
    }
    Q_EMIT written(name);
}

void SettingsDocuments::flushAll()
{
    // A copy of the names; every entry is visited, and those without a value return early.
    const QStringList names = m_pending.keys();
    for (const QString& name : names)
        flushDocument(name);
}
