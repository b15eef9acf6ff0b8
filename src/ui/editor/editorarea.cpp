#include "ui/editor/editorarea.h"

EditorArea::EditorArea(BookStore& book, UiStore& ui, QWidget* parent)
    : Panel(Fill::InkBg, Edge::None, parent), m_book(book), m_ui(ui)
{
    setObjectName(QStringLiteral("editorPanel"));
}
