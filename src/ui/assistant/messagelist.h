#pragma once

#include <QScrollArea>

#include <vector>

#include "ui/assistant/messageview.h"

class QVBoxLayout;

// The active conversation's messages, oldest first, following the end of the
// list whenever it changes. Views are made for the newest messages only; older
// ones are added in batches as the author scrolls up (or while the list has no
// room to scroll), so opening a long conversation costs what its last screens
// cost.
class MessageList : public QScrollArea
{
    Q_OBJECT
public:
    MessageList(const MessageServices& services, QWidget* parent = nullptr);

    // Shows the messages of the store's active conversation.
    void sync(const MessageContext& context);

    // The views made so far, in order.
    const std::vector<MessageView*>& views() const { return m_views; }
    MessageView* viewFor(const QString& messageId) const;
    // Adds the next batch of older messages; false when all are shown.
    bool showOlder();

    static constexpr int batch = 20;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reconcile(const QList<ChatMessage>& messages, qsizetype first, const MessageContext& context);
    void followEnd();
    void onScroll(int value);
    // Adds older messages while the list shows its top: scrolling up cannot
    // ask for them when it has nowhere to scroll.
    void scheduleFill();
    void fill();

    MessageServices m_services;
    QWidget* m_content;
    QVBoxLayout* m_layout;
    std::vector<MessageView*> m_views;
    // The book and conversation shown: ids repeat in a copied book.
    QString m_shownKey;
    QString m_firstShownId;
    qsizetype m_shownCount = 0;
    qint64 m_signature = -1; // the last shown state of the list
    qsizetype m_lastCount = -1;
    bool m_follow = true;
    bool m_scrolling = false;  // the list itself moves the scroll bar
    int m_keepFromBottom = -1; // after older messages were added above
    bool m_fillQueued = false;
    MessageContext m_context;
};
