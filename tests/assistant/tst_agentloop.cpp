/*
 * Drives AgentService::runAgent against a LoopbackServer that plays scripted streaming
 * chat-completion answers, with the real book tools over a TempBook in a temporary folder. Each
 * test queues or routes responses and runs one request to completion. It then checks the events
 * passed to onEvent, the requests the server recorded (bodies compared byte for byte), and the
 * book on disk. init builds the server, permissions, HTTP client, agent and book afresh for every
 * test. cleanup resets them agent first, since the agent is built over the client and the client
 * over the permissions.
 */
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "assistant/agentservice.h"
#include "assistant/booktools.h"
#include "assistant/customproviders.h"
#include "host/permissionset.h"
#include "support/loopbackserver.h"
#include "support/tempbook.h"
#include "waitresult.h"

using nlohmann::ordered_json;
using Framing = ScriptedResponse::Framing;

// The agent loop against a real HTTP server on 127.0.0.1, with the real book
// tools over a temporary book.
class TestAgentLoop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void answersWithoutTools();
    void twoReadsInOneStep();
    void lengthFinishRunsNoTool();
    void stopsAfterEightRequests();
    void unavailableAndInvalidCalls();
    void failures_data();
    void failures();
    // Shares the rows of failures_data; failuresFromACustomProvider runs failures on each of them.
    void failuresFromACustomProvider_data() { failures_data(); }
    void failuresFromACustomProvider();
    void plainChatWithoutTools();
    void retryAfterHeader();
    void retryWaitsTheWholeDelay_data();
    void retryWaitsTheWholeDelay();
    void retryDelays_data();
    void retryDelays();
    void cancelMidStream();
    void cancelDuringRetryWait();
    void noApiKey();
    void editsTheBookEndToEnd();

private:
    // The path is appended to the server's base URL, unless useCustomProvider has been called.
    AgentRequest request(const QString& path = QStringLiteral("/compatible-mode/v1"));
    // From now on requests go to the server as the author's own service,
    // whose endpoint alone the allowlist admits.
    void useCustomProvider();
    // Runs the agent through waitResult and returns its final status.
    Status run(AgentRequest r) { return waitResult(m_agent->runAgent(std::move(r))); }
    // QList::value yields a default RecordedRequest, so an empty body, when fewer than i+1
    // requests were recorded.
    QByteArray body(int i) const { return m_server->requests().value(i).body; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<PermissionSet> m_permissions;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<AgentService> m_agent;
    std::unique_ptr<TempBook> m_book;
    QList<EditApplied> m_applied;
    QStringList m_events;
    // Filled by failures_data. Each row carries only an index into this list.
    QList<QList<ScriptedResponse>> m_scenarios;
    // Set by useCustomProvider. While empty, requests go to the server's own base URL.
    std::optional<Provider> m_custom;
    ExtraHeaders m_customHeaders;
};

namespace {

// ordered_json keeps keys in insertion order and dump writes no spaces, so these bytes can be
// compared exactly with the bodies the server records.
QByteArray compact(const ordered_json& j)
{
    return QByteArray::fromStdString(j.dump());
}

QByteArray textChunk(const char* text)
{
    return compact(
        {{"choices", {{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}});
}

QByteArray finishChunk(const char* reason)
{
    return compact(
        {{"choices", {{{"index", 0}, {"delta", ordered_json::object()}, {"finish_reason", reason}}}}});
}

// id and name are left out when null, as a stream sends them only in the first delta of a call.
// Later deltas for the same index carry only argument fragments.
QByteArray callChunk(int index, const char* id, const char* name, const std::string& arguments)
{
    ordered_json function = {{"arguments", arguments}};
    if (name)
        function["name"] = name;
    ordered_json call = {{"index", index}};
    if (id)
        call["id"] = id;
    call["type"] = "function";
    call["function"] = function;
    return compact({{"choices", {{{"index", 0}, {"delta", {{"tool_calls", {call}}}}}}}});
}

// Flattens an event into one string such as "tool-input:path|content", so a test can compare the
// whole event sequence with a single QStringList.
QString describe(const AgentEvent& e)
{
    switch (e.kind) {
    case AgentEvent::Text:
        return QStringLiteral("text:") + e.delta;
    case AgentEvent::Reasoning:
        return QStringLiteral("reasoning:") + e.delta;
    case AgentEvent::ToolInput:
        return QStringLiteral("tool-input:") + e.path + u'|' + e.content;
    case AgentEvent::ToolCall:
        return QStringLiteral("tool-call:") + e.name;
    case AgentEvent::ToolResult:
        return QStringLiteral("tool-result:") + e.name;
    }
    return {};
}

// The tool list exactly as it goes out in every request.
const QByteArray toolsJson =
    R"([{"type":"function","function":{"name":"list_files","description":"列出当前书稿文件夹（工作区）内的全部 Markdown 文件，按目录层级缩进显示相对路径。修改或回答前先调用它了解全书结构。","parameters":{"type":"object","properties":{}}}},)"
    R"({"type":"function","function":{"name":"read_file","description":"读取当前书稿文件夹内任意文本文件（优先 .md）的完整内容。path 为相对书稿根目录的路径，如 正文/第1章.md。内容超长会截断。","parameters":{"type":"object","properties":{"path":{"type":"string","description":"相对书稿根目录的文件路径，例如 正文/第1章.md"}},"required":["path"]}}},)"
    R"({"type":"function","function":{"name":"search_files","description":"按关键词搜索当前书稿文件夹内全部 .md 文件，返回\"文件:行号 行内容\"格式，最多 30 条。用于定位人物、情节、设定出现的位置。","parameters":{"type":"object","properties":{"keyword":{"type":"string","description":"要搜索的关键词"}},"required":["keyword"]}}},)"
    R"({"type":"function","function":{"name":"edit_file","description":"提议修改当前书稿文件夹内的一个 Markdown 文件（正文/人设/素材等）。content 为该文件修改后的完整内容。路径相对于书稿根目录，如 正文/第1章.md。仅在用户明确要求改写/续写并落到某文件时使用；写入后由用户在界面上审核保留或撤销。","parameters":{"type":"object","properties":{"path":{"type":"string","description":"相对书稿根目录的 .md 文件路径，例如 正文/第1章.md"},"content":{"type":"string","description":"该文件修改后的完整新内容（纯文本）"},"summary":{"type":"string","description":"一句话说明本次改动"}},"required":["path","content"]}}}])";

