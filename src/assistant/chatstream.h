#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "agentservice.h"
#include "chatchunk.h"
#include "jsonfield.h"
#include "ssedecoder.h"

// A tool call received in full.
struct CompletedToolCall
{
    QString id;
    QString name;
    QString arguments;
};

enum class FinishReason
{
    Stop,
    Length,
    ContentFilter,
    ToolCalls,
    Other
};
FinishReason finishReasonOf(const QString& reason);

// Reads the streamed body of one chat-completions response: decodes the
// events, delivers text, reasoning, live edit previews and tool calls through
// `emit`, and assembles the tool calls by their index. The first error ends
// the reading; its text is the run's error.
class ChatStreamReader
{
public:
    explicit ChatStreamReader(std::function<void(const AgentEvent&)> emit);
    ~ChatStreamReader();

    Status feed(QByteArrayView bytes);
    // At the end of the body: completes the calls and checks the finish reason.
    Status finish();

    const QString& text() const { return m_text; }
    const QString& reasoning() const { return m_reasoning; }
    std::optional<QString> finishReason() const { return m_finishReason; }
    const QList<CompletedToolCall>& calls() const { return m_calls; }

private:
    struct Call
    {
        std::optional<QString> id;
        QString name;
        QString arguments;
        bool started = false;
        std::unique_ptr<JsonStringFieldReader> path, content; // edit_file only
    };

    Status dispatch();
    Status apply(const ChatChunk& chunk);
    Status applyToolDelta(const ToolCallDelta& delta);
    Status start(Call& call, const QString& name);
    void argumentsGrew(Call& call);

    std::function<void(const AgentEvent&)> m_emit;
    SseDecoder m_decoder;
    QList<QByteArray> m_events;
    std::map<qint64, Call> m_pending;
    QString m_text, m_reasoning;
    std::optional<QString> m_finishReason;
    QList<CompletedToolCall> m_calls;
    std::optional<QString> m_error;
    // The body as it arrived, kept while it has given no event: a service may
    // answer 200 with a JSON error object instead of a stream.
    QByteArray m_raw;
    bool m_keepRaw = true;
};
