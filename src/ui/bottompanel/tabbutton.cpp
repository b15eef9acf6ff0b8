/*
 * Paints the bottom panel's tab buttons and its collapse chevron on HoverButton, whose colour()
 * both paint with and whose refresh() follows every change of state. TabButton lays out an icon,
 * its label and an optional pill badge from left to right. sizeHint adds up the same widths
 * paintEvent uses, so the two must change together. CollapseButton draws a rounded background
 * while hot and a chevron pointing down while expanded and up while collapsed.
 */
#include "ui/bottompanel/tabbutton.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

namespace {

constexpr int glyphSize = 12;
constexpr int iconGap = 4;
constexpr int badgeGap = 6;
constexpr int badgePadding = 5;
constexpr int badgeHeight = 14;

QFont labelFont()
{
    return Theme::interfaceFont(Theme::textSm, 700, Theme::spacingWidest);
}

QFont badgeFont()
{
    return Theme::interfaceFont(Theme::textXs, 600);
}

} // namespace

TabButton::TabButton(const QString& key, const QString& label, const QString& icon, QWidget* parent)
    : HoverButton(parent), m_key(key), m_icon(icon)
{
    setObjectName(key + QStringLiteral("Tab"));
    setText(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Refreshed once the fields are set, so the first paint already uses the unselected colour.
    refresh();
}

void TabButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    refresh();
}

void TabButton::setBadge(std::optional<qsizetype> count)
{
    if (count == m_badge)
        return;
    m_badge = count;
    // A badge changes the button's width, so the layout is asked to query sizeHint again.
    updateGeometry();
    update();
}

QString TabButton::badgeText() const
{
    return m_badge ? QString::number(*m_badge) : QString();
}

QSize TabButton::sizeHint() const
{
    // For example, a 60-pixel label with an icon and a 7-pixel badge "3" gives 60 + 12 + 4 + 6 + 7
    // + 10 = 99 pixels wide and 12 + 8 = 20 pixels high.
    int w = QFontMetrics(labelFont()).horizontalAdvance(text());
    if (!m_icon.isEmpty())
        w += glyphSize + iconGap;
    if (m_badge)
        w += badgeGap + QFontMetrics(badgeFont()).horizontalAdvance(badgeText()) + 2 * badgePadding;
    return {w, glyphSize + 8};
}

QColor TabButton::stateColour() const
{
    // Selection takes precedence over hover: a selected tab stays accent even under the pointer.
    return m_selected ? Theme::accent : isHot() ? Theme::inkDim : Theme::inkFaint;
}

void TabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colour();
    int x = 0;
    if (!m_icon.isEmpty()) {
        Icons::paint(p, QRectF(x, (height() - glyphSize) / 2.0, glyphSize, glyphSize), m_icon, c);
        x += glyphSize + iconGap;
    }
    p.setFont(labelFont());
    p.setPen(c);
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text());
    p.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth;
    if (!m_badge)
        return;
    x += badgeGap;
    const QString number = badgeText();
    const int w = QFontMetrics(badgeFont()).horizontalAdvance(number) + 2 * badgePadding;
    // The badge is centred vertically, and a corner radius of half its height gives it fully round
    // ends.
    const QRectF box(x, (height() - badgeHeight) / 2.0, w, badgeHeight);
    QPainterPath pill;
    pill.addRoundedRect(box, badgeHeight / 2.0, badgeHeight / 2.0);
    p.fillPath(pill, Theme::accentSoft);
    p.setFont(badgeFont());
    p.setPen(Theme::accent);
    p.drawText(box, Qt::AlignCenter, number);
}

CollapseButton::CollapseButton(QWidget* parent) : HoverButton(parent)
{
    setObjectName(QStringLiteral("collapseButton"));
    setFixedSize(20, 20);
    setFocusPolicy(Qt::NoFocus);
    // Starts expanded, which also sets the first tooltip and colour.
    setExpanded(true);
}

void CollapseButton::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // The tooltip names what a click would do: collapse while expanded, expand while collapsed.
    setToolTip(expanded ? QStringLiteral("收起 Collapse") : QStringLiteral("展开 Expand"));
    refresh();
}

QColor CollapseButton::stateColour() const
{
    return isHot() ? Theme::inkText : Theme::inkDim;
}

void CollapseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHot()) {
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()), Theme::radiusControl, Theme::radiusControl);
        p.fillPath(bg, Theme::inkHover);
    }
    constexpr int glyph = 14;
    // The glyph is centred in the 20 × 20 button, 3 pixels in on each side.
    Icons::paint(p, QRectF((width() - glyph) / 2.0, (height() - glyph) / 2.0, glyph, glyph),
                 m_expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-up"), colour());
}
