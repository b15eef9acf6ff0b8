#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QWidget;

// The title bar's drag area. A primary press directly on a widget marked with
// markDragArea() moves the window (the system move where the platform offers
// one, a manual move otherwise); a double click there toggles maximisation.
// Unmarked children such as buttons do neither.
class DragArea : public QObject
{
    Q_OBJECT
public:
    DragArea(QWidget* window, std::function<void()> toggleMaximized);

    static void markDragArea(QWidget* widget, bool on = true);
    static bool isDragArea(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_toggleMaximized;
    bool m_manualMove = false;
    QPoint m_pressOffset;
};
