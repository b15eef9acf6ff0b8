#include "ui/shared/themestyle.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>

#include "ui/shared/panel.h"
#include "ui/shared/theme.h"

namespace {

// The box model of the controls: a 1 px border inside the widget, then the
// padding before the contents.
constexpr int borderWidth = 1;
constexpr QMargins fieldPadding(8, 5, 8, 5);
constexpr QMargins buttonPadding(12, 5, 12, 5);

QMargins plus(const QMargins& m, int all)
{
    return m + QMargins(all, all, all, all);
}

// The text field inside an editable combo box or a spin box: its owner draws the box.
bool isEmbeddedField(const QWidget* widget)
{
    const QWidget* owner = widget ? widget->parentWidget() : nullptr;
    return owner && (qobject_cast<const QComboBox*>(owner) || qobject_cast<const QAbstractSpinBox*>(owner));
}

// A program text field keeps a margin around its box for the focus ring it paints.
int fieldMargin(const QWidget* widget)
{
    return widget && widget->inherits("TextField") ? Theme::focusRingWidth : 0;
}

// Whether the painter maps whole logical pixels onto whole device pixels.
bool onWholePixels(const QPainter* p, const QRectF& rect)
{
    const QTransform& t = p->deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
           t.dy() == std::floor(t.dy()) && QRectF(rect.toRect()) == rect;
}

// Fills a rounded box with the painter's antialiasing on. A tall box on whole
// pixels is filled as its two rounded ends and a plain middle, the same
// pixels: the antialiasing rasterizer works through every row of a path, and
// a scroll bar's thumb spends hundreds of rows on two straight edges. (A wide
// box has few rows: in pieces it would only cost more.)
void fillRounded(QPainter* p, const QRectF& rect, int r, const QColor& colour)
{
    p->setPen(Qt::NoPen);
    p->setBrush(colour);
    if (rect.height() < 4 * r || rect.height() <= rect.width() || !onWholePixels(p, rect)) {
        p->drawRoundedRect(rect, r, r);
        return;
    }
    const QRect box = rect.toRect();
    // An end: the first or last r rows of a box 2r tall.
    const auto end = [&](int top, int shapeTop) {
        p->save();
        p->setClipRect(QRect(box.left(), top, box.width(), r), Qt::IntersectClip);
        p->drawRoundedRect(QRectF(box.left(), shapeTop, box.width(), 2 * r), r, r);
        p->restore();
    };
    end(box.top(), box.top());
    p->fillRect(QRect(box.left(), box.top() + r, box.width(), box.height() - 2 * r), colour);
    end(box.bottom() + 1 - r, box.bottom() + 1 - 2 * r);
}

void drawBox(QPainter* p, const QRectF& rect, const QColor& fill, const QColor& border)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const int r = Theme::radiusControl;
    if (border.alpha() == 0) {
        fillRounded(p, rect, r, fill);
    } else if (fill.alpha() == 255) {
        // An opaque box as two fills, the border's and then the inside's: a
        // stroked outline goes through the stroker, which costs several times
        // as much for the same pixels.
        fillRounded(p, rect, r, border);
        fillRounded(p, rect.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth), r - borderWidth,
                    fill);
    } else {
        p->setPen(QPen(border, borderWidth));
        p->setBrush(fill);
        const double half = borderWidth / 2.0;
        p->drawRoundedRect(rect.adjusted(half, half, -half, -half), r - half, r - half);
    }
    p->restore();
}

struct ButtonLook
{
    QColor fill;
    QColor text;
    QColor border;
};

// The button's colours by its "variant" property and state.
ButtonLook buttonLook(const QStyleOption* option, const QWidget* widget)
{
    const QString variant = widget ? widget->property("variant").toString() : QString();
    const bool enabled = option->state & QStyle::State_Enabled;
    const bool hover = enabled && (option->state & QStyle::State_MouseOver);
    const QColor none = Qt::transparent;
    if (variant == QLatin1String("primary")) {
        if (!enabled)
            return {Theme::alpha(Theme::accent, 0.4), Theme::alpha(Theme::white, 0.4), none};
        const QColor& fill = hover ? Theme::accentDim : Theme::accent;
        return {fill, Theme::white, fill};
    }
    if (variant == QLatin1String("danger")) {
        if (!enabled)
            return {Theme::alpha(Theme::stateFailed, 0.4), Theme::alpha(Theme::white, 0.4), none};
        if (hover)
            return {Theme::alpha(Theme::stateFailed, 0.85), Theme::white, none};
        return {Theme::stateFailed, Theme::white, Theme::stateFailed};
    }
    if (variant == QLatin1String("ghost"))
        return {hover ? Theme::inkHover : none, hover ? Theme::inkText : Theme::inkDim, none};
    const bool pressed = enabled && (option->state & QStyle::State_Sunken);
    const QColor& fill = pressed ? Theme::inkActive : hover ? Theme::inkHover : Theme::inkRaised;
    return {fill, enabled ? Theme::inkText : Theme::inkFaint, Theme::inkBorder};
}

