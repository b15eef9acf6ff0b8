/*
 * Checks model references of the form provider/model. The first test covers how parseModelRef
 * splits a reference, which references resolve to a catalogued provider and model, what
 * modelDisplayName shows for each one, and whether makeModelRef rebuilds a known reference. The
 * second test walks providerCatalogue beside the providerHosts table in the same order. For each
 * provider it requires an https chat endpoint that the permission set from testPermissions allows,
 * and for each model a display name made of the model's name, a middle dot and the provider's
 * name.
 */
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "assistant/modelref.h"
#include "host/permissionset.h"
#include "host/providerhosts.h"
#include "testsupport.h"

class TestProviders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseAndDisplay_data();
    void parseAndDisplay();
    void catalogueMatchesHostsAndAllowlist();
};

// Each row gives a reference, the expected split, whether a provider and a model were resolved,
// and the display text. The rows show that only the first slash splits: a dot stays in the model
// id and a second slash stays inside it. Without a slash the whole string is the provider id and
// the model id is null.
void TestProviders::parseAndDisplay_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("providerId");
    QTest::addColumn<QString>("modelId");
    QTest::addColumn<bool>("providerFound");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("display");

    QTest::newRow("known") << "deepseek/deepseek-chat"
                           << "deepseek"
                           << "deepseek-chat" << true << true
                           << QStringLiteral("DeepSeek Chat (V3) · 深度求索");
    QTest::newRow("default") << defaultModelRef() << "sensenova"
                             << "sensenova-6.8-flash-lite" << true << true
                             << QStringLiteral("SenseNova 6.8 Flash Lite · 商汤日日新");
    QTest::newRow("model with dot in its id")
        << "spark/generalv3.5"
        << "spark"
        << "generalv3.5" << true << true << QStringLiteral("Spark V3.5 · 讯飞星火");
    // A reference that names only a known provider still counts as unknown, and its display falls
    // back to the provider's name alone.
    QTest::newRow("no slash") << "sensenova"
                              << "sensenova" << QString() << true << false << QStringLiteral("商汤日日新");
    QTest::newRow("unknown model") << "qwen/qwen-ultra"
                                   << "qwen"
                                   << "qwen-ultra" << true << false << QStringLiteral("通义千问");
    QTest::newRow("slash inside the model id")
        << "glm/glm-4-plus/extra"
        << "glm"
        << "glm-4-plus/extra" << true << false << QStringLiteral("智谱 GLM");
    // When no provider matches, the display is the reference exactly as typed.
    QTest::newRow("unknown provider") << "foo/bar"
                                      << "foo"
                                      << "bar" << false << false << QStringLiteral("foo/bar");
    // Provider lookup compares ids case-sensitively, so a capitalised id misses and the display
    // falls back to the raw reference.
    QTest::newRow("provider ids are case-sensitive")
        << "DeepSeek/deepseek-chat"
        << "DeepSeek"
        << "deepseek-chat" << false << false << QStringLiteral("DeepSeek/deepseek-chat");
    QTest::newRow("empty") << QString() << QString() << QString() << false << false << QString();
    QTest::newRow("trailing slash") << "kimi/"
                                    << "kimi" << QString() << true << false
                                    << QStringLiteral("月之暗面 Kimi");
}

// Runs each row through the four free functions. A resolved model must carry the same id as the
// parsed model id, and isKnownModelRef must agree with whether a model pointer was set.
void TestProviders::parseAndDisplay()
{
    QFETCH(QString, ref);
    QFETCH(QString, providerId);
    QFETCH(QString, modelId);
    QFETCH(bool, providerFound);
    QFETCH(bool, known);
    QFETCH(QString, display);

    const ParsedModelRef parsed = parseModelRef(ref);
    QCOMPARE(parsed.providerId, providerId);
    QCOMPARE(parsed.modelId, modelId);
    QCOMPARE(parsed.provider != nullptr, providerFound);
    QCOMPARE(parsed.model != nullptr, known);
    if (parsed.model)
        QCOMPARE(parsed.model->id, modelId);
    QCOMPARE(isKnownModelRef(ref), known);
    QCOMPARE(modelDisplayName(ref), display);
    // Only known references must round trip. For unknown rows such as the trailing-slash one, the
    // model id comes back null, so the original text can't be told apart from a reference with no
    // slash.
    if (known)
        QCOMPARE(makeModelRef(providerId, modelId), ref);
}

// The catalogue and the HTTP allowlist read the same host table; every
// endpoint must be reachable and every model ref must survive a round trip.
void TestProviders::catalogueMatchesHostsAndAllowlist()
{
    QTemporaryDir root;
    const auto permissions = testPermissions(root.path());
    const QList<Provider>& catalogue = providerCatalogue();
    // The catalogue mirrors providerHosts one to one and in the same order, so index i pairs an
    // entry from each.
    QCOMPARE(catalogue.size(), qsizetype(providerHosts.size()));
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
        const Provider& p = catalogue.at(i);
        QCOMPARE(p.id, QString::fromLatin1(providerHosts[i].id));
        // The endpoint is baseUrl plus "/chat/completions". The trailing-slash check below keeps
        // this join from producing a double slash.
        const QUrl endpoint(p.baseUrl + QStringLiteral("/chat/completions"));
        QVERIFY2(endpoint.isValid() && endpoint.scheme() == QLatin1String("https"), qPrintable(p.baseUrl));
        QVERIFY2(!p.baseUrl.endsWith(QLatin1Char('/')), qPrintable(p.baseUrl));
        // The allowlist is checked against the full endpoint URL, which is the same URL a chat
        // request would use.
        const Status allowed = permissions->checkHttpUrl(endpoint);
        QVERIFY2(allowed.ok(), qPrintable(allowed.error()));
        QVERIFY(QUrl(p.keyUrl).isValid());
        QVERIFY(!p.models.isEmpty());
        // For example, a model named "X" under a provider named "P" must display as "X · P".
        for (const ProviderModel& m : p.models)
            QCOMPARE(modelDisplayName(makeModelRef(p.id, m.id)), m.name + QStringLiteral(" · ") + p.name);
    }
}

QTEST_GUILESS_MAIN(TestProviders)
#include "tst_providers.moc"
