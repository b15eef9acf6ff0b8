#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "workspace/uistore.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The modal prompt / confirm dialog, drawn over the whole window on a dimmed backdrop.
// The answer goes to the completion given to open():
//   prompt:  the trimmed text, or nullopt when cancelled or confirmed empty;
//   confirm: an (empty) QString when confirmed, nullopt when cancelled.
// Larger dialogs of their own (export) are built on the same backdrop and box
// through the protected constructor, so every dialog looks and behaves alike.
class DialogView : public QWidget
{
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<QString>)>;

    // Covers `window` and follows its size; hidden until a request is opened.
    explicit DialogView(QWidget* window);

    // Shows `request`. A request still shown is cancelled first, so no caller waits for ever.
    void open(const DialogRequest& request, Completion done);
    // Hides the request shown without answering it (it was answered elsewhere).
    void dismiss();
    bool isOpen() const { return bool(m_done); }

    QWidget* box() const { return m_box; }
    QLineEdit* field() const { return m_field; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    // A dialog of its own, `boxWidth` wide, titled `title`: it fills content()
    // (between the title and the buttons), names the buttons, answers them by
    // overriding confirm() and cancel(), and shows itself with present().
    DialogView(QWidget* window, const QString& title, int boxWidth);
    QVBoxLayout* content() const { return m_content; }
    // Covers the window and shows the box, centred, with the focus on it.
    void present();
    // Fits the box to its content again (after parts were shown or hidden).
    void relayout();
    // The OK button (and Enter in a prompt's field).
    virtual void confirm();
    // The cancel button, a click on the backdrop, Escape in a prompt's field
    // (and anywhere in a dialog of its own).
    virtual void cancel();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void build(const QString& title);
    void finish(std::optional<QString> answer);
    void updateOk();

    DialogRequest m_request;
    Completion m_done;
    quint64 m_generation = 0;
    int m_boxWidth;
    bool m_own = false; // a dialog of its own, not a prompt or confirm
    QWidget* m_box;
    QLabel* m_title;
    QLabel* m_message;
    QLineEdit* m_field;
    QVBoxLayout* m_content;
    QPushButton* m_cancel;
    QPushButton* m_ok;
};
