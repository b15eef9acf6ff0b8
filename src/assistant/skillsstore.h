#pragma once

#include <QObject>
#include <QStringList>

#include "workspace/persistedrecord.h"

class LocalStorage;

// Installed and enabled skills, in the order they were installed and enabled.
struct SkillsState
{
    QStringList installed;
    QStringList enabled;

    bool operator==(const SkillsState&) const = default;
};

// The skills store: one per program, shared by all books, kept as the
// persisted record "zentora-skills". No action checks ids against the catalogue.
class SkillsStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString recordName = QStringLiteral("zentora-skills");
    static constexpr int recordVersion = 0;

    explicit SkillsStore(LocalStorage& storage, QObject* parent = nullptr);

    const SkillsState& state() const { return m_state; }

    // Installing also enables; installing an installed skill enables it again.
    void install(const QString& id);
    void uninstall(const QString& id);
    // Only for installed skills.
    void setEnabled(const QString& id, bool on);
    bool isEnabled(const QString& id) const { return m_state.enabled.contains(id); }
    bool isInstalled(const QString& id) const { return m_state.installed.contains(id); }

    // The prompts of the enabled skills, joined by a blank line; empty when
    // none is enabled.
    QString enabledSkillsText() const;

Q_SIGNALS:
    void changed();

private:
    void commit(SkillsState next);

    PersistedRecord m_record;
    SkillsState m_state;
};
