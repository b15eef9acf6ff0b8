#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QWidget;

// Lets a window without a system frame be resized from its edges: the
// system resize where the platform offers one, a manual resize otherwise.
class FramelessResize : public QObject
{
    Q_OBJECT
public:
    explicit FramelessResize(QWidget* window, int border = 5);

    // The edges under `pos` (window coordinates); none while maximised.
    Qt::Edges edgesAt(const QPoint& pos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateCursor(Qt::Edges edges);

    QPointer<QWidget> m_window;
    int m_border;
    Qt::Edges m_dragEdges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    bool m_cursorSet = false;
};
