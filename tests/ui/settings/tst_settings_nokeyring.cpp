/*
 * Runs the settings view after isolateWithoutCredentialStore, which leaves no credential store to
 * reach. It checks that the model-service page warns that keys are for this run only, that keys
 * typed there still unlock models, and that they never reach the storage file. ShownSettings
 * builds the stores and the view from one storage file, the way the program opens them.
 * clearedKeyDoesNotReturn seeds that file with a key in an older record and checks that clearing
 * the key removes it from both the file and a store started afresh. A custom main is used because
 * the isolation has to happen before the QApplication exists.
 */
#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "assistant/agentservice.h"
#include "assistant/aisettingsstore.h"
#include "host/localstorage.h"
#include "host/permissionset.h"
#include "host/processservice.h"
#include "host/settingsstore.h"
#include "host/update/updater.h"
#include "testsupport.h"
#include "ui/settings/modelservicepage.h"
#include "ui/settings/providercard.h"
#include "ui/settings/settingsview.h"
#include "workspace/editorsettings.h"
#include "workspace/settingsdocuments.h"

// The settings stores, and the settings view on its first page (model
// services), as the program opens them from `storeFile`.
struct ShownSettings
{
    // Members are built in declaration order: storage, store, permissions, settings store,
    // documents, then editor settings. The settings documents live in a "data" directory next to
    // the storage file.
    explicit ShownSettings(const QString& storeFile)
        : storage(storeFile), store(storage, CredentialStore()),
          permissions(testPermissions(QFileInfo(storeFile).path())),
          settingsStore(*permissions, QFileInfo(storeFile).path() + QStringLiteral("/data")),
          documents(settingsStore), editorSettings(documents)
    {
        QCoro::waitFor(store.init());
        view = std::make_unique<SettingsView>(store, agent, editorSettings, updater, process);
        view->resize(1000, 700);
        view->show();
    }
    ModelServicePage* page() const { return qobject_cast<ModelServicePage*>(view->page()); }

    LocalStorage storage;
    AiSettingsStore store;
    std::shared_ptr<PermissionSet> permissions;
    SettingsStore settingsStore;
    SettingsDocuments documents;
    EditorSettings editorSettings;
    Updater updater{UpdateSettings{}};
    // The process service gets a launcher that always reports success and a second callback that
    // does nothing.
    ProcessService process{[](const QString&, const QStringList&) { return true; }, [] {}};
    PermissionSet httpPermissions;
    // The client is checked against its own empty permission set, not the document permissions
    // above.
    HttpClient http{httpPermissions};
    AgentService agent{http};
    std::unique_ptr<SettingsView> view;
};

// The model-service page where no credential store can be reached (no
// session bus at all): it says plainly that keys last for this run only, and
// keys still work for the run.
class TestSettingsNoKeyring : public QObject
{
    Q_OBJECT
public:
    explicit TestSettingsNoKeyring(QString root) : m_root(std::move(root)) {}

private:
    QString m_root;

private Q_SLOTS:
    void keysLastForThisRunOnly()
    {
        ShownSettings shown(m_root + QStringLiteral("/storage/local.json"));
        QVERIFY(QTest::qWaitForWindowExposed(shown.view.get()));
        ModelServicePage* page = shown.page();
        QVERIFY(page);
        QVERIFY(page->keysNotice()->isVisible());
        const QString notice = page->keysNotice()->findChild<QLabel*>()->text();
        QVERIFY2(notice.contains(QStringLiteral("本次")) && notice.contains(QStringLiteral("this run only")),
                 qPrintable(notice));

        ProviderCard* qwen = page->card(QStringLiteral("qwen"));
        QTest::mouseClick(qwen->configureButton(), Qt::LeftButton);
        QTest::keyClicks(qwen->keyField(), QStringLiteral("sk-run"));
        // Waits for the store's pending key work, so the checks below see its final state.
        QCoro::waitFor(shown.store.keysSettled());
        QVERIFY(qwen->checkBox(QStringLiteral("qwen-max"))->isEnabled());
        QCOMPARE(shown.store.state().providerKeys.value(QStringLiteral("qwen")), QStringLiteral("sk-run"));
        // Not written anywhere instead.
        QVERIFY(!shown.storage.getItem(AiSettingsRecord::name)
                     .value_or(QString())
                     .contains(QStringLiteral("sk-run")));
        // A key that works for the run does not hide the notice.
        QVERIFY(page->keysNotice()->isVisible());
    }

    void clearedKeyDoesNotReturn_data()
    {
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("the clear button") << false;
        QTest::newRow("the field emptied with keys") << true;
    }

    // A key an older record still holds (no credential store ever took it) is
    // gone once the author clears it, also after the program starts again.
    void clearedKeyDoesNotReturn()
    {
        QFETCH(bool, byKeys);
        const QString key = QStringLiteral("sk-carried-d41e");
        const QString storeFile = m_root + QStringLiteral("/storage/local.json");
        // Writes an old-style record, version 2, with the key in plain text under providerKeys, as
        // if no credential store ever took it.
        QVERIFY(
            LocalStorage(storeFile)
                .setItem(AiSettingsRecord::name,
                         QStringLiteral(R"({"state":{"providerKeys":{"kimi":"%1"}},"version":2})").arg(key))
                .ok());
        {
            // The scope ends before the file is read, so the view and stores are gone and whatever
            // they wrote is on disk.
            ShownSettings shown(storeFile);
            QVERIFY(QTest::qWaitForWindowExposed(shown.view.get()));
            ModelServicePage* page = shown.page();
            QVERIFY(page);
            ProviderCard* kimi = page->card(QStringLiteral("kimi"));
            QCOMPARE(kimi->keyField()->text(), key);
            if (byKeys) {
                kimi->keyField()->setFocus();
                // Ctrl+A selects the whole key and Backspace empties the field, the keyboard path
                // to clearing.
                QTest::keyClick(kimi->keyField(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(kimi->keyField(), Qt::Key_Backspace);
            } else {
                QVERIFY(kimi->clearButton()->isVisible());
                QTest::mouseClick(kimi->clearButton(), Qt::LeftButton);
            }
            QCoro::waitFor(shown.store.keysSettled());
            QVERIFY(!shown.store.state().providerKeys.contains(QStringLiteral("kimi")));
            QCOMPARE(kimi->pillText(), QStringLiteral("未配置"));
        }
        // The raw bytes are searched, so a copy anywhere in the file fails the test, not just one
        // in the parsed state.
        QFile file(storeFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(key.toUtf8()));
        LocalStorage storage(storeFile);
        // A second store over the same file stands for the next start of the program.
        AiSettingsStore next(storage, CredentialStore());
        QCoro::waitFor(next.init());
        QVERIFY(next.state().providerKeys.isEmpty());
    }
};

// Returns 1 when no temporary directory can be made. The isolation runs before QApplication so the
// application starts without a credential store.
int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    isolateWithoutCredentialStore(root.path());
    QApplication app(argc, argv);
    TestSettingsNoKeyring test(root.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_nokeyring.moc"
