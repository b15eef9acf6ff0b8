/*
 * Drives the model-service page inside a scroll area through its widgets to add, fetch for, edit
 * and remove custom providers, then checks the results in the AI settings store, in the permission
 * set's custom endpoints and in the requests the loopback server recorded. Each init builds a
 * fresh store over a new storage file and a new credential service name, so no test sees another's
 * keys or providers. The store is bound to the permission set's custom endpoints, so saving a
 * provider is what makes its origin reachable over HTTP. The helpers click and addThroughTheForm
 * act as an author would, and every test starts with addThroughTheForm.
 */
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "assistant/agentservice.h"
#include "assistant/aisettingsstore.h"
#include "assistant/modelref.h"
#include "host/localstorage.h"
#include "host/permissionset.h"
#include "loopbackserver.h"
#include "ui/settings/customproviderform.h"
#include "ui/settings/modelservicepage.h"
#include "ui/settings/providercard.h"
#include "ui/settings/settingscontrols.h"
#include "waitresult.h"

namespace {

// Chinese text arrives as an input method commits it.
void commitText(QWidget* field, const QString& text)
{
    // The event has no preedit part, so the whole string is inserted at once and replaces any
    // selection in the field. editAndRemove relies on this after selectAll.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

} // namespace

// The author's own model services on the model-service page, driven through
// its widgets: a real AI settings store (keys in the test session's keyring),
// the allowlist it keeps, and a loopback server standing in for a local model
// server.
class TestCustomProviderPage : public QObject
{
    Q_OBJECT

private:
    // The directory lives as long as the test object. Each init only picks a new file name inside
    // it.
    QTemporaryDir m_dir;
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<AiSettingsStore> m_store;
    std::unique_ptr<PermissionSet> m_permissions;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<AgentService> m_agent;
    std::unique_ptr<QScrollArea> m_area; // the page scrolls, as in the settings view
    // The scroll area owns the page after setWidget, so this pointer only mirrors it and is
    // cleared in cleanup when the area is destroyed.
    ModelServicePage* m_page = nullptr;