// The messages exactly as request() sets them, serialised.
const QByteArray promptJson =
    R"([{"role":"system","content":"你是写作助手。"},{"role":"system","content":"规则：\"第一人称\""},{"role":"user","content":"看看第1章"}])";

// history is spliced into the messages array: chopped(1) drops the closing bracket, so [a,b,c]
// with history x,y becomes [a,b,c,x,y]. temperature is the literal text the body must carry.
QByteArray expectedBody(const QByteArray& temperature, const QByteArray& history = {})
{
    QByteArray messages = promptJson;
    if (!history.isEmpty())
        messages = messages.chopped(1) + ',' + history + ']';
    return R"({"model":"qwen-plus","temperature":)" + temperature + R"(,"messages":)" + messages +
           R"(,"tools":)" + toolsJson + R"(,"tool_choice":"auto","stream":true})";
}

// Filled only while failures has capture installed; init empties it.
QList<QString> captured;
void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured.append(message);
}

} // namespace

void TestAgentLoop::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<LoopbackServer>();
    m_permissions = std::make_unique<PermissionSet>();
    // Admits only the loopback server's origin.
    m_permissions->allowHttpOrigin({QStringLiteral("http"), QStringLiteral("127.0.0.1"), m_server->port()});
    m_http = std::make_unique<HttpClient>(*m_permissions);
    m_agent = std::make_unique<AgentService>(*m_http);
    // Keeps computed retry waits at a few milliseconds.
    m_agent->retryBaseMs = 10;
    QDir().mkpath(m_dir->path() + QStringLiteral("/book"));
    m_book = std::make_unique<TempBook>(m_dir->path() + QStringLiteral("/book"),
                                        m_dir->path() + QStringLiteral("/host"));
    // Each write refreshes the book's tree, so both chapters are listed before any run.
    m_book->write(QStringLiteral("正文/第1章.md"), "第一章 开篇");
    m_book->write(QStringLiteral("正文/第2章.md"), "第二章 相遇");
    m_applied.clear();
    m_events.clear();
    captured.clear();
    m_custom.reset();
    m_customHeaders.clear();
}

void TestAgentLoop::cleanup()
{
    // Reverse order of dependency: the agent before the client it was built over, and the server
    // before the folder.
    m_agent.reset();
    m_http.reset();
    m_server.reset();
    m_book.reset();
    m_dir.reset();
}

void TestAgentLoop::useCustomProvider()
{
    CustomProviderInput input;
    input.name = QStringLiteral("公司网关");
    // The server's origin plus the same path the default requests use.
    input.baseUrl = m_server->baseUrl() + QStringLiteral("/compatible-mode/v1/");
    input.headers = QStringLiteral("X-Gateway-Team: writers\nX-Trace: on");
    m_custom = customProviderFrom(QStringLiteral("custom-gw"), input).value();
    m_customHeaders = parseExtraHeaders(input.headers).value();
    // The agent and client are rebuilt over a new PermissionSet that admits only the custom
    // endpoint, not the loopback origin allowed in init. They are reset before the permissions
    // they were built over are replaced.
    m_agent.reset();
    m_http.reset();
    m_permissions = std::make_unique<PermissionSet>();
    m_permissions->customEndpoints().replace({*endpointOf(*m_custom)});
    m_http = std::make_unique<HttpClient>(*m_permissions);
    m_agent = std::make_unique<AgentService>(*m_http);
    m_agent->retryBaseMs = 10;
}

