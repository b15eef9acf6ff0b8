/*
 * Implements the application-wide filter for the main window. The constructor installs it on qApp,
 * and eventFilter then sees every object's events. It drops context menus whose owner uses neither
 * a custom nor a no-menu policy, and hands keys of the window's widgets to the key handler. Mouse
 * events go first to resizeByEdges, which starts a system resize or runs a manual one from the
 * press state. If it declines, they go to moveByDragArea, which starts a system move or follows
 * the pointer itself. updateCursor keeps at most one override cursor pushed, and the destructor
 * pops it.
 */
#include "ui/frame/windowevents.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// A widget that was never marked holds no such property; the invalid QVariant it reads converts to
// false.
const char* const dragAreaProperty = "zentoraDragArea";

// Whether a context menu event at `widget` is let through: to the program's own
// menus, and on to the parent of a widget that has none. A scroll area's viewport
// goes by its scroll area's policy, which is where its menu is asked for.
bool contextMenuPasses(const QWidget* widget)
{
    // A viewport is judged by its scroll area's policy, because its own default policy would
    // otherwise get its event swallowed.
    const QWidget* owner = widget;
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
        area && area->viewport() == widget)
        owner = area;
    const Qt::ContextMenuPolicy policy = owner->contextMenuPolicy();
    // Every other policy makes eventFilter accept and drop the event: the default policy,
    // Qt::ActionsContextMenu and Qt::PreventContextMenu.
    return policy == Qt::CustomContextMenu || policy == Qt::NoContextMenu;
}

} // namespace

WindowEvents::WindowEvents(QWidget* window, std::function<void()> toggleMaximized, bool resizable)
    : QObject(window), m_window(window), m_toggleMaximized(std::move(toggleMaximized)), m_resizable(resizable)
{
    // Installed on the application, so it also sees pop-ups and other top-levels. eventFilter
    // narrows everything except context menus to m_window's widgets.
    qApp->installEventFilter(this);
}

WindowEvents::~WindowEvents()
{
    // An edge hover may have left an override cursor pushed; popping it here keeps the
    // application's cursor stack balanced.
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

void WindowEvents::markDragArea(QWidget* widget, bool on)
{
    widget->setProperty(dragAreaProperty, on);
}

bool WindowEvents::isDragArea(const QWidget* widget)
{
    return widget && widget->property(dragAreaProperty).toBool();
}

Qt::Edges WindowEvents::edgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    // While maximised or full screen there are no edges, so the cursor stays an arrow and presses
    // fall through to the drag areas.
    if (!m_resizable || !m_window || m_window->isMaximized() || m_window->isFullScreen())
        return edges;
    const QRect r = m_window->rect();
    // With edgeWidth 5 and an 800×600 window, x 0..4 is the left edge and x 795..799 the right. A
    // point at (2, 597) gives LeftEdge|BottomEdge, a corner.
    if (pos.x() < edgeWidth)
        edges |= Qt::LeftEdge;
    if (pos.x() >= r.width() - edgeWidth)
        edges |= Qt::RightEdge;
    if (pos.y() < edgeWidth)
        edges |= Qt::TopEdge;
    if (pos.y() >= r.height() - edgeWidth)
        edges |= Qt::BottomEdge;
    return edges;
}

bool WindowEvents::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // Context menus are handled before the window check, so this rule covers every window of the
    // program.
    if (type == QEvent::ContextMenu) {
        if (contextMenuPasses(widget))
            return false;
        event->accept();
        return true;
    }
    // m_window is a QPointer, so once the window is destroyed all other events pass through.
    if (!m_window || widget->window() != m_window)
        return false;
    switch (type) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // A key the handler claims is filtered out, so the focused widget never sees it. With no
        // handler set, every key passes.
        return m_keyHandler && m_keyHandler(static_cast<QKeyEvent&>(*event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto& mouse = static_cast<QMouseEvent&>(*event);
        // moveByDragArea runs only when resizeByEdges declines: not during a manual resize, and
        // not for a left press within edgeWidth of an edge.
        return resizeByEdges(type, mouse) || moveByDragArea(widget, type, mouse);
    }
    default:
        return false;
    }
}

