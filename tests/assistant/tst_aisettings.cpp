/*
 * Tests the AI settings store: loading the record kept in local storage, migrating older record
 * versions to version 3, moving provider keys from that record into a credential store, and
 * writing changes back. Each test pairs a LocalStorage over one file in a temporary folder with a
 * CredentialStore bound to a service name made fresh in init, and builds an AiSettingsStore over
 * both. Model and setting state is there as soon as a store is built. Keys appear only after init
 * is awaited, and tests await keysSettled before they inspect the stored text or the credential
 * store.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "assistant/aisettingsstore.h"
#include "assistant/providers.h"
#include "host/localstorage.h"
#include "waitresult.h"

// Runs against the Secret Service of the test session (gnome-keyring); each
// test uses a service name of its own.

namespace {

// Invalid JSON, or a top level that is not an object, gives an empty object; the "unparsable" row
// and every "{}" column rely on this.
QJsonObject parseObject(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Turns a JSON object of provider ids and key texts into a map. "{}" gives the empty map that rows
// expect when no key moves, and a value that is not a string comes out as an empty string.
QMap<QString, QString> keyMap(const QString& json)
{
    QMap<QString, QString> keys;
    const QJsonObject obj = parseObject(json);
    for (auto it = obj.begin(); it != obj.end(); ++it)
        keys.insert(it.key(), it.value().toString());
    return keys;
}

// Model refs shared by the modelActions rows. D is the ref the store falls back to as default when
// nothing is enabled, as the rows "enable on a fresh record", "disable the last" and "cycle with
// nothing enabled" show.
const QString A = QStringLiteral("deepseek/deepseek-chat");
const QString B = QStringLiteral("qwen/qwen-max");
const QString C = QStringLiteral("glm/glm-4-air");
const QString D = QStringLiteral("sensenova/sensenova-6.8-flash-lite");

} // namespace

// One object runs every slot, so m_dir and the storage file under it outlive single tests; init
// deletes that file so no test sees another's record.
class TestAiSettings : public QObject
{
    Q_OBJECT

private:
    QString storageFile() const { return m_dir.filePath(QStringLiteral("storage/local.json")); }
    // Raw bytes of the storage file as UTF-8 text, or empty when the file cannot be opened. Used
    // to prove that no key text sits anywhere in the file, not just in the settings item.
    QString storageText() const;
    // Reads through a new LocalStorage, so it reports what reached the file rather than anything a
    // live store holds.
    std::optional<QString> storedItem() const
    {
        return LocalStorage(storageFile()).getItem(AiSettingsRecord::name);
    }
    // Writes raw text as the settings item, checked with QVERIFY, so a test can seed a record of
    // any version or even an unparsable one.
    void storeItem(const QString& text) const;
    // Every call makes a new CredentialStore on the same service, so a key written through one is
    // read through another.
    CredentialStore credentials() const { return CredentialStore(m_service); }

    QTemporaryDir m_dir;
    QString m_service;

private Q_SLOTS:
    void init();
    void cleanup();
    void migration_data();
    void migration();
    void modelActions_data();
    void modelActions();
    void setReplacesOnlyGivenFields();
    void recordText();
    void keysLiveInTheCredentialStore();
    void resetRemovesRecordAndKeys();
};

QString TestAiSettings::storageText() const
{
    QFile file(storageFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void TestAiSettings::storeItem(const QString& text) const
{
    LocalStorage storage(storageFile());
    QVERIFY(storage.setItem(AiSettingsRecord::name, text).ok());
}

void TestAiSettings::init()
{
    // Removing the whole file resets every item, including ones a previous test stored beside the
    // settings record.
    QFile::remove(storageFile());
    // init runs before each data row too, so every row gets a new service name built from a fresh
    // UUID and starts with no stored keys.
    m_service =
        QStringLiteral("app.zentora.desktop.test-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void TestAiSettings::cleanup()
{
    // Removes each catalogue provider's key from this run's service and waits on every removal, so
    // none is left in the session keyring when the next test starts.
    for (const Provider& p : providerCatalogue())
        QVERIFY(waitResult(credentials().remove(p.id)).ok());
}

void TestAiSettings::migration_data()
{
    // item is the raw stored record. expected lists only the members that differ from the defaults
    // and is overlaid on them in migration. keys is the provider map that must end up in the
    // credential store, and rewritten says whether the file must change.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("expected"); // members that differ from the defaults
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("rewritten");

    // The version 1 apiKey moves to the provider of ref D, and the old model name becomes D, both
    // enabled and default; temperature and theme carry over.
    QTest::newRow("v1 with apiKey and SenseNova 5.5")
        << R"({"state":{"apiKey":"sk-v1-only-key","model":"SenseNova 5.5","temperature":0.3,"theme":"light"},"version":1})"
        << R"({"enabledModels":["sensenova/sensenova-6.8-flash-lite"],"defaultModel":"sensenova/sensenova-6.8-flash-lite","temperature":0.3,"theme":"light"})"
        << R"({"sensenova":"sk-v1-only-key"})" << true;
    // An unknown version 1 model name still maps to D, which is appended after the enabled refs,
    // and the retired ref is dropped.
    QTest::newRow("v1 with an unknown model name")
        << R"({"state":{"model":"GPT-4 Turbo","enabledModels":["deepseek/deepseek-chat","retired/model"]},"version":1})"
        << R"({"enabledModels":["deepseek/deepseek-chat","sensenova/sensenova-6.8-flash-lite"],"defaultModel":"sensenova/sensenova-6.8-flash-lite"})"
        << "{}" << true;
    // D is already enabled, so it is not added twice, but it still replaces the default. An empty
    // apiKey moves no key, yet the legacy members still cause a rewrite.
    QTest::newRow("v1 old name already enabled, empty apiKey")
        << R"({"state":{"apiKey":"","model":"SenseNova 6.5 Pro","enabledModels":["qwen/qwen-max","sensenova/sensenova-6.8-flash-lite"],"defaultModel":"qwen/qwen-max"},"version":1})"
        << R"({"enabledModels":["qwen/qwen-max","sensenova/sensenova-6.8-flash-lite"],"defaultModel":"sensenova/sensenova-6.8-flash-lite"})"
        << "{}" << true;
    // Refs outside the catalogue are dropped while known ones keep their order, and unrelated
    // members such as voiceInput carry over.
    QTest::newRow("v2 with an unknown ref in enabledModels")
        << R"({"state":{"enabledModels":["deepseek/deepseek-chat","deepseek/deepseek-v2","foo/bar","qwen/qwen-plus"],"defaultModel":"qwen/qwen-plus","voiceInput":true},"version":2})"
        << R"({"enabledModels":["deepseek/deepseek-chat","qwen/qwen-plus"],"defaultModel":"qwen/qwen-plus","voiceInput":true})"
        << "{}" << true;
    // With the default dropped, the one enabled ref left becomes the default.
    QTest::newRow("v2 with an unknown default")
        << R"({"state":{"enabledModels":["deepseek/deepseek-v2","glm/glm-4-air"],"defaultModel":"deepseek/deepseek-v2"},"version":2})"
        << R"({"enabledModels":["glm/glm-4-air"],"defaultModel":"glm/glm-4-air"})"
        << "{}" << true;
    // When nothing known survives, the state equals the defaults, but the record is still
    // rewritten.
    QTest::newRow("v2 with nothing known left")
        << R"({"state":{"enabledModels":["foo/bar"],"defaultModel":"foo/bar"},"version":2})"
        << "{}"
        << "{}" << true;
    // Only non-empty keys move; the provider with an empty key gets no entry.
    QTest::newRow("v2 with a key map")
        << R"({"state":{"providerKeys":{"deepseek":"sk-deep-v2","qwen":""},"enabledModels":["deepseek/deepseek-chat"],"defaultModel":"deepseek/deepseek-chat"},"version":2})"
        << R"({"enabledModels":["deepseek/deepseek-chat"],"defaultModel":"deepseek/deepseek-chat"})"
        << R"({"deepseek":"sk-deep-v2"})" << true;
    // A version 3 record without keys loads as stored, unknown refs and all. Catalogue filtering
    // happens only while migrating, as the version 4 row shows by contrast.
    QTest::newRow("v3 kept as is")
        << R"({"state":{"enabledModels":["foo/bar","deepseek/deepseek-chat"],"defaultModel":"foo/bar","temperature":1,"voicePlayback":false},"version":3})"
        << R"({"enabledModels":["foo/bar","deepseek/deepseek-chat"],"defaultModel":"foo/bar","temperature":1,"voicePlayback":false})"
        << "{}" << false;
    // Keys found in a version 3 record still force a rewrite, and the key text moves with its
    // surrounding spaces untouched.
    QTest::newRow("v3 with a key map")
        << R"({"state":{"providerKeys":{"kimi":"  sk kimi  "},"theme":"light"},"version":3})"
        << R"({"theme":"light"})"
        << R"({"kimi":"  sk kimi  "})" << true;
    // A version above 3 is migrated too, and the record is written back as version 3.
    QTest::newRow("later version is migrated too")
        << R"({"state":{"enabledModels":["foo/bar","kimi/moonshot-v1-32k"],"defaultModel":"kimi/moonshot-v1-32k"},"version":4})"
        << R"({"enabledModels":["kimi/moonshot-v1-32k"],"defaultModel":"kimi/moonshot-v1-32k"})"
        << "{}" << true;
    // An unparsable record leaves the defaults in memory and the file byte for byte as it was.
    QTest::newRow("unparsable") << R"({"state":{"temperature":0.2)"
                                << "{}"
                                << "{}" << false;
    QTest::newRow("missing members keep their defaults") << R"({"state":{"temperature":0.9},"version":3})"
                                                         << R"({"temperature":0.9})"
                                                         << "{}" << false;
    // Each member of the wrong type is ignored on its own, and nothing else here forces a rewrite.
    QTest::newRow("members of the wrong type keep their defaults")
        << R"({"state":{"temperature":"hot","enabledModels":"deepseek/deepseek-chat","voiceInput":1},"version":3})"
        << "{}"
        << "{}" << false;
}

void TestAiSettings::migration()
{
    QFETCH(QString, item);
    QFETCH(QString, expected);
    QFETCH(QString, keys);
    QFETCH(bool, rewritten);

    storeItem(item);
    LocalStorage storage(storageFile());
    AiSettingsStore store(storage, credentials());
    // init runs the migration and moves the keys, so state and file are checked only after it
    // completes.
    QCoro::waitFor(store.init());
    // Without a reachable credential store the keys would stay in the record, and the key checks
    // below would not hold.
    QVERIFY(store.credentialStoreAvailable());

    // For the "missing members" row, want is the default state with temperature 0.9. Comparing
    // whole JSON states also catches members that changed by mistake.
    const QJsonObject want = overlayState(AiSettingsRecord::toState(AiSettings()), parseObject(expected));
    QCOMPARE(AiSettingsRecord::toState(store.state()), want);
    QCOMPARE(store.state().providerKeys, keyMap(keys));

    // Keys found in the record now live in the credential store and nowhere
    // in the storage file.
    const QMap<QString, QString> moved = keyMap(keys);
    for (auto it = moved.begin(); it != moved.end(); ++it) {
        QCOMPARE(waitResult(credentials().read(it.key())).value(), std::optional<QString>(it.value()));
        // The file is searched for the trimmed key. For the "v3 with a key map" row, whose key has
        // spaces around it, this proves the key text itself is gone.
        QVERIFY2(!storageText().contains(it.value().trimmed()), qPrintable(storageText()));
    }

    const std::optional<QString> after = storedItem();
    QVERIFY(after.has_value());
    // A record that needs no rewrite must stay byte for byte the same.
    if (!rewritten) {
        QCOMPARE(*after, item);
        return;
    }
    const QJsonObject record = parseObject(*after);
    // A rewritten record is version 3 and carries none of the legacy members. Overlaid on the
    // defaults, it gives the same state the store holds.
    QCOMPARE(record.value(QStringLiteral("version")).toInt(), 3);
    const QJsonObject state = record.value(QStringLiteral("state")).toObject();
    for (const char* gone : {"providerKeys", "apiKey", "model"})
        QVERIFY2(!state.contains(QLatin1String(gone)), gone);
    QCOMPARE(overlayState(AiSettingsRecord::toState(AiSettings()), state), want);
}

void TestAiSettings::modelActions_data()
{
    // steps are "verb ref" strings: on and off toggle a ref, default sets one, and any other verb
    // cycles.
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("defaultModel");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expectedEnabled");
    QTest::addColumn<QString>("expectedDefault");

    QTest::newRow("enable on a fresh record")
        << QStringList{} << D << QStringList{"on " + A} << QStringList{A} << A;
    QTest::newRow("enable keeps an enabled default")
        << QStringList{A} << A << QStringList{"on " + B} << QStringList{A, B} << A;
    QTest::newRow("enable twice") << QStringList{A} << A << QStringList{"on " + A} << QStringList{A} << A;
    // Disabling the default moves the default to another enabled ref, here A.
    QTest::newRow("disable the default")
        << QStringList{A, B, C} << B << QStringList{"off " + B} << QStringList{A, C} << A;
    QTest::newRow("disable another") << QStringList{A, B} << A << QStringList{"off " + B} << QStringList{A}
                                     << A;
    // With nothing left enabled, the default falls back to D.
    QTest::newRow("disable the last") << QStringList{A} << A << QStringList{"off " + A} << QStringList{} << D;
    QTest::newRow("disable one not enabled")
        << QStringList{A} << A << QStringList{"off " + C} << QStringList{A} << A;
    // Cycling moves the default to the enabled ref after it, and wraps from the last ref to the
    // first.
    QTest::newRow("cycle A to B") << QStringList{A, B, C} << A << QStringList{"cycle"} << QStringList{A, B, C}
                                  << B;
    QTest::newRow("cycle B to C") << QStringList{A, B, C} << B << QStringList{"cycle"} << QStringList{A, B, C}
                                  << C;
    QTest::newRow("cycle C wraps to A")
        << QStringList{A, B, C} << C << QStringList{"cycle"} << QStringList{A, B, C} << A;
    // A default that is not enabled cycles to the first enabled ref.
    QTest::newRow("cycle from a default not enabled")
        << QStringList{A, B, C} << D << QStringList{"cycle"} << QStringList{A, B, C} << A;
    // With nothing enabled, cycling changes nothing, so no change is signalled.
    QTest::newRow("cycle with nothing enabled")
        << QStringList{} << D << QStringList{"cycle"} << QStringList{} << D;
    // Setting a default that is not enabled appends it to the enabled list.
    QTest::newRow("default not enabled is appended")
        << QStringList{A, B} << A << QStringList{"default " + C} << QStringList{A, B, C} << C;
    QTest::newRow("default already enabled")
        << QStringList{A, B} << A << QStringList{"default " + B} << QStringList{A, B} << B;
    // Unlike migration, setDefaultModel takes any ref, even one outside the catalogue.
    QTest::newRow("default is not checked against the catalogue")
        << QStringList{} << D << QStringList{"default foo/bar"} << QStringList{"foo/bar"} << "foo/bar";
    QTest::newRow("disable all, then cycle")
        << QStringList{A, B} << B << QStringList{"off " + B, "off " + A, "cycle"} << QStringList{} << D;
}

void TestAiSettings::modelActions()
{
    QFETCH(QStringList, enabled);
    QFETCH(QString, defaultModel);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expectedEnabled);
    QFETCH(QString, expectedDefault);

    const QJsonObject state{{QStringLiteral("enabledModels"), QJsonArray::fromStringList(enabled)},
                            {QStringLiteral("defaultModel"), defaultModel}};
    // The record is written as version 3, so the store loads it without migrating or rewriting it.
    storeItem(QString::fromUtf8(QJsonDocument(QJsonObject{{"state", state}, {"version", 3}}).toJson()));

    {
        // This store lives only inside the block, so the reload below sees just what reached
        // storage.
        LocalStorage storage(storageFile());
        AiSettingsStore store(storage, credentials());
        // The spy is created after construction, so only signals from the steps count.
        QSignalSpy changed(&store, &AiSettingsStore::changed);
        for (const QString& step : steps) {
            // section splits at the first space: field 0 is the verb and everything after it is
            // the ref, which is empty for cycle.
            const QString verb = step.section(QLatin1Char(' '), 0, 0);
            const QString ref = step.section(QLatin1Char(' '), 1);
            if (verb == QLatin1String("on") || verb == QLatin1String("off"))
                store.toggleModel(ref, verb == QLatin1String("on"));
            else if (verb == QLatin1String("default"))
                store.setDefaultModel(ref);
            else
                store.cycleModel();
        }
        QCOMPARE(store.state().enabledModels, expectedEnabled);
        QCOMPARE(store.state().defaultModel, expectedDefault);
        // changed must fire exactly when the outcome differs from the start, so "enable twice" and
        // "disable one not enabled" emit nothing.
        const bool same = expectedEnabled == enabled && expectedDefault == defaultModel;
        QCOMPARE(changed.isEmpty(), same);
    }
    // Every change was written at once.
    LocalStorage storage(storageFile());
    // No init is awaited here, because models and default load when the store is built.
    AiSettingsStore reloaded(storage, credentials());
    QCOMPARE(reloaded.state().enabledModels, expectedEnabled);
    QCOMPARE(reloaded.state().defaultModel, expectedDefault);
}

void TestAiSettings::setReplacesOnlyGivenFields()
{
    LocalStorage storage(storageFile());
    AiSettingsStore store(storage, credentials());
    // Enabling A first keeps the expected state from being all defaults, so a set that reset other
    // fields would show.
    store.toggleModel(A, true);

    AiSettings expected = store.state();
    // Fields left out of the designated initializer keep their current values rather than being
    // reset.
    store.set({.temperature = 0.2});
    expected.temperature = 0.2;
    QCOMPARE(store.state(), expected);

    store.set({.voiceInput = true, .voicePlayback = false, .theme = QStringLiteral("light")});
    expected.voiceInput = true;
    expected.voicePlayback = false;
    expected.theme = QStringLiteral("light");
    QCOMPARE(store.state(), expected);

    LocalStorage reread(storageFile());
    // A store over a fresh LocalStorage reads the same state, so each set reached storage at once.
    QCOMPARE(AiSettingsStore(reread, credentials()).state(), expected);
}

// The record holds the fields in their documented order and never a key.
void TestAiSettings::recordText()
{
    LocalStorage storage(storageFile());
    AiSettingsStore store(storage, credentials());
    QCoro::waitFor(store.init());
    store.setProviderKey(QStringLiteral("deepseek"), QStringLiteral("sk-record-text"));
    store.toggleModel(A, true);
    store.set({.temperature = 0.8});
    // Once keys have settled, the record text shows the defaults written out in full, the default
    // following the one enabled ref, and no providerKeys member.
    QCoro::waitFor(store.keysSettled());
    QCOMPARE(
        *storedItem(),
        QStringLiteral(
            R"({"state":{"enabledModels":["deepseek/deepseek-chat"],"defaultModel":"deepseek/deepseek-chat",)"
            R"("temperature":0.8,"voiceInput":false,"voicePlayback":true,"theme":"dark"},"version":3})"));
}

void TestAiSettings::keysLiveInTheCredentialStore()
{
    {
        LocalStorage storage(storageFile());
        AiSettingsStore store(storage, credentials());
        QCoro::waitFor(store.init());
        QVERIFY(store.credentialStoreAvailable());
        QSignalSpy changed(&store, &AiSettingsStore::changed);

        // A burst of edits: only the last text of each provider counts.
        store.setProviderKey(QStringLiteral("deepseek"), QStringLiteral("sk-first"));
        store.setProviderKey(QStringLiteral("deepseek"), QStringLiteral("sk-second"));
        store.setProviderKey(QStringLiteral("qwen"), QStringLiteral("   "));
        store.setProviderKey(QStringLiteral("kimi"), QStringLiteral("sk-kimi"));
        store.setProviderKey(QStringLiteral("kimi"), QString());
        // One changed signal fires per setProviderKey call, five in all, even when a later call
        // overrides an earlier one.
        QCOMPARE(changed.count(), 5);
        // A key of only spaces is kept as typed, while an empty text removes the provider's entry.
        QCOMPARE(store.state().providerKeys,
                 (QMap<QString, QString>{{"deepseek", "sk-second"}, {"qwen", "   "}}));
        QCoro::waitFor(store.keysSettled());
    }
    // Not even the superseded first key reached the file.
    for (const char* key : {"sk-first", "sk-second", "sk-kimi"})
        QVERIFY(!storageText().contains(QLatin1String(key)));

    LocalStorage storage(storageFile());
    AiSettingsStore fresh(storage, credentials());
    QVERIFY(fresh.state().providerKeys.isEmpty()); // until init reads them
    QCoro::waitFor(fresh.init());
    QCOMPARE(fresh.state().providerKeys,
             (QMap<QString, QString>{{"deepseek", "sk-second"}, {"qwen", "   "}}));
    // The cleared key is removed from the credential store, not stored as empty.
    QVERIFY(!waitResult(credentials().read(QStringLiteral("kimi"))).value().has_value());
}

void TestAiSettings::resetRemovesRecordAndKeys()
{
    {
        LocalStorage storage(storageFile());
        // An unrelated item in the same storage shows that reset removes only the settings record.
        QVERIFY(storage.setItem(QStringLiteral("zentora-skills"), QStringLiteral("kept")).ok());
        AiSettingsStore store(storage, credentials());
        QCoro::waitFor(store.init());
        store.setProviderKey(QStringLiteral("deepseek"), QStringLiteral("sk-reset-1"));
        store.setProviderKey(QStringLiteral("doubao"), QStringLiteral("sk-reset-2"));
        store.toggleModel(B, true);
        store.set({.temperature = 0.1, .theme = QStringLiteral("light")});
        // Keys settle first so reset has stored keys to remove, as the next line confirms.
        QCoro::waitFor(store.keysSettled());
        QVERIFY(waitResult(credentials().read(QStringLiteral("doubao"))).value().has_value());

        // The spy is created after the setup, so only signals from reset count.
        QSignalSpy changed(&store, &AiSettingsStore::changed);
        QCoro::waitFor(store.reset());
        QCOMPARE(store.state(), AiSettings());
        QVERIFY(!changed.isEmpty());
    }
    QVERIFY(!storedItem().has_value());
    QCOMPARE(LocalStorage(storageFile()).getItem(QStringLiteral("zentora-skills")), QStringLiteral("kept"));
    // Every catalogue provider's key is gone, not just the two set here.
    for (const Provider& p : providerCatalogue())
        QVERIFY2(!waitResult(credentials().read(p.id)).value().has_value(), qPrintable(p.id));

    LocalStorage storage(storageFile());
    AiSettingsStore fresh(storage, credentials());
    QCoro::waitFor(fresh.init());
    // A new store after reset loads nothing but the defaults.
    QCOMPARE(fresh.state(), AiSettings());
}

QTEST_GUILESS_MAIN(TestAiSettings)
#include "tst_aisettings.moc"
