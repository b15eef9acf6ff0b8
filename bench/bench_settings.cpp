// The settings view's costs that the author feels: a keystroke in a provider's
// key field (the store, every provider card and the navigation badge follow it)
// against a keystroke in a bare text field, and a search keystroke in the
// market (the list is rebuilt) against the same bare keystroke.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include "assistant/agentservice.h"
#include "assistant/aisettingsstore.h"
#include "assistant/skillsstore.h"
#include "host/localstorage.h"
#include "host/permissionset.h"
#include "host/processservice.h"
#include "host/settingsstore.h"
#include "host/update/updater.h"
#include "ratios.h"
#include "workspace/editorsettings.h"
#include "workspace/settingsdocuments.h"
#include "ui/market/marketview.h"
#include "ui/settings/modelservicepage.h"
#include "ui/settings/providercard.h"
#include "ui/settings/settingsview.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"

namespace {

// Types a character and takes it back again, so the text stays short.
void press(QWidget* field, int key, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &up);
}

void type(QWidget* field, const QString& text)
{
    for (QChar c : text)
        press(field, Qt::Key_A, QString(c));
}

void typeAndErase(QWidget* field)
{
    press(field, Qt::Key_A, QStringLiteral("a"));
    press(field, Qt::Key_Backspace, QString());
}

void BM_BareFieldKeystroke(benchmark::State& state)
{
    TextField field;
    field.resize(400, 30);
    field.show();
    field.setText(QStringLiteral("sk-"));
    for (auto _ : state)
        typeAndErase(&field);
}
BENCHMARK(BM_BareFieldKeystroke)->Unit(benchmark::kMicrosecond);

void BM_KeyFieldKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    LocalStorage storage(dir.filePath(QStringLiteral("local.json")));
    // The credential store is written after the keystroke, off the interface
    // thread; a service of its own keeps the author's keys out of it.
    AiSettingsStore store(storage, CredentialStore(QStringLiteral("zentora-bench-settings")));
    Updater updater{UpdateSettings{}};
    ProcessService process([](const QString&, const QStringList&) { return true; }, [] {});
    PermissionSet permissions;
    HttpClient http(permissions);
    AgentService agent(http);
    SettingsStore settingsStore(permissions, dir.filePath(QStringLiteral("data")));
    SettingsDocuments documents(settingsStore);
    EditorSettings editorSettings(documents);
    SettingsView view(store, agent, editorSettings, updater, process);
    view.resize(1000, 800);
    view.show();
    auto* page = qobject_cast<ModelServicePage*>(view.page());
    ProviderCard* card = page->card(QStringLiteral("deepseek"));
    card->configureButton()->click();
    card->keyField()->setFocus();
    type(card->keyField(), QStringLiteral("sk-"));
    store.toggleModel(QStringLiteral("deepseek/deepseek-chat"), true);
    for (auto _ : state)
        typeAndErase(card->keyField());
    // Nothing of the run stays in the credential store.
    QCoro::waitFor(store.reset());
}
BENCHMARK(BM_KeyFieldKeystroke)->Unit(benchmark::kMicrosecond);

void BM_MarketSearchKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    LocalStorage storage(dir.filePath(QStringLiteral("local.json")));
    SkillsStore skills(storage);
    skills.install(QStringLiteral("polish"));
    MarketView view(skills);
    view.resize(1000, 800);
    view.show();
    type(view.searchField(), QStringLiteral("o"));
    for (auto _ : state) {
        typeAndErase(view.searchField());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_MarketSearchKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::apply(app);
    return runWithRatios(
        argc, argv,
        {{"key field keystroke / bare field keystroke", "BM_KeyFieldKeystroke", "BM_BareFieldKeystroke"},
         {"market search keystroke / bare field keystroke", "BM_MarketSearchKeystroke",
          "BM_BareFieldKeystroke"}});
}
