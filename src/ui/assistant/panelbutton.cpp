/*
 * Paints a button in one of several looks: a circle, a filled primary button, a bordered chip or
 * outline, or a ghost. sizeHint measures the same parts that paintEvent draws, in the same order:
 * padding, a leading icon, text that may be elided, then a trailing icon. All of these scale with
 * the text size in px. The fill depends on the look, hover, enabled and highlighted states. The
 * text colour depends on the look, then on the enabled, highlighted, foreground and hover states,
 * in that order. refresh runs whenever the highlight or the enabled state changes.
 */
#include "ui/assistant/panelbutton.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

namespace {
constexpr int circleSize = 24;
constexpr int padX = 6;
constexpr int gap = 3;
} // namespace

PanelButton::PanelButton(Look look, const QString& icon, const QString& text, QWidget* parent)
    : HoverButton(parent), m_look(look), m_icon(icon),
      m_px(look == Look::Chip || look == Look::AccentChip ? Theme::textSm : Theme::textCaption)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    refresh();
}

void PanelButton::setIconName(const QString& icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

void PanelButton::setTrailingIcon(const QString& icon)
{
    m_trailing = icon;
    updateGeometry();
    update();
}

void PanelButton::setLabel(const QString& text)
{
    // Equal text returns early, so setting the same label again costs no new layout.
    if (text == this->text())
        return;
    setText(text);
    updateGeometry();
    update();
}

void PanelButton::setTextPx(int px)
{
    m_px = px;
    updateGeometry();
    update();
}

// Only painting changes here, so the geometry is left alone. The colour is ignored by the filled
// looks, and while the button is disabled or highlighted.
void PanelButton::setForeground(const QColor& colour)
{
    m_foreground = colour;
    update();
}

void PanelButton::setHighlighted(bool on)
{
    if (on == m_highlighted)
        return;
    m_highlighted = on;
    refresh();
}

void PanelButton::setMaxTextWidth(int px)
{
    m_maxTextWidth = px;
    updateGeometry();
}

QString PanelButton::shownText() const
{
    // A zero or negative limit shows the whole text.
    if (m_maxTextWidth <= 0)
        return text();
    return QFontMetrics(Theme::interfaceFont(m_px)).elidedText(text(), Qt::ElideRight, m_maxTextWidth);
}

QSize PanelButton::sizeHint() const
{
    if (isCircle())
        return {circleSize, circleSize};
    // Example: px 12 with an icon, text 40 px wide and a trailing icon gives 12 + 13 + (40 + 3) +
    // (3 + 13) = 84 px wide. The height is 22 px for a chip and 24 px otherwise. The gap before
    // the text is counted only when there is an icon.
    const int iconSize = m_px + 1;
    int w = 2 * padX;
    if (!m_icon.isEmpty())
        w += iconSize;
    const QString t = shownText();
    if (!t.isEmpty())
        w += QFontMetrics(Theme::interfaceFont(m_px)).horizontalAdvance(t) + (m_icon.isEmpty() ? 0 : gap);
    if (!m_trailing.isEmpty())
        w += gap + iconSize;
    const bool chip = m_look == Look::Chip || m_look == Look::AccentChip;
    return {w, chip ? m_px + 10 : m_px + 12};
}

QColor PanelButton::stateColour() const
{
    // Hover counts only while the button is enabled.
    const bool hot = isHot() && isEnabled();
    switch (m_look) {
    case Look::Primary:
        return hot ? Theme::accentDim : Theme::accent;
    case Look::Circle:
        // Of all the looks, only Circle dims its fill when disabled.
        return !isEnabled() ? Theme::alpha(Theme::accent, 0.4) : hot ? Theme::accentDim : Theme::accent;
    case Look::DangerCircle:
        return hot ? Theme::alpha(Theme::stateFailed, 0.85) : Theme::stateFailed;
    case Look::AccentChip:
        return Theme::accentSoft;
    case Look::Outline:
    case Look::Chip:
        if (m_highlighted)
            return Theme::accentSoft;
        return hot ? Theme::inkHover : Theme::inkRaised;
    case Look::Ghost:
        if (m_highlighted)
            return Theme::accentSoft;
        return hot ? Theme::inkHover : QColor(Qt::transparent);
    }
    return QColor(Qt::transparent);
}

QColor PanelButton::textColour() const
{
    switch (m_look) {
    case Look::Primary:
    case Look::Circle:
    case Look::DangerCircle:
        return Theme::white;
    case Look::AccentChip:
        return Theme::accent;
    default:
        break;
    }
    // A disabled state wins over a highlight, a highlight over a set foreground, and a foreground
    // over hover.
    if (!isEnabled())
        return Theme::inkFaint;
    if (m_highlighted)
        return Theme::accent;
    if (m_foreground.isValid())
        return Theme::live(m_foreground);
    return isHot() ? Theme::inkText : Theme::inkDim;
}

void PanelButton::changeEvent(QEvent* event)
{
    HoverButton::changeEvent(event);
    // The fill depends on the enabled state, so it has to be refreshed when that state changes.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

void PanelButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = textColour();
    if (isCircle()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour());
        // The half-pixel inset keeps the antialiased edge inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (m_look == Look::DangerCircle) {
            // A danger circle draws a centred 8 × 8 white square instead of its icon.
            p.fillRect(QRectF(width() / 2.0 - 4, height() / 2.0 - 4, 8, 8), Theme::white);
        } else {
            Icons::paint(p, QRectF(5, 5, width() - 10, height() - 10), m_icon, fg);
        }
        return;
    }
    // Outline and Chip get a bordered card, whose border turns accent-tinted when highlighted; the
    // other looks fill the background only.
    if (m_look == Look::Outline || m_look == Look::Chip)
        paintCard(p, QRectF(rect()), colour(),
                  m_highlighted ? Theme::alpha(Theme::accent, 0.4) : Theme::inkBorder, Theme::radiusControl);
    else
        paintBackground(p, Theme::radiusControl);

    const int iconSize = m_px + 1;
    int x = padX;
    const double iconTop = (height() - iconSize) / 2.0;
    if (!m_icon.isEmpty()) {
        Icons::paint(p, QRectF(x, iconTop, iconSize, iconSize), m_icon, fg);
        x += iconSize + gap;
    }
    const QString t = shownText();
    if (!t.isEmpty()) {
        p.setFont(Theme::interfaceFont(m_px));
        p.setPen(fg);
        const int tw = QFontMetrics(p.font()).horizontalAdvance(t);
        p.drawText(QRect(x, 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, t);
        // x moves past the text, so the trailing icon sits one gap after it, as sizeHint counts
        // it.
        x += tw;
    }
    if (!m_trailing.isEmpty())
        Icons::paint(p, QRectF(x + gap, iconTop, iconSize, iconSize), m_trailing, fg);
}
