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
    const UiStore::State& state = m_ui.state();
    if (!state.dialog) {
        // Answered or closed elsewhere: take it off the screen.
        m_shown = 0;
        if (m_view.isOpen())
            m_view.dismiss();
        return;
    }
    if (state.dialogId == m_shown)
        return;
    const quint64 id = state.dialogId;
    m_shown = id;
    UiStore& ui = m_ui;
    // Opening replaces the request on screen; its completion answers its own id,
    // which the store has already resolved, so nothing more happens.
    m_view.open(*state.dialog,
                [&ui, id](std::optional<QString> answer) { ui.resolve(id, std::move(answer)); });
}
