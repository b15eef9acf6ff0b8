#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class Pulse;

// A round mark in the colour of a pipeline status: done green, running amber,
// failed red, anything else (pending) grey. A pulsing dot's running state
// dips to half opacity and back every 2 s.
class StatusDot : public QWidget
{
    Q_OBJECT
public:
    StatusDot(int diameter, bool pulseWhileRunning, QWidget* parent = nullptr);

    static QColor colourFor(const QString& status);

    void setStatus(const QString& status);
    QString status() const { return m_status; }
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updatePulse();

    Pulse* m_pulse = nullptr;
    QString m_status = QStringLiteral("pending");
    double m_opacity = 1.0;
};