AgentRequest TestAgentLoop::request(const QString& path)
{
    AgentRequest r;
    r.baseUrl = m_server->baseUrl() + path;
    // A custom provider overrides the path argument and adds its parsed extra headers.
    if (m_custom) {
        r.baseUrl = m_custom->baseUrl;
        r.extraHeaders = toHttpHeaders(m_customHeaders);
    }
    r.apiKey = QStringLiteral("sk-secret-key");
    r.model = QStringLiteral("qwen-plus");
    r.messages = {{"system", "你是写作助手。"}, {"system", "规则：\"第一人称\""}, {"user", "看看第1章"}};
    // Every edit the tools apply is recorded in m_applied.
    r.tools = createBookTools(*m_book, {[this](const EditApplied& e) { m_applied.append(e); }, {}});
    // A fresh cancel token for each run, which cancel tests reach through r.signal.
    r.signal = std::make_shared<CancelToken>();
    r.onEvent = [this](const AgentEvent& e) { m_events.append(describe(e)); };
    return r;
}

void TestAgentLoop::answersWithoutTools()
{
    // The body arrives in pieces split inside a character and inside an event.
    ScriptedResponse r;
    r.headers = {{"Content-Type", "text/event-stream"}};
    const QByteArray stream = "data: " + textChunk("你好") +
                              "\n\n: keep-alive\n\ndata: " + textChunk("，作者") +
                              "\n\ndata: " + finishChunk("stop") + "\n\ndata: [DONE]\n\n";
    // One byte into the character named in the comment, so the first piece ends mid-character.
    const qsizetype inChar = stream.indexOf("\xE5\xA5\xBD") + 1; // inside 好
    // The middle piece is 30 bytes long and ends inside an event. The ": keep-alive" comment line
    // must be skipped, since only two text events are expected.
    r.pieces = {stream.left(inChar), stream.mid(inChar, 30), stream.mid(inChar + 30)};
    m_server->enqueue(r);

    const Status s = run(request());
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(m_events, (QStringList{"text:你好", "text:，作者"}));
    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest& sent = m_server->requests().first();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.target, QByteArray("/compatible-mode/v1/chat/completions"));
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer sk-secret-key"));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!sent.header("User-Agent").isEmpty());
    // 0.65 is the temperature when the request sets none.
    QCOMPARE(sent.body, expectedBody("0.65"));
}

void TestAgentLoop::twoReadsInOneStep()
{
    // The first call's arguments arrive in two deltas of index 0, the second delta without id or
    // name. A reasoning delta becomes a reasoning event.
    m_server->enqueue(ScriptedResponse::sse(
        {compact({{"choices", {{{"delta", {{"role", "assistant"}, {"reasoning_content", "先读两章"}}}}}}}),
         callChunk(0, "call_1", "read_file", R"({"path":)"),
         callChunk(0, nullptr, nullptr, R"("正文/第1章.md"})"),
         callChunk(1, "call_2", "read_file", R"({"path":"正文/第2章.md"})"), finishChunk("tool_calls"),
         "[DONE]"}));
    m_server->enqueue(ScriptedResponse::sse({textChunk("两章都读过了。"), finishChunk("stop")}));

    AgentRequest r = request();
    r.temperature = 1.0;
    const Status s = run(std::move(r));
    QVERIFY2(s.ok(), qPrintable(s.error()));
    // Both calls are announced before either result, and the results keep the calls' order.
    QCOMPARE(m_events,
             (QStringList{"reasoning:先读两章", "tool-call:read_file", "tool-call:read_file",
                          "tool-result:read_file", "tool-result:read_file", "text:两章都读过了。"}));
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(body(0), expectedBody("1"));
    // The follow-up carries the assistant message (content null, reasoning kept, arguments
    // joined), then one tool message per call holding that file's text.
    QCOMPARE(
        body(1),
        expectedBody(
            "1",
            R"({"role":"assistant","content":null,"reasoning_content":"先读两章","tool_calls":[)"
            R"({"id":"call_1","type":"function","function":{"name":"read_file","arguments":"{\"path\":\"正文/第1章.md\"}"}},)"
            R"({"id":"call_2","type":"function","function":{"name":"read_file","arguments":"{\"path\":\"正文/第2章.md\"}"}}]},)"
            R"({"role":"tool","tool_call_id":"call_1","content":"第一章 开篇"},)"
            R"({"role":"tool","tool_call_id":"call_2","content":"第二章 相遇"})"));
}

void TestAgentLoop::lengthFinishRunsNoTool()
{
    // With finish reason "length", the call is previewed and announced but never run: no edit, no
    // file, no second request.
    m_server->enqueue(ScriptedResponse::sse(
        {textChunk("写到"), callChunk(0, "e", "edit_file", R"({"path":"新.md","content":"x"})"),
         finishChunk("length")}));
    const Status s = run(request());
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(m_events, (QStringList{"text:写到", "tool-input:新.md|x", "tool-call:edit_file"}));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_book->edits(), 0);
    QVERIFY(!QFile::exists(m_book->path(QStringLiteral("新.md"))));
}

