/*
 * Builds the assistant panel as a column of header, message list and input, and keeps all three in
 * step with the chat, settings and book stores. A changed signal from any store only starts a
 * single-shot frame timer. When the timer fires, syncNow pushes the current state into the three
 * children in one pass, so several changes within one frame cost a single sync.
 */
#include "ui/assistant/assistantpanel.h"

#include <QVBoxLayout>

#include "assistant/aichatstore.h"
#include "assistant/aisettingsstore.h"
#include "ui/assistant/assistantheader.h"
#include "ui/assistant/inputarea.h"
#include "ui/assistant/messagelist.h"
#include "workspace/bookstore.h"

AssistantPanel::AssistantPanel(AiChatStore& chats, AiSettingsStore& aiSettings, BookStore& book,
                               LinkOpener& links, QWidget* parent)
    : Panel(Fill::InkPanel, Edge::Left, parent), m_chats(chats), m_aiSettings(aiSettings), m_book(book),
      m_header(new AssistantHeader(chats, aiSettings, this)),
      m_list(new MessageList(MessageServices{chats, book, &links, [this](const QString& id) { Q_EMIT reviewRequested(id); }}, this)),
      m_input(new InputArea(chats, aiSettings, book, this))
{
    setObjectName(QStringLiteral("aiPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 0, 0, 0); // the border line on the left
    column->setSpacing(0);
    column->addWidget(m_header);
    // Stretch 1 gives the list all spare height; the header and the input keep their size hints.
    column->addWidget(m_list, 1);
    column->addWidget(m_input);

    m_frame.setSingleShot(true);
    m_frame.setInterval(frameMs);
    connect(&m_frame, &QTimer::timeout, this, &AssistantPanel::syncNow);
    connect(&chats, &AiChatStore::changed, this, &AssistantPanel::scheduleSync);
    connect(&aiSettings, &AiSettingsStore::changed, this, &AssistantPanel::scheduleSync);
    connect(&book, &BookStore::changed, this, &AssistantPanel::scheduleSync);
    // The first sync runs at once, so the panel is filled before any store has changed.
    syncNow();
}

void AssistantPanel::scheduleSync()
{
    // A timer that is already running is left alone rather than restarted, so a steady stream of
    // changes still syncs every frameMs (16 ms) instead of being pushed back forever.
    if (!m_frame.isActive())
        m_frame.start();
}

void AssistantPanel::syncNow()
{
    // Stopping the timer lets a direct call absorb a pending frame, so the same state is not shown
    // a second time.
    m_frame.stop();
    m_header->sync();
    m_list->sync(
        {.streaming = m_chats.state().streaming, .hasSelection = !m_book.state().selectedText.isEmpty()});
    m_input->sync();
}
