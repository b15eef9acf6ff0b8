#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A standing instruction for the assistant, added to every request while it
// is enabled.
struct Skill
{
    QString id;
    QString name;
    QString nameEn;
    QString author;
    QString category; // "写作", "润色", "设定" or "工具"
    QString description;
    QString usage;
    QString prompt;
};

// The six built-in skills in display order.
const QList<Skill>& skillCatalogue();
const Skill* findSkill(const QString& id);

// The prompts of the `enabled` skills in that order, joined by a blank line;
// ids without a catalogue skill are skipped.
QString joinSkillPrompts(const QStringList& enabled);
