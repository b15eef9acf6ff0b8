#pragma once

#include "ui/assistant/replycard.h"

class ElidedLabel;
class PanelButton;
class QLabel;
class QTextEdit;

// A reply that wrote a file: the thinking behind it, the edited-file line, the
// file box with the word-count change and the start of the new text, the
// reply's own text, and the review actions.
class ProposalCard : public CardView
{
    Q_OBJECT
public:
    ProposalCard(const MessageServices& services, QWidget* parent = nullptr);

    void show(const ChatMessage& message, const MessageContext& context) override;

    static constexpr int previewLength = 600;
    static constexpr int maxPreviewHeight = 140;
    // The preview of a new text: its first 600 characters, and " …共 N 字"
    // when it is longer.
    static QString previewText(const QString& newText);
    // The word-count change as shown ("+12 字", "-35 字", "0 字") and its colour.
    static QString deltaText(qint64 delta);
    static QColor deltaColour(qint64 delta);

    QLabel* deltaLabel() const { return m_delta; }
    ElidedLabel* nameLabel() const { return m_name; }
    QTextEdit* preview() const { return m_preview; }
    ThinkingBlock* thinking() const { return m_thinking; }
    MarkdownView* markdown() const { return m_markdown; }
    // The review row; more actions on the proposal go here.
    ActionRow* actions() const { return m_actions; }
    PanelButton* keepButton() const { return m_keep; }
    PanelButton* revertButton() const { return m_revert; }
    PanelButton* openButton() const { return m_open; }
    PanelButton* diffButton() const { return m_diff; }
    QWidget* partlyKeptBadge() const { return m_partly; }
    QWidget* keptBadge() const { return m_kept; }
    QWidget* revertedBadge() const { return m_reverted; }

private:
    // Closes the review buttons while the store settles the proposal.
    void showSettling();

    MessageServices m_services;
    ThinkingBlock* m_thinking = nullptr;
    QLabel* m_model;
    ElidedLabel* m_name;
    QLabel* m_delta;
    QTextEdit* m_preview;
    MarkdownView* m_markdown = nullptr;
    ActionRow* m_actions;
    PanelButton* m_keep;
    PanelButton* m_revert;
    PanelButton* m_open;
    QWidget* m_kept;
    QWidget* m_reverted;
    PanelButton* m_diff;
    QWidget* m_partly;
    QString m_path;
    QString m_newText;
};
