/*
 * Fills and outlines a rounded rectangle, leaving the caller's painter state as it found it.
 */
#include "ui/shared/card.h"

#include <QPainter>
#include <QPainterPath>

void paintCard(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border, int radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(box, fill);
    // A fully transparent border is skipped, giving a fill-only card.
    if (border.alpha() > 0) {
        painter.setPen(QPen(border, 1));
        painter.drawPath(box);
    }
    painter.restore();
}
