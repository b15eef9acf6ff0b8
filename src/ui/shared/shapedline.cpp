#include "ui/shared/shapedline.h"

#include <QPainter>

ShapedLine::ShapedLine(const QString& text, const QFont& font) : m_layout(text, font)
{
    m_layout.setCacheEnabled(true); // keep the shapes for drawing
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    m_layout.endLayout();
    if (line.isValid()) {
        m_width = line.naturalTextWidth();
        m_height = line.height();
    }
}

void ShapedLine::draw(QPainter& p, const QRectF& box, Qt::Alignment align) const
{
    if (m_layout.lineCount() == 0)
        return;
    double x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - m_width;
    else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - m_width) / 2;
    m_layout.draw(&p, QPointF(x, box.top() + (box.height() - m_height) / 2));
}
