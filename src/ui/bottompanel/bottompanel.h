#pragma once

#include "ui/shared/panel.h"

class BookStore;

// The bottom panel under the editor: its tab row (log, problems, search) and,
// while expanded, a body of `layout.bottom` px. It takes its height from the
// book store; for now its tabs and body are empty.
class BottomPanel : public Panel
{
    Q_OBJECT
public:
    explicit BottomPanel(BookStore& book, QWidget* parent = nullptr);

    static constexpr int tabRowHeight = 28;

private:
    void refresh();

    BookStore& m_book;
};
