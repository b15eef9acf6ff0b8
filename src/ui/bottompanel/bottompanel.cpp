#include "ui/bottompanel/bottompanel.h"

#include "workspace/bookstore.h"

BottomPanel::BottomPanel(BookStore& book, QWidget* parent)
    : Panel(Fill::InkPanel, Edge::Top, parent), m_book(book)
{
    setObjectName(QStringLiteral("bottomPanel"));
    connect(&m_book, &BookStore::changed, this, &BottomPanel::refresh);
    refresh();
}

void BottomPanel::refresh()
{
    const BookStore::State& s = m_book.state();
    setFixedHeight(tabRowHeight + (s.bottomOpen ? s.layout.bottom : 0));
}
