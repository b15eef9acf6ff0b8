#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <nlohmann/json.hpp>

#include "application.h"
#include "chatchunks.h"
#include "loopbackserver.h"
#include "options.h"
#include "testsupport.h"
#include "ui/assistant/assistantpanel.h"
#include "ui/assistant/inputarea.h"
#include "ui/assistant/messagelist.h"
#include "ui/assistant/modelswitcher.h"
#include "ui/assistant/panelbutton.h"
#include "ui/assistant/promptedit.h"
#include "ui/assistant/proposalcard.h"
#include "ui/frame/statusbar.h"
#include "ui/settings/customproviderform.h"
#include "ui/settings/modelservicepage.h"
#include "ui/settings/providercard.h"
#include "ui/settings/settingsview.h"

namespace {

using Json = nlohmann::ordered_json;

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Chinese text arrives as an input method commits it.
void commitText(QWidget* field, const QString& text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

// Scrolls `w` into view in its page, as the author does before pressing it.
void click(QWidget* w)
{
    QScrollArea* area = nullptr;
    for (QWidget* p = w->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea*>(p);
    // Laid out first: a widget just shown has its place only after that.
    QTRY_VERIFY(w->isVisible() && w->height() > 0);
    if (area)
        area->ensureWidgetVisible(w, 0, 0);
    QTRY_COMPARE(w->visibleRegion().boundingRect().size(), w->size());
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace

// A model server on this computer, added and used the way an author does it
// in the assembled program: the settings page, then the assistant panel. The
// program's own allowlist is the only way to the server.
class TestCustomProviderFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void localServerFromSettingsToProposal();
};

void TestCustomProviderFlow::localServerFromSettingsToProposal()
{
    QTemporaryDir dir;
    LoopbackServer server;
    const QString home = dir.path() + QStringLiteral("/home");
    const QString book = dir.path() + QStringLiteral("/长夜");
    const QString chapter = book + QStringLiteral("/正文/第1章.md");
    writeFixture(chapter, "第一章的正文。");
    HostConfig config;
    config.folders = testFolders(home);
    config.permissions = testPermissions(home); // no origin for the server
    auto app = std::make_unique<Application>(config);
    app->window().resize(1280, 800);
    app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&app->window()));
    StartOptions options;
    options.book = book;
    QCoro::waitFor(app->start(options));
    const QString base = server.baseUrl() + QStringLiteral("/v1");
    QVERIFY(!config.permissions->checkHttpUrl(QUrl(base + QStringLiteral("/models"))).ok());

    // Settings → "＋ 添加自定义服务": name and address; a local server needs no key.
    QTest::keyClick(&app->window(), Qt::Key_Comma, Qt::ControlModifier);
    SettingsView* settings = nullptr;
    QTRY_VERIFY((settings = app->window().findChild<SettingsView*>()) && settings->isVisible());
    auto* page = qobject_cast<ModelServicePage*>(settings->page());
    QVERIFY(page);
    click(page->addCustomButton());
    CustomProviderForm* form = page->form();
    QVERIFY(form);
    QTRY_VERIFY(form->isVisible());
    commitText(form->nameField(), QStringLiteral("本地模型"));
    QTest::keyClicks(form->baseUrlField(), base);
    click(form->saveButton());
    QTRY_COMPARE(page->customCards().size(), 1);
    ProviderCard* card = page->customCards().first();
    QVERIFY(config.permissions->checkHttpUrl(QUrl(base + QStringLiteral("/models"))).ok());

    // "获取模型": the server lists its model; ticking it makes it the default.
    ScriptedResponse listed;
    listed.headers = {{"Content-Type", "application/json"}};
    listed.pieces = {R"({"object":"list","data":[{"id":"qwen2.5-7b-instruct","object":"model"}]})"};
    server.route("/v1/models", listed);
    click(card->fetchButton());
    QTRY_VERIFY(card->checkBox(QStringLiteral("qwen2.5-7b-instruct")));
    click(card->checkBox(QStringLiteral("qwen2.5-7b-instruct")));
    const QString shown = QStringLiteral("qwen2.5-7b-instruct · 本地模型");
    QCOMPARE(page->defaultModelText(), shown);
    QTRY_VERIFY(app->window().statusBar()->modelText().contains(shown));

    // The assistant panel offers it under the provider's name.
    app->book().setView(QStringLiteral("workbench"));
    auto* panel = app->window().findChild<AssistantPanel*>();
    QTRY_VERIFY(panel && panel->isVisible());
    QTRY_COMPARE(panel->input()->modelButton()->text(), shown);
    QTest::mouseClick(panel->input()->modelButton(), Qt::LeftButton);
    QTRY_VERIFY(panel->input()->switcher() && panel->input()->switcher()->isOpen());
    QStringList texts;
    for (QLabel* l : panel->input()->switcher()->findChildren<QLabel*>())
        texts.append(l->text());
    QVERIFY2(texts.contains(QStringLiteral("本地模型")), qPrintable(texts.join(u'|')));
    QTest::mouseClick(panel->input()->modelButton(), Qt::LeftButton);

    // A message: the reply streams, calls edit_file, and the chapter gets a proposal.
    Json args;
    args["path"] = "正文/第1章.md";
    args["content"] = "夜色如墨。";
    Json call;
    call["index"] = 0;
    call["id"] = "call_1";
    call["type"] = "function";
    call["function"] = {{"name", "edit_file"}, {"arguments", args.dump()}};
    server.enqueue(ScriptedResponse::sse({streamChunk({{"reasoning_content", "先读第一章。"}}),
                                          streamChunk({{"tool_calls", Json::array({call})}}),
                                          streamChunk(Json::object(), "tool_calls")}));
    server.enqueue(
        ScriptedResponse::sse({streamChunk({{"content", "改好了。"}}), streamChunk(Json::object(), "stop")}));
    PromptEdit* edit = panel->input()->edit();
    edit->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("改写第一章"));
    QApplication::sendEvent(edit, &commit);
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!app->chats().state().streaming, 10000);
    const auto& views = panel->messages()->views();
    ProposalCard* proposal = nullptr;
    QTRY_VERIFY(!views.empty() && (proposal = qobject_cast<ProposalCard*>(views.back())));
    QCOMPARE(proposal->preview()->toPlainText(), QStringLiteral("夜色如墨。"));
    QCOMPARE(fileBytes(chapter), QByteArray("夜色如墨。"));

    // Both turns went to the provider's own endpoint, without a key.
    int chats = 0;
    for (const RecordedRequest& r : server.requests()) {
        if (r.target == "/v1/models")
            continue;
        QCOMPARE(r.target, QByteArray("/v1/chat/completions"));
        QVERIFY(r.header("Authorization").isEmpty());
        ++chats;
    }
    QCOMPARE(chats, 2);
    QCoro::waitFor(app->aiSettings().reset());
    app.reset();
}

QTEST_MAIN(TestCustomProviderFlow)
#include "tst_customproviderflow.moc"
