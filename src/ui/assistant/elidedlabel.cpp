/*
 * Shows one line of plain text, cut with a trailing ellipsis to the current width. The full text
 * is kept in m_full and shown as the tooltip, and every resize elides again from m_full.
 */
#include "ui/assistant/elidedlabel.h"

#include "ui/shared/theme.h"

ElidedLabel::ElidedLabel(const QFont& font, const QColor& colour, QWidget* parent) : QLabel(parent)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    Theme::setTextColor(this, colour);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    // Unchanged text returns early, with no geometry update and no new elision.
    if (text == m_full)
        return;
    m_full = text;
    setToolTip(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    // The preferred width fits the whole text plus 2 px; the minimum width fits only the ellipsis,
    // so layouts may shrink the label that far.
    return {fontMetrics().horizontalAdvance(m_full) + 2, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2, fontMetrics().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
}
