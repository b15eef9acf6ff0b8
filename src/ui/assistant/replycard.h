#pragma once

#include "ui/assistant/messageview.h"

class ActionRow;
class MarkdownView;
class PanelButton;
class QLabel;
class QVBoxLayout;
class ThinkingBlock;
class WaitingIndicator;

// The frame every assistant message is drawn in.
class CardView : public MessageView
{
    Q_OBJECT
public:
    explicit CardView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Shows a reply's text as Markdown in `view`, above `below`: made when
    // text first comes, dropped when there is none.
    void showMarkdown(MarkdownView*& view, LinkOpener* links, const QString& text, QWidget* below);

    QVBoxLayout* m_column;
};

// An assistant reply without a proposal: the model line (and the stopped
// badge), the thinking block, the waiting indicator or the answer as
// Markdown, and the actions on the answer once no send is running.
class ReplyCard : public CardView
{
    Q_OBJECT
public:
    ReplyCard(const MessageServices& services, QWidget* parent = nullptr);

    void show(const ChatMessage& message, const MessageContext& context) override;

    QLabel* modelLabel() const { return m_model; }
    QWidget* stoppedBadge() const { return m_stopped; }
    ThinkingBlock* thinking() const { return m_thinking; }
    WaitingIndicator* waiting() const { return m_waiting; }
    MarkdownView* markdown() const { return m_markdown; }
    ActionRow* actions() const { return m_actions; }
    PanelButton* insertButton() const { return m_insert; }
    PanelButton* replaceButton() const { return m_replace; }
    PanelButton* copyButton() const { return m_copy; }
    PanelButton* discardButton() const { return m_discard; }

private:
    QString replyText() const;

    MessageServices m_services;
    QLabel* m_model;
    QWidget* m_stopped;
    ThinkingBlock* m_thinking = nullptr;
    WaitingIndicator* m_waiting = nullptr;
    MarkdownView* m_markdown = nullptr;
    ActionRow* m_actions;
    PanelButton* m_insert;
    PanelButton* m_replace;
    PanelButton* m_copy;
    PanelButton* m_discard;
};

// The line at the top of a card: an icon and a dim text.
QWidget* makeCardLine(const QString& icon, QLabel* text, QWidget* parent);
