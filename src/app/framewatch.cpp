/*
 * Turns a window's next painted frame into a one-shot `drawn` signal. The constructor filters both
 * the top-level widget and its native window and forces a repaint. The filter spots the first
 * repaint request or expose and queues `finish`, which emits once and deletes the watcher.
 * `nextFrame` wraps this as an awaitable task.
 */
#include "framewatch.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

FrameWatch::FrameWatch(QWidget* widget, int fallbackMs) : QObject(widget->window())
{
    QWidget* window = widget->window();
    window->installEventFilter(this);
    if (QWindow* handle = window->windowHandle())
        handle->installEventFilter(this);
    window->update();
    if (fallbackMs > 0)
        QTimer::singleShot(fallbackMs, this, &FrameWatch::finish);
}

bool FrameWatch::eventFilter(QObject* watched, QEvent* event)
{
    const auto* handle = qobject_cast<QWindow*>(watched);
    const bool frame = event->type() == QEvent::UpdateRequest ||
                       (event->type() == QEvent::Expose && handle && handle->isExposed());
    if (frame && !m_frameSeen) {
        m_frameSeen = true;
        // Queued: the frame is drawn and flushed while this event is handled.
        QMetaObject::invokeMethod(this, &FrameWatch::finish, Qt::QueuedConnection);
    }
    return false;
}

void FrameWatch::finish()
{
    // The fallback timer and the queued call can both arrive, so this flag keeps `drawn` to a
    // single emission.
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT drawn();
    deleteLater();
}

QCoro::Task<> nextFrame(QWidget* widget, int fallbackMs)
{
    auto* watch = new FrameWatch(widget, fallbackMs);
    co_await qCoro(watch, &FrameWatch::drawn);
}
