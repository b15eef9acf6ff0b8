/*
 * Drives the assembled application through whole conversations in the assistant panel, with a
 * loopback server replaying scripted model streams. start builds the application on temporary
 * folders and points it at the server, and say types and sends a prompt. The tests then wait for
 * streaming to end and inspect the last message view and the chapter file. One test keeps, reverts
 * and inserts assistant output; the other checks that replacing a selection changes the selected
 * occurrence when the same words also appear earlier.
 */
#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include "application.h"
#include "loopbackserver.h"
#include "options.h"
#include "testsupport.h"
#include "ui/assistant/assistantpanel.h"
#include "ui/assistant/inputarea.h"
#include "ui/assistant/markdownview.h"
#include "ui/assistant/messagelist.h"
#include "ui/assistant/panelbutton.h"
#include "ui/assistant/promptedit.h"
#include "ui/assistant/proposalcard.h"
#include "ui/assistant/replycard.h"
#include "ui/assistant/thinkingblock.h"
#include "ui/editor/editorarea.h"
#include "ui/editor/editorsurface.h"

namespace {

using Json = nlohmann::ordered_json;

// Builds one streamed chat-completion chunk: a single choice at index 0 carrying delta, with
// finish_reason null except on the final chunk.
QByteArray chunk(Json delta, const char* finish = nullptr)
{
    Json choice;
    choice["index"] = 0;
    choice["delta"] = std::move(delta);
    choice["finish_reason"] = finish ? Json(finish) : Json(nullptr);
    Json c;
    c["choices"] = Json::array({choice});
    return QByteArray::fromStdString(c.dump());
}

// The tool arguments are themselves a JSON string inside the call, the form streamed function
// calls take.
QByteArray editFile(const std::string& path, const std::string& content)
{
    Json args;
    args["path"] = path;
    args["content"] = content;
    Json call;
    call["index"] = 0;
    call["id"] = "call_1";
    call["type"] = "function";
    call["function"] = {{"name", "edit_file"}, {"arguments", args.dump()}};
    return chunk({{"tool_calls", Json::array({call})}});
}

// A model turn that thinks, then writes the chapter; and the turn after the
// tool's answer, whose summary the conversation does not show.
void enqueueEdit(LoopbackServer& server, const std::string& content)
{
    server.enqueue(ScriptedResponse::sse(
        {chunk({{"reasoning_content", "先读"}}), chunk({{"reasoning_content", "第一章。"}}),
         editFile("正文/第1章.md", content), chunk(Json::object(), "tool_calls")}));
    server.enqueue(ScriptedResponse::sse({chunk({{"content", "改好了。"}}), chunk(Json::object(), "stop")}));
}

// A missing or unreadable file yields empty bytes, which then fail the comparisons.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A conversation with the assistant in the assembled program, against a
// loopback model stream.
class TestAssistantFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void conversationKeepRevertInsert();
    void replaceTakesTheSelectionWhereItIs();

private:
    // Starts the program on `book` with the model answering from `server`.
    void start(const QString& home, const QString& book, LoopbackServer& server);
    void say(const QString& text);
    template <typename T> T* lastView();

    HostConfig m_config; // outlives the program built on it
    std::unique_ptr<Application> m_app;
    AssistantPanel* m_panel = nullptr;
};

// Resets the config for each run and grants the loopback server's http origin. The endpoint
// callback ignores its argument, so any provider resolves to the server's /v1. The key and default
// model are set after start and before anything is said.
void TestAssistantFlow::start(const QString& home, const QString& book, LoopbackServer& server)
{
    m_config = HostConfig();
    m_config.folders = testFolders(home);
    auto permissions = testPermissions(home);
    permissions->allowHttpOrigin({QStringLiteral("http"), QStringLiteral("127.0.0.1"), int(server.port())});
    m_config.permissions = permissions;
    m_app = std::make_unique<Application>(m_config);
    const QString endpoint = server.baseUrl() + QStringLiteral("/v1");
    m_app->setModelEndpoint([endpoint](const QString&) { return endpoint; });
    m_app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
    StartOptions options;
    options.book = book;
    QCoro::waitFor(m_app->start(options));
    m_app->aiSettings().setProviderKey(QStringLiteral("deepseek"), QStringLiteral("sk-test"));
    m_app->aiSettings().setDefaultModel(QStringLiteral("deepseek/deepseek-chat"));
    m_panel = m_app->window().findChild<AssistantPanel*>();
    QVERIFY(m_panel);
    QTRY_VERIFY(m_panel->isVisible());
}

