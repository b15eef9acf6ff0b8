/*
 * Filters the skill catalogue for the market, keeping catalogue order; a skill is kept only if it
 * passes the mode, the category and the search text tests in turn.
 */
#include "ui/market/marketfilter.h"

QList<Skill> filterSkills(const QList<Skill>& catalogue, const QStringList& installed, MarketMode mode,
                          const QString& category, const QString& query)
{
    // The query is lowered once here, while each skill's fields are lowered per skill, so a query
    // of "  Poem " still matches a name "poem".
    const QString needle = query.trimmed().toLower();
    QList<Skill> shown;
    for (const Skill& skill : catalogue) {
        if (mode == MarketMode::Installed && !installed.contains(skill.id))
            continue;
        if (category != allCategories && skill.category != category)
            continue;
        // An empty needle, including a query of only spaces, skips the text test entirely.
        if (!needle.isEmpty() && !skill.name.toLower().contains(needle) &&
            !skill.nameEn.toLower().contains(needle) && !skill.description.toLower().contains(needle))
            continue;
        shown.append(skill);
    }
    return shown;
}
