#pragma once

#include <QDate>
#include <QFontMetricsF>
#include <QList>
#include <QWidget>

#include "ui/shared/theme.h"

class QPainter;

// One bar of the daily chart: the author's net words and the assistant's kept words.
struct DailyChartDay
{
    QDate date;
    qint64 author = 0;
    qint64 ai = 0;
};

// The statistics view's daily bar chart: one bar per day, the author's words
// below the assistant's, the daily target as a dashed line. Painted directly
// in the theme's colours (read when painting, so a palette switch needs no
// call) and in logical coordinates, so it is crisp at any device pixel ratio.
// Qt Charts measured slower to build and lay out than the whole view may take
// to open; this draws the same bars in a fraction of that.
class DailyChart : public QWidget
{
    Q_OBJECT
public:
    explicit DailyChart(QWidget* parent = nullptr);

    // The bars, oldest first, and the daily target (0: no line).
    void setDays(QList<DailyChartDay> days, qint64 dailyTarget);
    const QList<DailyChartDay>& days() const { return m_days; }
    // The middle of bar `index`'s column, in the widget's coordinates.
    QPointF barCentre(int index) const;
    // The bar under `pos`, anywhere in its column; -1 outside the plot.
    int barAt(const QPointF& pos) const;
    // The highest value the axis shows, a round number above the tallest bar and the target.
    qint64 axisTop() const { return m_top; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The bar under the pointer; -1 when it leaves.
    void barHovered(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF plotArea() const;
    double yAt(double value) const;
    void hover(int index);
    void measureLabels();
    static void dashes(QPainter& p, double from, double to, double y, const QColor& colour);

    QList<DailyChartDay> m_days;
    qint64 m_target = 0;
    qint64 m_top = 10;
    qint64 m_bottom = 0;
    qint64 m_step = 5;
    int m_hovered = -1;
    double m_axisWidth = 0; // the widest value label
    // The chart's own face for its labels, not the widget's: setting a
    // widget's font costs more than the rest of making the chart.
    QFont m_font = Theme::interfaceFont(Theme::textSm);
    double m_line = QFontMetricsF(m_font).height(); // asked for every bar
};