bool WindowEvents::resizeByEdges(QEvent::Type type, QMouseEvent& event)
{
    const QPoint global = event.globalPosition().toPoint();
    // A manual resize in progress claims every mouse event until the release, wherever the pointer
    // is.
    if (m_dragEdges) {
        if (type == QEvent::MouseMove) {
            QRect g = m_pressGeometry;
            const QPoint d = global - m_pressGlobal;
            const QSize min = m_window->minimumSize();
            // Each edge follows the total pointer offset but stops at the minimum size. For
            // example, with press left 100, right 899 and minimum width 200, dragging left by +800
            // gives min(900, 700) = 700, a width of exactly 200.
            if (m_dragEdges & Qt::LeftEdge)
                g.setLeft(std::min(g.left() + d.x(), g.right() - min.width() + 1));
            if (m_dragEdges & Qt::RightEdge)
                g.setRight(std::max(g.right() + d.x(), g.left() + min.width() - 1));
            if (m_dragEdges & Qt::TopEdge)
                g.setTop(std::min(g.top() + d.y(), g.bottom() - min.height() + 1));
            if (m_dragEdges & Qt::BottomEdge)
                g.setBottom(std::max(g.bottom() + d.y(), g.top() + min.height() - 1));
            // The geometry is rebuilt from m_pressGeometry each time, not from the last move, so
            // errors never accumulate.
            m_window->setGeometry(g);
        } else if (type == QEvent::MouseButtonRelease) {
            m_dragEdges = {};
            updateCursor({});
        }
        return true;
    }
    const Qt::Edges edges = edgesAt(m_window->mapFromGlobal(global));
    // A hover with no button held only sets the cursor and returns false, so the move still
    // reaches the widget underneath.
    if (type == QEvent::MouseMove && event.buttons() == Qt::NoButton) {
        updateCursor(edges);
        return false;
    }
    if (type == QEvent::MouseButtonPress && event.button() == Qt::LeftButton && edges) {
        QWindow* handle = m_window->windowHandle();
        // When the platform starts its own resize, it owns the drag and the manual branch never
        // runs. The press is consumed either way.
        if (!handle || !handle->startSystemResize(edges)) {
            m_dragEdges = edges;
            m_pressGlobal = global;
            m_pressGeometry = m_window->geometry();
        }
        return true;
    }
    return false;
}

bool WindowEvents::moveByDragArea(QWidget* widget, QEvent::Type type, QMouseEvent& event)
{
    // A manual move claims each move until the release. A maximised window stays put, but its
    // moves are still swallowed.
    if (type == QEvent::MouseMove && m_manualMove) {
        if (!m_window->isMaximized())
            m_window->move(event.globalPosition().toPoint() - m_pressOffset);
        return true;
    }
    if (type == QEvent::MouseButtonRelease && m_manualMove) {
        m_manualMove = false;
        return true;
    }
    // button() is Qt::NoButton for MouseMove, so plain moves over a drag area stop here.
    if (!isDragArea(widget) || event.button() != Qt::LeftButton)
        return false;
    if (type == QEvent::MouseButtonDblClick) {
        if (m_toggleMaximized)
            m_toggleMaximized();
        return true;
    }
    if (type == QEvent::MouseButtonPress) {
        QWindow* handle = m_window->windowHandle();
        if (!handle || !handle->startSystemMove()) {
            // No window manager move (offscreen, some X11 set-ups): follow the pointer ourselves.
            m_manualMove = true;
            // move() positions the frame, so the offset is taken from frameGeometry's top-left.
            // That keeps the grabbed point under the pointer.
            m_pressOffset = event.globalPosition().toPoint() - m_window->frameGeometry().topLeft();
        }
        return true;
    }
    return false;
}

void WindowEvents::updateCursor(Qt::Edges edges)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Only exact two-edge sets choose a diagonal. Any other set reaches the horizontal test first.
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;
    // The first edge pushes the cursor, later edges change it in place, and leaving all edges pops
    // it. This keeps one push for each restore.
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
