#include "ui/market/marketview.h"

MarketView::MarketView(SkillsStore& skills, QWidget* parent)
    : Panel(Fill::InkBg, Edge::None, parent), m_skills(skills)
{
    setObjectName(QStringLiteral("extensionsView"));
}
