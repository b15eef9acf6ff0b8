#include "ui/settings/settingsview.h"

SettingsView::SettingsView(AiSettingsStore& aiSettings, QWidget* parent)
    : Panel(Fill::InkBg, Edge::None, parent), m_aiSettings(aiSettings)
{
    setObjectName(QStringLiteral("settingsView"));
}
