/*
 * Watches every mouse event in the application through a filter installed in the constructor. A
 * left press or double click on a widget that carries the drag-area property, inside the watched
 * window, is consumed. A double click calls the toggle callback. A press starts the platform's
 * system move, or otherwise switches to a manual move that consumes mouse moves and the release
 * until that release. Widgets are marked by a dynamic property, so any widget can be marked
 * without a subclass.
 */
#include "ui/frame/dragarea.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {
const char* const dragAreaProperty = "zentoraDragArea";
}

DragArea::DragArea(QWidget* window, std::function<void()> toggleMaximized)
    : QObject(window), m_window(window), m_toggleMaximized(std::move(toggleMaximized))
{
    qApp->installEventFilter(this);
}

void DragArea::markDragArea(QWidget* widget, bool on)
{
    widget->setProperty(dragAreaProperty, on);
}

bool DragArea::isDragArea(const QWidget* widget)
{
    return widget && widget->property(dragAreaProperty).toBool();
}

bool DragArea::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* me = static_cast<QMouseEvent*>(event);
    // The manual move is checked before the drag-area test, so the window keeps following the
    // pointer after it leaves the marked widget; a maximised window is not moved.
    if (type == QEvent::MouseMove && m_manualMove) {
        if (m_window && !m_window->isMaximized())
            m_window->move(me->globalPosition().toPoint() - m_pressOffset);
        return true;
    }
    if (type == QEvent::MouseButtonRelease && m_manualMove) {
        m_manualMove = false;
        return true;
    }
    // A watched object that is not a widget gives null here, and isDragArea(null) is false.
    if (!isDragArea(widget) || widget->window() != m_window || me->button() != Qt::LeftButton)
        return false;
    if (type == QEvent::MouseButtonDblClick) {
        m_toggleMaximized();
        return true;
    }
    if (type == QEvent::MouseButtonPress) {
        QWindow* handle = m_window->windowHandle();
        if (!handle || !handle->startSystemMove()) {
            // No window manager move (offscreen, some X11 setups): follow the pointer ourselves.
            m_manualMove = true;
            // The offset keeps the grabbed point under the pointer: a press at (500, 300) with the
            // frame at (400, 280) gives (100, 20), so the pointer at (600, 350) moves the frame to
            // (500, 330).
            m_pressOffset = me->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
        }
        return true;
    }
    return false;
}
