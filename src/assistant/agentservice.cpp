/*
 * Talks to a chat-completions service over streaming HTTP. AgentRun builds each request from the
 * caller's messages plus its own history and opens it with retries and backoff. It feeds the
 * chunks to a ChatStreamReader, runs the tool calls the model asked for, and appends the calls and
 * their outputs to the history before asking again. Cancellation is checked after each await and
 * ends the run with an empty Status. listModels reads the models endpoint, and retryDelayMs
 * chooses the wait between attempts from the server's retry headers.
 */
#include "agentservice.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QTimer>

#include <cmath>
#include <vector>

#include <qcoro/qcorosignal.h>

#include "chatstream.h"

using nlohmann::ordered_json;

namespace {

// At most eight model turns per run; if the eighth still asks for tools, they are run but their
// results are not sent back.
constexpr int maxSteps = 8;
// Attempts per request in `open`, counting the first one.
constexpr int maxAttempts = 3;
// Reported when the stream fails partway, after a success status had already come back.
const QString bodyBrokeOff = QStringLiteral("Failed to process successful response");

std::string utf8(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString qstr(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QByteArray compact(const ordered_json& value)
{
    // No indentation; invalid UTF-8 inside strings is replaced instead of throwing.
    const std::string text = value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Numbers are written as a JavaScript engine writes them: an integral value
// without a fraction ("1", not "1.0").
void plainNumbers(ordered_json& value)
{
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Only whole values below 2^53 in magnitude convert, as larger doubles are not all exact
        // integers: 3.0 becomes 3, while 3.5, NaN and 1e300 stay floats.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
            value = static_cast<std::int64_t>(d);
    } else if (value.is_structured()) {
        for (auto& item : value)
            plainNumbers(item);
    }
}

// Arguments are written back and walked recursively; a model that nests
// deeper than this gets an error result instead of exhausting the stack.
constexpr int maxArgumentDepth = 256;

// Deepest bracket nesting outside string literals: for `[{"a":"[["}]` the brackets inside the
// string are skipped and the result is 2.
int nestingDepth(QByteArrayView json)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// The numeric prefix of a text, as JavaScript's parseFloat reads it.
std::optional<double> parseFloatPrefix(const QByteArray& text)
{
    // Reads a sign, digits, an optional fraction and an optional exponent, stopping at the first
    // character that does not fit: "1.5s" gives 1.5, "2e3x" gives 2000, and "abc" gives nothing.
    const QByteArray t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == '+' || t[end] == '-'))
        ++end;
    const qsizetype digitsFrom = end;
    while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end])))
        ++end;
    if (end < t.size() && t[end] == '.') {
        ++end;
        while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end])))
            ++end;
    }
    // A sign alone or a lone dot is no number: "+" and "+." return nothing, while ".5" is 0.5.
    if (end == digitsFrom || (end == digitsFrom + 1 && t[digitsFrom] == '.'))
        return std::nullopt;
    if (end < t.size() && (t[end] == 'e' || t[end] == 'E')) {
        qsizetype e = end + 1;
        if (e < t.size() && (t[e] == '+' || t[e] == '-'))
            ++e;
        // The exponent counts only with a digit after it, so "2e+" reads as 2.
        if (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e]))) {
            while (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e])))
                ++e;
            end = e;
        }
    }
    return t.left(end).toDouble();
}

// The `message` of a body shaped {"error": {"message": "…"}}.
std::optional<QString> errorMessageOf(const QByteArray& body)
{
    // Parsed without exceptions; a body that is not JSON gives a discarded value, which is not an
    // object.
    const auto value = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    const auto error = value.find("error");
    if (error == value.end() || !error->is_object())
        return std::nullopt;
    const auto message = error->find("message");
    if (message == error->end() || !message->is_string())
        return std::nullopt;
    return qstr(message->get<std::string>());
}

bool retryable(int status)
{
    // Timeout, conflict, rate limit and every 5xx status are retried; other statuses are final.
    return status == 408 || status == 409 || status == 429 || status >= 500;
}

