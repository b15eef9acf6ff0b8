#include "uistore.h"

#include <QMetaObject>

void UiStore::setPalette(bool open)
{
    if (m_state.paletteOpen == open)
        return;
    m_state.paletteOpen = open;
    Q_EMIT changed();
}

void UiStore::requestExport(const QString& format)
{
    Q_EMIT exportRequested(format);
}

quint64 UiStore::show(DialogRequest request)
{
    // A newer question replaces the one shown; the earlier asker gets "cancelled"
    // instead of waiting for ever.
    const quint64 previous = m_state.dialogId;
    m_state.dialog = std::move(request);
    m_state.dialogId = m_nextId++;
    const quint64 id = m_state.dialogId;
    Q_EMIT changed();
    if (previous)
        deliver(previous, std::nullopt);
    return id;
}

// Waits for the answer to one request. Not an await of `resolved`: QCoro
// resumes through a queued call into the waiting frame, so a second `resolved`
// queued before the first ran (a dialog replaced, then the new one answered)
// reached an asker that had already finished.
struct UiStore::Answer
{
    UiStore* store;
    quint64 id;

    bool await_ready() const noexcept { return store->m_answers.contains(id); }
    void await_suspend(std::coroutine_handle<> waiting) { store->m_waiting.insert(id, waiting); }
    std::optional<QString> await_resume() { return store->m_answers.take(id); }
};

void UiStore::deliver(quint64 id, std::optional<QString> answer)
{
    m_answers.insert(id, std::move(answer));
    // From the event loop, not inside the view's handler; the asker is looked
    // up when it runs, so nothing refers to one that is gone.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (const std::coroutine_handle<> waiting = m_waiting.take(id))
                waiting.resume();
        },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<QString>> UiStore::waitFor(quint64 id)
{
    Answer answer{this, id};
    std::optional<QString> text = co_await answer;
    co_return text;
}

QCoro::Task<std::optional<QString>> UiStore::ask(AskOptions options)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Prompt;
    r.title = options.title;
    r.message = options.message;
    r.defaultValue = options.defaultValue;
    r.placeholder = options.placeholder;
    if (!options.okText.isEmpty())
        r.okText = options.okText;
    const quint64 id = show(std::move(r));
    auto answer = co_await waitFor(id);
    if (!answer)
        co_return std::nullopt;
    const QString trimmed = answer->trimmed();
    co_return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QCoro::Task<bool> UiStore::confirm(ConfirmOptions options)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Confirm;
    r.title = options.title;
    r.message = options.message;
    r.danger = options.danger;
    if (!options.okText.isEmpty())
        r.okText = options.okText;
    const quint64 id = show(std::move(r));
    const auto answer = co_await waitFor(id);
    co_return answer.has_value();
}

QCoro::Task<> UiStore::notify(const QString& title, const QString& message)
{
    // Named, not a temporary inside co_await: GCC 12 destroys such temporaries too early.
    ConfirmOptions options{title, message, QStringLiteral("知道了 OK"), false};
    co_await confirm(std::move(options));
}

void UiStore::resolve(std::optional<QString> answer)
{
    resolve(m_state.dialogId, std::move(answer));
}

void UiStore::resolve(quint64 dialogId, std::optional<QString> answer)
{
    if (!m_state.dialog || dialogId != m_state.dialogId)
        return;
    m_state.dialog.reset();
    m_state.dialogId = 0;
    Q_EMIT changed();
    deliver(dialogId, std::move(answer));
}

void UiStore::closeDialog()
{
    if (!m_state.dialog)
        return;
    m_state.dialog.reset();
    m_state.dialogId = 0;
    Q_EMIT changed();
}
