/*
 * Paints a filled circle in the colour that colourFor maps from the status string, at an opacity
 * driven by an optional Pulse. setStatus, showEvent and hideEvent all call updatePulse. It runs
 * the pulse only while the status is "running" and the dot is visible. Each opacityChanged signal
 * stores the new opacity and repaints.
 */
#include "ui/shared/statusdot.h"

#include <QPainter>

#include "ui/shared/theme.h"
#include "ui/shared/thememotion.h"

StatusDot::StatusDot(int diameter, bool pulseWhileRunning, QWidget* parent) : QWidget(parent)
{
    setFixedSize(diameter, diameter);
    // Mouse transparency lets clicks and hovers reach the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (pulseWhileRunning) {
        m_pulse = new Pulse(this);
        connect(m_pulse, &Pulse::opacityChanged, this, [this](double opacity) {
            m_opacity = opacity;
            update();
        });
    }
}

QColor StatusDot::colourFor(const QString& status)
{
    if (status == QLatin1String("done"))
        return Theme::stateDone;
    if (status == QLatin1String("running"))
        return Theme::stateRunning;
    if (status == QLatin1String("failed"))
        return Theme::stateFailed;
    // Any status other than the three named ones shows as pending.
    return Theme::statePending;
}

void StatusDot::setStatus(const QString& status)
{
    if (status == m_status)
        return;
    m_status = status;
    updatePulse();
    update();
}

bool StatusDot::isPulsing() const
{
    return m_pulse && m_pulse->isRunning();
}

void StatusDot::updatePulse()
{
    if (!m_pulse)
        return;
    // Animate only what can be seen.
    const bool want = m_status == QLatin1String("running") && isVisible();
    // start and stop are called only when the wanted state differs from the current one, so
    // repeated status or visibility events never restart a running pulse.
    if (want && !m_pulse->isRunning())
        m_pulse->start();
    else if (!want && m_pulse->isRunning())
        m_pulse->stop();
}

void StatusDot::showEvent(QShowEvent* event)
{
    // isVisible already reflects the change when these handlers run, so updatePulse sees the new
    // state.
    QWidget::showEvent(event);
    updatePulse();
}

void StatusDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updatePulse();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(colourFor(m_status));
    p.drawEllipse(QRectF(rect()));
}
