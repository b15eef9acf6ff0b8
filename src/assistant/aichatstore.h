#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "chatmodel.h"
#include "host/httpclient.h"
#include "workspace/textdiff.h"

class AgentService;
class AiSettingsStore;
class BookAccess;
class BookStore;
class CancelToken;
class FileOps;
class SkillsStore;
class UiStore;
class WritingStats;

// One piece of context sent with a message.
struct ContextSnippet
{
    QString label;
    QString text;
};

// What sending a message needs besides the book.
struct ChatAssistant
{
    AgentService* agent = nullptr;
    const AiSettingsStore* settings = nullptr;
    const SkillsStore* skills = nullptr;
    BookAccess* book = nullptr;
    // Where requests for a catalogue provider go; the catalogue's address
    // when unset (tests point it at their loopback server). The author's own
    // services always get their own address, the only place their key goes.
    std::function<QString(const QString& providerId)> endpoint;
};

// The fixed instructions sent first with every request.
extern const QString baseSystemPrompt;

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
    // The book folder the conversations belong to (empty before any).
    const QString& sessionsBook() const { return m_sessionsBook; }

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
    // Keeps the hunks `keptHunks` (indexes into diffHunks of the proposal's
    // old and new text, with "\n" line breaks) of a pending proposal and reverts the others in the
    // file as it is now, so that later writes to it, by the assistant or by
    // hand, stay. All kept is keepProposal; otherwise the status becomes
    // "partial", or "reverted" when none is kept. Later pending proposals of
    // the file are carried along, so that reverting one of them does not
    // bring back a hunk reverted here. Answers the reverted hunks whose text
    // was changed since: then nothing is written.
    QCoro::Task<QList<int>> reviewProposal(QString messageId, QList<int> keptHunks);
    // A keep, revert or review of this proposal is being carried out.
    bool isSettling(const QString& messageId) const { return m_settling.contains(messageId); }

    // Restarts the 500 ms save of the conversations into the open book.
    void scheduleChatsSave();
    // Writes a pending save now (closing the window, switching books).
    void flushChatsSave();

    void setAssistant(ChatAssistant assistant) { m_assistant = assistant; }
    // The writing statistics told which of the assistant's words the author
    // keeps; none by default.
    void setStats(WritingStats* stats) { m_stats = stats; }
    // Sends the author's message to the default model; the reply streams into
    // the conversation that is active now.
    void send(const QString& text);
    // Stops the running reply, if any.
    void stop();
    // Stops a running reply before the open book changes (switching or
    // closing it), so nothing of it reaches the other book.
    void leaveBook();
    // The trimmed `.zentora/rules.md` of the open book; nothing when absent or blank.
    std::optional<QString> readProjectRules() const;
    QList<ContextSnippet> gatherContextSnippets() const;
    // The title a first message gives its conversation.
    static QString titleFor(const QString& text);
    // What one streamed text or reasoning piece does to a reply; the send flow
    // calls it for every such event of its run.
    void applyReplyDelta(const QString& sessionId, const QString& replyId, bool reasoning,
                         const QString& delta);

Q_SIGNALS:
    void changed();

private:
    Conversation* findSession(const QString& id);
    ChatMessage* findMessage(Conversation& session, const QString& id);
    ChatMessage* findMessage(const QString& sessionId, const QString& messageId);
    void notify() { Q_EMIT changed(); }
    void cancelRun();
    // Where one send goes and how.
    struct SendTarget
    {
        QString modelName; // shown on every message of the send
        QString providerName;
        QString baseUrl;
        QString key;
        bool keyOptional = false;
        HttpHeaders extraHeaders;
        QString model;
        double temperature = 0.65;
        bool tools = true;
    };
    QCoro::Task<> run(QString text, QList<ContextSnippet> snippets, QString sessionId, QString placeholderId,
                      SendTarget target);
    void onToolInput(const QString& path, const QString& content);
    // Whether text of `path` may go to the model: its real path, links
    // resolved, lies inside the open book. Every text a send carries passes it.
    bool mayQuote(const QString& path) const;
    // The file's text now: the editor's unsaved text, else the disk's.
    std::optional<QString> proposalFileText(const QString& path) const;
    // Asks whether to write a proposal's file again that is gone since.
    QCoro::Task<bool> askRecreate(QString name);
    // Carries the proposals of a file or folder given a new name along.
    void followMove(const QString& from, const QString& to);
    // Puts the hunks of `reviewed` not in `kept` back in the pending
    // proposals of the same file written after it, where they apply cleanly.
    void carryReview(const QString& messageId, const ChangeProposal& reviewed, const QList<DiffHunk>& hunks,
                     const QList<int>& kept);
    class Settling;
    // Tells the statistics what the proposal of `messageId` now brings into the book.
    void creditProposal(const QString& messageId, const ChangeProposal& proposal);

    State m_state;
    BookStore& m_book;
    const FileOps& m_files;
    UiStore& m_ui;
    ChatAssistant m_assistant;
    WritingStats* m_stats = nullptr;
    std::shared_ptr<CancelToken> m_runToken; // the current run's token
    QString m_typingTarget;                  // the file whose edit is being typed live
    QSet<QString> m_settling;                // proposals whose keep, revert or review is under way

    void writeChats(const QString& bookFolder);
    Conversation makeSession() const;

    QTimer m_saveTimer;
    QString m_sessionsBook; // the book the sessions were loaded from, and the only one they are saved to
};
