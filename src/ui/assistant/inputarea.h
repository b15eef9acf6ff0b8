#pragma once

#include <QStringList>
#include <QWidget>

class AiChatStore;
class AiSettingsStore;
class BookStore;
class FlowLayout;
class ModelSwitcher;
class PanelButton;
class PromptEdit;
class QLabel;

// The bottom of the panel: a rounded box that takes chapters dragged from the
// explorer, the chips of the attached and quoted files with the context
// switch, the message input, and the bar with the model switcher, the length
// of the input and the send or stop button.
class InputArea : public QWidget
{
    Q_OBJECT
public:
    InputArea(AiChatStore& chats, AiSettingsStore& settings, BookStore& book, QWidget* parent = nullptr);

    // Shows the stores' state.
    void sync();
    // Sends the input, when there is something to send and no send runs.
    void send();

    static const QString dragType;
    static const QString attachmentsOnlyText;

    PromptEdit* edit() const { return m_edit; }
    QWidget* box() const { return m_box; }
    QWidget* chipRow() const { return m_chipRow; }
    PanelButton* contextSwitch() const { return m_contextSwitch; }
    PanelButton* loneContextButton() const { return m_loneContext; }
    PanelButton* modelButton() const { return m_modelButton; }
    PanelButton* sendButton() const { return m_send; }
    PanelButton* stopButton() const { return m_stop; }
    QLabel* countLabel() const { return m_count; }
    ModelSwitcher* switcher() const { return m_switcher; }
    // The attachment chips' texts in order, then the quoted file's.
    const QStringList& chipTexts() const { return m_chipTexts; }
    bool dragOver() const { return m_dragOver; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Box;
    class Chip;
    bool handleDrag(QEvent* event);
    void rebuildChips();
    void syncButtons();
    void toggleSwitcher();

    AiChatStore& m_chats;
    AiSettingsStore& m_settings;
    BookStore& m_book;
    QWidget* m_box;
    QWidget* m_chipRow;
    FlowLayout* m_chips;
    PanelButton* m_contextSwitch;
    PanelButton* m_loneContext;
    PromptEdit* m_edit;
    PanelButton* m_modelButton;
    QLabel* m_count;
    PanelButton* m_send;
    PanelButton* m_stop;
    ModelSwitcher* m_switcher = nullptr;
    bool m_dragOver = false;
    QStringList m_shownAttachments;
    QString m_shownRef;
    QStringList m_chipTexts;
    bool m_chipsBuilt = false;
};
