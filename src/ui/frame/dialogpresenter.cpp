#include "ui/frame/dialogpresenter.h"

#include "ui/frame/dialogview.h"
#include "workspace/uistore.h"

DialogPresenter::DialogPresenter(UiStore& ui, DialogView& view, QObject* parent)
    : QObject(parent), m_ui(ui), m_view(view)
{
    connect(&m_ui, &UiStore::changed, this, &DialogPresenter::sync);
    sync();
}

void DialogPresenter::sync()
{
    const auto& dialog = m_ui.state().dialog;
    if (!dialog) {
        m_shown = false;
        return;
    }
    if (m_shown && m_view.isOpen())
        return;
    // A new request: answers of the one it replaces must not reach it.
    const quint64 seq = ++m_seq;
    m_shown = true;
    UiStore& ui = m_ui;
    m_view.open(*dialog, [this, seq, &ui](std::optional<QString> answer) {
        if (seq != m_seq)
            return;
        m_shown = false;
        ui.resolve(std::move(answer));
    });
}