// The text arrives as an input-method commit, as a typed Chinese prompt would, and Return sends
// it.
void TestAssistantFlow::say(const QString& text)
{
    PromptEdit* edit = m_panel->input()->edit();
    edit->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Null when the list is empty or its last view is not a T.
template <typename T> T* TestAssistantFlow::lastView()
{
    const auto& views = m_panel->messages()->views();
    return views.empty() ? nullptr : qobject_cast<T*>(views.back());
}

void TestAssistantFlow::conversationKeepRevertInsert()
{
    QTemporaryDir dir;
    LoopbackServer server;
    const QString book = dir.path() + QStringLiteral("/长夜");
    const QString chapter = book + QStringLiteral("/正文/第1章.md");
    writeFixture(chapter, "第一章的正文。");
    start(dir.path() + QStringLiteral("/home"), book, server);
    // The QVERIFYs in start return only from start, so a failed start is caught here.
    if (QTest::currentTestFailed())
        return;

    // The author asks; the reply thinks, then writes the chapter.
    enqueueEdit(server, "夜色如墨。");
    say(QStringLiteral("改写第一章"));
    // The longer timeout allows for a slow stream; the message list is final only once streaming
    // has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->chats().state().streaming, 10000);
    QTRY_VERIFY(lastView<ProposalCard>());
    auto* card = lastView<ProposalCard>();
    QVERIFY(card->thinking());
    // The two reasoning chunks are joined in the thinking block.
    QVERIFY(card->thinking()->shownText().startsWith(QStringLiteral("先读第一章。")));
    QVERIFY(!card->thinking()->isLive());
    QCOMPARE(card->preview()->toPlainText(), QStringLiteral("夜色如墨。"));
    // The write is on disk before the author decides; keeping leaves it there, and reverting
    // restores the earlier text.
    QCOMPARE(fileBytes(chapter), QByteArray("夜色如墨。"));

    // Keep: the file stays as written.
    QTRY_VERIFY(card->keepButton()->isVisible());
    QTest::mouseClick(card->keepButton(), Qt::LeftButton);
    QTRY_VERIFY(card->keptBadge()->isVisible());
    QCOMPARE(fileBytes(chapter), QByteArray("夜色如墨。"));

    // A second change, reverted: the file returns to the kept text.
    enqueueEdit(server, "风起了。");
    say(QStringLiteral("再改一次"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->chats().state().streaming, 10000);
    // Waits for a card other than the first, so the revert below acts on the second proposal.
    QTRY_VERIFY(lastView<ProposalCard>() && lastView<ProposalCard>() != card);
    card = lastView<ProposalCard>();
    QCOMPARE(fileBytes(chapter), QByteArray("风起了。"));
    QTRY_VERIFY(card->revertButton()->isVisible());
    QTest::mouseClick(card->revertButton(), Qt::LeftButton);
    QTRY_VERIFY(card->revertedBadge()->isVisible());
    // Reverting returns to the text of the first, kept proposal, not to the original fixture.
    QCOMPARE(fileBytes(chapter), QByteArray("夜色如墨。"));

    // A plain reply goes into the open chapter with Insert.
    server.enqueue(ScriptedResponse::sse(
        {chunk({{"content", "月色"}}), chunk({{"content", "很淡。"}}), chunk(Json::object(), "stop")}));
    say(QStringLiteral("写一句"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->chats().state().streaming, 10000);
    QTRY_VERIFY(lastView<ReplyCard>() && lastView<ReplyCard>()->insertButton()->isVisible());
    auto* reply = lastView<ReplyCard>();
    QCOMPARE(reply->markdown()->plainText(), QStringLiteral("月色很淡。"));
    // Insert needs an open chapter, so the chapter is opened and the test waits until it is the
    // active document.
    m_app->book().openDoc(chapter);
    QTRY_COMPARE(m_app->book().state().activeDoc, chapter);
    QTest::mouseClick(reply->insertButton(), Qt::LeftButton);
    QTRY_VERIFY(m_app->book().state().content.endsWith(QStringLiteral("月色很淡。")));
    // Saves are delayed, so pending writes are flushed before the file is read.
    m_app->flushPendingWrites();
    QVERIFY(fileBytes(chapter).endsWith("月色很淡。"));
    // Destroys the application while the temporary folder still exists; as a member it would
    // otherwise outlive the folder.
    m_app.reset();
}

void TestAssistantFlow::replaceTakesTheSelectionWhereItIs()
{
    QTemporaryDir dir;
    LoopbackServer server;
    const QString book = dir.path() + QStringLiteral("/长夜");
    const QString chapter = book + QStringLiteral("/正文/第1章.md");
    // The words the author selects stand earlier in the chapter too.
    writeFixture(chapter, "他说好。\n她笑了。\n他说好。");
    start(dir.path() + QStringLiteral("/home"), book, server);
    if (QTest::currentTestFailed())
        return;

    server.enqueue(
        ScriptedResponse::sse({chunk({{"content", "他摇了摇头。"}}), chunk(Json::object(), "stop")}));
    say(QStringLiteral("把最后一句改得犹豫些"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->chats().state().streaming, 10000);
    QTRY_VERIFY(lastView<ReplyCard>() && lastView<ReplyCard>()->replaceButton()->isVisible());
    auto* reply = lastView<ReplyCard>();

    // The last line selected with the keyboard, as the author would.
    m_app->book().openDoc(chapter);
    QTRY_COMPARE(m_app->book().state().content, QStringLiteral("他说好。\n她笑了。\n他说好。"));
    auto* surface = m_app->window().findChild<EditorArea*>()->surface();
    surface->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(surface->hasFocus());
    // Ctrl+End moves to the end of the text, and four Shift+Left steps then select the last four
    // characters, the final "他说好。".
    QTest::keyClick(surface, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(surface, Qt::Key_Left, Qt::ShiftModifier);
    QTRY_COMPARE(m_app->book().state().selectedText, QStringLiteral("他说好。"));
    // The test waits for Replace to become enabled after the selection reaches the book state.
    QTRY_VERIFY(reply->replaceButton()->isEnabled());

    QTest::mouseClick(reply->replaceButton(), Qt::LeftButton);
    // Only the last line changes and the identical first line stays, so replacing the first text
    // match would fail this check.
    QTRY_COMPARE(m_app->book().state().content, QStringLiteral("他说好。\n她笑了。\n他摇了摇头。"));
    m_app->flushPendingWrites();
    QCOMPARE(fileBytes(chapter), QStringLiteral("他说好。\n她笑了。\n他摇了摇头。").toUtf8());
    m_app.reset();
}

QTEST_MAIN(TestAssistantFlow)
#include "tst_assistantflow.moc"