// Waits at least `ms`, or less when the token is set meanwhile. A coarse
// timer may fire up to 5 % early, and a service that enforces its wait
// answers a retry made before it with another 429: the timer is precise, and
// the clock is read again after it fires in case it still came early.
QCoro::Task<> waitUnlessCancelled(qint64 ms, CancelToken* token)
{
    const QDeadlineTimer deadline(std::max<qint64>(ms, 0), Qt::PreciseTimer);
    for (;;) {
        if (token && token->isCancelled())
            co_return;
        const qint64 leftNs = deadline.remainingTimeNSecs();
        if (leftNs <= 0)
            co_return;
        // Rounds up to whole milliseconds, so 1.2 ms left waits 2 ms rather than returning early.
        const qint64 leftMs = (leftNs + 999999) / 1000000;
        // A fresh token each turn ends the await on either the timer or the caller's cancel; both
        // connections die with `wake` and `timer` at the end of the turn.
        CancelToken wake;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &wake, &CancelToken::cancel);
        if (token)
            QObject::connect(token, &CancelToken::cancelled, &wake, &CancelToken::cancel);
        timer.start(int(std::min<qint64>(leftMs, std::numeric_limits<int>::max())));
        co_await qCoro(&wake, &CancelToken::cancelled);
    }
}

struct StepCall
{
    QString id;
    QString name;
    ordered_json arguments = ordered_json::object();
    const AgentTool* tool = nullptr; // set when the call can run
    std::optional<QString> output;   // the result or error text sent back
};

// One run of the agent: the state of its steps and the history sent back.
class AgentRun
{
public:
    AgentRun(AgentService& service, HttpClient& http, AgentRequest request)
        : m_service(service), m_http(http), m_request(std::move(request))
    {
    }

    QCoro::Task<Status> run();

private:
    // A request without a signal is never cancelled.
    bool cancelled() const { return m_request.signal && m_request.signal->isCancelled(); }
    void deliver(const AgentEvent& event);
    QByteArray requestBody() const;
    QCoro::Task<Result<std::shared_ptr<HttpResponse>>> open(const QByteArray& body);
    QCoro::Task<Status> step(bool& again);
    QList<StepCall> prepareCalls(const QList<CompletedToolCall>& calls) const;
    QCoro::Task<> execute(StepCall* call);
    void remember(const ChatStreamReader& reader, const QList<StepCall>& calls);
    Status fail(const QString& message) const;

    AgentService& m_service;
    HttpClient& m_http;
    AgentRequest m_request;
    // Assistant turns and tool results from earlier steps, sent after the caller's messages on
    // every request.
    ordered_json m_history = ordered_json::array();
    int m_steps = 0;
};

void AgentRun::deliver(const AgentEvent& event)
{
    // Events stop reaching the caller once the run is cancelled.
    if (!cancelled() && m_request.onEvent)
        m_request.onEvent(event);
}

Status AgentRun::fail(const QString& message) const
{
    qWarning().noquote() << "[agentService] stream error" << message;
    return Status::failure(message);
}

QByteArray AgentRun::requestBody() const
{
    ordered_json messages = ordered_json::array();
    for (const AgentMessage& m : m_request.messages)
        messages.push_back({{"role", utf8(m.role)}, {"content", utf8(m.content)}});
    for (const auto& m : m_history)
        messages.push_back(m);
    ordered_json tools = ordered_json::array();
    for (const AgentTool& tool : m_request.tools) {
        ordered_json function = ordered_json::object();
        function["name"] = utf8(tool.name);
        function["description"] = utf8(tool.description);
        function["parameters"] = tool.parameters;
        tools.push_back({{"type", "function"}, {"function", std::move(function)}});
    }
    ordered_json body = ordered_json::object();
    body["model"] = utf8(m_request.model);
    // Defaults to 0.65; plainNumbers writes a whole value such as 1.0 as 1.
    ordered_json temperature = m_request.temperature.value_or(0.65);
    plainNumbers(temperature);
    body["temperature"] = std::move(temperature);
    body["messages"] = std::move(messages);
    // A service that takes no tools is asked without them: some refuse an
    // empty list or a tool choice.
    if (!m_request.tools.isEmpty()) {
        body["tools"] = std::move(tools);
        body["tool_choice"] = "auto";
    }
    body["stream"] = true;
    return compact(body);
}

