#pragma once

#include "ui/shared/panel.h"

class SkillsStore;

// The "extensions" view: the extension market of skills to install and enable.
// For now the empty main-area panel.
class MarketView : public Panel
{
    Q_OBJECT
public:
    explicit MarketView(SkillsStore& skills, QWidget* parent = nullptr);

private:
    SkillsStore& m_skills;
};
