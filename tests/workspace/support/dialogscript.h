#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "workspace/uistore.h"

// Answers the dialogs of a UiStore the way the author would: each dialog shown
// is recorded and resolved, on the next turn of the event loop, with the next
// queued reply (a cancel when none is queued).
class DialogScript : public QObject
{
    Q_OBJECT
public:
    explicit DialogScript(UiStore& ui);

    // A prompt's text, or for a confirm any value to confirm; nullopt cancels.
    void queue(std::optional<QString> reply);
    const QList<DialogRequest>& seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

private:
    void onChanged();

    UiStore& m_ui;
    QList<std::optional<QString>> m_replies;
    QList<DialogRequest> m_seen;
    bool m_answering = false;
};
