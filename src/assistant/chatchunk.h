#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// One entry of a streamed delta's `tool_calls` list.
struct ToolCallDelta
{
    std::optional<qint64> index;
    std::optional<QString> id;
    std::optional<QString> name;
    QString arguments; // empty when absent
};

// A piece of answer or reasoning text, in stream order.
struct StreamPiece
{
    enum Kind
    {
        Text,
        Reasoning
    };
    Kind kind;
    QString text;
};

// What one event of a chat-completions stream says.
struct ChatChunk
{
    enum Kind
    {
        Done,  // "[DONE]"
        Delta, // a chunk with a `choices` list
        Error, // an error chunk or data that is not a chunk: `error` says why
    };
    Kind kind = Delta;
    QString error;
    std::optional<QString> finishReason;
    QList<StreamPiece> pieces;
    QList<ToolCallDelta> toolCalls;
};

// Reads the data of one event. Only the first choice is read; `id`, `model`,
// `usage` and other members are accepted and not used.
ChatChunk parseChatChunk(QByteArrayView data);

// The service's own message when a whole response body is a JSON error
// object rather than an event stream: {"error": {"message": …}},
// {"error": "…"}, {"code": …, "message" or "msg": …} with a code other than
// success, {"error_msg": …} and {"base_resp": {"status_code": …,
// "status_msg": …}}. Nothing for any other body.
std::optional<QString> serviceErrorMessage(QByteArrayView body);

// The error text for data that is not valid JSON.
QString jsonParseFailure(QByteArrayView text);
