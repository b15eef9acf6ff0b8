#pragma once

#include <QList>

#include <functional>

#include "ui/assistant/popover.h"

class AiChatStore;

// The list of the book's conversations, oldest first: title, when it last
// changed and how many messages it holds. A row switches to its conversation;
// with more than one conversation, hovering a row offers to delete it.
class HistoryPopover : public Popover
{
    Q_OBJECT
public:
    HistoryPopover(AiChatStore& chats, QWidget* anchor);

    // Brings the rows up to date with the store (relative times are taken
    // now), keeping the rows of conversations that are still there.
    void rebuild();
    // For tests: a clock in milliseconds since the epoch.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }

    static constexpr int popoverWidth = 240;

private:
    class Row;
    AiChatStore& m_chats;
    QList<Row*> m_rows;
    std::function<qint64()> m_now;
};
