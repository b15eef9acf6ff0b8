#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QWidget;

// The main window's one application-wide event filter. It sees the events of
// the window's widgets before the widgets do, and takes them in this order:
//   1. context menus (any widget of the program): the platform's own menus never
//      show; a widget with a menu of its own uses Qt::CustomContextMenu and
//      opens the pop-up menu from customContextMenuRequested, which passes;
//   2. keys: ShortcutOverride and KeyPress go to the key handler (the frame's
//      global shortcuts), which claims a key on the override and acts on the press;
//   3. the mouse on the window's edges resizes it (the system resize where the
//      platform offers one, a manual resize otherwise); none while maximised;
//   4. the mouse on a drag area (markDragArea) moves the window, and a double
//      click there toggles maximisation. Unmarked children such as buttons do neither.
// The edges come before the drag areas, so the title bar's top edge resizes.
// An open pop-up menu filters too and, installed later, sees events first: its
// Escape and outside presses close it before anything here sees them.
class WindowEvents : public QObject
{
    Q_OBJECT
public:
    // Answers whether it handled the key; it is asked for the override and the press.
    using KeyHandler = std::function<bool(QKeyEvent& event)>;

    WindowEvents(QWidget* window, std::function<void()> toggleMaximized, bool resizable);
    ~WindowEvents() override;

    void setKeyHandler(KeyHandler handler) { m_keyHandler = std::move(handler); }

    static void markDragArea(QWidget* widget, bool on = true);
    static bool isDragArea(const QWidget* widget);

    // The edges under `pos` (window coordinates); none while maximised or not resizable.
    Qt::Edges edgesAt(const QPoint& pos) const;

    static constexpr int edgeWidth = 5;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool resizeByEdges(QEvent::Type type, QMouseEvent& event);
    bool moveByDragArea(QWidget* widget, QEvent::Type type, QMouseEvent& event);
    void updateCursor(Qt::Edges edges);

    QPointer<QWidget> m_window;
    std::function<void()> m_toggleMaximized;
    bool m_resizable;
    KeyHandler m_keyHandler;
    // Manual resize.
    Qt::Edges m_dragEdges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    bool m_cursorSet = false;
    // Manual move.
    bool m_manualMove = false;
    QPoint m_pressOffset;
};
