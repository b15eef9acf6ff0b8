#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "assistant/chatmodel.h"

class AiChatStore;
class BookStore;
class LinkOpener;

// What every message view needs: the stores it acts on and the host's links.
struct MessageServices
{
    AiChatStore& chats;
    BookStore& book;
    LinkOpener* links = nullptr;
    // Opens the change-by-change review of a proposal (by its message id).
    std::function<void(const QString& messageId)> review = {};
};

// What a message view shows besides its message.
struct MessageContext
{
    bool streaming = false;    // a send is in progress: no action rows
    bool hasSelection = false; // the editor has a selection to replace
};

// One message of the list. `show` is called with the message's latest record
// whenever the conversation changes and must be cheap when little changed.
class MessageView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void show(const ChatMessage& message, const MessageContext& context) = 0;
    const QString& messageId() const { return m_id; }

protected:
    QString m_id;
};

// The view for a message: the author's bubble, a proposal card or a reply card.
MessageView* makeMessageView(const ChatMessage& message, const MessageServices& services, QWidget* parent);
// Whether `view` is the kind of view `message` needs.
bool viewFits(const MessageView* view, const ChatMessage& message);
