#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A file the assistant wrote, kept or reverted by the author.
struct ChangeProposal
{
    QString path; // absolute, forward slashes
    QString name; // relative to the book folder
    QString newText;
    std::optional<QString> oldText; // absent in damaged records: cannot be restored
    qint64 delta = 0;
    // "pending", "kept", "reverted", or "partial" after a review hunk by hunk
    QString status = QStringLiteral("pending");
    // After such a review: the indexes of the hunks kept (diffHunks of
    // oldText and newText); the others were reverted.
    std::optional<QList<int>> keptHunks;
};

// How a proposal reviewed hunk by hunk is labelled.
inline const QString partlyKeptLabel = QStringLiteral("部分保留 Partly kept");

struct ChatMessage
{
    QString id;
    QString role; // "user" or "ai"
    QString text;
    QStringList context; // user: labels of the context snippets sent with it
    QString model;       // ai: display name of the model at send time
    bool thinking = false;
    std::optional<QString> reasoning;
    bool stopped = false;
    std::optional<ChangeProposal> proposal;
};

struct Conversation
{
    QString id;
    QString title;
    QList<ChatMessage> messages;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
};

inline const QString newChatTitle = QStringLiteral("新对话 New Chat");

// Reads `.zentora/chats.json`. nullopt when the text is not valid JSON; a
// valid document of the wrong shape yields whatever conversations and
// messages are well formed.
std::optional<QList<Conversation>> parseChats(const QByteArray& utf8);
// The file text: {"sessions": […]} indented by two spaces, fields in their
// fixed order, optional fields left out.
QString serializeChats(const QList<Conversation>& sessions);
