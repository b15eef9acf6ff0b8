#pragma once

#include "ui/shared/panel.h"

class BookStore;
class UiStore;

// The explorer sidebar: the book's tree with its word counts and status marks.
// The frame places it left of the main area and sets its width; for now it is
// the empty panel of the right colour.
class ExplorerPanel : public Panel
{
    Q_OBJECT
public:
    ExplorerPanel(BookStore& book, UiStore& ui, QWidget* parent = nullptr);

private:
    BookStore& m_book;
    UiStore& m_ui;
};
