#pragma once

#include "ui/shared/panel.h"

class BookStore;
class UiStore;

// The editor column above the bottom panel: the tab strip, the breadcrumb bar and
// the editing surface of the active document. For now the empty main-area panel.
class EditorArea : public Panel
{
    Q_OBJECT
public:
    EditorArea(BookStore& book, UiStore& ui, QWidget* parent = nullptr);

private:
    BookStore& m_book;
    UiStore& m_ui;
};
