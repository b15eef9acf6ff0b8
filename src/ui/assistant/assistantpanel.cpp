#include "ui/assistant/assistantpanel.h"

AssistantPanel::AssistantPanel(AiChatStore& chats, AiSettingsStore& aiSettings, QWidget* parent)
    : Panel(Fill::InkPanel, Edge::Left, parent), m_chats(chats), m_aiSettings(aiSettings)
{
    setObjectName(QStringLiteral("aiPanel"));
}
