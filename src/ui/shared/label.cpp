/*
 * Builds a label that shows its text literally, in the given font and theme colour, with selection
 * turned off.
 */
#include "ui/shared/label.h"

#include <QLabel>

#include "ui/shared/theme.h"

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    Theme::setTextColor(label, colour);
    return label;
}