QCoro::Task<Result<std::shared_ptr<HttpResponse>>> AgentRun::open(const QByteArray& body)
{
    using R = Result<std::shared_ptr<HttpResponse>>;
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_request.baseUrl + QStringLiteral("/chat/completions"));
    request.headers = serviceHeaders(m_request.apiKey, m_request.extraHeaders, true);
    request.body = body;

    // Doubles after each retry: with a base of 500 the computed waits are 500 ms, then 1000 ms,
    // unless the server's headers choose otherwise.
    qint64 wait = m_service.retryBaseMs;
    for (int attempt = 1;; ++attempt) {
        auto sent = co_await m_http.send(request, m_request.signal);
        // Fails with an empty message; step checks cancellation first and ends with an empty
        // Status.
        if (cancelled())
            co_return R::failure(QString());
        QString message;
        bool again = false;
        std::shared_ptr<HttpResponse> response;
        if (sent) {
            response = sent.value();
            if (response->status() >= 200 && response->status() <= 299)
                co_return response;
            // The error body is read for the service's own message, which is preferred over the
            // status text.
            auto errorBody = co_await response->readAll();
            if (cancelled())
                co_return R::failure(QString());
            message = (errorBody ? errorMessageOf(errorBody.value()) : std::nullopt)
                          .value_or(response->statusText());
            if (message.isEmpty()) // a status without a phrase of its own
                message = QStringLiteral("HTTP %1").arg(response->status());
            again = retryable(response->status());
        } else {
            message = sent.error(); // transport failures are not retried
        }
        // Checked before retryability, so the last attempt always reports the count, whatever its
        // error.
        if (attempt >= maxAttempts)
            co_return R::failure(
                QStringLiteral("Failed after %1 attempts. Last error: %2").arg(attempt).arg(message));
        if (!again) {
            if (attempt == 1)
                co_return R::failure(message);
            co_return R::failure(QStringLiteral("Failed after %1 attempts with non-retryable error: '%2'")
                                     .arg(attempt)
                                     .arg(message));
        }
        // Reached only with `again` set, which requires a response, so `response` is not null
        // here.
        const qint64 delay = retryDelayMs(response->header("retry-after-ms"), response->header("retry-after"),
                                          wait, QDateTime::currentMSecsSinceEpoch());
        // The response is released before the wait rather than held through it.
        response.reset();
        co_await waitUnlessCancelled(delay, m_request.signal.get());
        if (cancelled())
            co_return R::failure(QString());
        wait *= 2;
    }
}

QList<StepCall> AgentRun::prepareCalls(const QList<CompletedToolCall>& calls) const
{
    QList<StepCall> prepared;
    for (const CompletedToolCall& call : calls) {
        StepCall s;
        s.id = call.id;
        s.name = call.name;
        std::optional<QString> problem;
        // Empty arguments leave the default empty object.
        if (!call.arguments.isEmpty()) {
            const QByteArray text = call.arguments.toUtf8();
            auto parsed = ordered_json::parse(text.begin(), text.end(), nullptr, false);
            // Depth is checked only on text that parsed, so over-deep input is refused before
            // plainNumbers and `remember` walk it.
            if (!parsed.is_discarded() && nestingDepth(text) > maxArgumentDepth) {
                problem = QStringLiteral("Invalid input for tool %1: nested more than %2 levels deep")
                              .arg(call.name)
                              .arg(maxArgumentDepth);
            } else if (parsed.is_discarded()) {
                problem =
                    QStringLiteral("Invalid input for tool %1: %2").arg(call.name, jsonParseFailure(text));
            } else {
                plainNumbers(parsed);
                s.arguments = std::move(parsed);
            }
        }
        // Tools are matched by exact name; the first match wins.
        const auto tool = std::find_if(m_request.tools.begin(), m_request.tools.end(),
                                       [&](const AgentTool& t) { return t.name == call.name; });
        // An unknown tool gets its error as output at once. It then counts as answered, and the
        // model is told which tools exist; this takes priority over an argument problem.
        if (tool == m_request.tools.end()) {
            QStringList names;
            for (const AgentTool& t : m_request.tools)
                names.append(t.name);
            s.output = QStringLiteral("Model tried to call unavailable tool '%1'. Available tools: %2.")
                           .arg(call.name, names.join(QStringLiteral(", ")));
        } else if (problem) {
            s.output = problem;
        } else {
            // Points into `m_request.tools`, which the run does not change.
            s.tool = &*tool;
        }
        prepared.append(std::move(s));
    }
    return prepared;
}

// Runs alongside the step's other calls; each task writes only to its own StepCall.
QCoro::Task<> AgentRun::execute(StepCall* call)
{
    Result<QString> result = co_await call->tool->execute(call->arguments);
    if (result) {
        call->output = result.value();
        AgentEvent event;
        event.kind = AgentEvent::ToolResult;
        event.name = call->name;
        deliver(event);
    } else {
        // A tool's failure becomes its output, sent back to the model as the result instead of
        // ending the run.
        call->output = result.error();
    }
}

