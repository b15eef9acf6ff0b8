#include "ui/palette/commandpalette.h"

CommandPalette::CommandPalette(UiStore& ui, BookStore& book, QWidget* window)
    : QWidget(window), m_ui(ui), m_book(book)
{
    setObjectName(QStringLiteral("commandPalette"));
    hide();
}
