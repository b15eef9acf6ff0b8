#pragma once

#include <QAbstractButton>
#include <QColor>

class ColorTransition;
class QPainter;

// The base of the frame's painted buttons: one colour (a background or a glyph,
// as the subclass paints it) that follows the button's state with the theme's
// 150 ms transition. Subclasses say which colour a state has and paint.
class HoverButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit HoverButton(QWidget* parent = nullptr);

protected:
    // The colour for the state now; asked on entering, leaving and refresh().
    virtual QColor stateColour() const = 0;
    // Moves to stateColour(): faded while visible, at once while hidden.
    // Subclasses call it at the end of their constructor and when their own state changes.
    void refresh();
    // The colour as it is drawn at this moment of the transition.
    QColor colour() const;
    // Under the pointer or pressed.
    bool isHot() const { return underMouse() || isDown(); }
    // Fills the whole button with colour() in a rounded rectangle.
    void paintBackground(QPainter& painter, int radius) const;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ColorTransition* m_colour;
};
