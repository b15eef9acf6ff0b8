#pragma once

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

    // Rebuilds the rows from the store (relative times are taken now).
    void rebuild();
    // For tests: a clock in milliseconds since the epoch.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }

    static constexpr int popoverWidth = 240;

private:
    class Row;
    AiChatStore& m_chats;
    std::function<qint64()> m_now;
};
