#pragma once

#include <QWidget>

class BookStore;
class UiStore;

// The command palette, drawn over the window below the dialog while the
// interface store's `paletteOpen` is set. For now it stays hidden: the flag is
// kept, but nothing is shown yet.
class CommandPalette : public QWidget
{
    Q_OBJECT
public:
    CommandPalette(UiStore& ui, BookStore& book, QWidget* window);

private:
    UiStore& m_ui;
    BookStore& m_book;
};
