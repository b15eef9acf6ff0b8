/*
 * Builds a complete assistant panel over real stores inside a temporary directory, and provides
 * helpers that make OpenAI-compatible stream chunks for the loopback server to replay. The
 * fixture's fields are declared in the order they depend on each other, because C++ constructs
 * them in that order. The destructor drops the panel before it stops the chat store. Tests queue
 * scripted responses on the server, act on the panel or the stores, and then check files with
 * readAll.
 */
#pragma once

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <memory>

#include "assistant/agentservice.h"
#include "assistant/aichatstore.h"
#include "assistant/aisettingsstore.h"
#include "assistant/bookstoreaccess.h"
#include "assistant/skillsstore.h"
#include "host/credentialstore.h"
#include "host/fileservice.h"
#include "host/httpclient.h"
#include "host/linkopener.h"
#include "host/localstorage.h"
#include "loopbackserver.h"
#include "testsupport.h"
#include "ui/assistant/assistantpanel.h"
#include "waitresult.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/uistore.h"

// The assistant panel over real stores: a temporary book "长夜" with two
// chapters, AI settings whose default model has a key, and the loopback
// server answering for every provider. Links are recorded, not opened.
struct PanelFixture
{
    // Members are initialised in declaration order, not in the order of this list. Each argument
    // refers only to fields declared above its own field, so reordering the fields would pass
    // references to objects not yet constructed.
    PanelFixture()
        : book(dir.path() + QStringLiteral("/长夜")),
          permissions(testPermissions(dir.path() + QStringLiteral("/home"))), service(*permissions),
          files(service), bookStore(files, ui), storage(dir.path() + QStringLiteral("/storage.json")),
          settings(storage, CredentialStore(QStringLiteral("zentora-test-assistantpanel"))), skills(storage),
          http(*permissions), agent(http), access(bookStore, files), chats(bookStore, files, ui),
          links(*permissions, [this](const QUrl& url) {
              // The fields opened and links are declared in that order, so the list exists before
              // the lambda that captures this can reach it.
              opened.append(url);
              return true;
          })
    {
        writeFixture(book + QStringLiteral("/正文/第1章.md"), "第一章的正文。");
        writeFixture(book + QStringLiteral("/正文/第2章.md"), "第二章的正文。");
        // A file outside 正文 that is not Markdown. Tests use it to check what a drop refuses and
        // how a quoted file outside the chapters is labelled.
        writeFixture(book + QStringLiteral("/笔记.txt"), "不是章节");
        // HTTP goes through the permission set, so the loopback origin must be allowed before any
        // send. The port is read from the running server.
        permissions->allowHttpOrigin(
            {QStringLiteral("http"), QStringLiteral("127.0.0.1"), int(server.port())});
        // The workspace must be loaded before chats.loadBook and the panel below read it.
        QVERIFY(waitResult(bookStore.loadWorkspace(book)).ok());
        // Giving a key and setting a default model under that provider makes sends work without
        // any settings UI. The switcher test replaces both.
        settings.setProviderKey(QStringLiteral("deepseek"), QStringLiteral("sk-test"));
        settings.setDefaultModel(QStringLiteral("deepseek/deepseek-chat"));
        // Every provider id the lambda receives maps to this one endpoint. The endpoint is
        // captured by value, so the lambda does not refer back to the fixture.
        const QString endpoint = server.baseUrl() + QStringLiteral("/v1");
        // The agent, settings, skills and access objects are passed by address. Declaring them
        // before chats keeps them alive for as long as chats is.
        chats.setAssistant(
            {&agent, &settings, &skills, &access, [endpoint](const QString&) { return endpoint; }});
        chats.loadBook(book);
        // The panel is built last, over the loaded book. It is held in a unique_ptr so the
        // destructor can remove it ahead of the stores it reads.
        panel = std::make_unique<AssistantPanel>(chats, settings, bookStore, links);
        // A narrow, tall window. The scrolling and pop-over tests are written against this size.
        panel->resize(320, 720);
    }
    ~PanelFixture()
    {
        // The panel goes first, then the chat store is stopped. After that the remaining fields
        // are destroyed in reverse declaration order.
        panel.reset();
        chats.stop();
    }

    // For example, abs("正文/第1章.md") gives book + "/正文/第1章.md".
    QString abs(const QString& rel) const { return book + u'/' + rel; }

    QTemporaryDir dir;
    QString book;
    LoopbackServer server;
    std::shared_ptr<PermissionSet> permissions;
    FileService service;
    FileOps files;
    UiStore ui;
    BookStore bookStore;
    LocalStorage storage;
    AiSettingsStore settings;
    SkillsStore skills;
    HttpClient http;
    AgentService agent;
    BookStoreAccess access;
    AiChatStore chats;
    QList<QUrl> opened;
    LinkOpener links;
    std::unique_ptr<AssistantPanel> panel;
};

// Pieces of an OpenAI-compatible chat stream.
namespace Sse {
using Json = nlohmann::ordered_json;

// Wraps one delta in a single-choice chunk. For example, chunk({{"content","a"}}) dumps as
// {"choices":[{"index":0,"delta":{"content":"a"},"finish_reason":null}]}, and ordered_json keeps
// the keys in this order.
inline QByteArray chunk(Json delta, const char* finish = nullptr)
{
    Json choice;
    choice["index"] = 0;
    choice["delta"] = std::move(delta);
    // Without a reason the field is JSON null rather than absent. Streams mark every chunk except
    // the last this way.
    choice["finish_reason"] = finish ? Json(finish) : Json(nullptr);
    Json c;
    c["choices"] = Json::array({choice});
    return QByteArray::fromStdString(c.dump());
}
inline QByteArray text(const std::string& t)
{
    return chunk({{"content", t}});
}
inline QByteArray reasoning(const std::string& t)
{
    return chunk({{"reasoning_content", t}});
}
// An empty delta carrying only the finish reason. Tests put it last to end a stream.
inline QByteArray finish(const char* reason)
{
    return chunk(Json::object(), reason);
}
// An edit_file call writing `content` to `path`, in one piece.
inline QByteArray editFile(const std::string& path, const std::string& content)
{
    // The whole tool call arrives in a single chunk at index 0, so nothing has to be joined across
    // chunks.
    Json call;
    call["index"] = 0;
    call["id"] = "call_1";
    call["type"] = "function";
    Json args;
    args["path"] = path;
    args["content"] = content;
    // The arguments travel as a JSON string, not an object, which is how this chat format carries
    // them.
    call["function"] = {{"name", "edit_file"}, {"arguments", args.dump()}};
    return chunk({{"tool_calls", Json::array({call})}});
}
} // namespace Sse

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty expected content.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
