/*
 * Lets QLineEdit paint itself, then strokes the theme's focus ring on top while focused.
 */
#include "ui/shared/textfield.h"

#include <QPainter>

#include "ui/shared/theme.h"

TextField::TextField(QWidget* parent) : QLineEdit(parent) {}

void TextField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::focusRing, ringWidth));
    p.setBrush(Qt::NoBrush);
    // Insetting by half the pen width keeps the whole stroke inside the widget.
    const double inset = ringWidth / 2.0;
    const double radius = Theme::radiusControl + inset;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
}
