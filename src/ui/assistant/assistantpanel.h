#pragma once

#include <QTimer>

#include "ui/shared/panel.h"

class AiChatStore;
class AiSettingsStore;
class AssistantHeader;
class BookStore;
class InputArea;
class LinkOpener;
class MessageList;

// The assistant panel right of the editor column: the header with the
// conversations and the default model, the active conversation's messages,
// and the input. It keeps only its own view state (the text being typed, which
// pop-over is open); everything else is read from and written to the stores.
// Store changes are shown at most once per display frame, so a streaming
// reply re-renders once per frame however fast its pieces arrive.
class AssistantPanel : public Panel
{
    Q_OBJECT
public:
    AssistantPanel(AiChatStore& chats, AiSettingsStore& aiSettings, BookStore& book, LinkOpener& links,
                   QWidget* parent = nullptr);

    AssistantHeader* header() const { return m_header; }
    MessageList* messages() const { return m_list; }
    InputArea* input() const { return m_input; }

    // Shows the stores' state now instead of at the next frame.
    void syncNow();

    static constexpr int frameMs = 16;

Q_SIGNALS:
    // The author asked to review a proposal change by change.
    void reviewRequested(const QString& messageId);

private:
    void scheduleSync();

    AiChatStore& m_chats;
    AiSettingsStore& m_aiSettings;
    BookStore& m_book;
    AssistantHeader* m_header;
    MessageList* m_list;
    InputArea* m_input;
    QTimer m_frame;
};
