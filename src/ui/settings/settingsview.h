#pragma once

#include "ui/shared/panel.h"

class AiSettingsStore;

// The "settings" view: the settings pages (model services, editor, appearance,
// data, about). For now the empty main-area panel.
class SettingsView : public Panel
{
    Q_OBJECT
public:
    explicit SettingsView(AiSettingsStore& aiSettings, QWidget* parent = nullptr);

private:
    AiSettingsStore& m_aiSettings;
};
