#include "ui/shared/panel.h"

#include <QPainter>
#include <QStyleOption>

namespace {

const char* fillName(Panel::Fill fill)
{
    return fill == Panel::Fill::InkBg ? "ink-bg" : "ink-panel";
}

const char* edgeName(Panel::Edge edge)
{
    switch (edge) {
    case Panel::Edge::Left:
        return "left";
    case Panel::Edge::Top:
        return "top";
    case Panel::Edge::Right:
        return "right";
    case Panel::Edge::Bottom:
        return "bottom";
    case Panel::Edge::None:
        break;
    }
    return "none";
}

} // namespace

Panel::Panel(Fill fill, Edge edge, QWidget* parent) : QWidget(parent)
{
    // Read by the style each time it paints the background.
    setProperty("fill", QString::fromLatin1(fillName(fill)));
    setProperty("edge", QString::fromLatin1(edgeName(edge)));
    // Opaque: the widgets under a panel are not painted where it lies, which
    // spares the window a second fill of most of its pixels on every repaint.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // The style draws the line inside the panel; keep the contents off it.
    setContentsMargins(edge == Edge::Left, edge == Edge::Top, edge == Edge::Right, edge == Edge::Bottom);
}

void Panel::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
