#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "assistant/skills.h"

// What the market shows: the whole catalogue, or the installed skills.
enum class MarketMode
{
    Market,
    Installed
};

inline const QString allCategories = QStringLiteral("全部");

// The skills the market lists, in catalogue order: the mode's base list, then
// the category (unless "全部"), then the trimmed query, matched case-blind
// against the name, the English name and the description.
QList<Skill> filterSkills(const QList<Skill>& catalogue, const QStringList& installed, MarketMode mode,
                          const QString& category, const QString& query);
