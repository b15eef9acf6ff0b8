/*
 * Gives each button one ColorTransition that starts transparent and repaints the button on every
 * step; refresh() points it at the subclass's stateColour(), and entering or leaving the button
 * calls refresh(), so hover colours fade in and out.
 */
#include "ui/shared/hoverbutton.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/shared/thememotion.h"

HoverButton::HoverButton(QWidget* parent)
    : QAbstractButton(parent), m_colour(new ColorTransition(
                                   QColor(Qt::transparent), [this] { update(); }, this))
{
}

void HoverButton::refresh()
{
    const QColor target = stateColour();
    // Fade only what the author can see change.
    if (isVisible())
        m_colour->animateTo(target);
    else
        m_colour->setValue(target);
    update();
}

QColor HoverButton::colour() const
{
    return m_colour->value();
}

void HoverButton::paintBackground(QPainter& painter, int radius) const
{
    const QColor c = colour();
    // A fully transparent colour paints nothing, so an idle button costs no fill.
    if (c.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bg;
    bg.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(bg, c);
    painter.restore();
}

void HoverButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    refresh();
}

void HoverButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    refresh();
}
