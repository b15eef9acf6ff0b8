// The daily bar chart, built as the zentora_charts module.
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>

#include "dailychart.h"

namespace {

// The chart view is itself the DailyChart, so widget() returns this same object.
class DailyChartView final : public QChartView, public DailyChart
{
public:
    explicit DailyChartView(QWidget* parent) : QChartView(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setRenderHint(QPainter::Antialiasing);
        setMouseTracking(true);
        // Tracking is also turned on for the viewport, where the pointer actually moves, so
        // mouseMoveEvent sees moves without a pressed button.
        viewport()->setMouseTracking(true);
        auto* chart = new QChart;
        chart->setMargins(QMargins(4, 4, 4, 4));
        chart->setBackgroundRoundness(0);
        chart->legend()->setAlignment(Qt::AlignTop);
        chart->setAnimationOptions(QChart::NoAnimation);
        // The view takes ownership of the chart, and the chart takes the series and axes added to
        // it below.
        setChart(chart);

        m_author = new QBarSet(QStringLiteral("作者 Author"));
        m_ai = new QBarSet(QStringLiteral("AI"));
        m_bars = new QStackedBarSeries;
        // The author's set is added first, so in the stacked series the author's part sits at the
        // bottom.
        m_bars->append(m_author);
        m_bars->append(m_ai);
        m_bars->setBarWidth(0.8);
        chart->addSeries(m_bars);
        m_target = new QLineSeries;
        m_target->setName(QStringLiteral("每日目标 Daily target"));
        chart->addSeries(m_target);

        m_x = new QCategoryAxis;
        m_x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        m_y = new QValueAxis;
        m_y->setLabelFormat(QStringLiteral("%d"));
        chart->addAxis(m_x, Qt::AlignBottom);
        chart->addAxis(m_y, Qt::AlignLeft);
        // Both series share both axes, so the target line is drawn in the same coordinates as the
        // bars.
        for (QAbstractSeries* s :
             {static_cast<QAbstractSeries*>(m_bars), static_cast<QAbstractSeries*>(m_target)}) {
            s->attachAxis(m_x);
            s->attachAxis(m_y);
        }
    }

    QWidget* widget() override { return this; }

    void setDays(const QList<DailyChartDay>& days, qint64 dailyTarget) override
    {
        m_count = int(days.size());
        QList<qreal> author, ai;
        // The scale reaches at least 10, or the target if that is higher, even when every day is
        // zero.
        qint64 top = std::max<qint64>(dailyTarget, 10), bottom = 0;
        for (const DailyChartDay& d : days) {
            author.append(qreal(d.author));
            ai.append(qreal(d.ai));
            // Positive parts stack upward and negative ones downward. Example: author 300 and
            // assistant -50 give up 300 and down -50.
            const qint64 up = std::max<qint64>(d.author, 0) + std::max<qint64>(d.ai, 0);
            const qint64 down = std::min<qint64>(d.author, 0) + std::min<qint64>(d.ai, 0);
            top = std::max(top, up);
            bottom = std::min(bottom, down);
        }
        m_author->remove(0, m_author->count());
        m_ai->remove(0, m_ai->count());
        m_author->append(author);
        m_ai->append(ai);
        // A date under every few bars, as many as can be read, the last bar (today) always.
        for (const QString& label : m_x->categoriesLabels())
            m_x->remove(label);
        // Example: 30 days give step 5, so labels fall at bars 4, 9, 14, 19, 24 and 29, counting
        // back from the last bar.
        const int step = m_count <= 14 ? 1 : m_count <= 31 ? 5 : m_count <= 92 ? 15 : 61;
        QList<int> labelled;
        for (int i = m_count - 1; i >= 0; i -= step)
            labelled.prepend(i);
        for (const int i : std::as_const(labelled))
            m_x->append(days[i].date.toString(QStringLiteral("M/d")), i);
        // Bar i spans i - 0.5 to i + 0.5, so the range from -0.5 to count - 0.5 holds every bar
        // whole.
        m_x->setStartValue(-0.5);
        m_x->setRange(-0.5, m_count - 0.5);
        m_x->setGridLineVisible(false);
        // Leaves ten percent of headroom above the highest stack, then rounds the axis to readable
        // ticks.
        m_y->setRange(qreal(bottom), qreal(top) * 1.1);
        m_y->applyNiceNumbers();
        m_target->clear();
        // The line spans the whole plot width, including the outer edges of the first and last
        // bars.
        if (dailyTarget > 0 && m_count > 0) {
            m_target->append(-0.5, qreal(dailyTarget));
            m_target->append(m_count - 0.5, qreal(dailyTarget));
        }
        m_target->setVisible(dailyTarget > 0);
        // The legend entry is shown or hidden along with the line.
        if (const auto markers = chart()->legend()->markers(m_target); !markers.isEmpty())
            markers.first()->setVisible(dailyTarget > 0);
    }

