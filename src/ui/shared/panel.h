#pragma once

#include <QWidget>

// A surface of the frame (a bar, a side panel, the main area) whose background
// and 1 px border line the application style (ThemeStyle) paints, from the
// `fill` and `edge` properties it carries.
class Panel : public QWidget
{
    Q_OBJECT
public:
    enum class Fill
    {
        InkBg,   // the main area
        InkPanel // bars and side panels
    };
    enum class Edge
    {
        None,
        Left,
        Top,
        Right,
        Bottom
    };

    explicit Panel(Fill fill, Edge edge = Edge::None, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
