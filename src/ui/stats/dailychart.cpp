#include "ui/stats/dailychart.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/shared/numberformat.h"
#include "ui/shared/shapedline.h"
#include "ui/shared/theme.h"

namespace {

constexpr double barShare = 0.8; // of a day's column
constexpr double gap = 6;        // between labels and the plot
constexpr double swatch = 10;
constexpr int rows = 4; // value intervals the axis aims for

// 1, 2 or 5 times a power of ten, the smallest at least `raw`.
qint64 niceStep(double raw)
{
    if (raw <= 1)
        return 1;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    const double nice = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10;
    return qint64(nice * magnitude);
}

// Days between dated labels under the bars: as many as can be read.
int labelEvery(int count)
{
    return count <= 14 ? 1 : count <= 31 ? 5 : count <= 92 ? 15 : 61;
}

const QString authorName = QStringLiteral("作者 Author");
const QString aiName = QStringLiteral("AI");
const QString targetName = QStringLiteral("每日目标 Daily target");

} // namespace

DailyChart::DailyChart(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DailyChart::setDays(QList<DailyChartDay> days, qint64 dailyTarget)
{
    m_days = std::move(days);
    m_target = std::max<qint64>(dailyTarget, 0);
    // Net words can be negative (a day of cutting): positives stack up from
    // the axis, negatives down.
    qint64 most = std::max<qint64>(m_target, 10), least = 0;
    for (const DailyChartDay& d : std::as_const(m_days)) {
        most = std::max(most, std::max<qint64>(d.author, 0) + std::max<qint64>(d.ai, 0));
        least = std::min(least, std::min<qint64>(d.author, 0) + std::min<qint64>(d.ai, 0));
    }
    m_step = niceStep(double(most - least) * 1.05 / rows);
    m_top = qint64(std::ceil(double(most) * 1.05 / double(m_step))) * m_step;
    m_bottom = qint64(std::floor(double(least) / double(m_step))) * m_step;
    m_hovered = -1;
    measureLabels();
    update();
}

void DailyChart::measureLabels()
{
    const QFontMetricsF metrics(m_font);
    m_axisWidth = std::max(metrics.horizontalAdvance(NumberFormat::grouped(m_top)),
                           metrics.horizontalAdvance(NumberFormat::grouped(m_bottom)));
}

QSize DailyChart::sizeHint() const
{
    return QSize(600, 260);
}

QRectF DailyChart::plotArea() const
{
    const double line = m_line;
    // The legend above, value labels on the left, dates below.
    const double left = m_axisWidth + gap;
    const double top = line + 2 * gap;
    return QRectF(left, top, std::max(1.0, width() - left - gap), std::max(1.0, height() - top - line - gap));
}

double DailyChart::yAt(double value) const
{
    const QRectF plot = plotArea();
    const double span = double(std::max<qint64>(m_top - m_bottom, 1));
    return plot.bottom() - (value - double(m_bottom)) / span * plot.height();
}

QPointF DailyChart::barCentre(int index) const
{
    const QRectF plot = plotArea();
    const double column = plot.width() / std::max<qsizetype>(m_days.size(), 1);
    double middle = 0;
    if (index >= 0 && index < m_days.size())
        middle = double(m_days[index].author + m_days[index].ai) / 2;
    return QPointF(plot.left() + (index + 0.5) * column, yAt(middle));
}

int DailyChart::barAt(const QPointF& pos) const
{
    const QRectF plot = plotArea();
    if (m_days.isEmpty() || !plot.contains(pos))
        return -1;
    const int index = int((pos.x() - plot.left()) / (plot.width() / double(m_days.size())));
    return index >= 0 && index < m_days.size() ? index : -1;
}

void DailyChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(m_font);
    const QRectF plot = plotArea();
    const double line = m_line;

    // The legend, top right.
    QList<std::pair<QString, QColor>> keys{{authorName, Theme::accent}, {aiName, Theme::stateRunning}};
    if (m_target > 0)
        keys.append({targetName, Theme::stateDone});
    double x = plot.right();
    for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
        const ShapedLine text(it->first, m_font);
        x -= text.width();
        p.setPen(Theme::inkDim);
        text.draw(p, QRectF(x, gap, text.width(), line));
        x -= gap + swatch;
        const QRectF mark(x, gap + (line - swatch) / 2, swatch, swatch);
        if (it->first == targetName)
            dashes(p, mark.left(), mark.right(), mark.center().y(), it->second);
        else
            p.fillRect(mark, it->second);
        x -= 3 * gap;
    }

    // Value lines and their labels.
    for (qint64 v = m_bottom; v <= m_top; v += m_step) {
        const double y = yAt(double(v));
        // Hairlines as thin rectangles: the axis 1 px, the others half as strong.
        p.fillRect(QRectF(plot.left(), y - 0.5, plot.width(), 1),
                   v == 0 ? Theme::inkBorder : Theme::alpha(Theme::inkBorder, 0.5));
        p.setPen(Theme::inkDim);
        ShapedLine(NumberFormat::grouped(v), m_font)
            .draw(p, QRectF(0, y - line / 2, m_axisWidth, line), Qt::AlignRight);
    }
    if (m_days.isEmpty())
        return;

    const int count = int(m_days.size());
    const double column = plot.width() / count;
    const double bar = std::max(1.0, column * barShare);
    if (m_hovered >= 0)
        p.fillRect(QRectF(plot.left() + m_hovered * column, plot.top(), column, plot.height()),
                   Theme::inkHover);
    for (int i = 0; i < count; ++i) {
        const DailyChartDay& d = m_days[i];
        const double left = plot.left() + i * column + (column - bar) / 2;
        // Each part from where the one below it ends, up for words added, down for words cut.
        double up = 0, down = 0;
        for (const auto& [words, colour] :
             {std::pair{d.author, Theme::accent}, std::pair{d.ai, Theme::stateRunning}}) {
            if (words == 0)
                continue;
            double& from = words > 0 ? up : down;
            const double to = from + double(words);
            p.fillRect(
                QRectF(QPointF(left, yAt(std::max(from, to))), QPointF(left + bar, yAt(std::min(from, to)))),
                colour);
            from = to;
        }
    }

    if (m_target > 0)
        dashes(p, plot.left(), plot.right(), yAt(double(m_target)), Theme::stateDone);

    // A date under every few bars, the last (today) always.
    p.setPen(Theme::inkDim);
    const int every = labelEvery(count);
    for (int i = count - 1; i >= 0; i -= every) {
        const ShapedLine label(m_days[i].date.toString(QStringLiteral("M/d")), m_font);
        const double centre = plot.left() + (i + 0.5) * column;
        const double left = std::clamp(centre - label.width() / 2, 0.0, width() - label.width());
        label.draw(p, QRectF(left, plot.bottom() + gap / 2, label.width(), line));
    }
}

void DailyChart::dashes(QPainter& p, double from, double to, double y, const QColor& colour)
{
    // A 1.5 px dashed line, 6 px on and 3 off, as rectangles: a dashed pen
    // goes through the stroker, which costs more than the bars.
    for (double x = from; x < to; x += 9)
        p.fillRect(QRectF(x, y - 0.75, std::min(6.0, to - x), 1.5), colour);
}

void DailyChart::mouseMoveEvent(QMouseEvent* event)
{
    hover(barAt(event->position()));
}

void DailyChart::leaveEvent(QEvent*)
{
    hover(-1);
}

void DailyChart::hover(int index)
{
    if (index == m_hovered)
        return;
    m_hovered = index;
    update();
    Q_EMIT barHovered(index);
}