void AgentRun::remember(const ChatStreamReader& reader, const QList<StepCall>& calls)
{
    ordered_json assistant = ordered_json::object();
    assistant["role"] = "assistant";
    // Content is null rather than an empty string when the turn held only tool calls.
    assistant["content"] =
        reader.text().isEmpty() ? ordered_json(nullptr) : ordered_json(utf8(reader.text()));
    if (!reader.reasoning().isEmpty())
        assistant["reasoning_content"] = utf8(reader.reasoning());
    ordered_json toolCalls = ordered_json::array();
    for (const StepCall& call : calls) {
        ordered_json function = ordered_json::object();
        function["name"] = utf8(call.name);
        // Re-serialised from the parsed value with plain numbers, not the model's raw text; calls
        // whose arguments failed to parse send an empty object.
        function["arguments"] = std::string(compact(call.arguments).toStdString());
        ordered_json entry = ordered_json::object();
        entry["id"] = utf8(call.id);
        entry["type"] = "function";
        entry["function"] = std::move(function);
        toolCalls.push_back(std::move(entry));
    }
    assistant["tool_calls"] = std::move(toolCalls);
    m_history.push_back(std::move(assistant));
    for (const StepCall& call : calls) {
        ordered_json message = ordered_json::object();
        message["role"] = "tool";
        message["tool_call_id"] = utf8(call.id);
        // Each call has output here, since step remembers only fully answered turns.
        message["content"] = utf8(call.output.value_or(QString()));
        m_history.push_back(std::move(message));
    }
}

QCoro::Task<Status> AgentRun::step(bool& again)
{
    again = false;
    ++m_steps;
    // The body is rebuilt every step, so it carries the history remembered so far.
    auto opened = co_await open(requestBody());
    if (cancelled())
        co_return Status();
    if (!opened)
        co_return fail(opened.error());
    std::shared_ptr<HttpResponse> response = opened.value();

    // Stream events go through `deliver`, so they stop once the run is cancelled.
    ChatStreamReader reader([this](const AgentEvent& event) { deliver(event); });
    for (;;) {
        auto chunk = co_await response->nextChunk();
        if (cancelled())
            co_return Status();
        if (!chunk)
            co_return fail(bodyBrokeOff);
        // A null chunk marks the end of the body.
        if (!chunk.value())
            break;
        if (Status fed = reader.feed(*chunk.value()); !fed)
            co_return fail(fed.error());
        if (cancelled())
            co_return Status();
    }
    // Released once the body has ended, before any tool runs.
    response.reset();
    if (Status finished = reader.finish(); !finished)
        co_return fail(finished.error());
    if (cancelled())
        co_return Status();

    QList<StepCall> calls = prepareCalls(reader.calls());
    const FinishReason finish = finishReasonOf(*reader.finishReason());
    // Some services name their content review "sensitive" instead.
    if (finish == FinishReason::ContentFilter || *reader.finishReason() == u"sensitive") {
        AgentEvent filtered;
        filtered.kind = AgentEvent::ContentFiltered;
        deliver(filtered);
    }
    // Tools run only after a normal stop or a tool-call finish. After a length cut or a filter,
    // runnable calls keep no output, so the run ends unless every call already failed during
    // preparation.
    if (finish == FinishReason::Stop || finish == FinishReason::ToolCalls) {
        // QCoro tasks start eagerly, so every call begins before the first is awaited; awaiting in
        // order then waits for all of them.
        std::vector<QCoro::Task<>> running;
        for (StepCall& call : calls) {
            if (call.tool)
                running.push_back(execute(&call));
        }
        for (auto& task : running)
            co_await task;
    }
    if (cancelled())
        co_return Status();
    const bool answered =
        std::all_of(calls.begin(), calls.end(), [](const StepCall& c) { return c.output.has_value(); });
    // A turn without calls is the final answer; a step limit or an unanswered call also ends the
    // run, all with an empty Status.
    if (calls.isEmpty() || !answered || m_steps >= maxSteps)
        co_return Status();
    remember(reader, calls);
    again = true;
    co_return Status();
}

QCoro::Task<Status> AgentRun::run()
{
    // Checked before any request; a service used without a key must set keyOptional.
    if (m_request.apiKey.isEmpty() && !m_request.keyOptional)
        co_return Status::failure(QStringLiteral("NO_API_KEY"));
    bool again = true;
    while (again) {
        Status s = co_await step(again);
        if (!s || cancelled())
            co_return s;
    }
    co_return Status();
}

} // namespace

