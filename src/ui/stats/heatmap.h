#pragma once

#include <QDate>
#include <QMap>
#include <QWidget>

#include "workspace/writingstats.h"

// A year of writing as a calendar: one column per week (Monday on top), one
// square per day, darker the more words it holds. Painted directly, sized to
// the widget, so it stays crisp at any scale.
class HeatMap : public QWidget
{
    Q_OBJECT
public:
    static constexpr int weeks = 53;

    explicit HeatMap(QWidget* parent = nullptr);
    // The days to show, the last day (today) and the daily target (0: none),
    // which sets the darkest step.
    void setDays(const QMap<QDate, DayStats>& days, const QDate& last, qint64 dailyTarget);
    // The square of `date`, in the widget's coordinates; empty when not shown.
    QRectF cellRect(const QDate& date) const;
    QDate firstDay() const;
    // 0 (no writing) to 4, the step a day is painted in.
    int level(const DayStats& day) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The day under the pointer; an invalid date when it leaves.
    void dayHovered(const QDate& date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double cellSize() const;
    QDate dateAt(const QPointF& pos) const;

    QMap<QDate, DayStats> m_days;
    QDate m_last;
    qint64 m_scale = 1; // words of the darkest step
    QDate m_hovered;
};
