/*
 * Runs the settings view over a real AI settings store whose keys go to the test session's
 * credential service. It covers key entry and masking, keys carried over from an earlier run,
 * model ticking with the nav badge and default model, the temperature slider, page navigation, the
 * appearance and editor pages, and the data page's reset. Each init makes a new service name and
 * uses it both for the credential service and for the storage and settings directory, then builds
 * the store, the editor settings chain and the view. cleanup tears down in reverse order and
 * resets the store, so the keys a test wrote leave the keyring. storedKey reads the credential
 * service directly, apart from the store, to check what was really written.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "assistant/agentservice.h"
#include "assistant/aisettingsstore.h"
#include "host/localstorage.h"
#include "host/permissionset.h"
#include "host/processservice.h"
#include "host/settingsstore.h"
#include "host/update/updater.h"
#include "testsupport.h"
#include "ui/settings/aboutpage.h"
#include "ui/settings/appearancepage.h"
#include "ui/settings/datapage.h"
#include "ui/settings/editorpage.h"
#include "ui/settings/modelservicepage.h"
#include "ui/settings/providercard.h"
#include "ui/settings/settingscontrols.h"
#include "ui/settings/settingsnav.h"
#include "ui/settings/settingsview.h"
#include "ui/shared/theme.h"
#include "waitresult.h"
#include "workspace/editorsettings.h"
#include "workspace/settingsdocuments.h"

// The settings view over a real AI settings store whose keys go to the
// Secret Service of the test session (gnome-keyring), under a service name of
// each test's own.
class TestSettingsView : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // This name is new for each test. It names the credential service and the test's directory
    // under m_dir.
    QString m_service;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<AiSettingsStore> m_store;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<ProcessService> m_process;
    // The permission set, HTTP client and agent service are held by value and built in declaration
    // order. They live across all tests, and the view only borrows the agent.
    PermissionSet m_permissions;
    HttpClient m_http{m_permissions};
    AgentService m_agent{m_http};
    std::shared_ptr<PermissionSet> m_documentPermissions;
    std::unique_ptr<SettingsStore> m_settingsStore;
    std::unique_ptr<SettingsDocuments> m_documents;
    std::unique_ptr<EditorSettings> m_editorSettings;
    std::unique_ptr<SettingsView> m_view;

    // Each call makes a new credential store over this test's service name, so reads bypass
    // m_store and see only what reached the service.
    CredentialStore credentials() const { return CredentialStore(m_service); }
    ModelServicePage* modelPage() const { return qobject_cast<ModelServicePage*>(m_view->page()); }
    ProviderCard* card(const QString& id) const { return modelPage()->card(id); }
    // An absent key gives nullopt. A failed read gives the "<unreadable>" text, which matches
    // neither a real key nor nullopt, so the comparing checks fail.
    std::optional<QString> storedKey(const QString& id) const
    {
        auto read = waitResult(credentials().read(id));
        return read ? read.value() : std::optional<QString>(QStringLiteral("<unreadable>"));
    }
    // The configure button is pressed only while it shows, so this also works on a card whose key
    // field is already open.
    void typeKey(const QString& providerId, const QString& text)
    {
        ProviderCard* c = card(providerId);
        if (c->configureButton()->isVisible())
            QTest::mouseClick(c->configureButton(), Qt::LeftButton);
        QTest::keyClicks(c->keyField(), text);
    }

private Q_SLOTS:
    void init()
    {
        m_service = QStringLiteral("zentora-settings-test-") + QUuid::createUuid().toString(QUuid::Id128);
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath(m_service + QStringLiteral("/local.json")));
        m_store = std::make_unique<AiSettingsStore>(*m_storage, credentials());
        QCoro::waitFor(m_store->init());
        // The tests need a reachable credential service. Without one, they stop here instead of
        // testing in-memory keys.
        QVERIFY(m_store->credentialStoreAvailable());
        m_updater = std::make_unique<Updater>(UpdateSettings{});
        m_process =
            std::make_unique<ProcessService>([](const QString&, const QStringList&) { return true; }, [] {});
        m_documentPermissions = testPermissions(m_dir.filePath(m_service));
        m_settingsStore = std::make_unique<SettingsStore>(
            *m_documentPermissions, m_dir.filePath(m_service + QStringLiteral("/data")));
        m_documents = std::make_unique<SettingsDocuments>(*m_settingsStore);
        m_editorSettings = std::make_unique<EditorSettings>(*m_documents);
        // The view opens on the model page, which the card helpers assume.
        m_view = std::make_unique<SettingsView>(*m_store, m_agent, *m_editorSettings, *m_updater, *m_process);
        m_view->resize(1000, 700);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    // The view goes before the settings chain it displays. The updater and process service are
    // left for the next init to replace.
    void cleanup()
    {
        m_view.reset();
        m_editorSettings.reset();
        m_documents.reset();
        m_settingsStore.reset();
        if (m_store)
            QCoro::waitFor(m_store->reset());
        m_store.reset();
    }

    void keyReachesTheCredentialStore_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("counts");
        // A key made only of spaces does not count as configured but is still stored as typed. A
        // padded key counts.
        QTest::newRow("a key") << QStringLiteral("sk-test-123") << true;
        QTest::newRow("spaces only") << QStringLiteral("   ") << false;
        QTest::newRow("padded") << QStringLiteral(" sk-1 ") << true;
    }
    void keyReachesTheCredentialStore()
    {
        QFETCH(QString, key);
        QFETCH(bool, counts);
        ProviderCard* deepseek = card(QStringLiteral("deepseek"));
        QAbstractButton* check = deepseek->checkBox(QStringLiteral("deepseek-chat"));
        QVERIFY(!check->isEnabled());
        QCOMPARE(check->toolTip(), QStringLiteral("请先配置 API Key"));
        QVERIFY(!deepseek->keyField()->isVisible());
        QCOMPARE(deepseek->pillText(), QStringLiteral("未配置"));

        typeKey(QStringLiteral("deepseek"), key);
        QVERIFY(deepseek->keyField()->isVisible());
        // Typing opens the key field, whose placeholder names the provider.
        QCOMPARE(deepseek->keyField()->placeholderText(), QStringLiteral("粘贴 DeepSeek API Key"));
        QCOMPARE(m_store->state().providerKeys.value(QStringLiteral("deepseek")), key);
        QCOMPARE(check->isEnabled(), counts);
        QCOMPARE(deepseek->pillText(), counts ? QStringLiteral("已配置 0/2") : QStringLiteral("未配置"));
        // The clear button shows only when the key counts.
        QCOMPARE(deepseek->clearButton()->isVisible(), counts);

        // Stored as typed, in the credential store and nowhere else.
        QCoro::waitFor(m_store->keysSettled());
        QCOMPARE(storedKey(QStringLiteral("deepseek")), std::optional<QString>(key));
        // The record must not hold the trimmed key. The second operand exempts the spaces-only
        // row, whose trimmed key is empty and so is found in any text.
        QVERIFY(!m_storage->getItem(AiSettingsRecord::name).value_or(QString()).contains(key.trimmed()) ||
                key.trimmed().isEmpty());
        // The other providers stay as they were.
        QVERIFY(!card(QStringLiteral("qwen"))->checkBox(QStringLiteral("qwen-max"))->isEnabled());
    }

    void keyIsMaskedUntilShown()
    {
        typeKey(QStringLiteral("glm"), QStringLiteral("secret"));
        QLineEdit* field = card(QStringLiteral("glm"))->keyField();
        QAbstractButton* toggle = card(QStringLiteral("glm"))->keyToggle();
        // The key starts masked. The toggle switches the echo mode and its own label between two
        // texts.
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(toggle->text(), QStringLiteral("显示"));
        QVERIFY(toggle->isVisible());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        QCOMPARE(toggle->text(), QStringLiteral("隐藏"));
        QCOMPARE(field->text(), QStringLiteral("secret"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(field->echoMode(), QLineEdit::Password);

        // Clearing removes the key everywhere; the opened field stays, empty.
        QTest::mouseClick(card(QStringLiteral("glm"))->clearButton(), Qt::LeftButton);
        QCOMPARE(m_store->state().providerKeys.value(QStringLiteral("glm")), QString());
        // The field is emptied but stays open, because the author opened it.
        QCOMPARE(field->text(), QString());
        QVERIFY(field->isVisible());
        QVERIFY(!card(QStringLiteral("glm"))->clearButton()->isVisible());
        QCoro::waitFor(m_store->keysSettled());
        // Once the key work settles, the credential service holds no key for the card.
        QCOMPARE(storedKey(QStringLiteral("glm")), std::optional<QString>());
    }

    void keyKeptFromAnEarlierRun()
    {
        // The key is put in the credential service before any store loads, as an earlier run would
        // have left it.
        QVERIFY(waitResult(credentials().write(QStringLiteral("minimax"), QStringLiteral("mm-key"))).ok());
        // The view goes first, because it refers to the store that the next line replaces.
        m_view.reset();
        m_store = std::make_unique<AiSettingsStore>(*m_storage, credentials());
        QCoro::waitFor(m_store->init());
        m_view = std::make_unique<SettingsView>(*m_store, m_agent, *m_editorSettings, *m_updater, *m_process);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));

        ProviderCard* minimax = card(QStringLiteral("minimax"));
        // A loaded key opens the field by itself, masked.
        QVERIFY(minimax->keyField()->isVisible());
        QCOMPARE(minimax->keyField()->text(), QStringLiteral("mm-key"));
        QCOMPARE(minimax->keyField()->echoMode(), QLineEdit::Password);
        // The key is present and 0 of the card's 2 models are enabled.
        QCOMPARE(minimax->pillText(), QStringLiteral("已配置 0/2"));
        // Not opened by the author: clearing the key closes the row again.
        QTest::mouseClick(minimax->clearButton(), Qt::LeftButton);
        QVERIFY(!minimax->keyField()->isVisible());
        QVERIFY(minimax->configureButton()->isVisible());
        QCoro::waitFor(m_store->keysSettled());
        QCOMPARE(storedKey(QStringLiteral("minimax")), std::optional<QString>());
    }

    void modelsBadgeAndDefault()
    {
        SettingsNav* nav = m_view->nav();
        // The badge is empty while no model is enabled. The default model text still names a
        // built-in default.
        QCOMPARE(nav->badgeText(), QString());
        QCOMPARE(modelPage()->defaultModelText(), QStringLiteral("SenseNova 6.8 Flash Lite · 商汤日日新"));
        typeKey(QStringLiteral("deepseek"), QStringLiteral("sk-1"));
        ProviderCard* deepseek = card(QStringLiteral("deepseek"));
        QAbstractButton* chat = deepseek->checkBox(QStringLiteral("deepseek-chat"));
        QAbstractButton* reasoner = deepseek->checkBox(QStringLiteral("deepseek-reasoner"));

        // The first ticked model of an empty list becomes the default.
        QTest::mouseClick(chat, Qt::LeftButton);
        QVERIFY(chat->isChecked());
        // Enabled models are stored as "provider/model" references.
        QCOMPARE(m_store->state().enabledModels, QStringList{QStringLiteral("deepseek/deepseek-chat")});
        QCOMPARE(nav->badgeText(), QStringLiteral("1"));
        QCOMPARE(deepseek->pillText(), QStringLiteral("已配置 1/2"));
        QCOMPARE(modelPage()->defaultModelText(), QStringLiteral("DeepSeek Chat (V3) · 深度求索"));
        // The enabled-models line counts the ticked models.
        QCOMPARE(modelPage()->enabledText(), QStringLiteral("已启用 1 个模型 · 配置 Key 后即可真实对话"));
        QAbstractButton* chatDefault = deepseek->defaultButton(QStringLiteral("deepseek-chat"));
        QVERIFY(chatDefault->isVisible());
        QCOMPARE(chatDefault->text(), QStringLiteral("默认"));

        // Another ticked model shows its default button only under the pointer.
        QTest::mouseClick(reasoner, Qt::LeftButton);
        QCOMPARE(nav->badgeText(), QStringLiteral("2"));
        QAbstractButton* reasonerDefault = deepseek->defaultButton(QStringLiteral("deepseek-reasoner"));
        QVERIFY(!reasonerDefault->isVisible());
        // The default button sits in the model's row and appears only while the pointer is over
        // that row.
        QTest::mouseMove(reasonerDefault->parentWidget());
        QTRY_VERIFY(reasonerDefault->isVisible());
        QCOMPARE(reasonerDefault->text(), QStringLiteral("设为默认"));
        QTest::mouseClick(reasonerDefault, Qt::LeftButton);
        QCOMPARE(m_store->state().defaultModel, QStringLiteral("deepseek/deepseek-reasoner"));
        QCOMPARE(reasonerDefault->text(), QStringLiteral("默认"));

        // Unticking the default moves it to the first model left.
        QTest::mouseClick(reasoner, Qt::LeftButton);
        // With the reasoner unticked, the chat model is the only one left enabled and takes the
        // default.
        QCOMPARE(m_store->state().defaultModel, QStringLiteral("deepseek/deepseek-chat"));

        // Without a key the ticked model stays ticked, but cannot be clicked.
        QTest::mouseClick(deepseek->clearButton(), Qt::LeftButton);
        QVERIFY(chat->isChecked());
        QVERIFY(!chat->isEnabled());
        // A disabled check box ignores the click, so the enabled list stays the same.
        QTest::mouseClick(chat, Qt::LeftButton);
        QCOMPARE(m_store->state().enabledModels, QStringList{QStringLiteral("deepseek/deepseek-chat")});
    }

    void temperature_data()
    {
        // The rows sit on either side of the label boundaries: 0.35 and 0.40 get different labels,
        // as do 0.80 and 0.85.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.35") << 0.35 << QStringLiteral("0.35 严谨");
        QTest::newRow("0.40") << 0.40 << QStringLiteral("0.40 均衡");
        QTest::newRow("0.80") << 0.80 << QStringLiteral("0.80 均衡");
        QTest::newRow("0.85") << 0.85 << QStringLiteral("0.85 发散");
    }
    void temperature()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // Every row starts from the default 0.65, since each test gets a fresh store.
        QCOMPARE(modelPage()->temperatureText(), QStringLiteral("0.65 均衡"));
        // The slider moves in steps of 0.05, each step written to the store.
        QSlider* slider = modelPage()->temperatureSlider();
        slider->setFocus();
        // The slider value is the temperature times 20. Worked example: 0.65 is 13, and 0.35 gives
        // lround(7.0) = 7, so steps = -6 and six Left presses follow. lround guards against
        // products such as 6.9999 truncating down.
        const int steps = int(std::lround(value * 20)) - slider->value();
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(slider, steps > 0 ? Qt::Key_Right : Qt::Key_Left);
        // QCOMPARE compares doubles fuzzily, so 0.35 reached in steps still matches.
        QCOMPARE(m_store->state().temperature, value);
        QCOMPARE(modelPage()->temperatureText(), text);
    }

    void opensOnTheModelPage()
    {
        QCOMPARE(m_view->currentPage(), QStringLiteral("model"));
        QVERIFY(!modelPage()->keysNotice()->isVisible()); // the keys are kept
        QTest::mouseClick(m_view->nav()->entry(QStringLiteral("about")), Qt::LeftButton);
        QCOMPARE(m_view->currentPage(), QStringLiteral("about"));
        QVERIFY(qobject_cast<AboutPage*>(m_view->page()));
        // Hiding and showing the view brings it back to the model page.
        m_view->hide();
        m_view->show();
        QCOMPARE(m_view->currentPage(), QStringLiteral("model"));
        QVERIFY(modelPage());
        // A card's opened key field is its own and goes with the page.
        QTest::mouseClick(card(QStringLiteral("qwen"))->configureButton(), Qt::LeftButton);
        QVERIFY(card(QStringLiteral("qwen"))->keyField()->isVisible());
        QTest::mouseClick(m_view->nav()->entry(QStringLiteral("editor")), Qt::LeftButton);
        QTest::mouseClick(m_view->nav()->entry(QStringLiteral("model")), Qt::LeftButton);
        // Leaving the page and returning gives a card whose key field is closed again.
        QVERIFY(!card(QStringLiteral("qwen"))->keyField()->isVisible());
    }

    void appearanceStoresChoices()
    {
        QTest::mouseClick(m_view->nav()->entry(QStringLiteral("appearance")), Qt::LeftButton);
        auto* page = qobject_cast<AppearancePage*>(m_view->page());
        QVERIFY(page);
        const QPalette before = QApplication::palette();
        QCOMPARE(page->themeChoice()->chosen(), 0);
        // Button 1 of the theme choice stores "light".
        QTest::mouseClick(page->themeChoice()->button(1), Qt::LeftButton);
        QCOMPARE(m_store->state().theme, QStringLiteral("light"));
        QCOMPARE(page->themeChoice()->chosen(), 1);
        // The page only stores the choice; the window switches the palette (see the writing flow).
        QCOMPARE(QApplication::palette(), before);

        // Voice input starts off and playback starts on. One click each flips both in the store
        // and on the switches.
        QVERIFY(!page->voiceInputSwitch()->isOn());
        QVERIFY(page->voicePlaybackSwitch()->isOn());
        QTest::mouseClick(page->voiceInputSwitch(), Qt::LeftButton);
        QTest::mouseClick(page->voicePlaybackSwitch(), Qt::LeftButton);
        QVERIFY(m_store->state().voiceInput);
        QVERIFY(!m_store->state().voicePlayback);
        QVERIFY(page->voiceInputSwitch()->isOn());
        QVERIFY(!page->voicePlaybackSwitch()->isOn());
    }

    void editorControlsStoreChoices()
    {
        QTest::mouseClick(m_view->nav()->entry(QStringLiteral("editor")), Qt::LeftButton);
        auto* page = qobject_cast<EditorPage*>(m_view->page());
        QVERIFY(page);
        // Saving is never left to the author.
        QVERIFY(page->autoSaveSwitch()->isOn());
        QVERIFY(!page->autoSaveSwitch()->isEnabled());
        QCOMPARE(page->widthButtons()->chosen(), 0);

        // Counts the document writes, to prove the changes below are written once together.
        QSignalSpy written(m_documents.get(), &SettingsDocuments::written);
        QTest::mouseClick(page->typewriterSwitch(), Qt::LeftButton);
        QTest::mouseClick(page->focusSwitch(), Qt::LeftButton);
        // Width button 2 stores a prose width of 920, and one Up press on the font size box gives
        // 18.
        QTest::mouseClick(page->widthButtons()->button(2), Qt::LeftButton);
        page->fontSizeBox()->setFocus();
        QTest::keyClick(page->fontSizeBox(), Qt::Key_Up);
        QTest::mouseClick(page->faceButtons()->button(1), Qt::LeftButton);

        const EditorSettings::State& s = m_editorSettings->state();
        QVERIFY(s.typewriter);
        QVERIFY(s.focusMode);
        QCOMPARE(s.proseWidth, 920);
        QCOMPARE(s.fontPx, 18);
        QCOMPARE(s.fontFamily, QStringLiteral("sans"));
        QVERIFY(page->typewriterSwitch()->isOn());
        QVERIFY(page->focusSwitch()->isOn());
        QCOMPARE(page->widthButtons()->chosen(), 2);
        QCOMPARE(page->faceButtons()->chosen(), 1);

        // One write for the whole burst, and what was written reads back.
        QTRY_COMPARE(written.size(), 1);
        // The one write names the editor settings document, and nothing is left pending for it.
        QCOMPARE(written.front().front().toString(), EditorSettings::documentName);
        QVERIFY(!m_documents->hasPending(EditorSettings::documentName));
        // A new settings store over the same directory reads back the same state, so the values
        // really reached disk.
        SettingsStore again(*m_documentPermissions, m_dir.filePath(m_service + QStringLiteral("/data")));
        SettingsDocuments reread(again);
        QCOMPARE(EditorSettings(reread).state(), s);
    }

    void resetClearsKeysAndModels()
    {
        typeKey(QStringLiteral("kimi"), QStringLiteral("sk-kimi"));
        QTest::mouseClick(card(QStringLiteral("kimi"))->checkBox(QStringLiteral("moonshot-v1-32k")),
                          Qt::LeftButton);
        // A temperature set straight on the store gives the reset a change outside the keys and
        // models to undo.
        AiSettingsChange warmer;
        warmer.temperature = 0.9;
        m_store->set(warmer);
        QCoro::waitFor(m_store->keysSettled());
        QCOMPARE(storedKey(QStringLiteral("kimi")), std::optional<QString>(QStringLiteral("sk-kimi")));

        QTest::mouseClick(m_view->nav()->entry(QStringLiteral("data")), Qt::LeftButton);
        auto* page = qobject_cast<DataPage*>(m_view->page());
        QVERIFY(page);
        QSignalSpy startOver(m_view.get(), &SettingsView::startOverRequested);
        QTest::mouseClick(page->clearButton(), Qt::LeftButton);
        // The second press comes while the reset is still running, and the view must still ask to
        // start over only once.
        QTest::mouseClick(page->clearButton(), Qt::LeftButton); // a second press while it runs
        QTRY_COMPARE(startOver.size(), 1);
        // After the reset the state equals a default AiSettings, the key is gone from the service,
        // the record is gone from storage and the badge is empty.
        QCOMPARE(m_store->state(), AiSettings());
        QCOMPARE(storedKey(QStringLiteral("kimi")), std::optional<QString>());
        QVERIFY(!m_storage->getItem(AiSettingsRecord::name));
        QCOMPARE(m_view->nav()->badgeText(), QString());
    }
};

// Creates the QApplication and runs each private slot, with init and cleanup around each test and
// data row.
QTEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
