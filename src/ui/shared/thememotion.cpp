/*
 * Provides the theme's motion: a colour that eases between values, an opacity that pulses, and a
 * spinning busy ring. Each owns a child QVariantAnimation whose valueChanged stores the new value
 * and then calls the owner's callback, emits opacityChanged or repaints. Durations and easing come
 * from Theme.
 */
#include "ui/shared/thememotion.h"

#include <QPainter>
#include <QVariantAnimation>

#include "ui/shared/theme.h"

QColor ColorTransition::value() const
{
    // m_value holds the colour as it was given, and live() maps it to the palette on screen, so a
    // palette switch during or after a transition still paints in the current palette.
    return Theme::live(m_value);
}

ColorTransition::ColorTransition(const QColor& initial, std::function<void()> onChange, QObject* parent)
    : QObject(parent), m_animation(new QVariantAnimation(this)), m_value(initial), m_target(initial),
      m_onChange(std::move(onChange))
{
    m_animation->setDuration(Theme::transitionMs);
    m_animation->setEasingCurve(Theme::standardEasing());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.value<QColor>();
        if (m_onChange)
            m_onChange();
    });
}

void ColorTransition::animateTo(const QColor& colour)
{
    // Comparing with the target, not the current value, keeps repeated calls for the same colour
    // from restarting a transition under way.
    if (colour == m_target)
        return;
    m_target = colour;
    m_animation->stop();
    // Starting from m_value, the colour reached so far, lets a reversed transition go back from
    // mid-way instead of jumping.
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(colour);
    m_animation->start();
}

void ColorTransition::setValue(const QColor& colour)
{
    m_animation->stop();
    m_target = colour;
    m_value = colour;
    if (m_onChange)
        m_onChange();
}

Pulse::Pulse(QObject* parent) : QObject(parent), m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(Theme::pulseMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // A loop count of -1 repeats until stop().
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = opacityAt(v.toDouble());
        Q_EMIT opacityChanged(m_opacity);
    });
}

double Pulse::opacityAt(double phase)
{
    // Keyframes 100 % → 50 % → 100 %, the easing applied within each half.
    static const QEasingCurve easing = Theme::pulseEasing();
    // Phase 0 gives 1.0, phase 0.5 gives 0.5 and phase 1 gives 1.0 again, so the loop has no jump.
    if (phase < 0.5)
        return 1.0 - 0.5 * easing.valueForProgress(phase * 2);
    return 0.5 + 0.5 * easing.valueForProgress((phase - 0.5) * 2);
}

void Pulse::start()
{
    m_animation->start();
}

void Pulse::stop()
{
    m_animation->stop();
    // Resetting to full opacity and emitting keeps listeners from staying frozen mid-dip.
    m_opacity = 1.0;
    Q_EMIT opacityChanged(m_opacity);
}

bool Pulse::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

BusyRing::BusyRing(QWidget* parent) : QWidget(parent), m_spin(new QVariantAnimation(this))
{
    setFixedSize(12, 12);
    m_spin->setDuration(Theme::spinMs);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toDouble();
        update();
    });
}

void BusyRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_angle);
    const double stroke = 1.5;
    // Half the stroke is taken off so the pen stays inside the box: 6 − 0.75 = 5.25 px for 12 px.
    // Qt arc angles are in sixteenths of a degree.
    const double r = std::min(width(), height()) / 2.0 - stroke / 2;
    p.setPen(QPen(Theme::accent, stroke));
    // The open quarter is centred on the top: the arc runs from 135° round to 45°.
    p.drawArc(QRectF(-r, -r, 2 * r, 2 * r), 135 * 16, 270 * 16);
}

void BusyRing::showEvent(QShowEvent*)
{
    // The ring spins only while shown, so a hidden ring takes no animation ticks.
    m_spin->start();
}

void BusyRing::hideEvent(QHideEvent*)
{
    m_spin->stop();
}