void TestAgentLoop::stopsAfterEightRequests()
{
    // The fallback answers every request with another list_files call, so only the agent's own
    // limit ends the run, and the run still reports success.
    ScriptedResponse again =
        ScriptedResponse::sse({callChunk(0, "l", "list_files", ""), finishChunk("tool_calls")});
    m_server->setFallback(again);
    const Status s = run(request());
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(m_server->requests().size(), 8);
    QCOMPARE(m_events.count(QStringLiteral("tool-result:list_files")), 8);
    // Each request carries every earlier step.
    QCOMPARE(QByteArray(body(7)).count(R"("role":"tool")"), 7);
}

void TestAgentLoop::unavailableAndInvalidCalls()
{
    // Three calls in one step: an unknown tool, truncated JSON, and arguments nested 300 levels
    // deep.
    m_server->enqueue(ScriptedResponse::sse(
        {callChunk(0, "d", "delete_book", R"({"all":1.0})"), callChunk(1, "r", "read_file", R"({"path":)"),
         callChunk(2, "n", "list_files", std::string(300, '[') + std::string(300, ']')),
         finishChunk("stop")}));
    m_server->enqueue(ScriptedResponse::sse({textChunk("好的"), finishChunk("stop")}));
    const Status s = run(request());
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(m_events, (QStringList{"tool-call:delete_book", "tool-call:read_file", "tool-call:list_files",
                                    "text:好的"}));
    QCOMPARE(m_server->requests().size(), 2);
    const auto second = nlohmann::json::parse(body(1).toStdString());
    const auto& messages = second["messages"];
    // 7 messages: 3 from the prompt, the assistant's calls and one tool message for each of the 3
    // calls.
    QCOMPARE(messages.size(), size_t(7));
    // Valid arguments go back re-serialised, so 1.0 becomes 1. Unparseable ones go back as "{}".
    QCOMPARE(messages[3]["tool_calls"][0]["function"]["arguments"].get<std::string>(),
             std::string(R"({"all":1})"));
    QCOMPARE(messages[3]["tool_calls"][1]["function"]["arguments"].get<std::string>(), std::string("{}"));
    QCOMPARE(
        QString::fromStdString(messages[4]["content"].get<std::string>()),
        QStringLiteral("Model tried to call unavailable tool 'delete_book'. Available tools: list_files, "
                       "read_file, search_files, edit_file."));
    QVERIFY(QString::fromStdString(messages[5]["content"].get<std::string>())
                .startsWith(QStringLiteral(
                    "Invalid input for tool read_file: JSON parsing failed: Text: {\"path\":.")));
    // Arguments nested too deeply to walk are refused, not followed down.
    QCOMPARE(messages[3]["tool_calls"][2]["function"]["arguments"].get<std::string>(), std::string("{}"));
    QCOMPARE(QString::fromStdString(messages[6]["content"].get<std::string>()),
             QStringLiteral("Invalid input for tool list_files: nested more than 256 levels deep"));
}

