/*
 * Draws the footer: a separator line, a rounded track whose accent fill follows percent(), and the
 * trimmed figures right-aligned, with the bar taking whatever width the text leaves. setFigures
 * stores the new totals and repaints only when the text or the filled pixel width changes. A
 * left-button release inside the widget emits clicked.
 */
#include "ui/explorer/progressfooter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/explorer/explorerformat.h"
#include "ui/shared/numberformat.h"
#include "ui/shared/theme.h"

namespace {
constexpr int padding = 10;
constexpr int barHeight = 4;
constexpr int gap = 8;
} // namespace

ProgressFooter::ProgressFooter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressFooter"));
    setFixedHeight(footerHeight);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("写作统计 Statistics"));
}

void ProgressFooter::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the footer and released outside it does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// Example: with a 150 px bar, moving from 40.0% to 40.3% fills int(60.0) and int(60.45), both 60
// px, so the footer repaints only if the text changed.
void ProgressFooter::setFigures(qint64 total, qint64 target)
{
    if (total == m_total && target == m_target)
        return;
    // The old text and share are captured before the new figures are stored, so the old and new
    // drawings can be compared.
    const QString before = text();
    const double share = percent();
    m_total = total;
    m_target = target;
    // Typing changes the total with every key; draw only when something shown changes.
    if (text() != before || int(barWidth() * share / 100) != int(barWidth() * percent() / 100))
        update();
}

// The bar gets what is left after both paddings, the gap and the text. A 240 px footer with 70 px
// of text leaves 240 - 20 - 8 - 70 = 142 px, and the width never goes below 0.
int ProgressFooter::barWidth() const
{
    const int textWidth =
        QFontMetrics(Theme::monospaceFont(Theme::textXs)).horizontalAdvance(text().trimmed());
    return std::max(0, width() - 2 * padding - gap - textWidth);
}

QString ProgressFooter::text() const
{
    return ExplorerFormat::progressFigures(m_total, m_target);
}

double ProgressFooter::percent() const
{
    return NumberFormat::progress(m_total, m_target);
}

void ProgressFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::inkBorder, 1));
    // At y 0.5, the 1 px antialiased line covers exactly one pixel row.
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    const QFont font = Theme::monospaceFont(Theme::textXs);
    const QString figures = text().trimmed();
    const int textWidth = QFontMetrics(font).horizontalAdvance(figures);
    // Centred vertically: (26 - 4) / 2 puts the bar's top at 11.
    const QRectF bar(padding, (height() - barHeight) / 2.0, barWidth(), barHeight);
    QPainterPath track;
    track.addRoundedRect(bar, barHeight / 2.0, barHeight / 2.0);
    p.fillPath(track, Theme::inkActive);
    const double share = percent() / 100.0;
    // At zero share nothing is filled; this avoids a zero-width rounded path.
    if (share > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * share, barHeight), barHeight / 2.0,
                            barHeight / 2.0);
        p.fillPath(fill, Theme::accent);
    }
    p.setFont(font);
    p.setPen(Theme::inkFaint);
    // The text's right edge sits at width - padding, matching the bar's left padding.
    p.drawText(QRect(width() - padding - textWidth, 0, textWidth, height()),
               Qt::AlignVCenter | Qt::AlignRight, figures);
}
