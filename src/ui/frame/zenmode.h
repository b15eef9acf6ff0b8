#pragma once

#include <QObject>
#include <QRect>

class FrameBody;
class MainWindow;

// Zen mode: the window full screen with the writing column alone, without the
// activity bar, the sidebar, the assistant and bottom panels and the status
// bar. The stores are not touched, so leaving it shows every panel at the
// size it had; the window returns to its earlier state and place.
class ZenMode : public QObject
{
    Q_OBJECT
public:
    ZenMode(MainWindow& window, FrameBody& body);

    bool active() const { return m_active; }
    void enter();
    void leave();
    void toggle() { m_active ? leave() : enter(); }

Q_SIGNALS:
    void toggled(bool active);

private:
    MainWindow& m_window;
    FrameBody& m_body;
    bool m_active = false;
    Qt::WindowStates m_states;
    QRect m_geometry;
};
