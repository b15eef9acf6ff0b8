#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <optional>

// One question to the author: a prompt (one-line text field) or a confirm.
struct DialogRequest
{
    enum class Kind
    {
        Prompt,
        Confirm
    };
    Kind kind = Kind::Confirm;
    QString title;
    QString message; // empty: no body text
    QString defaultValue;
    QString placeholder;
    QString okText = QStringLiteral("确定 OK");
    QString cancelText = QStringLiteral("取消 Cancel");
    bool danger = false;
};

struct AskOptions
{
    QString title;
    QString message;
    QString defaultValue;
    QString placeholder;
    QString okText;
};

struct ConfirmOptions
{
    QString title;
    QString message;
    QString okText;
    bool danger = false;
};

// The interface store: the one dialog shown and the command palette flag.
// Every question to the author goes through ask() or confirm(), which wait
// for the answer without blocking the event loop.
class UiStore : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        bool paletteOpen = false;
        std::optional<DialogRequest> dialog;
        // Tells the requests apart: a new one for every ask or confirm, 0 while none is shown.
        quint64 dialogId = 0;
    };

    using QObject::QObject;

    const State& state() const { return m_state; }

    void setPalette(bool open);
    // Asks for the export dialog; `format` ("docx", "zip", …) is the one it
    // starts with, empty for the last one used.
    void requestExport(const QString& format = {});
    // The trimmed answer, or nullopt when cancelled or blank.
    QCoro::Task<std::optional<QString>> ask(AskOptions options);
    QCoro::Task<bool> confirm(ConfirmOptions options);
    // A notice: a confirm with "知道了 OK" whose answer is ignored.
    QCoro::Task<> notify(const QString& title, const QString& message);

    // Called by the dialog view. For a prompt `answer` is the field's text
    // (nullopt on cancel); for a confirm any value means confirmed.
    void resolve(std::optional<QString> answer);
    // The same for the request `dialogId` only: an answer given to a request
    // that is no longer shown is dropped, so it never answers a newer one.
    void resolve(quint64 dialogId, std::optional<QString> answer);
    // Hides the dialog without completing it (kept for completeness).
    void closeDialog();

Q_SIGNALS:
    void changed();
    // Someone asked for the export dialog (requestExport).
    void exportRequested(const QString& format);

private:
    struct Answer;

    quint64 show(DialogRequest request);
    QCoro::Task<std::optional<QString>> waitFor(quint64 id);
    // Hands the answer to the request's asker from the event loop.
    void deliver(quint64 id, std::optional<QString> answer);

    State m_state;
    // Answers not yet taken, and the askers waiting, by request id.
    QHash<quint64, std::optional<QString>> m_answers;
    QHash<quint64, std::coroutine_handle<>> m_waiting;
    quint64 m_nextId = 1;
};
