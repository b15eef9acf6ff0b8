/*
 * Tests the AI settings store in a process where no credential store can be reached. main calls
 * isolateWithoutCredentialStore on a temporary folder before QCoreApplication is built, and that
 * folder is the root that filesContaining scans. initTestCase installs a handler that collects
 * every logged message, so tests can require certain reports and forbid any key text in the log.
 * The tests check that keys typed in a run stay in memory, that keys from an old record stay only
 * in that record until cleared, and that reset still removes the record.
 */
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "assistant/aisettingsstore.h"
#include "host/localstorage.h"
#include "testsupport.h"

// The AI settings without a Secret Service: this process talks to a session
// bus that does not exist (set up in main, before anything touches D-Bus), and
// every per-user folder points into one temporary folder that the tests scan.

namespace {

// Two distinct marker keys, so a file scan or message check can tell the key seeded in an old
// record from one typed during a run.
const QString legacyKey = QStringLiteral("sk-legacy-4f1c9e2a");
const QString typedKey = QStringLiteral("sk-typed-8b3d7a51");

// Filled by captureMessage and never cleared. keysStayInMemory runs right after initTestCase, so
// it scans only its own messages.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

// Records the message and then passes it on, so test output still shows it.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_messages.append(message);
    g_previousHandler(type, context, message);
}

} // namespace

class TestAiSettingsNoKeyring : public QObject
{
    Q_OBJECT

public:
    explicit TestAiSettingsNoKeyring(QString root) : m_root(std::move(root)) {}

private:
    // Local storage under data/ of the root. keysStayInMemory expects exactly this path as the one
    // file holding the legacy key.
    QString storageFile() const { return m_root + QStringLiteral("/data/storage/local.json"); }
    // Every file below the temporary root whose bytes contain `text`.
    QStringList filesContaining(const QString& text) const;

    QString m_root;

private Q_SLOTS:
    void initTestCase();
    void keysStayInMemory();
    void resetWithoutCredentialStore();
    void clearedKeyLeavesTheRecord_data();
    void clearedKeyLeavesTheRecord();
};

QStringList TestAiSettingsNoKeyring::filesContaining(const QString& text) const
{
    QStringList found;
    // Recurses and includes hidden and system files, so a copy in a dot-folder is found too;
    // matching is on the text's UTF-8 bytes.
    QDirIterator it(m_root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            found.append(file.fileName());
    }
    return found;
}

void TestAiSettingsNoKeyring::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

void TestAiSettingsNoKeyring::keysStayInMemory()
{
    {
        LocalStorage storage(storageFile());
        // Seeds a version 1 record whose apiKey needs migrating to a provider key.
        QVERIFY(storage
                    .setItem(AiSettingsRecord::name,
                             QStringLiteral(
                                 R"({"state":{"apiKey":"%1","model":"SenseNova 6.5 Flash"},"version":1})")
                                 .arg(legacyKey))
                    .ok());
    }
    {
        LocalStorage storage(storageFile());
        // A default-built CredentialStore, which finds no Secret Service in this process.
        AiSettingsStore store(storage, CredentialStore());
        QSignalSpy changed(&store, &AiSettingsStore::changed);
        QCoro::waitFor(store.init());
        QVERIFY(!store.credentialStoreAvailable());
        // changed fires during init because migration alters the state.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(store.state().providerKeys.value(QStringLiteral("sensenova")), legacyKey);

        store.setProviderKey(QStringLiteral("deepseek"), typedKey);
        store.toggleModel(QStringLiteral("deepseek/deepseek-chat"), true);
        QCoro::waitFor(store.keysSettled());
        QCOMPARE(store.state().providerKeys,
                 (QMap<QString, QString>{{"sensenova", legacyKey}, {"deepseek", typedKey}}));
        // The store is still unavailable after the writes, so the typed key can only have gone to
        // memory.
        QVERIFY(store.credentialStoreAvailable() == false);
    }

    // The typed key was never written to a file; the key found in the stored
    // record stays there (and only there) until a credential store takes it.
    QCOMPARE(filesContaining(legacyKey), QStringList{storageFile()});
    QCOMPARE(filesContaining(typedKey), QStringList());
    bool reported = false;
    bool keptInRecord = false;
    // No message may contain either key text. reported needs a message starting with the
    // no-credential-store prefix, and keptInRecord needs one saying the key stays in the record.
    for (const QString& message : std::as_const(g_messages)) {
        QVERIFY2(!message.contains(legacyKey) && !message.contains(typedKey), qPrintable(message));
        reported = reported || message.startsWith(QLatin1String("[aiSettings] no credential store"));
        keptInRecord = keptInRecord || message.contains(QLatin1String("stay there until"));
    }
    QVERIFY(reported);
    QVERIFY(keptInRecord);

    // The typed key lasted for that run only; the stored one is still there.
    LocalStorage storage(storageFile());
    AiSettingsStore next(storage, CredentialStore());
    QCoro::waitFor(next.init());
    QCOMPARE(next.state().providerKeys, (QMap<QString, QString>{{"sensenova", legacyKey}}));
    // The migrated model list and the toggled ref were written back, while the legacy key remains
    // in the record.
    QCOMPARE(next.state().enabledModels,
             (QStringList{"sensenova/sensenova-6.8-flash-lite", "deepseek/deepseek-chat"}));
}