void TestAgentLoop::failures_data()
{
    QTest::addColumn<int>("scenario"); // index into m_scenarios
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QStringList>("events");

    // A Length-framed answer whose body is one piece.
    const auto status = [](int code, const QByteArray& reason, const QByteArray& body) {
        ScriptedResponse r;
        r.status = code;
        r.reason = reason;
        r.pieces = {body};
        r.framing = Framing::Length;
        return r;
    };
    const ScriptedResponse unauthorized =
        status(401, "Unauthorized",
               R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})");
    const ScriptedResponse limited =
        status(429, "Too Many Requests", R"({"error":{"message":"请求过于频繁"}})");
    const ScriptedResponse unavailable = status(503, "Service Unavailable", "<html>busy</html>");
    const ScriptedResponse bad = status(400, "Bad Request", R"({"error":"plain"})");
    const ScriptedResponse ok = ScriptedResponse::sse({textChunk("好"), finishChunk("stop")});
    // HTTP/2 answers carry no reason phrase; here an HTTP/1.1 server sends none.
    const ScriptedResponse notFound = status(404, "", "");
    const ScriptedResponse busyWithoutPhrase = status(503, "", "");
    const ScriptedResponse unknownWithoutPhrase = status(499, "", "");
    m_scenarios.clear();
    // Stores a response list and returns its index for the row.
    const auto scenario = [this](QList<ScriptedResponse> responses) {
        m_scenarios.append(std::move(responses));
        return int(m_scenarios.size() - 1);
    };

    // 401 is not retried, and the message comes from the error object.
    QTest::newRow("401 with an error object, no retry") << scenario(QList<ScriptedResponse>{unauthorized})
                                                        << "Incorrect API key provided" << 1 << QStringList{};
    QTest::newRow("429 three times") << scenario(QList<ScriptedResponse>{limited, limited, limited})
                                     << "Failed after 3 attempts. Last error: 请求过于频繁" << 3
                                     << QStringList{};
    // A body that is no error object leaves the reason phrase as the error. After three attempts
    // the last one's text is reported.
    QTest::newRow("status text when the body is not an error object")
        << scenario(QList<ScriptedResponse>{unavailable, unavailable, bad})
        << "Failed after 3 attempts. Last error: Bad Request" << 3 << QStringList{};
    // A retryable 503 followed by a 400 stops after the second attempt.
    QTest::newRow("non-retryable after a retry")
        << scenario(QList<ScriptedResponse>{unavailable, bad})
        << "Failed after 2 attempts with non-retryable error: 'Bad Request'" << 2 << QStringList{};
    QTest::newRow("first attempt not retryable")
        << scenario(QList<ScriptedResponse>{bad}) << "Bad Request" << 1 << QStringList{};
    QTest::newRow("retry then success")
        << scenario(QList<ScriptedResponse>{limited, ok}) << "" << 2 << QStringList{"text:好"};

    // With an empty reason phrase the text comes from the status code; 499 has no registered text
    // and yields "HTTP 499".
    QTest::newRow("no reason phrase")
        << scenario(QList<ScriptedResponse>{notFound}) << "Not Found" << 1 << QStringList{};
    QTest::newRow("no reason phrase, retried")
        << scenario(QList<ScriptedResponse>{busyWithoutPhrase, busyWithoutPhrase, busyWithoutPhrase})
        << "Failed after 3 attempts. Last error: Service Unavailable" << 3 << QStringList{};
    QTest::newRow("no phrase for an unregistered status")
        << scenario(QList<ScriptedResponse>{unknownWithoutPhrase}) << "HTTP 499" << 1 << QStringList{};

    // Some services answer 200 with a JSON error object instead of a stream.
    const auto jsonBody = [](const QByteArray& body) {
        ScriptedResponse r;
        r.headers = {{"Content-Type", "application/json"}};
        r.pieces = {body};
        r.framing = Framing::Length;
        return r;
    };
    QTest::newRow("200 with an error object")
        << scenario(QList<ScriptedResponse>{jsonBody(
               R"({"error":{"message":"quota exceeded","type":"insufficient_quota","code":"insufficient_quota"}})")})
        << "quota exceeded" << 1 << QStringList{};
    QTest::newRow("200 with code and message")
        << scenario(QList<ScriptedResponse>{jsonBody(
               R"({"code":"Arrearage","message":"Access denied, please make sure your account is in good standing.","request_id":"1"})")})
        << "Access denied, please make sure your account is in good standing." << 1 << QStringList{};
    QTest::newRow("200 with error_msg")
        << scenario(QList<ScriptedResponse>{
               jsonBody(R"({"error_code":18,"error_msg":"Open api qps request limit reached"})")})
        << "Open api qps request limit reached" << 1 << QStringList{};
    // The final event lacks its blank line and is still read when the stream ends.
    ScriptedResponse lastWithoutBlank = ScriptedResponse::sse({textChunk("尾")});
    lastWithoutBlank.pieces.append("data: " + finishChunk("stop"));
    QTest::newRow("last event without its blank line")
        << scenario(QList<ScriptedResponse>{lastWithoutBlank}) << "" << 1 << QStringList{"text:尾"};

    ScriptedResponse noFinish = ScriptedResponse::sse({textChunk("半句"), "[DONE]"});
    QTest::newRow("missing finish reason")
        << scenario(QList<ScriptedResponse>{noFinish}) << "Response stream ended without a finish reason."
        << 1 << QStringList{"text:半句"};
    // Length framing with breakOff: the text event arrives, then the connection closes before the
    // announced length.
    ScriptedResponse cut = ScriptedResponse::sse({textChunk("断")});
    cut.framing = Framing::Length;
    cut.breakOff = true;
    QTest::newRow("body breaks off") << scenario(QList<ScriptedResponse>{cut})
                                     << "Failed to process successful response" << 1
                                     << QStringList{"text:断"};
    ScriptedResponse errorChunk =
        ScriptedResponse::sse({textChunk("先"), R"({"error":{"message":"内容审核未通过","code":"1301"}})"});
    QTest::newRow("error chunk") << scenario(QList<ScriptedResponse>{errorChunk}) << "内容审核未通过" << 1
                                 << QStringList{"text:先"};
    ScriptedResponse nameless =
        ScriptedResponse::sse({callChunk(0, "x", nullptr, "{}"), finishChunk("tool_calls")});
    QTest::newRow("call never named") << scenario(QList<ScriptedResponse>{nameless})
                                      << "Expected 'function.name' to be a string." << 1 << QStringList{};
    // Close framing ends the body by closing the connection, which counts as a normal end.
    ScriptedResponse closeDelimited = ScriptedResponse::sse({textChunk("关"), finishChunk("stop")});
    closeDelimited.framing = Framing::Close;
    QTest::newRow("close-delimited body")
        << scenario(QList<ScriptedResponse>{closeDelimited}) << "" << 1 << QStringList{"text:关"};
}

