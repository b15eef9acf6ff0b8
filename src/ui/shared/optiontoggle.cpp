/*
 * Builds a checkable text toggle sized to its text and paints it. stateColour picks the background
 * fill, and a checked toggle also gets an accent outline and accent text.
 */
#include "ui/shared/optiontoggle.h"

#include <QPainter>

#include "ui/shared/theme.h"

OptionToggle::OptionToggle(const QString& name, const QString& text, const QString& tooltip, QWidget* parent)
    : HoverButton(parent)
{
    setObjectName(name);
    setText(text);
    setToolTip(tooltip);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::monospaceFont(Theme::textCaption, 600));
    // The width is the text's advance plus 6 px on each side, in the font later used to draw it;
    // the height is fixed at 22.
    setFixedSize(QFontMetrics(font()).horizontalAdvance(text) + 12, 22);
    // The colours follow the checked state, so refresh and repaint on every toggle.
    connect(this, &QAbstractButton::toggled, this, [this] {
        refresh();
        update();
    });
    refresh();
}

QColor OptionToggle::stateColour() const
{
    if (isChecked())
        return Theme::accentSoft;
    return underMouse() ? Theme::inkHover : Theme::alpha(Theme::inkHover, 0);
}

void OptionToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackground(p, Theme::radiusControl);
    if (isChecked()) {
        p.setPen(QPen(Theme::accent, 1));
        // The half-pixel inset lets the 1 px outline fall on whole pixels instead of blurring
        // across two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::radiusControl,
                          Theme::radiusControl);
    }
    p.setPen(isChecked() ? Theme::accent : isHot() ? Theme::inkText : Theme::inkDim);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}
