/*
 * Paints an outlined button: a card outline, a small icon on the left and the label after it, all
 * in one colour from stateColour(). That colour is faint when disabled, the failure colour under
 * the pointer, and dim otherwise. Its size hint is the padding, the icon, the gap and the label's
 * width.
 */
#include "ui/workflow/outlinebutton.h"

#include <QEvent>
#include <QPainter>

#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

namespace {

constexpr int glyphSize = 12;
constexpr int padX = 10;
constexpr int gap = 6;
constexpr int buttonHeight = 26;

QFont buttonFont()
{
    return Theme::interfaceFont(Theme::textCaption, 500);
}

} // namespace

OutlineButton::OutlineButton(const QString& text, const QString& icon, QWidget* parent)
    : HoverButton(parent), m_icon(icon)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    refresh();
}

QSize OutlineButton::sizeHint() const
{
    // With a label 40 px wide, the width is 10 × 2 + 12 + 6 + 40 = 78, at a fixed height of 26.
    return {padX * 2 + glyphSize + gap + QFontMetrics(buttonFont()).horizontalAdvance(text()), buttonHeight};
}

QColor OutlineButton::stateColour() const
{
    if (!isEnabled())
        return Theme::inkFaint;
    return isHot() ? Theme::stateFailed : Theme::inkDim;
}

void OutlineButton::changeEvent(QEvent* event)
{
    HoverButton::changeEvent(event);
    // Like the constructor, this reruns refresh() so the button follows being enabled or disabled.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

void OutlineButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colour();
    // The outline takes the state colour only when the button is enabled and under the pointer;
    // otherwise it stays the plain border colour.
    paintCard(p, QRectF(rect()), Qt::transparent, isEnabled() && isHot() ? c : Theme::inkBorder,
              Theme::radiusControl);
    // Centres the icon vertically: at height 26, y = (26 - 12) / 2 = 7.
    const int y = (height() - glyphSize) / 2;
    Icons::paint(p, QRectF(padX, y, glyphSize, glyphSize), m_icon, c);
    p.setFont(buttonFont());
    p.setPen(c);
    p.drawText(QRect(padX + glyphSize + gap, 0, width() - padX * 2 - glyphSize - gap, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}
