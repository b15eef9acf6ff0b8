#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

class QWidget;

// Tells when a window has drawn its next frame: the event that paints it (an
// expose, or the repaint request that syncs its backing store) has been
// handled, so the frame has been flushed. Emits `drawn` once, then goes away.
class FrameWatch : public QObject
{
    Q_OBJECT
public:
    // Watches the window of `widget` and asks it to repaint, so that a frame
    // follows even when nothing in it changed. With `fallbackMs` > 0, `drawn`
    // comes after that long at the latest (a window that is never exposed
    // draws nothing).
    explicit FrameWatch(QWidget* widget, int fallbackMs = 0);

Q_SIGNALS:
    void drawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();

    bool m_frameSeen = false;
    bool m_finished = false;
};

// Completes once the window of `widget` has drawn its next frame, or after
// `fallbackMs`.
QCoro::Task<> nextFrame(QWidget* widget, int fallbackMs);
