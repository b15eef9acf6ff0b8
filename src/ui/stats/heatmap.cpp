#include "ui/stats/heatmap.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "ui/shared/shapedline.h"
#include "ui/shared/theme.h"

namespace {

constexpr double gapShare = 0.18; // of a cell
constexpr double maxCell = 14;
constexpr double labelWidth = 22;  // weekday labels on the left
constexpr double labelHeight = 14; // month labels on top

} // namespace

HeatMap::HeatMap(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("年度热力图 Year heat map"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HeatMap::setDays(const QMap<QDate, DayStats>& days, const QDate& last, qint64 dailyTarget)
{
    m_days = days; // shared, not copied: only const calls below
    m_last = last;
    if (dailyTarget > 0) {
        m_scale = dailyTarget;
    } else {
        // Without a target the busiest day of the year is the darkest.
        qint64 most = 1;
        for (auto it = std::as_const(m_days).lowerBound(firstDay());
             it != m_days.cend() && it.key() <= m_last; ++it)
            most = std::max(most, it->words());
        m_scale = most;
    }
    int active = 0;
    for (auto it = std::as_const(m_days).lowerBound(firstDay()); it != m_days.cend() && it.key() <= m_last;
         ++it)
        active += it->active() ? 1 : 0;
    setAccessibleDescription(
        QStringLiteral("近一年有 %1 天在写作 Active on %1 days in the last year").arg(active));
    update();
}

QDate HeatMap::firstDay() const
{
    // The Monday of the week 52 weeks before the last day's week.
    return m_last.addDays(1 - m_last.dayOfWeek()).addDays(-7 * (weeks - 1));
}

int HeatMap::level(const DayStats& day) const
{
    const qint64 words = day.words();
    if (words <= 0)
        return day.active() ? 1 : 0;
    const double share = double(words) / double(std::max<qint64>(m_scale, 1));
    return std::clamp(int(std::ceil(share * 4)), 1, 4);
}

double HeatMap::cellSize() const
{
    const double byWidth = (width() - labelWidth) / weeks;
    const double byHeight = (height() - labelHeight) / 7;
    return std::max(4.0, std::min({maxCell, byWidth, byHeight}));
}

QSize HeatMap::sizeHint() const
{
    return QSize(int(labelWidth + weeks * maxCell), int(labelHeight + 7 * maxCell) + 1);
}

QSize HeatMap::minimumSizeHint() const
{
    return QSize(int(labelWidth + weeks * 6), int(labelHeight + 7 * maxCell) + 1);
}

QRectF HeatMap::cellRect(const QDate& date) const
{
    if (!m_last.isValid() || date < firstDay() || date > m_last)
        return {};
    const qint64 offset = firstDay().daysTo(date);
    const double cell = cellSize();
    const double gap = cell * gapShare;
    return QRectF(labelWidth + double(offset / 7) * cell, labelHeight + double(offset % 7) * cell, cell - gap,
                  cell - gap);
}

QDate HeatMap::dateAt(const QPointF& pos) const
{
    if (!m_last.isValid())
        return {};
    const double cell = cellSize();
    const int column = int(std::floor((pos.x() - labelWidth) / cell));
    const int row = int(std::floor((pos.y() - labelHeight) / cell));
    if (column < 0 || column >= weeks || row < 0 || row >= 7)
        return {};
    const QDate date = firstDay().addDays(column * 7 + row);
    return date <= m_last ? date : QDate();
}

void HeatMap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_last.isValid())
        return;
    const double cell = cellSize();
    // The labels are figures: month numbers and weekdays.
    p.setFont(ShapedLine::figureFont(Theme::interfaceFont(Theme::textXs)));
    p.setPen(Theme::inkFaint);
    // Month names above the week their first day falls in.
    for (int w = 0; w < weeks; ++w) {
        const QDate monday = firstDay().addDays(7 * w);
        const QDate sunday = monday.addDays(6);
        if (sunday.day() <= 7)
            p.drawText(QRectF(labelWidth + w * cell, 0, cell * 4, labelHeight), Qt::AlignLeft | Qt::AlignTop,
                       QStringLiteral("%1月").arg(sunday.month()));
    }
    const QString weekdays[] = {QStringLiteral("一"), QStringLiteral("三"), QStringLiteral("五")};
    for (int i = 0; i < 3; ++i)
        p.drawText(QRectF(0, labelHeight + (2 * i) * cell, labelWidth - 4, cell),
                   Qt::AlignRight | Qt::AlignVCenter, weekdays[i]);
    const QColor steps[] = {Theme::inkRaised, Theme::alpha(Theme::accent, 0.3),
                            Theme::alpha(Theme::accent, 0.55), Theme::alpha(Theme::accent, 0.8),
                            Theme::accent};
    p.setPen(Qt::NoPen);
    const double radius = std::max(1.0, cell * 0.15);
    // One rounded square is drawn, at the screen's pixel density, tinted once
    // per step and stamped for every day: a year of rounded squares drawn one
    // by one with antialiasing cost more than the rest of the view's painting.
    const double side = cell - cell * gapShare;
    const double ratio = devicePixelRatioF();
    const int pixels = int(std::ceil(side * ratio));
    QImage shape(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(ratio);
    shape.fill(Qt::transparent);
    {
        QPainter square(&shape);
        square.setRenderHint(QPainter::Antialiasing);
        square.setPen(Qt::NoPen);
        square.setBrush(Qt::black);
        square.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    }
    QImage stamps[std::size(steps)];
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        stamps[i] = shape.copy();
        QPainter tint(&stamps[i]);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(0, 0, side, side), steps[i]);
    }
    // The days in order, walked alongside the recorded ones, a week to a
    // column. Their squares are copied into one image, which is drawn once:
    // blending a year of small images one by one costs several times more.
    const QDate first = firstDay();
    const qint64 days = first.daysTo(m_last) + 1;
    const auto at = [&](qint64 index) { return int(std::lround(double(index) * cell * ratio)); };
    QImage year(at((days - 1) / 7) + pixels, at(6) + pixels, QImage::Format_ARGB32_Premultiplied);
    year.setDevicePixelRatio(ratio);
    year.fill(Qt::transparent);
    const qsizetype rowBytes = qsizetype(pixels) * 4;
    uchar* const bits = year.bits(); // once: scanLine() checks for sharing at every call
    const qsizetype stride = year.bytesPerLine();
    auto recorded = std::as_const(m_days).lowerBound(first);
    for (qint64 offset = 0; offset < days; ++offset) {
        const QDate d = first.addDays(offset);
        while (recorded != m_days.cend() && recorded.key() < d)
            ++recorded;
        const int step = recorded != m_days.cend() && recorded.key() == d ? level(*recorded) : 0;
        const int x = at(offset / 7), y = at(offset % 7);
        uchar* to = bits + qsizetype(y) * stride + qsizetype(x) * 4;
        const QImage& stamp = stamps[step];
        for (int line = 0; line < pixels; ++line, to += stride)
            std::memcpy(to, stamp.constScanLine(line), rowBytes);
    }
    p.drawImage(QPointF(labelWidth, labelHeight), year);
    if (m_hovered.isValid()) {
        QPen ring(Theme::inkText, 1.5);
        ring.setCosmetic(true);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(cellRect(m_hovered), radius, radius);
    }
}

void HeatMap::mouseMoveEvent(QMouseEvent* event)
{
    const QDate date = dateAt(event->position());
    if (date == m_hovered)
        return;
    m_hovered = date;
    update();
    Q_EMIT dayHovered(date);
}

void HeatMap::leaveEvent(QEvent*)
{
    if (!m_hovered.isValid())
        return;
    m_hovered = QDate();
    update();
    Q_EMIT dayHovered(QDate());
}
