#pragma once

#include <QWidget>

class AiSettingsStore;
class ChoiceButtons;
class SwitchControl;

// The appearance page: the stored theme choice and the two voice flags. The
// flags and the theme are only stored; the look has one palette.
class AppearancePage : public QWidget
{
    Q_OBJECT
public:
    explicit AppearancePage(AiSettingsStore& aiSettings, QWidget* parent = nullptr);

    ChoiceButtons* themeChoice() const { return m_theme; }
    SwitchControl* voiceInputSwitch() const { return m_voiceInput; }
    SwitchControl* voicePlaybackSwitch() const { return m_voicePlayback; }

private:
    void refresh();

    AiSettingsStore& m_aiSettings;
    ChoiceButtons* m_theme;
    SwitchControl* m_voiceInput;
    SwitchControl* m_voicePlayback;
};