    void setLook(const DailyChartLook& look) override
    {
        m_author->setColor(look.author);
        // The border is set to the fill colour, so the stacked parts show no outline between them.
        m_author->setBorderColor(look.author);
        m_ai->setColor(look.ai);
        m_ai->setBorderColor(look.ai);
        // A cosmetic pen stays 1.5 pixels wide whatever the chart's scale.
        QPen line(look.target, 1.5, Qt::DashLine);
        line.setCosmetic(true);
        m_target->setPen(line);
        chart()->setBackgroundBrush(look.background);
        // With the plot area's own background off, the chart background shows behind the bars.
        chart()->setPlotAreaBackgroundVisible(false);
        setBackgroundBrush(look.background);
        chart()->legend()->setLabelColor(look.text);
        chart()->legend()->setFont(look.font);
        for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(m_x), static_cast<QAbstractAxis*>(m_y)}) {
            axis->setLabelsColor(look.text);
            axis->setLabelsFont(look.font);
            axis->setLinePenColor(look.grid);
            axis->setGridLineColor(look.grid);
        }
    }

    void setHoverHandler(std::function<void(int)> handler) override { m_hover = std::move(handler); }

    QPointF barCentre(int index) const override
    {
        // This is the vertical middle of the whole stack: author 300 and assistant 100 give 200.
        // `index` should lie between 0 and the bar count minus 1.
        const qreal half = (m_author->at(index) + m_ai->at(index)) / 2;
        const QPointF inChart = chart()->mapToPosition(QPointF(index, half), m_bars);
        // Chart coordinates are mapped to the scene, then to this view's coordinates.
        return QPointF(mapFromScene(chart()->mapToScene(inChart)));
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        QChartView::mouseMoveEvent(event);
        // The bar under the pointer, anywhere in its column: a day without
        // words shows its figures too.
        const QPointF inChart = chart()->mapFromScene(mapToScene(event->position().toPoint()));
        int index = -1;
        if (chart()->plotArea().contains(inChart)) {
            // Rounding picks the column: x values of 1.6 and 2.4 both give bar 2.
            const int at = qRound(chart()->mapToValue(inChart, m_bars).x());
            if (at >= 0 && at < m_count)
                index = at;
        }
        hover(index);
    }

    void leaveEvent(QEvent* event) override
    {
        QChartView::leaveEvent(event);
        hover(-1);
    }

private:
    void hover(int index)
    {
        // The handler hears only changes: once on entering a bar, and once with -1 on leaving all
        // bars.
        if (index == m_hovered)
            return;
        m_hovered = index;
        if (m_hover)
            m_hover(index);
    }

    QStackedBarSeries* m_bars;
    QBarSet* m_author;
    QBarSet* m_ai;
    QLineSeries* m_target;
    QCategoryAxis* m_x;
    QValueAxis* m_y;
    std::function<void(int)> m_hover;
    // The number of bars from the last setDays call, which bounds the hover index.
    int m_count = 0;
    // The last index passed to the handler, or -1 for none.
    int m_hovered = -1;
};

} // namespace

// C linkage keeps the name unmangled, so the loader can find it by createDailyChartSymbol. The new
// view belongs to `parent`, as the header states for its widget.
extern "C" Q_DECL_EXPORT DailyChart* zentoraCreateDailyChart(QWidget* parent)
{
    return new DailyChartView(parent);
}
