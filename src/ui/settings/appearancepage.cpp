/*
 * Shows the stored theme and the two voice flags, and writes each user action into
 * AiSettingsStore. Each handler sends one AiSettingsChange with a single field set. The store's
 * changed signal then runs refresh, which sets every control from the stored state, so the
 * controls keep no value of their own.
 */
#include "ui/settings/appearancepage.h"

#include <QVBoxLayout>

#include "assistant/aisettingsstore.h"
#include "ui/settings/settingscontrols.h"

AppearancePage::AppearancePage(AiSettingsStore& aiSettings, QWidget* parent)
    : QWidget(parent), m_aiSettings(aiSettings)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);

    auto* themeCard = new SettingsRows({}, this);
    m_theme = new ChoiceButtons({QStringLiteral("深色 Dark"), QStringLiteral("浅色 Light")});
    themeCard->addRow(QStringLiteral("主题 Theme"), QStringLiteral("深色适合夜间长时间写作"), m_theme);
    v->addWidget(themeCard);

    auto* voiceCard = new SettingsRows(QStringLiteral("VOICE — 语音"), this);
    m_voiceInput = new SwitchControl(false);
    m_voicePlayback = new SwitchControl(false);
    voiceCard->addRow(QStringLiteral("语音输入 Voice Command"), QStringLiteral("通过麦克风口述创作指令"),
                      m_voiceInput);
    voiceCard->addRow(QStringLiteral("语音朗读 Voice Playback"), QStringLiteral("朗读 AI 回复与选中段落"),
                      m_voicePlayback);
    v->addWidget(voiceCard);

    connect(m_theme, &ChoiceButtons::picked, this, [this](int index) {
        AiSettingsChange change;
        // Index 0 is the first button, Dark; any other index stores light.
        change.theme = index == 0 ? QStringLiteral("dark") : QStringLiteral("light");
        m_aiSettings.set(change);
    });
    connect(m_voiceInput, &QAbstractButton::clicked, this, [this] {
        AiSettingsChange change;
        // The switch's own state is not read: the flag is flipped from the stored value, and
        // refresh then sets the switch.
        change.voiceInput = !m_aiSettings.state().voiceInput;
        m_aiSettings.set(change);
    });
    connect(m_voicePlayback, &QAbstractButton::clicked, this, [this] {
        AiSettingsChange change;
        change.voicePlayback = !m_aiSettings.state().voicePlayback;
        m_aiSettings.set(change);
    });
    connect(&m_aiSettings, &AiSettingsStore::changed, this, &AppearancePage::refresh);
    // Runs once here so the controls show the stored values before any change arrives.
    refresh();
}

void AppearancePage::refresh()
{
    const AiSettings& s = m_aiSettings.state();
    // A stored theme other than light or dark chooses neither button (-1).
    m_theme->setChosen(s.theme == QLatin1String("light") ? 1 : s.theme == QLatin1String("dark") ? 0 : -1);
    m_voiceInput->setOn(s.voiceInput);
    m_voicePlayback->setOn(s.voicePlayback);
}
