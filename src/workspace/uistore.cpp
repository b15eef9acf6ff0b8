#include "uistore.h"

#include <QCoro/QCoroSignal>

void UiStore::setPalette(bool open)
{
    if (m_state.paletteOpen == open)
        return;
    m_state.paletteOpen = open;
    Q_EMIT changed();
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
        Q_EMIT resolved(previous, std::nullopt);
    return id;
}

QCoro::Task<std::optional<QString>> UiStore::waitFor(quint64 id)
{
    while (true) {
        auto [resolvedId, answer] = co_await qCoro(this, &UiStore::resolved);
        if (resolvedId == id)
            co_return answer;
    }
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
    Q_EMIT resolved(dialogId, std::move(answer));
}

void UiStore::closeDialog()
{
    if (!m_state.dialog)
        return;
    m_state.dialog.reset();
    m_state.dialogId = 0;
    Q_EMIT changed();
}