HttpHeaders serviceHeaders(const QString& apiKey, const HttpHeaders& extraHeaders, bool json)
{
    using Header = std::pair<QByteArray, QByteArray>;
    HttpHeaders headers;
    // An empty key sends no Authorization header at all.
    if (!apiKey.isEmpty())
        headers.append(Header("Authorization", "Bearer " + apiKey.toUtf8()));
    if (json)
        headers.append(Header("Content-Type", "application/json"));
    headers.append(Header("User-Agent", "zentora/" ZENTORA_VERSION));
    // Extra headers are appended after the defaults rather than replacing them.
    headers.append(extraHeaders);
    return headers;
}

QCoro::Task<Result<QStringList>> AgentService::listModels(QString baseUrl, QString apiKey,
                                                          HttpHeaders extraHeaders,
                                                          std::shared_ptr<CancelToken> signal)
{
    using R = Result<QStringList>;
    HttpRequest request;
    request.url = QUrl(baseUrl + QStringLiteral("/models"));
    request.headers = serviceHeaders(apiKey, extraHeaders, false);
    auto sent = co_await m_http.send(request, signal);
    if (!sent)
        co_return R::failure(sent.error());
    const std::shared_ptr<HttpResponse> response = sent.value();
    auto body = co_await response->readAll();
    if (!body)
        co_return R::failure(body.error());
    // The body is read before the status is checked, so a failed read is reported ahead of an
    // error status.
    if (response->status() < 200 || response->status() > 299) {
        QString message = errorMessageOf(body.value()).value_or(response->statusText());
        if (message.isEmpty())
            message = QStringLiteral("HTTP %1").arg(response->status());
        co_return R::failure(message);
    }
    // {"object":"list","data":[{"id":"…"},…]}; some servers answer with the bare list.
    const auto value = nlohmann::json::parse(body.value().begin(), body.value().end(), nullptr, false);
    const nlohmann::json* list = nullptr;
    if (value.is_object() && value.contains("data") && value["data"].is_array())
        list = &value["data"];
    else if (value.is_array())
        list = &value;
    if (!list) {
        // A success body shaped as an error object still yields that object's message.
        if (auto message = errorMessageOf(body.value()))
            co_return R::failure(*message);
        co_return R::failure(QStringLiteral("服务返回的不是模型列表 The answer is not a model list"));
    }
    QStringList ids;
    for (const auto& entry : *list) {
        if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
            ids.append(qstr(entry["id"].get<std::string>()));
    }
    // Empty ids and repeated ids are dropped, keeping the order of first appearance.
    ids.removeAll(QString());
    ids.removeDuplicates();
    co_return ids;
}

// retry-after-ms takes precedence over retry-after, which may hold seconds or an HTTP date. A
// header value is used when it is finite, not negative, and under a minute or shorter than the
// computed wait. Otherwise computedMs is used. For example, retry-after "2" gives 2000; "120" with
// 1000 computed gives 1000; a date already past gives the computed wait.
qint64 retryDelayMs(const std::optional<QByteArray>& retryAfterMs,
                    const std::optional<QByteArray>& retryAfter, qint64 computedMs, qint64 nowMs)
{
    std::optional<double> ms;
    if (retryAfterMs && !retryAfterMs->isEmpty())
        ms = parseFloatPrefix(*retryAfterMs);
    if (retryAfter && !retryAfter->isEmpty() && !ms) {
        if (auto seconds = parseFloatPrefix(*retryAfter)) {
            // A seconds value such as "1.5" becomes 1500 ms.
            ms = *seconds * 1000;
        } else {
            // An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT"); Qt reads the zone only as an offset.
            QString text = QString::fromLatin1(retryAfter->trimmed());
            if (text.endsWith(QLatin1String(" GMT")))
                text = text.chopped(3) + QLatin1String("+0000");
            const QDateTime date = QDateTime::fromString(text, Qt::RFC2822Date);
            if (date.isValid())
                ms = double(date.toMSecsSinceEpoch() - nowMs);
        }
    }
    if (ms && std::isfinite(*ms) && *ms >= 0 && (*ms < 60000 || *ms < double(computedMs)))
        return qint64(*ms);
    return computedMs;
}

QCoro::Task<Status> AgentService::runAgent(AgentRequest request)
{
    // The run lives in this coroutine's frame for the whole call.
    AgentRun run(*this, m_http, std::move(request));
    co_return co_await run.run();
}