void TestAgentLoop::failures()
{
    QFETCH(int, scenario);
    const QList<ScriptedResponse> responses = m_scenarios.value(scenario);
    QFETCH(QString, error);
    QFETCH(int, requests);
    QFETCH(QStringList, events);
    for (const ScriptedResponse& r : responses)
        m_server->enqueue(r);
    // The handler is restored right after the run, before any check can fail and return early, so
    // it never outlives this test.
    const auto previous = qInstallMessageHandler(capture);
    const Status s = run(request());
    qInstallMessageHandler(previous);
    if (error.isEmpty()) {
        QVERIFY2(s.ok(), qPrintable(s.error()));
        QVERIFY(captured.isEmpty());
    } else {
        QVERIFY(!s.ok());
        QCOMPARE(s.error(), error);
        // Exactly one warning, carrying the same error text the status returns.
        QCOMPARE(captured, QStringList{QStringLiteral("[agentService] stream error ") + error});
    }
    QCOMPARE(m_server->requests().size(), requests);
    QCOMPARE(m_events, events);
    // No logged line may contain the API key.
    for (const QString& line : std::as_const(captured))
        QVERIFY(!line.contains(QStringLiteral("sk-secret-key")));
}

void TestAgentLoop::failuresFromACustomProvider()
{
    // The same streams and the same texts when the service is one the author
    // added, reached through its own endpoint with its extra headers.
    useCustomProvider();
    // failures fetches the current row, since both data functions produce the same rows.
    failures();
    QVERIFY(!m_server->requests().isEmpty());
    for (const RecordedRequest& sent : m_server->requests()) {
        QCOMPARE(sent.target, QByteArray("/compatible-mode/v1/chat/completions"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer sk-secret-key"));
        QCOMPARE(sent.header("X-Gateway-Team"), QByteArray("writers"));
        QCOMPARE(sent.header("X-Trace"), QByteArray("on"));
    }
}

void TestAgentLoop::plainChatWithoutTools()
{
    // A local server without a key and without tools: the request offers no
    // tools and carries no Authorization header; the run is one answer.
    m_server->enqueue(ScriptedResponse::sse({textChunk("只用文字回答"), finishChunk("stop")}));
    AgentRequest r = request();
    r.tools.clear();
    r.apiKey.clear();
    // Marks the missing key as acceptable, so the run does not stop with NO_API_KEY.
    r.keyOptional = true;
    const Status s = run(std::move(r));
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(m_events, QStringList{"text:只用文字回答"});
    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest& sent = m_server->requests().first();
    QVERIFY(sent.header("Authorization").isEmpty());
    // Without tools, the body has neither "tools" nor "tool_choice".
    QCOMPARE(sent.body, QByteArray(R"({"model":"qwen-plus","temperature":0.65,"messages":)") + promptJson +
                            R"(,"stream":true})");
}

void TestAgentLoop::retryAfterHeader()
{
    // The computed wait would be ten minutes; the header asks for 20 ms.
    m_agent->retryBaseMs = 600000;
    ScriptedResponse limited;
    limited.status = 429;
    limited.reason = "Too Many Requests";
    // Both headers are sent; the 20 ms one decides the wait, otherwise the run would wait an hour.
    limited.headers = {{"retry-after-ms", "20"}, {"retry-after", "3600"}};
    limited.framing = Framing::Length;
    m_server->enqueue(limited);
    m_server->enqueue(ScriptedResponse::sse({textChunk("好"), finishChunk("stop")}));
    const Status s = run(request());
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(m_server->requests().size(), 2);
    // The retry resends the identical body.
    QCOMPARE(body(0), body(1));
}

// A retry never goes out before its delay has passed, measured at the server
// between the arrivals of the two requests. (A coarse timer fires up to 5 %
// early, so a few waits of this length nearly always catch one that does.)
void TestAgentLoop::retryWaitsTheWholeDelay_data()
{
    QTest::addColumn<int>("baseMs");
    QTest::addColumn<QByteArray>("header"); // "name: value" on each refusal, or empty
    QTest::addColumn<QList<int>>("delays");

    // Computed waits double from baseMs on each retry: 500, then 1000.
    QTest::newRow("computed waits") << 500 << QByteArray() << QList<int>{500, 1000};
    QTest::newRow("retry-after-ms") << 600000 << QByteArray("retry-after-ms: 700") << QList<int>{700, 700};
    QTest::newRow("short retry-after-ms")
        << 600000 << QByteArray("retry-after-ms: 450") << QList<int>{450, 450};
    // A retry-after of 1 second is a 1000 ms wait, after a single refusal.
    QTest::newRow("retry-after in seconds") << 600000 << QByteArray("retry-after: 1") << QList<int>{1000};
}

void TestAgentLoop::retryWaitsTheWholeDelay()
{
    QFETCH(int, baseMs);
    QFETCH(QByteArray, header);
    QFETCH(QList<int>, delays);
    m_agent->retryBaseMs = baseMs;
    ScriptedResponse limited;
    limited.status = 429;
    limited.reason = "Too Many Requests";
    limited.framing = Framing::Length;
    if (!header.isEmpty()) {
        const qsizetype colon = header.indexOf(':');
        // "name: value" is split at the first colon, and the value is trimmed.
        limited.headers = {{header.left(colon), header.mid(colon + 1).trimmed()}};
    }
    for (qsizetype i = 0; i < delays.size(); ++i)
        m_server->enqueue(limited);
    m_server->enqueue(ScriptedResponse::sse({textChunk("好"), finishChunk("stop")}));

    const Status s = run(request());
    QVERIFY2(s.ok(), qPrintable(s.error()));
    const auto& requests = m_server->requests();
    QCOMPARE(requests.size(), delays.size() + 1);
    for (qsizetype i = 0; i < delays.size(); ++i) {
        // The gap is measured between the server's arrival times, so it includes the client's own
        // delays.
        const auto gap = requests[i + 1].received - requests[i].received;
        const double gapMs = std::chrono::duration<double, std::milli>(gap).count();
        QVERIFY2(
            gap >= std::chrono::milliseconds(delays[i]),
            qPrintable(
                QStringLiteral("retry %1 after %2 ms, wanted %3 ms").arg(i + 1).arg(gapMs).arg(delays[i])));
    }
}

void TestAgentLoop::retryDelays_data()
{
    QTest::addColumn<QByteArray>("retryAfterMs");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<qint64>("computed");
    QTest::addColumn<qint64>("expected");

    // Each row gives both headers (null meaning absent), the computed wait and the wait
    // retryDelayMs must return.
    QTest::newRow("no header") << QByteArray() << QByteArray() << qint64(2000) << qint64(2000);
    QTest::newRow("milliseconds") << QByteArray("1500") << QByteArray() << qint64(2000) << qint64(1500);
    // A fractional millisecond value is truncated: 12.5 gives 12.
    QTest::newRow("milliseconds with fraction")
        << QByteArray("12.5") << QByteArray() << qint64(2000) << qint64(12);
    QTest::newRow("milliseconds win over seconds")
        << QByteArray("100") << QByteArray("5") << qint64(2000) << qint64(100);
    QTest::newRow("seconds") << QByteArray() << QByteArray("5") << qint64(2000) << qint64(5000);
    QTest::newRow("numeric prefix") << QByteArray() << QByteArray("3s") << qint64(2000) << qint64(3000);
    // An unreadable millisecond header is skipped, and the seconds header applies: 2 gives 2000.
    QTest::newRow("not a number falls back to seconds header")
        << QByteArray("soon") << QByteArray("2") << qint64(4000) << qint64(2000);
    QTest::newRow("negative ignored") << QByteArray("-5") << QByteArray() << qint64(2000) << qint64(2000);
    // A wait of 60 seconds or more is ignored, and the computed 4000 stands.
    QTest::newRow("a minute or more ignored")
        << QByteArray() << QByteArray("60") << qint64(4000) << qint64(4000);
    // 70000 ms is kept because it is below the computed 80000.
    QTest::newRow("long but below the computed wait")
        << QByteArray("70000") << QByteArray() << qint64(80000) << qint64(70000);
    QTest::newRow("HTTP date") << QByteArray() << QByteArray("Wed, 21 Oct 2015 07:28:10 GMT") << qint64(2000)
                               << qint64(10000);
    QTest::newRow("HTTP date in the past")
        << QByteArray() << QByteArray("Wed, 21 Oct 2015 07:27:00 GMT") << qint64(2000) << qint64(2000);
    QTest::newRow("garbage") << QByteArray() << QByteArray("later") << qint64(2000) << qint64(2000);
}

void TestAgentLoop::retryDelays()
{
    QFETCH(QByteArray, retryAfterMs);
    QFETCH(QByteArray, retryAfter);
    QFETCH(qint64, computed);
    QFETCH(qint64, expected);
    // A fixed now makes the date rows deterministic: 07:28:10 is 10 s later, giving 10000;
    // 07:27:00 is past, so the computed 2000 stands.
    const qint64 now =
        QDateTime::fromString(QStringLiteral("2015-10-21T07:28:00Z"), Qt::ISODate).toMSecsSinceEpoch();
    const auto header = [](const QByteArray& v) {
        // A null array, as QByteArray() is, stands for an absent header.
        return v.isNull() ? std::nullopt : std::optional<QByteArray>(v);
    };
    QCOMPARE(retryDelayMs(header(retryAfterMs), header(retryAfter), computed, now), expected);
}

void TestAgentLoop::cancelMidStream()
{
    // Only the first event is sent and the body is held open. The handler cancels on that first
    // event, and a cancelled run still reports success.
    ScriptedResponse held = ScriptedResponse::sse({textChunk("第一句"), textChunk("第二句")});
    held.pieces = {held.pieces.first()};
    held.hold = true;
    m_server->enqueue(held);
    AgentRequest r = request();
    auto token = r.signal;
    r.onEvent = [this, token](const AgentEvent& e) {
        m_events.append(describe(e));
        token->cancel();
    };
    const Status s = run(std::move(r));
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(m_events, QStringList{"text:第一句"});
    QCOMPARE(m_server->requests().size(), 1);
}

void TestAgentLoop::cancelDuringRetryWait()
{
    m_agent->retryBaseMs = 600000;
    ScriptedResponse limited;
    limited.status = 503;
    limited.framing = Framing::Length;
    m_server->enqueue(limited);
    AgentRequest r = request();
    auto token = r.signal;
    // Cancels 50 ms in, while the run waits out a retry delay computed from a base of 600000 ms.
    // No second request goes out.
    QTimer::singleShot(50, token.get(), [token] { token->cancel(); });
    const Status s = run(std::move(r));
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(m_server->requests().size(), 1);
}

void TestAgentLoop::noApiKey()
{
    AgentRequest r = request();
    r.apiKey.clear();
    const Status s = run(std::move(r));
    // The missing key is refused before any request reaches the server.
    QCOMPARE(s.error(), QStringLiteral("NO_API_KEY"));
    QVERIFY(m_server->requests().isEmpty());

    // An address outside the allowlist is the HTTP client's refusal, not retried.
    AgentRequest outside = request();
    outside.baseUrl = QStringLiteral("https://api.example.com/v1");
    // The expected warning is declared so that it neither fails the test nor goes unseen.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^\\[agentService\\] stream error")));
    const Status refused = run(std::move(outside));
    QCOMPARE(refused.error(),
             QStringLiteral(
                 "url not allowed on the configured scope: https://api.example.com/v1/chat/completions"));
}

void TestAgentLoop::editsTheBookEndToEnd()
{
    // The model reads a chapter, then writes a new version of it; the
    // arguments stream in small pieces with escapes split across them.
    const std::string args =
        R"({"path":"正文/第1章.md","content":"第一章 开篇\n\u300C你好\u300D","summary":"加一句"})";
    QList<QByteArray> events{callChunk(0, "r1", "read_file", R"({"path":"正文/第1章.md"})"),
                             finishChunk("tool_calls")};
    m_server->enqueue(ScriptedResponse::sse(events));
    QList<QByteArray> editing{callChunk(0, "e1", "edit_file", "")};
    for (size_t i = 0; i < args.size();) {
        // Whole UTF-8 characters, about five bytes at a time.
        size_t n = std::min<size_t>(5, args.size() - i);
        // The piece grows while the next byte is a UTF-8 continuation byte (10xxxxxx). A 5-byte
        // cut ending inside a three-byte character thus takes the rest of that character.
        while (i + n < args.size() && (static_cast<unsigned char>(args[i + n]) & 0xC0) == 0x80)
            ++n;
        editing.append(callChunk(0, nullptr, nullptr, args.substr(i, n)));
        i += n;
    }
    editing.append(finishChunk("tool_calls"));
    m_server->enqueue(ScriptedResponse::sse(editing));
    m_server->enqueue(ScriptedResponse::sse({textChunk("已改好。"), finishChunk("stop")}));

    const Status s = run(request());
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(m_server->requests().size(), 3);
    const QString chapter = m_book->path(QStringLiteral("正文/第1章.md"));
    QCOMPARE(m_book->readText(chapter).value_or(QString()), QStringLiteral("第一章 开篇\n「你好」"));
    QCOMPARE(m_applied.size(), 1);
    QCOMPARE(m_applied[0].oldText, QStringLiteral("第一章 开篇"));
    QCOMPARE(m_applied[0].delta, 4);

    QStringList previews = m_events.filter(QStringLiteral("tool-input:"));
    QVERIFY(previews.size() > 3);
    QCOMPARE(previews.last(), QStringLiteral("tool-input:正文/第1章.md|第一章 开篇\n「你好」"));
    for (const QString& p : std::as_const(previews)) // each a prefix of the final content
        QVERIFY2(QStringLiteral("第一章 开篇\n「你好」").startsWith(p.section(u'|', 1)), qPrintable(p));
    QCOMPARE(m_events.mid(m_events.size() - 3),
             (QStringList{"tool-call:edit_file", "tool-result:edit_file", "text:已改好。"}));
    // The edit tool's result text goes back to the model in the third request.
    QVERIFY(body(2).contains(R"({"role":"tool","tool_call_id":"e1","content":"已写入 9 字，等待用户审核"})"));
}

QTEST_GUILESS_MAIN(TestAgentLoop)
#include "tst_agentloop.moc"
