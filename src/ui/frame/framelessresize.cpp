/*
 * Resizes a window that has no system frame from its edges by watching every mouse event in the
 * application. edgesAt finds the edges that lie within the border band under the pointer, and
 * updateCursor shows the matching resize cursor while the pointer hovers there. A left press on an
 * edge first asks the platform for a system resize. Only when the platform refuses does the filter
 * record the press point and the window geometry, then resize the window itself on each move until
 * the button is released. A non-empty m_dragEdges marks that manual drag, and m_cursorSet tracks
 * whether an override cursor is on the application's stack.
 */
#include "ui/frame/framelessresize.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

FramelessResize::FramelessResize(QWidget* window, int border)
    : QObject(window), m_window(window), m_border(border)
{
    // The filter is installed on the application rather than on the window, so presses and moves
    // on any child widget reach it; eventFilter then ignores events that belong to other windows.
    qApp->installEventFilter(this);
}

Qt::Edges FramelessResize::edgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    // A maximised or full-screen window reports no edges, so it shows no resize cursor and a press
    // passes through to the widgets.
    if (!m_window || m_window->isMaximized() || m_window->isFullScreen())
        return edges;
    const QRect r = m_window->rect();
    // With the default border of 5, x from 0 to 4 counts as the left edge, and on an 800-wide
    // window x from 795 to 799 counts as the right edge; a point in a corner sets two flags.
    if (pos.x() < m_border)
        edges |= Qt::LeftEdge;
    if (pos.x() >= r.width() - m_border)
        edges |= Qt::RightEdge;
    if (pos.y() < m_border)
        edges |= Qt::TopEdge;
    if (pos.y() >= r.height() - m_border)
        edges |= Qt::BottomEdge;
    return edges;
}

void FramelessResize::updateCursor(Qt::Edges edges)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;
    // The override cursor is pushed once, changed in place while the pointer moves along the
    // edges, and popped only if it was pushed, so the application's cursor stack stays balanced.
    if (edges && !m_cursorSet) {
        QApplication::setOverrideCursor(shape);
        m_cursorSet = true;
    } else if (edges && m_cursorSet) {
        QApplication::changeOverrideCursor(shape);
    } else if (!edges && m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

bool FramelessResize::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!m_window || !widget || widget->window() != m_window)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPosition().toPoint();
    // During a manual drag every mouse event of the window is consumed, so the widgets under the
    // pointer see none of it.
    if (m_dragEdges) {
        if (type == QEvent::MouseMove) {
            QRect g = m_pressGeometry;
            // The new geometry is always the press geometry plus the total offset since the press,
            // not the last move's geometry, so small offsets do not add up over many moves.
            const QPoint d = global - m_pressGlobal;
            const QSize min = m_window->minimumSize();
            // Moving the left or top edge is capped so the size never drops below the minimum; for
            // example, with right at 799 and a minimum width of 400, left can go no further than
            // 400.
            if (m_dragEdges & Qt::LeftEdge)
                g.setLeft(std::min(g.left() + d.x(), g.right() - min.width() + 1));
            if (m_dragEdges & Qt::RightEdge)
                g.setRight(std::max(g.right() + d.x(), g.left() + min.width() - 1));
            if (m_dragEdges & Qt::TopEdge)
                g.setTop(std::min(g.top() + d.y(), g.bottom() - min.height() + 1));
            if (m_dragEdges & Qt::BottomEdge)
                g.setBottom(std::max(g.bottom() + d.y(), g.top() + min.height() - 1));
            m_window->setGeometry(g);
        } else if (type == QEvent::MouseButtonRelease) {
            m_dragEdges = {};
            updateCursor({});
        }
        return true;
    }
    const Qt::Edges edges = edgesAt(m_window->mapFromGlobal(global));
    // A plain hover with no button held only updates the cursor, and the event still goes on to
    // the widget.
    if (type == QEvent::MouseMove && me->buttons() == Qt::NoButton) {
        updateCursor(edges);
        return false;
    }
    if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton && edges) {
        QWindow* handle = m_window->windowHandle();
        // If the platform starts a system resize, nothing is recorded here and the window manager
        // handles the drag; otherwise the manual drag begins from this press.
        if (!handle || !handle->startSystemResize(edges)) {
            m_dragEdges = edges;
            m_pressGlobal = global;
            m_pressGeometry = m_window->geometry();
        }
        // The press on an edge is consumed in both cases, so the widget beneath does not react to
        // it as well.
        return true;
    }
    return false;
}
