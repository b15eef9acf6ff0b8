/*
 * Checks how AiSettingsStore keeps user-added model services, across the persisted record in
 * LocalStorage, the secrets in a CredentialStore, and the HttpEndpoints list the store is bound
 * to. Each test gets a store from openStore, which binds the endpoints and waits for init, and
 * then drives adds, edits and removals through the store's methods. Secrets are written
 * asynchronously, so tests wait on keysSettled before reading them back through stored. init gives
 * every test an empty storage file, an empty endpoint list and a fresh credential service name, so
 * no test sees another's data.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "assistant/aisettingsstore.h"
#include "assistant/customproviders.h"
#include "assistant/modelref.h"
#include "host/httpendpoints.h"
#include "host/localstorage.h"
#include "waitresult.h"

// The author's own model services in the AI settings: the record, the
// credential store (the test session's gnome-keyring, a service name per
// test), the allowlist's endpoints and the model references.
class TestCustomProviders : public QObject
{
    Q_OBJECT

private:
    QString storageFile() const { return m_dir.filePath(QStringLiteral("local.json")); }
    QString recordText() const
    {
        // Reads the raw record through a separate LocalStorage on the same file, so assertions see
        // what was written to disk rather than the store's state; a missing record gives an empty
        // string.
        return LocalStorage(storageFile()).getItem(AiSettingsRecord::name).value_or(QString());
    }
    // Every call builds a store keyed by m_service, so the store under test and the assertions see
    // the same accounts.
    CredentialStore credentials() const { return CredentialStore(m_service); }
    std::optional<QString> stored(const QString& account) const
    {
        // A failed read becomes the marker "<unreadable>", which compares unequal both to a real
        // secret and to std::nullopt, so a broken read cannot pass a check meant for either.
        auto read = waitResult(credentials().read(account));
        return read ? read.value() : std::optional<QString>(QStringLiteral("<unreadable>"));
    }
    std::unique_ptr<AiSettingsStore> openStore()
    {
        // Binding the endpoints before init lets the providers loaded by init reach m_endpoints,
        // as recordNeverWidensTheAllowlist checks right after openStore; init is waited on, so
        // state() is loaded on return.
        auto store = std::make_unique<AiSettingsStore>(*m_storage, credentials());
        store->bindEndpoints(&m_endpoints);
        QCoro::waitFor(store->init());
        return store;
    }
    static CustomProviderInput local(const QString& base)
    {
        // Only baseUrl varies between callers; the fixed non-ASCII name lets a test check that
        // names survive a save and reload.
        CustomProviderInput input;
        input.name = QStringLiteral("本地 llama");
        input.baseUrl = base;
        return input;
    }

    QTemporaryDir m_dir;
    QString m_service;
    // Recreated after a test writes a record by hand, so the store is built over storage opened
    // after that write.
    std::unique_ptr<LocalStorage> m_storage;
    HttpEndpoints m_endpoints;

private Q_SLOTS:
    void init()
    {
        // A random suffix keeps secrets left by one test, which not every test resets, out of the
        // next.
        m_service = QStringLiteral("zentora-custom-test-") + QUuid::createUuid().toString(QUuid::Id128);
        // Removed before LocalStorage is built over the file, so a record from the previous test
        // is never loaded.
        QFile::remove(storageFile());
        m_storage = std::make_unique<LocalStorage>(storageFile());
        // Cleared here because the member lives across tests and the store only adds to or
        // replaces it.
        m_endpoints.replace({});
    }

    void addedProviderSurvivesARestart()
    {
        QString id;
        {
            // The inner scope destroys the first store before the record is read and a second
            // store is opened, which stands in for a restart.
            auto store = openStore();
            // The trailing slash is dropped on save: the record and the reloaded provider both
            // hold ".../v1".
            CustomProviderInput input = local(QStringLiteral("http://127.0.0.1:8080/v1/"));
            // Headers go in as "Name: value" text and come back, below, as a JSON array of pairs
            // under extraHeadersAccount(id), outside the record.
            input.headers = QStringLiteral("X-Team: writers");
            input.acceptsTools = false;
            const auto added = store->addCustomProvider(input, QStringLiteral("sk-local-secret"));
            QVERIFY2(added.ok(), qPrintable(added.error()));
            id = added.value();
            QVERIFY(isCustomProviderId(id));
            store->setCustomModels(id, {QStringLiteral("qwen2.5-7b"), QStringLiteral("library/llama3")});
            store->setDefaultModel(makeModelRef(id, QStringLiteral("library/llama3")));
            // Without this wait the key and header writes could still be pending when the scope
            // ends and the credential store is read.
            QCoro::waitFor(store->keysSettled());
        }
        // The record names the provider and its models; no secret is in it.
        const QString record = recordText();
        QVERIFY(record.contains(QStringLiteral("http://127.0.0.1:8080/v1")));
        QVERIFY(!record.contains(QStringLiteral("sk-local-secret")));
        QVERIFY(!record.contains(QStringLiteral("writers")));
        // The key is stored under an account named by the provider id itself.
        QCOMPARE(stored(id), QStringLiteral("sk-local-secret"));
        QCOMPARE(stored(extraHeadersAccount(id)), QStringLiteral(R"([["X-Team","writers"]])"));

        auto store = openStore();
        const AiSettings& s = store->state();
        QCOMPARE(s.customProviders.size(), 1);
        const Provider& p = s.customProviders.first();
        QCOMPARE(p.id, id);
        QCOMPARE(p.name, QStringLiteral("本地 llama"));
        QCOMPARE(p.baseUrl, QStringLiteral("http://127.0.0.1:8080/v1"));
        QVERIFY(!p.acceptsTools);
        QCOMPARE(p.models.size(), 2);
        // The reopened store fills providerKeys from the credential store, since the record holds
        // no key.
        QCOMPARE(s.providerKeys.value(id), QStringLiteral("sk-local-secret"));
        QCOMPARE(s.providerHeaders.value(id),
                 (ExtraHeaders{{QStringLiteral("X-Team"), QStringLiteral("writers")}}));
        // A model id may hold "/" itself.
        const QString ref = makeModelRef(id, QStringLiteral("library/llama3"));
        QCOMPARE(s.defaultModel, ref);
        // A custom model ref is only recognised when the custom providers are passed in; the
        // one-argument form at the next check rejects it.
        QVERIFY(isKnownModelRef(ref, s.customProviders));
        // The display name is the model id, a middle dot, then the provider's name, with the
        // model's own "/" kept.
        QCOMPARE(modelDisplayName(ref, s.customProviders), QStringLiteral("library/llama3 · 本地 llama"));
        QVERIFY(!isKnownModelRef(ref)); // not a catalogue model
        // The allowlist holds exactly one endpoint, parsed from the saved base URL.
        QCOMPARE(m_endpoints.list(), QList<HttpEndpoint>{parseHttpEndpoint(p.baseUrl).value()});

        // reset deletes both credential accounts of the provider and empties the allowlist.
        QCoro::waitFor(store->reset());
        QCOMPARE(stored(id), std::nullopt);
        QCOMPARE(stored(extraHeadersAccount(id)), std::nullopt);
        QVERIFY(m_endpoints.list().isEmpty());
    }

    void olderRecordLoadsUnchanged()
    {
        // A version 3 record with no customProviders field at all.
        const QString older =
            QStringLiteral(R"({"state":{"enabledModels":["deepseek/deepseek-chat"],"defaultModel":)"
                           R"("deepseek/deepseek-chat","temperature":0.5,"voiceInput":false,)"
                           R"("voicePlayback":true,"theme":"dark"},"version":3})");
        QVERIFY(LocalStorage(storageFile()).setItem(AiSettingsRecord::name, older).ok());
        m_storage = std::make_unique<LocalStorage>(storageFile());
        auto store = openStore();
        QVERIFY(store->state().customProviders.isEmpty());
        QCOMPARE(store->state().defaultModel, QStringLiteral("deepseek/deepseek-chat"));
        // Any change saves the record again; with no custom providers the saved text still gains
        // no customProviders key.
        store->set({0.7, {}, {}, {}});
        QVERIFY(!recordText().contains(QStringLiteral("customProviders")));
    }

    void recordNeverWidensTheAllowlist()
    {
        // A record edited by hand: plain http to a remote host, a parent step,
        // an id that is not one of ours. Only the sound entry is kept.
        QJsonArray providers{
            QJsonObject{{"id", "custom-a"}, {"name", "远程"}, {"baseUrl", "http://evil.example/v1"}},
            QJsonObject{{"id", "custom-b"}, {"name", "绕路"}, {"baseUrl", "https://h.example/v1/../admin"}},
            QJsonObject{{"id", "deepseek"}, {"name", "冒名"}, {"baseUrl", "https://evil.example/v1"}},
            QJsonObject{{"id", "custom-c"},
                        {"name", "本机"},
                        {"baseUrl", "http://localhost:1234/v1"},
                        {"models", QJsonArray{"m1", "m1", 3}}},
        };
        QJsonObject state{{"customProviders", providers}};
        const QString record = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"state", state}, {"version", 3}}).toJson(QJsonDocument::Compact));
        QVERIFY(LocalStorage(storageFile()).setItem(AiSettingsRecord::name, record).ok());
        m_storage = std::make_unique<LocalStorage>(storageFile());
        auto store = openStore();
        QCOMPARE(store->state().customProviders.size(), 1);
        QCOMPARE(store->state().customProviders.first().id, QStringLiteral("custom-c"));
        // Of the models m1, m1 and 3, the duplicate and the number are dropped, leaving one.
        QCOMPARE(store->state().customProviders.first().models.size(), 1);
        // Only the one kept entry reaches the allowlist.
        QCOMPARE(m_endpoints.list().size(), 1);
        QCOMPARE(m_endpoints.list().first().baseUrl(), QStringLiteral("http://localhost:1234/v1"));
    }

    void refusedInputStoresNothing()
    {
        auto store = openStore();
        // A plain http URL to a non-local host is refused, and the error text starts with a fixed
        // message.
        const auto added = store->addCustomProvider(local(QStringLiteral("http://gateway.example.com/v1")),
                                                    QStringLiteral("sk-x"));
        QVERIFY(!added.ok());
        QVERIFY(added.error().startsWith(QStringLiteral("仅本机服务")));
        CustomProviderInput badHeaders = local(QStringLiteral("http://127.0.0.1:8080/v1"));
        // A header that sets Authorization is refused as well.
        badHeaders.headers = QStringLiteral("Authorization: Bearer other");
        QVERIFY(!store->addCustomProvider(badHeaders, {}).ok());
        // Both refusals leave no provider, no key and no endpoint behind.
        QVERIFY(store->state().customProviders.isEmpty());
        QVERIFY(store->state().providerKeys.isEmpty());
        QVERIFY(m_endpoints.list().isEmpty());
    }

    void editsFollowTheOrigin_data()
    {
        // keyKept says whether the key stays after the base URL changes; it stays only when
        // scheme, host and port, once parsed, stay the same.
        QTest::addColumn<QString>("newBase");
        QTest::addColumn<bool>("keyKept");
        QTest::newRow("same origin, another path") << "http://127.0.0.1:8080/api/v1" << true;
        QTest::newRow("same origin, other spelling") << "http://127.1:8080/v1" << true;
        QTest::newRow("another port") << "http://127.0.0.1:9090/v1" << false;
        QTest::newRow("another host") << "http://localhost:8080/v1" << false;
        QTest::newRow("another scheme") << "https://127.0.0.1:8080/v1" << false;
    }

    void editsFollowTheOrigin()
    {
        QFETCH(QString, newBase);
        QFETCH(bool, keyKept);
        auto store = openStore();
        const QString id =
            store
                ->addCustomProvider(local(QStringLiteral("http://127.0.0.1:8080/v1")), QStringLiteral("sk-1"))
                .value();
        // The update passes no key, so any key the provider keeps is the old one.
        QVERIFY(store->updateCustomProvider(id, local(newBase)).ok());
        QCoro::waitFor(store->keysSettled());
        // A changed origin clears the key both in state and in the credential store.
        QCOMPARE(store->state().providerKeys.value(id), keyKept ? QStringLiteral("sk-1") : QString());
        QCOMPARE(stored(id), keyKept ? std::optional<QString>(QStringLiteral("sk-1")) : std::nullopt);
        // The allowlist holds the new address, and only it.
        QCOMPARE(m_endpoints.list(), QList<HttpEndpoint>{parseHttpEndpoint(newBase).value()});
        // Deletes this row's credential accounts, since each data row shares the test's service
        // name.
        QCoro::waitFor(store->reset());
    }

    void removingTheDefaultsProviderFallsBack()
    {
        auto store = openStore();
        const QString id =
            store
                ->addCustomProvider(local(QStringLiteral("http://127.0.0.1:8080/v1")), QStringLiteral("sk-1"))
                .value();
        store->setCustomModels(id, {QStringLiteral("m1"), QStringLiteral("m2")});
        const QString builtIn = QStringLiteral("deepseek/deepseek-chat");
        // Enabled in this order: the built-in model first, then m1 through setDefaultModel, then
        // m2.
        store->toggleModel(builtIn, true);
        store->setDefaultModel(makeModelRef(id, QStringLiteral("m1")));
        store->toggleModel(makeModelRef(id, QStringLiteral("m2")), true);
        // Dropping a model from the list disables it.
        store->setCustomModels(id, {QStringLiteral("m1")});
        QCOMPARE(store->state().enabledModels,
                 (QStringList{builtIn, makeModelRef(id, QStringLiteral("m1"))}));

        // Removing the provider drops its refs from enabledModels, and the default falls back to
        // the built-in model, the one left enabled.
        store->removeCustomProvider(id);
        QCoro::waitFor(store->keysSettled());
        QCOMPARE(store->state().enabledModels, QStringList{builtIn});
        QCOMPARE(store->state().defaultModel, builtIn);
        QVERIFY(store->state().customProviders.isEmpty());
        QCOMPARE(stored(id), std::nullopt);
        QVERIFY(m_endpoints.list().isEmpty());

        // With nothing else enabled, the default goes back to the built-in one.
        store->toggleModel(builtIn, false);
        const QString other =
            store->addCustomProvider(local(QStringLiteral("http://127.0.0.1:8081/v1")), {}).value();
        store->setCustomModels(other, {QStringLiteral("m")});
        store->setDefaultModel(makeModelRef(other, QStringLiteral("m")));
        store->removeCustomProvider(other);
        QCOMPARE(store->state().defaultModel, defaultModelRef());
        QVERIFY(store->state().enabledModels.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCustomProviders)
#include "tst_customproviders.moc"