void TestAiSettingsNoKeyring::resetWithoutCredentialStore()
{
    LocalStorage storage(storageFile());
    AiSettingsStore store(storage, CredentialStore());
    QCoro::waitFor(store.init());
    // The typed key never reaches a file, and reset must still clear both the record and memory.
    store.setProviderKey(QStringLiteral("glm"), typedKey);
    store.set({.theme = QStringLiteral("light")});
    QCoro::waitFor(store.reset());
    QCOMPARE(store.state(), AiSettings());
    QVERIFY(!LocalStorage(storageFile()).getItem(AiSettingsRecord::name).has_value());
    QCOMPARE(filesContaining(typedKey), QStringList());
}

void TestAiSettingsNoKeyring::clearedKeyLeavesTheRecord_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("keptKeys"); // provider=key, still in the record afterwards

    // The version 1 apiKey is taken as the key of the provider named in the row; once it is
    // cleared, no key remains.
    QTest::newRow("version 1, the only key") << R"({"state":{"apiKey":"sk-old-v1-3c9d"},"version":1})"
                                             << "sensenova"
                                             << "sk-old-v1-3c9d" << QStringList{};
    QTest::newRow("version 3, one of two keys")
        << R"({"state":{"providerKeys":{"deepseek":"sk-old-v3-71ae","glm":"sk-old-v3-glm-55b0"}},"version":3})"
        << "deepseek"
        << "sk-old-v3-71ae" << QStringList{"glm=sk-old-v3-glm-55b0"};
}

void TestAiSettingsNoKeyring::clearedKeyLeavesTheRecord()
{
    QFETCH(QString, record);
    QFETCH(QString, provider);
    QFETCH(QString, key);
    QFETCH(QStringList, keptKeys);
    // Each kept pair is split at the first '=': field 0 is the provider and the rest is the key,
    // so a key containing '=' stays whole.
    QMap<QString, QString> kept;
    for (const QString& pair : std::as_const(keptKeys))
        kept.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));

    QVERIFY(LocalStorage(storageFile()).setItem(AiSettingsRecord::name, record).ok());
    {
        LocalStorage storage(storageFile());
        AiSettingsStore store(storage, CredentialStore());
        QCoro::waitFor(store.init());
        QVERIFY(!store.credentialStoreAvailable());
        QCOMPARE(store.state().providerKeys.value(provider), key);
        // An empty text clears the key from memory and from the stored record.
        store.setProviderKey(provider, QString());
        QCoro::waitFor(store.keysSettled());
        QVERIFY(!store.state().providerKeys.contains(provider));
    }
    // Gone from every file, and so from the next start; the other keys stay.
    QCOMPARE(filesContaining(key), QStringList());
    LocalStorage storage(storageFile());
    AiSettingsStore next(storage, CredentialStore());
    QCoro::waitFor(next.init());
    QCOMPARE(next.state().providerKeys, kept);
    // Each kept key is still found, and only in the storage file.
    for (const QString& other : std::as_const(kept))
        QCOMPARE(filesContaining(other), QStringList{storageFile()});
}

int main(int argc, char** argv)
{
    QTemporaryDir root;
    // Without a temporary folder nothing can be isolated, so the run stops with status 1.
    if (!root.isValid())
        return 1;
    // Isolation happens before QCoreApplication is built. root is declared first, so it outlives
    // both the application and the test object.
    isolateWithoutCredentialStore(root.path());
    QCoreApplication app(argc, argv);
    TestAiSettingsNoKeyring test(root.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_aisettings_nokeyring.moc"
