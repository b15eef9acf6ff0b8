#include "dialogscript.h"

#include <QTimer>

DialogScript::DialogScript(UiStore& ui) : m_ui(ui)
{
    connect(&m_ui, &UiStore::changed, this, &DialogScript::onChanged);
}

void DialogScript::queue(std::optional<QString> reply)
{
    m_replies.append(std::move(reply));
}

void DialogScript::onChanged()
{
    if (m_answering || !m_ui.state().dialog)
        return;
    m_answering = true;
    m_seen.append(*m_ui.state().dialog);
    // The asker starts waiting only after the dialog is shown; answer later.
    QTimer::singleShot(0, this, [this] {
        m_answering = false;
        m_ui.resolve(m_replies.isEmpty() ? std::nullopt : m_replies.takeFirst());
    });
}
