#pragma once

#include <QObject>

class DialogView;
class UiStore;

// Shows the interface store's dialog in the dialog view. The view always shows
// the newest request: a request that arrives while another is shown replaces it
// on screen (the store resolves the earlier one as cancelled), and each answer
// goes back with the id of the request it was given to, so an answer can never
// reach a request the author did not see.
class DialogPresenter : public QObject
{
    Q_OBJECT
public:
    DialogPresenter(UiStore& ui, DialogView& view, QObject* parent = nullptr);

private:
    void sync();

    UiStore& m_ui;
    DialogView& m_view;
    quint64 m_shown = 0; // the id of the request on screen, 0 for none
};