bool isScrollArea(const QWidget* widget)
{
    return qobject_cast<const QAbstractScrollArea*>(widget) != nullptr;
}

// A list inside a dialog's box sits in a framed well; elsewhere lists lie on
// their surface without a frame.
bool isFramedList(const QWidget* widget)
{
    if (!qobject_cast<const QAbstractItemView*>(widget))
        return false;
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("dialogBox"))
            return true;
    }
    return false;
}

// The drop-down list of a combo box keeps its own filled background.
bool isComboPopup(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    return parent && parent->inherits("QComboBoxPrivateContainer");
}

void drawChevronDown(QPainter* p, const QRectF& area, const QColor& colour)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = area.center();
    p->drawPolyline(QPolygonF({c + QPointF(-3.5, -1.5), c + QPointF(0, 2), c + QPointF(3.5, -1.5)}));
    p->restore();
}

} // namespace

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ThemeStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Scroll areas are see-through: the surface they lie on shows.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget); area && !isComboPopup(area))
        area->viewport()->setAutoFillBackground(false);
    // Its frame width was taken while it was still being built, before it was a list.
    if (isFramedList(widget)) {
        auto* frame = static_cast<QFrame*>(widget);
        frame->setFrameStyle(frame->frameStyle());
    }
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return Theme::scrollBarWidth;
    case PM_ScrollBarSliderMin:
        return Theme::scrollThumbMinLength;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
    case PM_ButtonDefaultIndicator:
        return 0;
    case PM_ToolTipLabelFrameWidth:
        return 5;
    case PM_DefaultFrameWidth:
        if (isFramedList(widget))
            return borderWidth;
        if (isScrollArea(widget))
            return 0;
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    if (hint == SH_ScrollBar_ContextMenu)
        return false; // nothing to page by line: the bar has no arrows
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QSize ThemeStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const
{
    switch (type) {
    case CT_LineEdit: {
        if (isEmbeddedField(widget))
            break;
        const QMargins box = plus(fieldPadding, borderWidth + fieldMargin(widget));
        return size.grownBy(box);
    }
    case CT_PushButton:
        return size.grownBy(plus(buttonPadding, borderWidth));
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect ThemeStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    switch (element) {
    case SE_LineEditContents:
        if (isEmbeddedField(widget))
            break;
        return option->rect.marginsRemoved(plus(fieldPadding, borderWidth + fieldMargin(widget)));
    case SE_PushButtonContents:
        return option->rect.marginsRemoved(plus(buttonPadding, borderWidth));
    case SE_PushButtonFocusRect:
        return option->rect;
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect ThemeStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                 const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    // No arrow buttons: the groove is the whole bar and the handle runs along it.
    const QRect r = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    int handle = length;
    if (bar->maximum != bar->minimum) {
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        handle = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        handle = std::clamp(handle, std::min(Theme::scrollThumbMinLength, length), length);
    }
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                              length - handle, bar->upsideDown);
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(r.x() + from, r.y(), size, r.height())
                          : QRect(r.x(), r.y() + from, r.width(), size);
    };
    QRect result;
    switch (sub) {
    case SC_ScrollBarGroove:
        result = r;
        break;
    case SC_ScrollBarSlider:
        result = along(start, handle);
        break;
    case SC_ScrollBarSubPage:
        result = along(0, start);
        break;
    case SC_ScrollBarAddPage:
        result = along(start + handle, length - start - handle);
        break;
    default: // the line steps and the first/last buttons take no room
        return {};
    }
    return visualRect(bar->direction, r, result);
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    switch (element) {
    case PE_Widget:
        if (const auto* panel = qobject_cast<const Panel*>(widget)) {
            const bool main = panel->property("fill").toString() == QLatin1String("ink-bg");
            painter->fillRect(option->rect, main ? Theme::inkBg : Theme::inkPanel);
            const QString edge = panel->property("edge").toString();
            const QRect r = option->rect;
            QRect line;
            if (edge == QLatin1String("left"))
                line = QRect(r.left(), r.top(), 1, r.height());
            else if (edge == QLatin1String("right"))
                line = QRect(r.right(), r.top(), 1, r.height());
            else if (edge == QLatin1String("top"))
                line = QRect(r.left(), r.top(), r.width(), 1);
            else if (edge == QLatin1String("bottom"))
                line = QRect(r.left(), r.bottom(), r.width(), 1);
            if (!line.isNull())
                painter->fillRect(line, Theme::inkBorder);
            return;
        }
        break;
    case PE_PanelLineEdit: {
        if (isEmbeddedField(widget))
            return;
        const int margin = fieldMargin(widget);
        const QRectF box = QRectF(option->rect).adjusted(margin, margin, -margin, -margin);
        const bool focused = (option->state & State_HasFocus) && (option->state & State_Enabled);
        drawBox(painter, box, Theme::inkRaised, focused ? Theme::accent : Theme::inkBorder);
        return;
    }
    case PE_FrameLineEdit:
        return; // drawn with the panel
    case PE_PanelTipLabel:
        painter->fillRect(option->rect, Theme::inkRaised);
        drawBox(painter, option->rect, Theme::inkRaised, Theme::inkBorder);
        return;
    case PE_FrameFocusRect:
        if (qobject_cast<const QPushButton*>(widget))
            return; // a button shows its focus by its colours, not a dotted frame
        break;
    case PE_Frame:
        if (isScrollArea(widget))
            return;
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ThemeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    switch (element) {
    case CE_PushButtonBevel: {
        const ButtonLook look = buttonLook(option, widget);
        drawBox(painter, option->rect, look.fill, look.border);
        return;
    }
    case CE_PushButtonLabel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton copy = *button;
            const QColor text = buttonLook(option, widget).text;
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                copy.palette.setColor(group, QPalette::ButtonText, text);
            copy.state &= ~State_Sunken; // the label stays where it is while pressed
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
        break;
    case CE_ShapedFrame:
        if (isFramedList(widget)) {
            drawBox(painter, option->rect, Theme::inkPanel, Theme::inkBorder);
            return;
        }
        if (isScrollArea(widget))
            return;
        break;
    case CE_ProgressBarGroove:
        drawBox(painter, option->rect, Theme::inkPanel, Theme::inkBorder);
        return;
    case CE_ProgressBarContents:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
            bar && bar->maximum > bar->minimum) {
            const double done = double(qBound(bar->minimum, bar->progress, bar->maximum) - bar->minimum) /
                                (bar->maximum - bar->minimum);
            const QRect r = option->rect;
            const bool horizontal = bar->state & State_Horizontal;
            QRect chunk = horizontal ? QRect(r.x(), r.y(), int(r.width() * done), r.height())
                                     : QRect(r.x(), r.bottom() - int(r.height() * done) + 1, r.width(),
                                             int(r.height() * done));
            if (!chunk.isEmpty())
                drawBox(painter, visualRect(bar->direction, r, chunk), Theme::accent, Qt::transparent);
            return;
        }
        break; // a busy bar keeps Fusion's moving stripe
    case CE_HeaderSection:
        painter->fillRect(option->rect, Theme::inkPanel);
        painter->fillRect(QRect(option->rect.left(), option->rect.bottom(), option->rect.width(), 1),
                          Theme::inkBorder);
        return;
    case CE_HeaderLabel:
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            QStyleOptionHeader copy = *header;
            copy.palette.setColor(QPalette::ButtonText, Theme::inkDim);
            copy.palette.setColor(QPalette::WindowText, Theme::inkDim);
            copy.rect = copy.rect.adjusted(6, 0, -6, 0);
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const
{
    if (control == CC_ComboBox) {
        const bool enabled = option->state & State_Enabled;
        const bool hover = enabled && (option->state & State_MouseOver);
        drawBox(painter, option->rect, Theme::inkPanel, hover ? Theme::inkFaint : Theme::inkBorder);
        const QRect arrow = subControlRect(control, option, SC_ComboBoxArrow, widget);
        drawChevronDown(painter, arrow, enabled ? Theme::inkDim : Theme::inkFaint);
        return;
    }
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // A transparent track with a rounded handle.
    if (!(bar->subControls & SC_ScrollBarSlider))
        return;
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
    if (handle.isEmpty())
        return;
    const bool hover = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_MouseOver);
    drawBox(painter, handle, hover ? Theme::scrollThumbHover : Theme::scrollThumb, Qt::transparent);
}
