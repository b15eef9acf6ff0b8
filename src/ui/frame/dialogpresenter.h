#pragma once

#include <QObject>

class DialogView;
class UiStore;

// Shows the interface store's dialog in the dialog view and sends the view's
// answer back to the store.
class DialogPresenter : public QObject
{
    Q_OBJECT
public:
    DialogPresenter(UiStore& ui, DialogView& view, QObject* parent = nullptr);

private:
    void sync();

    UiStore& m_ui;
    DialogView& m_view;
    quint64 m_seq = 0;
    bool m_shown = false;
};
