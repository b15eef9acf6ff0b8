/*
 * Turns pointer drags on a thin edge strip into new sizes for a neighbouring region, which it
 * reports through the setSize callback. A press records the global pointer coordinate and the
 * region's size from currentSize. Each move then maps the distance travelled through dragSize and
 * hands on the clamped result. Release, double-click, hiding, window deactivation and collapsing
 * all end a drag through endDrag, which pops the override cursor pushed on press. The strip's
 * accent fill fades in while hovered or dragging, through a ColorTransition whose callback calls
 * update.
 */
#include "ui/shared/resizehandle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/shared/theme.h"
#include "ui/shared/thememotion.h"

QString ResizeHandle::defaultTooltip()
{
    return QStringLiteral("拖动调整大小，双击复位 Drag to resize, double-click to reset");
}

ResizeHandle::ResizeHandle(Options options, std::function<int()> currentSize,
                           std::function<void(int)> setSize, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_currentSize(std::move(currentSize)),
      m_setSize(std::move(setSize)), m_line(new ColorTransition(
                                         Theme::alpha(Theme::accent, 0), [this] { update(); }, this))
{
    setObjectName(QStringLiteral("resizeHandle"));
    // The window paints no background of its own: the handle fills its strip.
    setAutoFillBackground(true);
    if (m_options.dir == Dir::X) {
        setFixedWidth(Theme::resizeHandleThickness);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(Theme::resizeHandleThickness);
        setCursor(Qt::SplitVCursor);
    }
    setToolTip(m_options.tooltip);
}

// Invert flips the sign so that a region on the far side grows as the pointer moves back toward
// it. Example: startSize 300, delta -50, min 200, max 600 gives 250, or 350 with invert. Clamping
// happens before rounding, and min and max are integers, so the result stays within them.
int ResizeHandle::dragSize(int startSize, double delta, const Options& options)
{
    const double signedDelta = options.invert ? -delta : delta;
    const double size = std::clamp(startSize + signedDelta, double(options.min), double(options.max));
    return int(std::lround(size));
}

void ResizeHandle::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    // Collapsing mid-drag ends the drag first, because a handle that ignores the pointer would
    // never see the release that restores the cursor.
    if (collapsed)
        endDrag();
    // Mouse transparency lets clicks reach whatever lies beneath. Clearing the tooltip means
    // hovering the invisible strip shows nothing.
    setAttribute(Qt::WA_TransparentForMouseEvents, collapsed);
    setToolTip(collapsed ? QString() : m_options.tooltip);
    update();
}

void ResizeHandle::paintEvent(QPaintEvent*)
{
    // Skips drawing when collapsed or when the line has faded to zero alpha, which leaves only the
    // autofilled background.
    if (m_collapsed || m_line->value().alpha() == 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), m_line->value());
}

void ResizeHandle::updateLine()
{
    // Both targets are the same accent and differ only in alpha, so the line fades rather than
    // changing hue.
    m_line->animateTo(m_hovered || m_dragging ? Theme::accent : Theme::alpha(Theme::accent, 0));
}

void ResizeHandle::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    updateLine();
}

void ResizeHandle::leaveEvent(QEvent*)
{
    m_hovered = false;
    updateLine();
}

double ResizeHandle::coordinate(const QMouseEvent* event) const
{
    // Global coordinates: the handle itself moves as the region resizes.
    const QPointF global = event->globalPosition();
    return m_options.dir == Dir::X ? global.x() : global.y();
}

void ResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    m_startCoordinate = coordinate(event);
    // Without a currentSize callback the drag starts from 0, so the first move sets the size to
    // the clamped delta alone.
    m_startSize = m_currentSize ? m_currentSize() : 0;
    // The resize cursor for the whole window while dragging; the pointer stays grabbed by
    // this widget, so no text elsewhere gets selected meanwhile.
    QApplication::setOverrideCursor(m_options.dir == Dir::X ? Qt::SplitHCursor : Qt::SplitVCursor);
    updateLine();
    event->accept();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // The size is taken from the drag's start, not from the last move, so rounding never
    // accumulates. Example: the pointer started at x 500 and is now at 530, with startSize 300,
    // giving 330.
    const int size = dragSize(m_startSize, coordinate(event) - m_startCoordinate, m_options);
    if (m_setSize)
        m_setSize(size);
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button ends the drag, so releasing another button during a left drag leaves it
    // running.
    if (event->button() == Qt::LeftButton)
        endDrag();
}

void ResizeHandle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Ends any drag still in progress so the cursor is restored, then sets the reset size
    // directly; this value does not pass through dragSize's clamp.
    endDrag();
    if (m_setSize)
        m_setSize(m_options.reset);
}

void ResizeHandle::hideEvent(QHideEvent*)
{
    // A hidden widget receives no release, so a drag cut off by hiding ends here.
    endDrag();
}

bool ResizeHandle::event(QEvent* event)
{
    // Losing the pointer (the window loses activation mid-drag) ends the drag too.
    if (event->type() == QEvent::WindowDeactivate)
        endDrag();
    return QWidget::event(event);
}

void ResizeHandle::endDrag()
{
    // The guard makes endDrag a no-op outside a drag, so every exit path can call it without
    // popping a cursor that was never pushed.
    if (!m_dragging)
        return;
    m_dragging = false;
    QApplication::restoreOverrideCursor();
    updateLine();
}
