#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "chatmodel.h"

class BookStore;
class FileOps;
class UiStore;

// The conversations of the open book, kept in `.zentora/chats.json`, with the
// author's context picks and the change proposals the assistant made.
class AiChatStore : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        QList<Conversation> sessions;
        QString activeSessionId;
        bool streaming = false;
        bool quoteActive = true;
        QString contextRef; // empty: none
        QStringList attachments;
    };

    AiChatStore(BookStore& book, const FileOps& files, UiStore& ui, QObject* parent = nullptr);
    ~AiChatStore() override;

    const State& state() const { return m_state; }
    // The active conversation's messages (empty when none).
    QList<ChatMessage> messages() const;
    const Conversation* activeSession() const;

    void loadBook(const QString& bookFolder);
    void newSession();
    void switchSession(const QString& id);
    void renameSession(const QString& id, const QString& title);
    void deleteSession(const QString& id);
    void deleteMessage(const QString& id);
    void setContextRef(const std::optional<QString>& path);
    void toggleQuote();
    void addAttachment(const QString& path);
    void removeAttachment(const QString& path);
    void clearAttachments();
    void keepProposal(const QString& messageId);
    QCoro::Task<> revertProposal(QString messageId);

    // Restarts the 500 ms save of the conversations into the open book.
    void scheduleChatsSave();
    // Writes a pending save now (closing the window, switching books).
    void flushChatsSave();

    // Cancels the running reply, if any; the send flow installs it.
    void setRunCanceller(std::function<void()> cancel) { m_cancelRun = std::move(cancel); }

Q_SIGNALS:
    void changed();

protected:
    friend class ChatSend;
    Conversation* findSession(const QString& id);
    ChatMessage* findMessage(Conversation& session, const QString& id);
    void notify() { Q_EMIT changed(); }
    State m_state;
    BookStore& m_book;
    const FileOps& m_files;
    UiStore& m_ui;
    QString m_typingTarget; // the file whose edit is being typed live
    std::function<void()> m_cancelRun;

private:
    void writeChats(const QString& bookFolder);
    Conversation makeSession() const;

    QTimer m_saveTimer;
    QString m_saveBook; // the book the pending save belongs to
};