    // Scrolls `w` into view, as the author does before pressing it.
    void click(QWidget* w)
    {
        // Laid out first: a widget just shown has its place only after that.
        QTRY_VERIFY(w->isVisible() && w->height() > 0);
        // The margins are zero, so the widget is scrolled just far enough to be fully inside the
        // viewport.
        m_area->ensureWidgetVisible(w, 0, 0);
        // Waits until the visible part equals the whole widget, so the click lands on it and not
        // on a spot under the viewport edge.
        QTRY_COMPARE(w->visibleRegion().boundingRect().size(), w->size());
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // There is no trailing slash. addFetchEnableAndDefault types base() plus "/" and expects the
    // card to show base(), so the page drops that slash.
    QString base() const { return m_server->baseUrl() + QStringLiteral("/v1"); }
    // Opens the add form and fills it in as an author would.
    void addThroughTheForm(const QString& name, const QString& address, const QString& key,
                           const QString& headers = {})
    {
        click(m_page->addCustomButton());
        CustomProviderForm* form = m_page->form();
        QVERIFY(form);
        QTRY_VERIFY(form->isVisible());
        // While the form is open, it takes the place of the add button.
        QVERIFY(!m_page->addCustomButton()->isVisible());
        commitText(form->nameField(), name);
        QTest::keyClicks(form->baseUrlField(), address);
        QTest::keyClicks(form->keyField(), key);
        if (!headers.isEmpty()) {
            form->headersField()->setFocus();
            QTest::keyClicks(form->headersField(), headers);
        }
        // On success the form closes (callers check that m_page->form() is null). When the page
        // refuses the address, the form stays open with an error.
        click(form->saveButton());
    }
    ProviderCard* onlyCard() const
    {
        // This returns null unless there is exactly one card, so a duplicate card also fails the
        // callers' QVERIFY(card).
        const auto cards = m_page->customCards();
        return cards.size() == 1 ? cards.first() : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<LoopbackServer>();
        // A new UUID file name per test means the store never loads a record left by an earlier
        // test.
        m_storage = std::make_unique<LocalStorage>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".json")));
        m_store = std::make_unique<AiSettingsStore>(
            *m_storage, CredentialStore(QStringLiteral("zentora-page-test-") +
                                        QUuid::createUuid().toString(QUuid::Id128)));
        // Blocks until the store has loaded its record and keys, before anything reads its state.
        QCoro::waitFor(m_store->init());
        // No origin of the test's own: the server is reached only as a provider.
        m_permissions = std::make_unique<PermissionSet>();
        // From here on, saving or removing a custom provider adds or drops its origin in this
        // permission set. The /models check below and the empty endpoint lists in the other tests
        // depend on this.
        m_store->bindEndpoints(&m_permissions->customEndpoints());
        // Every request the agent service makes is checked against m_permissions, so only origins
        // saved as providers can be fetched.
        m_http = std::make_unique<HttpClient>(*m_permissions);
        m_agent = std::make_unique<AgentService>(*m_http);
        m_area = std::make_unique<QScrollArea>();
        m_area->setWidgetResizable(true);
        // Created without a parent. The next line hands ownership to the area.
        m_page = new ModelServicePage(*m_store, *m_agent);
        m_area->setWidget(m_page);
        m_area->resize(800, 600);
        m_area->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
    }
    void cleanup()
    {
        // The area goes first, deleting the page while the store and agent it was built on still
        // exist.
        m_area.reset();
        m_page = nullptr;
        // Clears the stored state and deletes the keys under this test's credential service name,
        // so the keyring keeps nothing behind.
        if (m_store)
            QCoro::waitFor(m_store->reset());
        // The agent goes before the HTTP client, and the client before the permission set, because
        // each was built on the next one.
        m_agent.reset();
        m_http.reset();
        m_store.reset();
        m_permissions.reset();
        m_server.reset();
    }

    void addFetchEnableAndDefault()
    {
        // The name goes in as committed input-method text. The header line is typed as "Name:
        // value" and later shows up as a request header.
        addThroughTheForm(QStringLiteral("本地 llama.cpp"), base() + QStringLiteral("/"),
                          QStringLiteral("sk-local"), QStringLiteral("X-Team: writers"));
        QVERIFY(!m_page->form());
        QVERIFY(m_page->addCustomButton()->isVisible());
        ProviderCard* card = onlyCard();
        QVERIFY(card && card->isVisible());
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("本地 llama.cpp"));
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("baseUrl"))->text(), base());
        const QString id = card->providerId();
        // The key is kept in the store's state under the id the page gave the provider.
        QCOMPARE(m_store->state().providerKeys.value(id), QStringLiteral("sk-local"));
        QVERIFY(m_permissions->checkHttpUrl(QUrl(base() + QStringLiteral("/models"))).ok());

        ScriptedResponse listed;
        listed.headers = {{"Content-Type", "application/json"}};
        // The body is the OpenAI-style list shape. The second entry has no "object" field and is
        // still listed.
        listed.pieces = {
            R"({"object":"list","data":[{"id":"qwen2.5-7b","object":"model"},{"id":"llama3"}]})"};
        m_server->route("/v1/models", listed);
        click(card->fetchButton());
        QTRY_VERIFY(card->checkBox(QStringLiteral("llama3")));
        QVERIFY(card->checkBox(QStringLiteral("qwen2.5-7b")));
        QVERIFY(card->fetchStatus().startsWith(QStringLiteral("服务提供 2 个模型")));
        // The first recorded request is the models fetch. The typed key is sent as a Bearer token,
        // and the header line is split into name and value.
        const RecordedRequest& asked = m_server->requests().first();
        QCOMPARE(asked.method, QByteArray("GET"));
        QCOMPARE(asked.header("Authorization"), QByteArray("Bearer sk-local"));
        QCOMPARE(asked.header("X-Team"), QByteArray("writers"));

        // An id typed by hand joins the list; ticking enables, the first one becomes the default.
        m_area->ensureWidgetVisible(card->modelIdField());
        QTest::keyClicks(card->modelIdField(), QStringLiteral("mistral:7b"));
        QTest::keyClick(card->modelIdField(), Qt::Key_Return);
        QVERIFY(card->checkBox(QStringLiteral("mistral:7b")));
        click(card->checkBox(QStringLiteral("llama3")));
        // The store's default and enabled lists hold references built from the provider id and
        // model id.
        const QString ref = makeModelRef(id, QStringLiteral("llama3"));
        QCOMPARE(m_store->state().defaultModel, ref);
        QCOMPARE(m_page->defaultModelText(), QStringLiteral("llama3 · 本地 llama.cpp"));
        // Worked example: 2 fetched models plus the typed "mistral:7b" make 3 listed, 1 of them
        // ticked, so the pill shows 1/3.
        QCOMPARE(card->pillText(), QStringLiteral("已配置 1/3"));
        QCOMPARE(card->defaultButton(QStringLiteral("llama3"))->text(), QStringLiteral("默认"));

        // Dropping an enabled model from the list disables it as well.
        click(card->dropModelButton(QStringLiteral("llama3")));
        QVERIFY(!card->checkBox(QStringLiteral("llama3")));
        // llama3 was the only enabled model, so once it is dropped the default falls back to
        // defaultModelRef().
        QCOMPARE(m_store->state().defaultModel, defaultModelRef());
    }

    void fetchShowsTheServicesMessage_data()
    {
        // Each row gives the HTTP status, the response body and the exact status text the card
        // must show after the fetch.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        // Rows: the service's own error message is shown; with an empty body, a text for the
        // status is shown; a 200 whose body is not a model list gets a fixed message.
        QTest::newRow("error object")
            << 401 << QByteArray(R"({"error":{"message":"Invalid API key"}})") << "获取失败：Invalid API key";
        QTest::newRow("status only") << 404 << QByteArray() << "获取失败：Not Found";
        QTest::newRow("not a list") << 200 << QByteArray("<html>hello</html>")
                                    << "获取失败：服务返回的不是模型列表 The answer is not a model list";
    }

    void fetchShowsTheServicesMessage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        // The provider is saved with an empty key on the loopback server.
        addThroughTheForm(QStringLiteral("本地"), base(), {});
        ProviderCard* card = onlyCard();
        QVERIFY(card);
        ScriptedResponse answer;
        answer.status = status;
        // The 404 row sends an empty reason phrase, yet the expected text reads "Not Found". So
        // the shown text does not come from the phrase the server sends.
        answer.reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : "";
        answer.pieces = {body};
        // With length framing, the body goes out with a Content-Length, so even the empty body of
        // the 404 row ends the response.
        answer.framing = ScriptedResponse::Framing::Length;
        m_server->route("/v1/models", answer);
        click(card->fetchButton());
        QTRY_COMPARE(card->fetchStatus(), shown);
        // A failed fetch still leaves the button enabled for another try.
        QVERIFY(card->fetchButton()->isEnabled());
        // No key on a local server: no Authorization header, and the models can still be ticked.
        QVERIFY(m_server->requests().first().header("Authorization").isEmpty());
        QTest::keyClicks(card->modelIdField(), QStringLiteral("m"));
        click(card->addModelButton());
        // Even with an empty key, a model added by hand can be ticked on this provider.
        QVERIFY(card->checkBox(QStringLiteral("m"))->isEnabled());
    }

    void refusedAddressKeepsTheFormOpen_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        // Rows: plain http is refused for a remote host, credentials in the address are refused, a
        // ".." path segment is refused, and an empty address is refused. Each error is matched as
        // a prefix of the form's error text.
        QTest::newRow("http to a remote host") << "http://gateway.example.com/v1"
                                               << "仅本机服务";
        QTest::newRow("user in the address") << "https://me:pw@gateway.example.com/v1"
                                             << "地址中不能包含用户名";
        QTest::newRow("parent step") << "https://gateway.example.com/v1/../x"
                                     << "地址路径中不能有";
        QTest::newRow("no address") << ""
                                    << "请填写服务地址";
    }

    void refusedAddressKeepsTheFormOpen()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        // The key is non-empty, so the refusal comes from the address alone.
        addThroughTheForm(QStringLiteral("网关"), address, QStringLiteral("sk-x"));
        QVERIFY(m_page->form() && m_page->form()->isVisible());
        QVERIFY2(m_page->form()->errorText().startsWith(error), qPrintable(m_page->form()->errorText()));
        // A refused save leaves nothing behind: no card, no key and no allowed endpoint.
        QVERIFY(m_page->customCards().isEmpty());
        QVERIFY(m_store->state().providerKeys.isEmpty());
        QVERIFY(m_permissions->customEndpoints().list().isEmpty());
        // Cancel is what closes a refused form and brings the add button back.
        click(m_page->form()->cancelButton());
        QTRY_VERIFY(!m_page->form());
        QVERIFY(m_page->addCustomButton()->isVisible());
    }

    void editAndRemove()
    {
        // An https address on a remote host is accepted, unlike the http row of
        // refusedAddressKeepsTheFormOpen.
        addThroughTheForm(QStringLiteral("网关"), QStringLiteral("https://gateway.example.com/v1"),
                          QStringLiteral("sk-gw"));
        ProviderCard* card = onlyCard();
        QVERIFY(card);
        const QString id = card->providerId();
        QTest::keyClicks(card->modelIdField(), QStringLiteral("gpt-x"));
        QTest::keyClick(card->modelIdField(), Qt::Key_Return);
        // With the key set, the typed model can be ticked, and so it becomes enabled.
        click(card->checkBox(QStringLiteral("gpt-x")));

        // Editing opens the form in the card's place, filled in; the key is not in it.
        click(card->editButton());
        CustomProviderForm* form = m_page->form();
        QVERIFY(form);
        QTRY_VERIFY(form->isVisible());
        QVERIFY(!card->isVisible());
        QCOMPARE(form->nameField()->text(), QStringLiteral("网关"));
        QCOMPARE(form->baseUrlField()->text(), QStringLiteral("https://gateway.example.com/v1"));
        // The edit form has no key field at all, so the key is never shown or retyped there.
        QVERIFY(!form->keyField());
        QVERIFY(form->toolsSwitch()->isOn());
        form->nameField()->selectAll();
        commitText(form->nameField(), QStringLiteral("公司网关"));
        click(form->toolsSwitch());
        form->baseUrlField()->selectAll();
        // selectAll and then keyClicks replace the whole address. Only the port changes.
        QTest::keyClicks(form->baseUrlField(), QStringLiteral("https://gateway.example.com:8443/v1"));
        click(form->saveButton());
        QTRY_VERIFY(!m_page->form());
        QVERIFY(card->isVisible());
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("公司网关"));
        QVERIFY(!m_store->state().customProviders.first().acceptsTools);
        // Another port is another origin: the key typed for the old one is gone.
        QVERIFY(m_store->state().providerKeys.value(id).isEmpty());
        // Without a key, the card offers to configure again, and the still-listed model is
        // disabled.
        QVERIFY(card->configureButton()->isVisible());
        QVERIFY(!card->checkBox(QStringLiteral("gpt-x"))->isEnabled());
        // The allowed endpoint now follows the edited address and carries its port.
        QCOMPARE(m_permissions->customEndpoints().list().first().port, 8443);

        // Removing asks once more in the button, then the card and its model go.
        click(card->removeButton());
        // The first press only arms the button and changes its text. The provider is still stored.
        QVERIFY(!m_store->state().customProviders.isEmpty());
        QCOMPARE(card->removeButton()->text(), QStringLiteral("确认删除？"));
        click(card->removeButton());
        QTRY_VERIFY(m_page->customCards().isEmpty());
        // Removing the provider also takes its enabled model away and returns the default to
        // defaultModelRef().
        QVERIFY(m_store->state().enabledModels.isEmpty());
        QCOMPARE(m_store->state().defaultModel, defaultModelRef());
        QVERIFY(m_permissions->customEndpoints().list().isEmpty());
    }
};

// Creates the QApplication and runs each private slot, with init before and cleanup after each
// test and each _data row.
QTEST_MAIN(TestCustomProviderPage)
#include "tst_customproviderpage.moc"
