/*
 * Keeps the installed and enabled skill lists in memory and mirrors every change into one
 * persisted record. Each action builds a new state and hands it to commit, which saves and signals
 * only when something really changed.
 */
#include "skillsstore.h"

#include <QJsonArray>
#include <QJsonObject>

#include "skills.h"

namespace {

// These are the member names of the stored JSON object, used by both saving and loading.
const QString kInstalled = QStringLiteral("installed");
const QString kEnabled = QStringLiteral("enabled");

QJsonObject toState(const SkillsState& s)
{
    return {{kInstalled, QJsonArray::fromStringList(s.installed)},
            {kEnabled, QJsonArray::fromStringList(s.enabled)}};
}

// Entries that are not strings are dropped, and a value that is not an array gives an empty list.
QStringList stringList(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        if (v.isString())
            out.append(v.toString());
    return out;
}

} // namespace

SkillsStore::SkillsStore(LocalStorage& storage, QObject* parent)
    : QObject(parent), m_record(storage, recordName, recordVersion)
{
    m_record.setMemberOrder({kInstalled, kEnabled});
    // overlayState lays the loaded record over the default, empty state. Both lists are then read
    // back from the result through stringList.
    const QJsonObject state = overlayState(toState(m_state), m_record.load());
    m_state.installed = stringList(state.value(kInstalled));
    m_state.enabled = stringList(state.value(kEnabled));
}

void SkillsStore::install(const QString& id)
{
    SkillsState next = m_state;
    // Each id is added only when absent, so neither list gains a duplicate here.
    if (!next.installed.contains(id))
        next.installed.append(id);
    if (!next.enabled.contains(id))
        next.enabled.append(id);
    commit(std::move(next));
}

void SkillsStore::uninstall(const QString& id)
{
    SkillsState next = m_state;
    next.installed.removeAll(id);
    next.enabled.removeAll(id);
    commit(std::move(next));
}

void SkillsStore::setEnabled(const QString& id, bool on)
{
    if (!isInstalled(id))
        return;
    SkillsState next = m_state;
    if (on && !next.enabled.contains(id))
        next.enabled.append(id);
    if (!on)
        next.enabled.removeAll(id);
    commit(std::move(next));
}

QString SkillsStore::enabledSkillsText() const
{
    return joinSkillPrompts(m_state.enabled);
}

void SkillsStore::commit(SkillsState next)
{
    // When nothing changed there is no save and no signal, so repeating an action costs nothing.
    if (next == m_state)
        return;
    // The state is set before the save and the signal, so slots of changed() read the new state.
    m_state = std::move(next);
    m_record.save(toState(m_state));
    Q_EMIT changed();
}
