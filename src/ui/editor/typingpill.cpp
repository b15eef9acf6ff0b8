/*
 * Sizes a floating label to its text and paints it as a rounded capsule that ignores the mouse.
 * setWords rebuilds the text and fixed size, place positions the pill inside an area of the
 * parent, and paintEvent draws the stored text.
 */
#include "ui/editor/typingpill.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/shared/numberformat.h"
#include "ui/shared/theme.h"

TypingPill::TypingPill(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("typingPill"));
    // Clicks and wheel turns pass through to the editor underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(Theme::interfaceFont(Theme::textCaption, 500));
    Theme::applyShadow(this, Theme::Shadow::Floating);
    setWords(0);
    hide();
}

void TypingPill::setWords(qint64 words)
{
    const QString text =
        QStringLiteral("✦ AI 正在输入… ") + NumberFormat::grouped(words) + QStringLiteral(" 字");
    // An unchanged count skips the resize and the repaint.
    if (text == m_text)
        return;
    m_text = text;
    // Width is the text advance plus 24 px of side room; the height is fixed at 26.
    setFixedSize(QFontMetrics(font()).horizontalAdvance(m_text) + 24, 26);
    update();
}

void TypingPill::place(const QRect& area)
{
    // area.bottom() + 1 is the area's exclusive lower edge, so the pill's lower edge sits
    // bottomGap px above it.
    move(area.center().x() - width() / 2, area.bottom() + 1 - bottomGap - height());
    raise();
}

void TypingPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    // The half-pixel inset keeps the 1 px outline inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(pill, Theme::inkRaised);
    p.fillPath(pill, Theme::alpha(Theme::accent, 0.1));
    p.setPen(QPen(Theme::alpha(Theme::accent, 0.4), 1));
    p.drawPath(pill);
    p.setPen(Theme::accent);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
