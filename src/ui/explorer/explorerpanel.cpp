#include "ui/explorer/explorerpanel.h"

ExplorerPanel::ExplorerPanel(BookStore& book, UiStore& ui, QWidget* parent)
    : Panel(Fill::InkPanel, Edge::Right, parent), m_book(book), m_ui(ui)
{
    setObjectName(QStringLiteral("explorerPanel"));
}
