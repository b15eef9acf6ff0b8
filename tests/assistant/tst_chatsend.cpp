/*
 * Drives the chat store end to end against a local scripted HTTP server. Each test queues streamed
 * server-sent-event replies built by the helpers below, sends a message through AiChatStore and
 * waits for streaming to stop. It then checks the stored messages, the recorded request bodies and
 * headers, and the book's files on disk. init builds a fresh temporary book and wires file access,
 * book store, settings, skills, HTTP client, agent and chat store in dependency order, pointing
 * the assistant's endpoint hook at the loopback server; cleanup releases them in reverse.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include "assistant/agentservice.h"
#include "assistant/aichatstore.h"
#include "assistant/aisettingsstore.h"
#include "assistant/bookstoreaccess.h"
#include "assistant/booktools.h"
#include "assistant/boundbookaccess.h"
#include "assistant/customproviders.h"
#include "assistant/modelref.h"
#include "assistant/skillsstore.h"
#include "host/credentialstore.h"
#include "host/fileservice.h"
#include "host/httpclient.h"
#include "host/localstorage.h"
#include "loopbackserver.h"
#include "testsupport.h"
#include "waitresult.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/uistore.h"

using Json = nlohmann::ordered_json;

namespace {

// Builds one streamed completion event in the chat-completions delta shape: a single choice at
// index 0 carrying the given delta. The result is compact JSON text that ScriptedResponse::sse
// sends as one event.
QByteArray chunk(Json delta, const char* finish = nullptr)
{
    Json choice;
    choice["index"] = 0;
    choice["delta"] = std::move(delta);
    // finish_reason is always written, as JSON null until a reason is given, so only the event
    // that ends a turn carries a value.
    choice["finish_reason"] = finish ? Json(finish) : Json(nullptr);
    Json c;
    c["choices"] = Json::array({choice});
    return QByteArray::fromStdString(c.dump());
}

// A plain content delta; successive pieces are expected to join into the reply text.
QByteArray text(const char* t)
{
    return chunk({{"content", t}});
}

// A reasoning_content delta, which the tests expect to collect in the message's reasoning rather
// than its text.
QByteArray reasoning(const char* t)
{
    return chunk({{"reasoning_content", t}});
}

// An empty delta carrying only the end reason, such as "stop", "tool_calls" or a content-review
// reason.
QByteArray finish(const char* reason)
{
    return chunk(Json::object(), reason);
}

// Streams one edit_file call in pieces, all at tool-call index 0 so they join into a single call.
// The first piece carries id, type and name plus the start of the arguments; later pieces only
// append argument text. id defaults to call_1, and everyProposalNamesItsModel passes a distinct id
// per turn.
QByteArray toolArgs(const std::string& args, bool first, const char* id = "call_1")
{
    Json call;
    call["index"] = 0;
    if (first) {
        call["id"] = id;
        call["type"] = "function";
        call["function"] = {{"name", "edit_file"}, {"arguments", args}};
    } else {
        call["function"] = {{"arguments", args}};
    }
    return chunk({{"tool_calls", Json::array({call})}});
}

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// instead of failing the test.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Same as fileBytes but decoded as UTF-8; a missing chats.json yields empty text, so contains()
// checks stay false until the file is written.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Qt Test runs each slot with init before it and cleanup after it, once per row of its matching
// _data function.
class TestChatSend : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void streamsReasoningThenText();
    void editFileBecomesProposal();
    void notConfigured_data();
    void notConfigured();
    void customProvider_data();
    void customProvider();
    void stopBeforeAndAfterText_data();
    void stopBeforeAndAfterText();
    void newSendCancelsRunningOne();
    void failureTextInReply();
    void replyStaysWithItsConversation();
    void loadingABookStopsTheRun();
    void switchKeepsConversationsWithTheirBook();
    void toolsStayWithTheBookOfTheirSend();
    void streamedPathThroughLinkIsNotOpened();
    void contentReviewEndsReplyVisibly_data();
    void contentReviewEndsReplyVisibly();
    void everyProposalNamesItsModel();
    void contextSnippets();
    void noPreviousChapterForOtherFiles();
    void outsideTextNeverLeaves_data();
    void outsideTextNeverLeaves();
    void titleOfFirstMessage_data();
    void titleOfFirstMessage();

private:
    // Messages of the store's active session.
    QList<ChatMessage> messages() const { return m_chats->messages(); }
    // Parses the body of the i-th request the server recorded and returns its messages array; i
    // must be below the number of recorded requests.
    Json requestMessages(int i) const
    {
        return Json::parse(m_server->requests().at(i).body.toStdString())["messages"];
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_book;
    std::unique_ptr<LoopbackServer> m_server;
    std::shared_ptr<PermissionSet> m_permissions;
    std::unique_ptr<FileService> m_service;
    std::unique_ptr<FileOps> m_files;
    std::unique_ptr<UiStore> m_ui;
    std::unique_ptr<BookStore> m_bookStore;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<AiSettingsStore> m_settings;
    std::unique_ptr<SkillsStore> m_skills;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<AgentService> m_agent;
    std::unique_ptr<BookStoreAccess> m_access;
    std::unique_ptr<AiChatStore> m_chats;
};

void TestChatSend::init()
{
    // A new temporary directory for every test and row, so no files or saved chats carry over.
    m_dir = std::make_unique<QTemporaryDir>();
    m_book = m_dir->path() + QStringLiteral("/长夜");
    // Chapter 1 is short so it can be matched whole as the previous chapter.
    writeFixture(m_book + QStringLiteral("/正文/第1章.md"), "第一章的正文。");
    // Chapter 2 is "第二章" repeated 400 times, 1200 characters, long enough for contextSnippets to
    // see it cut to its first 800.
    writeFixture(m_book + QStringLiteral("/正文/第2章.md"),
                 QString(QStringLiteral("第二章")).repeated(400).toUtf8());
    // Leading spaces and a trailing newline let streamsReasoningThenText check that the rules text
    // is trimmed to "只写正文。" after its header.
    writeFixture(m_book + QStringLiteral("/.zentora/rules.md"), "  只写正文。\n");
    m_server = std::make_unique<LoopbackServer>();
    m_permissions = testPermissions(m_dir->path() + QStringLiteral("/home"));
    // Only the loopback server's origin, at its actual port, is allowed for HTTP.
    m_permissions->allowHttpOrigin(
        {QStringLiteral("http"), QStringLiteral("127.0.0.1"), int(m_server->port())});
    m_service = std::make_unique<FileService>(*m_permissions);
    m_files = std::make_unique<FileOps>(*m_service);
    m_ui = std::make_unique<UiStore>();
    m_bookStore = std::make_unique<BookStore>(*m_files, *m_ui);
    // The workspace must be loaded before the chat store loads the same book at the end of init.
    QVERIFY(waitResult(m_bookStore->loadWorkspace(m_book)).ok());
    m_storage = std::make_unique<LocalStorage>(m_dir->path() + QStringLiteral("/storage.json"));
    m_settings = std::make_unique<AiSettingsStore>(*m_storage,
                                                   CredentialStore(QStringLiteral("zentora-test-chatsend")));
    // Stored with surrounding spaces; the request is expected to carry "Bearer sk-test", so the
    // key is trimmed before use.
    m_settings->setProviderKey(QStringLiteral("deepseek"), QStringLiteral(" sk-test "));
    // Model references take the form provider/model.
    m_settings->setDefaultModel(QStringLiteral("deepseek/deepseek-chat"));
    m_skills = std::make_unique<SkillsStore>(*m_storage);
    m_http = std::make_unique<HttpClient>(*m_permissions);
    m_agent = std::make_unique<AgentService>(*m_http);
    m_access = std::make_unique<BookStoreAccess>(*m_bookStore, *m_files);
    m_chats = std::make_unique<AiChatStore>(*m_bookStore, *m_files, *m_ui);
    const QString endpoint = m_server->baseUrl() + QStringLiteral("/v1");
    // The hook maps a provider id to its base URL; here every catalogue provider is sent to the
    // loopback server's /v1.
    m_chats->setAssistant({m_agent.get(), m_settings.get(), m_skills.get(), m_access.get(),
                           [endpoint](const QString&) { return endpoint; }});
    m_chats->loadBook(m_book);
}

void TestChatSend::cleanup()
{
    // Let cancelled runs wind down, then tear down in reverse order of
    // construction: each store holds references to the ones before it.
    QTest::qWait(100);
    m_chats.reset();
    m_access.reset();
    m_agent.reset();
    m_http.reset();
    m_skills.reset();
    m_settings.reset();
    m_storage.reset();
    m_bookStore.reset();
    m_ui.reset();
    m_files.reset();
    m_service.reset();
    m_permissions.reset();
    m_server.reset();
    m_dir.reset();
}

void TestChatSend::streamsReasoningThenText()
{
    // An installed skill is expected to add an enabled-skills message after the rules message.
    m_skills->install(QStringLiteral("polish"));
    // Two reasoning pieces arrive before two text pieces; each kind is expected to join
    // separately.
    m_server->enqueue(ScriptedResponse::sse(
        {reasoning("先想"), reasoning("一想"), text("你"), text("好。"), finish("stop")}));
    m_chats->send(QStringLiteral("你好"));
    // The store reports streaming immediately after send returns, before any event has arrived.
    QVERIFY(m_chats->state().streaming);
    QTRY_VERIFY(!m_chats->state().streaming);
    const auto msgs = messages();
    QCOMPARE(msgs.size(), 2);
    QCOMPARE(msgs[0].role, QStringLiteral("user"));
    QCOMPARE(msgs[1].text, QStringLiteral("你好。"));
    QCOMPARE(msgs[1].reasoning.value_or(QString()), QStringLiteral("先想一想"));
    // The thinking flag is expected to be cleared once the reply ends.
    QVERIFY(!msgs[1].thinking);
    QCOMPARE(msgs[1].model, QStringLiteral("DeepSeek Chat (V3) · 深度求索"));

    const RecordedRequest& request = m_server->requests().at(0);
    QCOMPARE(request.header("authorization"), QByteArray("Bearer sk-test"));
    const Json sent = requestMessages(0);
    // Expected order of sent messages: base system prompt, project rules, skills, and the user's
    // message last.
    QCOMPARE(sent[0]["content"].get<std::string>(), baseSystemPrompt.toStdString());
    QCOMPARE(sent[1]["content"].get<std::string>(), std::string("【项目规则】\n只写正文。"));
    QVERIFY(QString::fromStdString(sent[2]["content"].get<std::string>())
                .startsWith(QStringLiteral("【已启用技能】\n【技能：文笔润色】")));
    QCOMPARE(sent.back()["role"].get<std::string>(), std::string("user"));
    QCOMPARE(sent.back()["content"].get<std::string>(), std::string("你好"));

    // The conversation reaches the book's file once the reply ends.
    QTRY_VERIFY(
        fileText(m_book + QStringLiteral("/.zentora/chats.json")).contains(QStringLiteral("先想一想")));
}

void TestChatSend::editFileBecomesProposal()
{
    const QString chapter = m_book + QStringLiteral("/正文/第1章.md");
    // The arguments JSON is split mid-string over three pieces and joins to path 正文/第1章.md with
    // content "新的第一章\n他来了。"; the \\n in the C string is a JSON newline escape.
    m_server->enqueue(ScriptedResponse::sse({reasoning("改写第一章"), toolArgs("", true),
                                             toolArgs("{\"path\":\"正文/第1章.md\",\"content\":\"新", false),
                                             toolArgs("的第一章\\n他来了", false), toolArgs("。\"}", false),
                                             finish("tool_calls")}));
    // Answers the follow-up request the agent sends after the tool call.
    m_server->enqueue(ScriptedResponse::sse({text("已改写。"), finish("stop")}));
    QStringList typed;
    // Records each distinct aiTyping text seen on every BookStore change, so the test can show the
    // edit was previewed while its arguments were still arriving.
    connect(m_bookStore.get(), &BookStore::changed, this, [&] {
        if (const auto& t = m_bookStore->state().aiTyping; t && (typed.isEmpty() || typed.last() != t->text))
            typed << t->text;
    });
    m_chats->send(QStringLiteral("改写第一章"));
    QTRY_VERIFY(!m_chats->state().streaming);

    QCOMPARE(fileText(chapter), QStringLiteral("新的第一章\n他来了。"));
    // This text is the content before the final "。" piece arrived, so its presence proves the
    // preview followed partial arguments.
    QVERIFY(typed.contains(QStringLiteral("新的第一章\n他来了")));
    // After the run the typing preview is either cleared or marked done.
    QVERIFY(!m_bookStore->state().aiTyping || m_bookStore->state().aiTyping->done);
    const auto msgs = messages();
    QCOMPARE(msgs.size(), 2); // the placeholder made way for the proposal; the summary was dropped
    QVERIFY(msgs[1].proposal);
    QCOMPARE(msgs[1].reasoning.value_or(QString()), QStringLiteral("改写第一章"));
    QCOMPARE(msgs[1].proposal->name, QStringLiteral("正文/第1章.md"));
    QCOMPARE(msgs[1].proposal->oldText.value_or(QString()), QStringLiteral("第一章的正文。"));
    QCOMPARE(msgs[1].proposal->status, QStringLiteral("pending"));
    // One request for the tool-call turn and one for the follow-up.
    QCOMPARE(m_server->requests().size(), 2);

    // Reverting without a hand edit asks nothing and restores the old text.
    waitResult([&]() -> QCoro::Task<bool> {
        co_await m_chats->revertProposal(msgs[1].id);
        co_return true;
    }());
    QCOMPARE(fileText(chapter), QStringLiteral("第一章的正文。"));
    QCOMPARE(messages()[1].proposal->status, QStringLiteral("reverted"));
}

void TestChatSend::notConfigured_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("expected");
    // Each row gives the model reference and the exact reply text expected when send cannot start.
    QTest::newRow("provider without key")
        << "kimi/moonshot-v1-32k"
        << "尚未配置 月之暗面 Kimi 的 API Key，请在 设置 → 模型服务 中填写后重试。";
    QTest::newRow("own remote service without key")
        << "custom-gw/gpt-x"
        << "尚未配置 公司网关 的 API Key，请在 设置 → 模型服务 中填写后重试。";
    // A provider id with no entry gets the generic no-model message instead of a message naming a
    // provider.
    QTest::newRow("unknown provider") << "foo/bar"
                                      << "尚未选择可用模型，请在 设置 → 模型服务 中配置 API Key 并启用模型。";
}

void TestChatSend::notConfigured()
{
    QFETCH(QString, model);
    QFETCH(QString, expected);
    // The row's custom- reference is only a marker; the real reference uses the id returned by
    // addCustomProvider, which is given an empty key.
    if (model.startsWith(QStringLiteral("custom-"))) {
        // A service elsewhere needs its key; the record names it as the author added it.
        CustomProviderInput input;
        input.name = QStringLiteral("公司网关");
        input.baseUrl = QStringLiteral("https://gateway.example.com/v1");
        const QString id = m_settings->addCustomProvider(input, {}).value();
        m_settings->setCustomModels(id, {QStringLiteral("gpt-x")});
        model = makeModelRef(id, QStringLiteral("gpt-x"));
    }
    m_settings->setDefaultModel(model);
    m_chats->send(QStringLiteral("在吗"));
    // Without a usable key send finishes at once: not streaming right after the call, and no
    // request reaches the server.
    QVERIFY(!m_chats->state().streaming);
    QCOMPARE(messages().last().text, expected);
    QVERIFY(!messages().last().thinking);
    QVERIFY(m_server->requests().isEmpty());
}

void TestChatSend::customProvider_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("tools");
    QTest::addColumn<QString>("headers");
    // Columns: the key stored for the custom provider, whether it accepts tools, and an extra
    // header line.
    QTest::newRow("local server, no key") << "" << true << "";
    QTest::newRow("local server without tools") << "" << false << "";
    // Surrounding spaces check trimming of the key; the header line checks that extra headers are
    // forwarded.
    QTest::newRow("key and extra headers") << " sk-own " << true << "X-Team: writers";
}

void TestChatSend::customProvider()
{
    QFETCH(QString, key);
    QFETCH(bool, tools);
    QFETCH(QString, headers);
    // The catalogue's address hook points elsewhere: the author's own service
    // is always asked at its own address.
    m_chats->setAssistant({m_agent.get(), m_settings.get(), m_skills.get(), m_access.get(),
                           [](const QString&) { return QStringLiteral("http://127.0.0.1:1/v1"); }});
    CustomProviderInput input;
    input.name = QStringLiteral("本地模型");
    // The provider's own base URL is a /local/v1 path on the loopback server, so the request
    // target proves it was used instead of the hook's port-1 address.
    input.baseUrl = m_server->baseUrl() + QStringLiteral("/local/v1");
    input.headers = headers;
    input.acceptsTools = tools;
    const QString id = m_settings->addCustomProvider(input, key).value();
    m_settings->setCustomModels(id, {QStringLiteral("qwen2.5:7b")});
    m_settings->setDefaultModel(makeModelRef(id, QStringLiteral("qwen2.5:7b")));

    m_server->enqueue(ScriptedResponse::sse({text("本地回答。"), finish("stop")}));
    m_chats->send(QStringLiteral("你好"));
    QTRY_VERIFY(!m_chats->state().streaming);
    const auto msgs = messages();
    QCOMPARE(msgs.last().text, QStringLiteral("本地回答。"));
    // The label shows the model, then the provider's name, plus a chat-only note when the provider
    // takes no tools.
    QCOMPARE(msgs.last().model, tools ? QStringLiteral("qwen2.5:7b · 本地模型")
                                      : QStringLiteral("qwen2.5:7b · 本地模型 · 纯对话（不支持工具）"));

    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest& sent = m_server->requests().first();
    QCOMPARE(sent.target, QByteArray("/local/v1/chat/completions"));
    // A key that is empty or only spaces sends no Authorization header at all.
    QCOMPARE(sent.header("authorization"), key.trimmed().isEmpty() ? QByteArray() : "Bearer sk-own");
    if (!headers.isEmpty())
        QCOMPARE(sent.header("x-team"), QByteArray("writers"));
    const Json body = Json::parse(sent.body.toStdString());
    QCOMPARE(body["model"].get<std::string>(), std::string("qwen2.5:7b"));
    // tools and tool_choice are both sent or both left out, following acceptsTools.
    QCOMPARE(body.contains("tools"), tools);
    QCOMPARE(body.contains("tool_choice"), tools);
    // Without tools the model is told it cannot reach the files.
    QCOMPARE(QString::fromStdString(body["messages"][1]["content"].get<std::string>())
                 .startsWith(QStringLiteral("【说明】")),
             !tools);
}

void TestChatSend::stopBeforeAndAfterText_data()
{
    QTest::addColumn<bool>("withText");
    QTest::newRow("before any text") << false;
    QTest::newRow("after some text") << true;
}

void TestChatSend::stopBeforeAndAfterText()
{
    QFETCH(bool, withText);
    // A held response sends its pieces and then keeps the connection open without an end event, so
    // the run streams until it is stopped.
    ScriptedResponse held =
        ScriptedResponse::sse(withText ? QList<QByteArray>{text("半句")} : QList<QByteArray>{});
    held.hold = true;
    m_server->enqueue(held);
    m_chats->send(QStringLiteral("写一段"));
    // Wait until the run is really in flight: with text, until the partial text shows; without,
    // until the server has recorded the request.
    if (withText)
        QTRY_COMPARE(messages().last().text, QStringLiteral("半句"));
    else
        QTRY_COMPARE(m_server->requests().size(), 1);
    m_chats->stop();
    QTRY_VERIFY(!m_chats->state().streaming);
    QVERIFY(messages().last().stopped);
    // A stopped reply keeps its partial text; with none, it shows the stop placeholder instead.
    QCOMPARE(messages().last().text, withText ? QStringLiteral("半句") : QStringLiteral("（已停止生成）"));
}

void TestChatSend::newSendCancelsRunningOne()
{
    // The first reply stays open after "第一"; the second queued reply completes normally.
    ScriptedResponse held = ScriptedResponse::sse({text("第一")});
    held.hold = true;
    m_server->enqueue(held);
    m_server->enqueue(ScriptedResponse::sse({text("第二个回答"), finish("stop")}));
    m_chats->send(QStringLiteral("一"));
    QTRY_COMPARE(messages().last().text, QStringLiteral("第一"));
    // Sending while the first run still streams cancels it, and the store goes on streaming for
    // the new run.
    m_chats->send(QStringLiteral("二"));
    QVERIFY(m_chats->state().streaming);
    QTRY_VERIFY(!m_chats->state().streaming);
    const auto msgs = messages();
    // User one, the stopped partial reply, user two, and the complete second reply.
    QCOMPARE(msgs.size(), 4);
    QVERIFY(msgs[1].stopped);
    QCOMPARE(msgs[3].text, QStringLiteral("第二个回答"));
}

void TestChatSend::failureTextInReply()
{
    // A 401 with a length-framed JSON error body; the expected reply names the provider and quotes
    // the service's error message.
    ScriptedResponse unauthorized;
    unauthorized.status = 401;
    unauthorized.reason = "Unauthorized";
    unauthorized.framing = ScriptedResponse::Framing::Length;
    unauthorized.pieces = {R"({"error":{"message":"Invalid API key","type":"auth"}})"};
    m_server->enqueue(unauthorized);
    m_chats->send(QStringLiteral("你好"));
    QTRY_VERIFY(!m_chats->state().streaming);
    QCOMPARE(messages().last().text,
             QStringLiteral("⚠ 调用 深度求索 失败：Invalid API key\n（请检查设置中的 API Key 与网络）"));
}

void TestChatSend::replyStaysWithItsConversation()
{
    ScriptedResponse slow = ScriptedResponse::sse({text("第一段，"), text("第二段。"), finish("stop")});
    // Pauses between pieces keep the reply arriving after the session changes.
    slow.pauseMs = 150;
    m_server->enqueue(slow);
    const QString first = m_chats->state().activeSessionId;
    m_chats->send(QStringLiteral("写两段"));
    // Wait until the first piece has landed in the reply.
    QTRY_VERIFY(!m_chats->messages().isEmpty() && !m_chats->messages().last().text.isEmpty());
    // The new session becomes active while the reply is still streaming; its remaining pieces must
    // still go to the original session.
    m_chats->newSession();
    QVERIFY(m_chats->state().activeSessionId != first);
    QTRY_VERIFY(!m_chats->state().streaming);
    QVERIFY(m_chats->messages().isEmpty());
    m_chats->switchSession(first);
    // Both pieces, joined, are found in the original session.
    QCOMPARE(m_chats->messages().last().text, QStringLiteral("第一段，第二段。"));
}

void TestChatSend::loadingABookStopsTheRun()
{
    ScriptedResponse held = ScriptedResponse::sse({text("写到一半")});
    held.hold = true;
    m_server->enqueue(held);
    m_chats->send(QStringLiteral("写"));
    QTRY_COMPARE(messages().last().text, QStringLiteral("写到一半"));
    const QString other = m_dir->path() + QStringLiteral("/另一本");
    writeFixture(other + QStringLiteral("/a.md"), "x");
    QVERIFY(waitResult(m_bookStore->loadWorkspace(other)).ok());
    // Loading another book while streaming ends the run at once and leaves the new book with one
    // empty session.
    m_chats->loadBook(other);
    QVERIFY(!m_chats->state().streaming);
    QCOMPARE(m_chats->state().sessions.size(), 1);
    QVERIFY(m_chats->messages().isEmpty());
    // Gives any late piece or save time to happen before checking that none reached the second
    // book.
    QTest::qWait(700);
    // Nothing of the first book's reply reaches the second book.
    QVERIFY(m_chats->messages().isEmpty());
    // The first book's user text must not appear in the second book's saved chats; a missing file
    // gives empty text and passes.
    QVERIFY(!fileText(other + QStringLiteral("/.zentora/chats.json")).contains(QStringLiteral("写")));
}

void TestChatSend::contextSnippets()
{
    const QString second = m_book + QStringLiteral("/正文/第2章.md");
    // The open chapter 2 becomes the current chapter, making chapter 1 the previous one.
    m_bookStore->openDoc(second);
    QTRY_VERIFY(!m_bookStore->state().content.isEmpty());
    writeFixture(m_book + QStringLiteral("/人设/主角.md"), "林远，二十岁。");
    writeFixture(m_book + QStringLiteral("/素材/地图.md"), "北境。");
    // Refresh so the new files are in the book's tree before they are quoted or attached.
    QCoro::waitFor(m_bookStore->refresh());
    m_chats->setContextRef(m_book + QStringLiteral("/人设/主角.md"));
    m_chats->addAttachment(m_book + QStringLiteral("/素材/地图.md"));
    // A repeat of the same attachment and a path outside the book are both expected to be ignored,
    // leaving one attachment.
    m_chats->addAttachment(m_book + QStringLiteral("/素材/地图.md"));
    m_chats->addAttachment(m_dir->path() + QStringLiteral("/elsewhere.md"));
    QCOMPARE(m_chats->state().attachments.size(), 1);

    m_server->enqueue(ScriptedResponse::sse({text("好"), finish("stop")}));
    m_chats->send(QStringLiteral("继续"));
    QTRY_VERIFY(!m_chats->state().streaming);
    // Labels come in order current chapter, previous chapter, quote, attachment; attachments are
    // cleared by the send.
    QCOMPARE(messages()[0].context,
             (QStringList{"当前章节 第2章.md", "前情 第1章.md", "引用 主角.md", "附件 地图.md"}));
    QVERIFY(m_chats->state().attachments.isEmpty());
    const Json sent = requestMessages(0);
    QCOMPARE(sent.size(), size_t(2 + 4 + 1)); // prompt, rules, four snippets, the message
    const QString current = QString::fromStdString(sent[2]["content"].get<std::string>());
    // The 1200-character chapter is cut to its first 800 characters, 266 full repeats plus two
    // more characters.
    QCOMPARE(current, QStringLiteral("【上下文 当前章节 第2章.md】\n") +
                          QString(QStringLiteral("第二章")).repeated(400).left(800));
    QCOMPARE(QString::fromStdString(sent[3]["content"].get<std::string>()),
             QStringLiteral("【上下文 前情 第1章.md】\n第一章的正文。"));

    // With context off nothing is gathered.
    m_chats->toggleQuote();
    m_server->enqueue(ScriptedResponse::sse({text("好"), finish("stop")}));
    m_chats->send(QStringLiteral("再来"));
    QTRY_VERIFY(!m_chats->state().streaming);
    QCOMPARE(requestMessages(1).size(), size_t(3));
}

void TestChatSend::noPreviousChapterForOtherFiles()
{
    // A .txt file in the chapter folder: only the current-chapter snippet is expected, with no
    // previous chapter.
    const QString notes = m_book + QStringLiteral("/正文/笔记.txt");
    writeFixture(notes, "随手记下的想法。");
    QCoro::waitFor(m_bookStore->refresh());
    m_bookStore->openDoc(notes);
    QTRY_VERIFY(!m_bookStore->state().content.isEmpty());
    QStringList labels;
    // gatherContextSnippets can be checked directly, without sending.
    for (const ContextSnippet& snippet : m_chats->gatherContextSnippets())
        labels << snippet.label;
    QCOMPARE(labels, QStringList{QStringLiteral("当前章节 笔记.txt")});
}

void TestChatSend::switchKeepsConversationsWithTheirBook()
{
    const QString other = m_dir->path() + QStringLiteral("/另一本");
    writeFixture(other + QStringLiteral("/a.md"), "x");
    // The other book starts with one saved session; its file must stay byte for byte the same,
    // proving no save of the first book landed in it.
    const QByteArray otherChats = R"({
  "sessions": [
    {
      "id": "s1",
      "title": "另一本的对话",
      "messages": [],
      "createdAt": 1,
      "updatedAt": 1
    }
  ]
})";
    writeFixture(other + QStringLiteral("/.zentora/chats.json"), otherChats);

    // A reply still streaming when the author switches books.
    ScriptedResponse held = ScriptedResponse::sse({text("写到一半")});
    held.hold = true;
    m_server->enqueue(held);
    m_chats->send(QStringLiteral("写"));
    QTRY_COMPARE(messages().last().text, QStringLiteral("写到一半"));

    // The switch as the library makes it: leave the book, open the other
    // folder, then load its conversations.
    m_chats->leaveBook();
    auto loading = m_bookStore->loadWorkspace(other);
    QCOMPARE(m_bookStore->state().workspacePath, other); // the new folder is open while it is read
    QTRY_VERIFY(!m_chats->state().streaming);            // the stopped reply ends in this window
    m_chats->newSession();                               // and so does a save of the old book
    QVERIFY(waitResult(std::move(loading)).ok());
    m_chats->loadBook(other);

    // Compared as raw bytes, so even a rewrite with the same content would show up as changed
    // formatting.
    QCOMPARE(fileBytes(other + QStringLiteral("/.zentora/chats.json")), otherChats);
    const QString first = fileText(m_book + QStringLiteral("/.zentora/chats.json"));
    QVERIFY(first.contains(QStringLiteral("写到一半")));
    // The stopped reply was saved to the first book with its stopped flag set.
    QVERIFY(first.contains(QStringLiteral("\"stopped\": true")));
    QCOMPARE(m_chats->state().sessions.size(), 1);
    QCOMPARE(m_chats->state().sessions[0].title, QStringLiteral("另一本的对话"));
}

void TestChatSend::toolsStayWithTheBookOfTheirSend()
{
    const QString other = m_dir->path() + QStringLiteral("/另一本");
    writeFixture(other + QStringLiteral("/a.md"), "另一本的正文");
    // Bound to the first book; after the workspace moves on, it keeps reporting that folder.
    BoundBookAccess bound(*m_access, m_book);
    QVERIFY(bound.readText(m_book + QStringLiteral("/正文/第1章.md")).has_value());

    QVERIFY(waitResult(m_bookStore->loadWorkspace(other)).ok());
    QCOMPARE(bound.bookFolder(), m_book);
    // It sees an empty tree and refuses to read files of the book now open.
    QVERIFY(bound.tree().isEmpty());
    QVERIFY(!bound.readText(other + QStringLiteral("/a.md")).has_value());
    // A write into the other book must fail and leave its file untouched.
    const Status written =
        waitResult(bound.applyDocEdit(other + QStringLiteral("/a.md"), QStringLiteral("覆盖")));
    QVERIFY(!written.ok());
    QCOMPARE(fileText(other + QStringLiteral("/a.md")), QStringLiteral("另一本的正文"));
}

void TestChatSend::outsideTextNeverLeaves_data()
{
    // `target`: "out:" names a place in a folder beside the book, "book:" one
    // inside it. `use`: how the link's text would travel ("previous": the link
    // lies just before the open 第2章.md; one leading out is passed over for
    // 第1章.md). `pick`: the file quoted or attached.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QStringList>("labels");
    // Converts the UTF-8 C strings to QString and adds one row.
    const auto row = [](const char* name, const char* link, const char* target, const char* use,
                        const char* pick, const QStringList& labels) {
        QTest::newRow(name) << QString::fromUtf8(link) << QString::fromUtf8(target) << QString::fromUtf8(use)
                            << QString::fromUtf8(pick) << labels;
    };

    const QString current = QStringLiteral("当前章节 第2章.md");
    const QString previous = QStringLiteral("前情 第1章.md");
    // The labels expected when a link's text is dropped: only the current and previous chapter.
    const QStringList own{current, previous};
    row("previous chapter, file link leading out", "正文/第1章续.md", "out:secret.md", "previous", "", own);
    row("quote, file link leading out", "人设/秘密.md", "out:secret.md", "quote", "人设/秘密.md", own);
    row("quote, in a folder link leading out", "外部", "out:", "quote", "外部/secret.md", own);
    row("attachment, file link leading out", "人设/秘密.md", "out:secret.md", "attach", "人设/秘密.md", own);
    row("attachment, in a folder link leading out", "外部", "out:", "attach", "外部/secret.md", own);
    row("rules file linked out", ".zentora/rules.md", "out:secret.md", "rules", "", own);
    row("rules file in a folder link leading out", ".zentora", "out:", "rules", "", own);
    // Dangling links point at a missing file; the quote or attachment is expected to be dropped
    // without a label.
    row("quote, dangling link", "人设/断.md", "out:missing.md", "quote", "人设/断.md", own);
    row("attachment, dangling link", "人设/断.md", "out:missing.md", "attach", "人设/断.md", own);

    // Links whose target is inside the book carry its text like any file.
    row("previous chapter, link inside the book", "正文/第1章续.md", "book:设定/规则.md", "previous", "",
        {current, QStringLiteral("前情 第1章续.md")});
    row("quote, link inside the book", "人设/别名.md", "book:设定/规则.md", "quote", "人设/别名.md",
        {current, previous, QStringLiteral("引用 别名.md")});
    row("attachment, link inside the book", "人设/别名.md", "book:设定/规则.md", "attach", "人设/别名.md",
        {current, previous, QStringLiteral("附件 别名.md")});
    row("rules file linked inside the book", ".zentora/rules.md", "book:设定/规则.md", "rules", "", own);
}

void TestChatSend::outsideTextNeverLeaves()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QString, use);
    QFETCH(QString, pick);
    QFETCH(QStringList, labels);

    // Marker bytes written into files outside and inside the book; the request body is searched
    // for them.
    const QByteArray outsideMark = "OUTSIDE-7f3a";
    const QByteArray insideMark = "INSIDE-2b81";
    const QString outside = m_dir->path() + QStringLiteral("/别处");
    writeFixture(outside + QStringLiteral("/secret.md"), "书外的秘密 " + outsideMark);
    writeFixture(outside + QStringLiteral("/rules.md"), "书外的规则 " + outsideMark);
    writeFixture(m_book + QStringLiteral("/设定/规则.md"), "书里的设定 " + insideMark);
    // The path inside the book where the link will sit.
    const QString at = m_book + u'/' + link;
    // Clears whatever is at the link's path: removeRecursively drops a folder and returns true
    // when nothing is there, mkpath makes the parent, and QFile::remove drops a plain file such as
    // the existing rules.md.
    QVERIFY(QDir(at).removeRecursively() && QDir().mkpath(QFileInfo(at).path()));
    QFile::remove(at);
    const bool out = target.startsWith(QLatin1String("out:"));
    // mid(4) and mid(5) strip the out: and book: prefixes; a bare out: links to the outside folder
    // itself.
    QVERIFY(QFile::link(out ? outside + u'/' + target.mid(4) : m_book + u'/' + target.mid(5), at));
    // Refresh so the tree sees the new link.
    QCoro::waitFor(m_bookStore->refresh());
    m_bookStore->openDoc(m_book + QStringLiteral("/正文/第2章.md"));
    QTRY_VERIFY(!m_bookStore->state().content.isEmpty());
    if (use == QLatin1String("quote"))
        m_chats->setContextRef(m_book + u'/' + pick);
    else if (use == QLatin1String("attach"))
        m_chats->addAttachment(m_book + u'/' + pick);

    m_server->enqueue(ScriptedResponse::sse({text("好"), finish("stop")}));
    m_chats->send(QStringLiteral("继续"));
    QTRY_VERIFY(!m_chats->state().streaming);
    QCOMPARE(m_server->requests().size(), 1);
    const QByteArray body = m_server->requests().at(0).body;
    QVERIFY(!body.isEmpty());
    // The outside marker must never be sent; on failure the body is printed.
    QVERIFY2(!body.contains(outsideMark), body.constData());
    // The inside marker is sent exactly when the link points inside the book.
    QCOMPARE(body.contains(insideMark), !out);
    QCOMPARE(messages()[0].context, labels);
    bool rules = false;
    // Looks through every sent message for one starting with the rules header.
    for (const auto& message : requestMessages(0))
        rules = rules ||
                QString::fromStdString(message["content"].get<std::string>()).startsWith(u"【项目规则】");
    // The book's own rules go as ever unless the link replaced them.
    QCOMPARE(rules, use != QLatin1String("rules") || !out);
}

void TestChatSend::streamedPathThroughLinkIsNotOpened()
{
    const QString outside = m_dir->path() + QStringLiteral("/outside.md");
    writeFixture(outside, "书外的文字");
    // A link in the chapter folder whose target is a file outside the book.
    QVERIFY(QFile::link(outside, m_book + QStringLiteral("/正文/链接.md")));
    QCoro::waitFor(m_bookStore->refresh());

    // The model tries to edit the link; the test expects no typing preview, no document opened and
    // the outside file unchanged.
    m_server->enqueue(ScriptedResponse::sse({toolArgs("", true),
                                             toolArgs("{\"path\":\"正文/链接.md\",\"content\":\"改", false),
                                             toolArgs("写\\n书外\"}", false), finish("tool_calls")}));
    // Answers the follow-up request after the refused tool call.
    m_server->enqueue(ScriptedResponse::sse({text("写不了。"), finish("stop")}));
    bool typed = false;
    connect(m_bookStore.get(), &BookStore::changed, this,
            [&] { typed = typed || m_bookStore->state().aiTyping.has_value(); });
    m_chats->send(QStringLiteral("改链接"));
    QTRY_VERIFY(!m_chats->state().streaming);

    QVERIFY(!typed);
    QVERIFY(m_bookStore->state().activeDoc.isEmpty());
    QVERIFY(m_bookStore->state().openTabs.isEmpty());
    QCOMPARE(fileText(outside), QStringLiteral("书外的文字"));
}

void TestChatSend::contentReviewEndsReplyVisibly_data()
{
    QTest::addColumn<QByteArrayList>("events");
    QTest::addColumn<QString>("expected");
    // The review line is the whole reply when no text came; after text it follows a blank line.
    const QString line =
        QStringLiteral("（回复被服务方的内容审核中止 Stopped by the service's content review）");
    QTest::newRow("content_filter, no text") << QByteArrayList{finish("content_filter")} << line;
    QTest::newRow("sensitive after some text")
        << QByteArrayList{text("他推开门，"), finish("sensitive")} << QStringLiteral("他推开门，\n\n") + line;
}

void TestChatSend::contentReviewEndsReplyVisibly()
{
    QFETCH(QByteArrayList, events);
    QFETCH(QString, expected);
    m_server->enqueue(ScriptedResponse::sse(events));
    m_chats->send(QStringLiteral("写一段"));
    QTRY_VERIFY(!m_chats->state().streaming);
    QCOMPARE(messages().size(), 2);
    QCOMPARE(messages().last().text, expected);
    // Ended by the service, so the reply is not marked as stopped by the user.
    QVERIFY(!messages().last().stopped);
    // Looks for the last 20 characters of the reply in the saved chats to show the ending reached
    // disk.
    QTRY_VERIFY(fileText(m_book + QStringLiteral("/.zentora/chats.json")).contains(expected.right(20)));
}

void TestChatSend::everyProposalNamesItsModel()
{
    // Three tool-call turns, then a closing text turn. Only two proposals are expected, though the
    // third turn targets 第3章.txt, which the book lacks, and every ai message is expected to carry
    // the same model label.
    m_server->enqueue(ScriptedResponse::sse(
        {toolArgs("{\"path\":\"正文/第1章.md\",\"content\":\"一\"}", true, "call_1"), finish("tool_calls")}));
    m_server->enqueue(ScriptedResponse::sse(
        {toolArgs("{\"path\":\"正文/第2章.md\",\"content\":\"二\"}", true, "call_2"), finish("tool_calls")}));
    m_server->enqueue(
        ScriptedResponse::sse({toolArgs("{\"path\":\"正文/第3章.txt\",\"content\":\"三\"}", true, "call_3"),
                               finish("tool_calls")}));
    m_server->enqueue(ScriptedResponse::sse({text("都改好了。"), finish("stop")}));
    m_chats->send(QStringLiteral("改两章"));
    QTRY_VERIFY(!m_chats->state().streaming);

    const auto msgs = messages();
    int proposals = 0;
    for (const ChatMessage& m : msgs) {
        if (m.role != QLatin1String("ai"))
            continue;
        proposals += m.proposal ? 1 : 0;
        QCOMPARE(m.model, QStringLiteral("DeepSeek Chat (V3) · 深度求索"));
    }
    QCOMPARE(proposals, 2);
}
void TestChatSend::titleOfFirstMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    // Runs of white space, newlines included, become one space and the ends are trimmed; the 26
    // characters left are cut to 24 plus an ellipsis.
    QTest::newRow("long, ASCII white space")
        << QStringLiteral("  第一章  需要\n\n改写得更紧凑一些，尤其是开头的那段对话  ")
        << QStringLiteral("第一章 需要 改写得更紧凑一些，尤其是开头的那段…");
    QTest::newRow("short") << QStringLiteral("短") << QStringLiteral("短");
    // Ideographic and no-break spaces count as white space and collapse the same way.
    QTest::newRow("ideographic and no-break spaces")
        << QStringLiteral("\u3000第一章\u3000\u3000开头\u00a0\u00a0改写\u3000")
        << QStringLiteral("第一章 开头 改写");
}

void TestChatSend::titleOfFirstMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    // titleFor is static, so no store state is involved.
    QCOMPARE(AiChatStore::titleFor(text), title);
}

// A GUI-less application still runs the event loop that QTRY checks, the sockets and the
// coroutines depend on.
QTEST_GUILESS_MAIN(TestChatSend)
#include "tst_chatsend.moc"
