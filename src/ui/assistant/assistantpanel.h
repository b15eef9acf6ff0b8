#pragma once

#include "ui/shared/panel.h"

class AiChatStore;
class AiSettingsStore;

// The assistant panel right of the editor column: conversations, the reply
// stream, proposals and the input. The frame places it and sets its width; for
// now it is the empty panel of the right colour.
class AssistantPanel : public Panel
{
    Q_OBJECT
public:
    AssistantPanel(AiChatStore& chats, AiSettingsStore& aiSettings, QWidget* parent = nullptr);

private:
    AiChatStore& m_chats;
    AiSettingsStore& m_aiSettings;
};
