#pragma once

#include <QWidget>

class AiChatStore;
class AiSettingsStore;
class HistoryPopover;
class PanelButton;
class ElidedLabel;
class QLabel;

// The panel's 32 px header: the caption, the new-conversation button, the
// history button with the number of conversations, and the default model.
class AssistantHeader : public QWidget
{
    Q_OBJECT
public:
    AssistantHeader(AiChatStore& chats, AiSettingsStore& settings, QWidget* parent = nullptr);

    void sync();
    void toggleHistory();

    static constexpr int height = 32;

    PanelButton* newButton() const { return m_new; }
    PanelButton* historyButton() const { return m_history; }
    const QString& modelName() const { return m_modelName; }
    HistoryPopover* history() const { return m_popover; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AiChatStore& m_chats;
    AiSettingsStore& m_settings;
    QLabel* m_caption;
    PanelButton* m_new;
    PanelButton* m_history;
    ElidedLabel* m_model;
    QString m_modelName;
    HistoryPopover* m_popover = nullptr;
};
