#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "agenttool.h"
#include "host/httpclient.h"
#include "host/status.h"

// A prompt message from the caller: `role` is "system" or "user".
struct AgentMessage
{
    QString role;
    QString content;
};

struct AgentEvent
{
    enum Kind
    {
        Text,
        Reasoning,
        ToolInput,
        ToolCall,
        ToolResult,
        ContentFiltered // the service's content review ended the answer
    };
    Kind kind = Text;
    QString delta;   // Text, Reasoning
    QString name;    // ToolInput (always "edit_file"), ToolCall, ToolResult
    QString path;    // ToolInput: the path as the model wrote it
    QString content; // ToolInput: the whole content extracted so far
};

struct AgentRequest
{
    QString baseUrl; // no trailing slash
    QString apiKey;
    bool keyOptional = false; // a service on this computer: no key, no Authorization header
    HttpHeaders extraHeaders; // sent after the program's own headers
    QString model;
    std::optional<double> temperature; // 0.65 when absent
    QList<AgentMessage> messages;
    AgentTools tools; // empty: the request offers no tools (a plain chat)
    std::shared_ptr<CancelToken> signal;
    std::function<void(const AgentEvent&)> onEvent;
};

// The client of the model services: runs a streamed chat-completions
// conversation of up to eight requests, executing the tools the model calls.
class AgentService
{
public:
    explicit AgentService(HttpClient& http) : m_http(http) {}

    // Completes when the run ends or is cancelled; fails with the text the
    // caller shows.
    QCoro::Task<Status> runAgent(AgentRequest request);

    // The model ids a service offers (`GET {base}/models`). Fails with the
    // service's own message when it answers with an error.
    QCoro::Task<Result<QStringList>> listModels(QString baseUrl, QString apiKey, HttpHeaders extraHeaders,
                                                std::shared_ptr<CancelToken> signal = {});

    // The wait before the first retry; doubles for each further one.
    int retryBaseMs = 2000;

private:
    HttpClient& m_http;
};

// The headers of every request to a model service: the key (when there is
// one), the client's name, then the service's extra headers.
HttpHeaders serviceHeaders(const QString& apiKey, const HttpHeaders& extraHeaders, bool json);

// The wait before a retry: `retry-after-ms`, else `retry-after` (seconds or an
// HTTP date), when it is not negative and below 60 s or below `computedMs`;
// otherwise `computedMs`.
qint64 retryDelayMs(const std::optional<QByteArray>& retryAfterMs,
                    const std::optional<QByteArray>& retryAfter, qint64 computedMs, qint64 nowMs);
