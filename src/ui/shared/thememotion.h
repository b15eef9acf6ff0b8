#pragma once

#include <QColor>
#include <QObject>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// A colour that moves to a new value over the theme's 150 ms with its easing;
// the owner repaints from `onChange`.
class ColorTransition : public QObject
{
    Q_OBJECT
public:
    ColorTransition(const QColor& initial, std::function<void()> onChange, QObject* parent = nullptr);

    // In the palette on screen, should it have changed since.
    QColor value() const;
    QColor target() const { return m_target; }
    // Animates towards `colour`; a transition under way continues from where it is.
    void animateTo(const QColor& colour);
    // Jumps without animation.
    void setValue(const QColor& colour);

private:
    QVariantAnimation* m_animation;
    QColor m_value;
    QColor m_target;
    std::function<void()> m_onChange;
};

// Opacity that dips to 50 % and back every 2 s, endlessly (the running pipeline stage).
class Pulse : public QObject
{
    Q_OBJECT
public:
    explicit Pulse(QObject* parent = nullptr);

    void start();
    void stop();
    bool isRunning() const;
    double opacity() const { return m_opacity; }
    // Opacity at a fraction [0, 1] of one period.
    static double opacityAt(double phase);

Q_SIGNALS:
    void opacityChanged(double opacity);

private:
    QVariantAnimation* m_animation;
    double m_opacity = 1.0;
};

// The busy ring: 12 px, a 1.5 px accent ring with its top quarter open, one turn a second.
class BusyRing : public QWidget
{
    Q_OBJECT
public:
    explicit BusyRing(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_spin;
    double m_angle = 0;
};
