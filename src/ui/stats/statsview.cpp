/*
 * Builds the statistics page as one scrolling column: a header with the range buttons, the
 * daily-target button and the table toggle, then the headline figures, projection and totals, the
 * daily chart (or a table made on first use), a hover line, the year heat map and the chapter
 * list. The constructor only lays widgets out; refresh() reads WritingStats and BookStore and
 * pushes every derived value into them. Changes from either store go through scheduleRefresh(),
 * which only marks the page stale and defers the work until the page is visible. Hovering a bar or
 * a heat-map square goes through showDay() into the hover line; m_chartDays maps bar indices back
 * to dates.
 */
#include "ui/stats/statsview.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "ui/shared/numberformat.h"
#include "ui/shared/textline.h"
#include "ui/shared/theme.h"
#include "ui/stats/chapterlist.h"
#include "ui/stats/chaptertable.h"
#include "ui/stats/dailychart.h"
#include "ui/stats/daytable.h"
#include "ui/stats/figurestrip.h"
#include "ui/stats/heatmap.h"
#include "workspace/bookstore.h"
#include "workspace/uistore.h"
#include "workspace/writingstats.h"
#include "workspace/writingsummary.h"

namespace {

constexpr int chartHeight = 260;
constexpr int chapterListHeight = 320;
// The range choices, in button order. markRange() finds the chosen button by the number that
// begins its label, so each value must be distinct, and m_range should be one of them or no button
// is checked.
constexpr int ranges[] = {30, 90, 365};
const QString hoverHint =
    QStringLiteral("将指针移到柱或方格上查看当天 Hover a bar or a square to see the day");

QFont headingFont()
{
    return Theme::interfaceFont(Theme::textSm, 700, Theme::spacingWidest);
}

QString weekday(const QDate& d)
{
    static const QString names[] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                    QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                    QStringLiteral("日")};
    // dayOfWeek() runs from 1 (Monday) to 7 (Sunday), hence the minus one: a Sunday gives 7, which
    // is names[6], so the result reads "周日".
    return QStringLiteral("周") + names[d.dayOfWeek() - 1];
}

QString dayText(const QDate& date, const DayStats& day)
{
    return QStringLiteral("%1 %2 · 作者 Author %3 · AI %4 · 合计 Total %5 · %6 分钟 min")
        .arg(date.toString(Qt::ISODate), weekday(date), NumberFormat::grouped(day.author),
             NumberFormat::grouped(day.ai), NumberFormat::grouped(day.words()), QString::number(day.minutes));
}

QString rounded(double value)
{
    // llround rounds halves away from zero before grouping: 1234.5 shows as 1235 and 2.4 as 2.
    return NumberFormat::grouped(qint64(std::llround(value)));
}

// The headline figures, in the order the strip shows them.
enum Figure
{
    // The values start at 0, so each is the index of its label in the list the constructor passes
    // to FigureStrip. Reordering either side makes the figures swap places.
    CurrentStreak,
    LongestStreak,
    PerActiveDay,
    PerActiveHour
};

// Makes a read-only table that selects whole rows, hides the row header and stretches all columns
// equally to the width. The parent puts it in the widget tree, which owns it.
QTableView* makeTable(QAbstractItemModel* model, const QString& name, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setModel(model);
    table->setAccessibleName(name);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(26);
    table->horizontalHeader()->setStretchLastSection(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setFrameShape(QFrame::NoFrame);
    QHeaderView* header = table->horizontalHeader();
    header->setFont(Theme::interfaceFont(Theme::textSm, 600));
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return table;
}

} // namespace

// No data is shown until the first refresh(). m_stale starts true, so showEvent() fills the page
// the first time it appears.
StatsView::StatsView(WritingStats& stats, BookStore& book, UiStore& ui, QWidget* parent)
    : ScrollPage(parent), m_stats(stats), m_book(book), m_ui(ui)
{
    setAccessibleName(QStringLiteral("写作统计 Statistics"));
    setAutoFillBackground(true); // the window paints no background of its own
    QWidget* content = this->content();

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 20, 28, 24);
    column->setSpacing(12);

    // Title, range switch, daily target, table toggle.
    auto* header = new QHBoxLayout;
    header->addWidget(new TextLine(QStringLiteral("写作统计 Statistics"),
                                   Theme::interfaceFont(Theme::textHero, 600), &Theme::inkText, content));
    header->addStretch(1);
    auto* group = new QButtonGroup(this);
    // Each button captures its own day count. The QButtonGroup makes the buttons exclusive, and
    // clicking the current range does nothing, because setRange() returns early.
    for (const int days : ranges) {
        auto* button = new QPushButton(QStringLiteral("%1 天").arg(days), content);
        button->setCheckable(true);
        button->setChecked(days == m_range);
        button->setAccessibleName(QStringLiteral("近 %1 天 Last %1 days").arg(days));
        group->addButton(button);
        header->addWidget(button);
        m_rangeButtons.append(button);
        connect(button, &QPushButton::clicked, this, [this, days] { setRange(days); });
    }
    header->addSpacing(12);
    m_targetButton = new QPushButton(content);
    // The returned task is dropped. askDailyTarget() guards itself with a QPointer across its
    // await, so the view may be destroyed while the dialog is open.
    connect(m_targetButton, &QPushButton::clicked, this, [this] { (void)askDailyTarget(); });
    header->addWidget(m_targetButton);
    m_tableButton = new QPushButton(QStringLiteral("表格 Table"), content);
    m_tableButton->setCheckable(true);
    m_tableButton->setAccessibleName(QStringLiteral("以表格查看每日字数 Show the days as a table"));
    header->addWidget(m_tableButton);
    column->addLayout(header);

    // Figures.
    m_figures =
        new FigureStrip({QStringLiteral("当前连续 Current streak"), QStringLiteral("最长连续 Longest streak"),
                         QStringLiteral("活跃日均 Per active day"), QStringLiteral("每小时 Per active hour")},
                        content);
    column->addWidget(m_figures);
    m_projection = new TextLine(QString(), Theme::interfaceFont(Theme::textBase), &Theme::inkText, content);
    m_projection->setAccessibleName(QStringLiteral("目标预估 Projection"));
    column->addWidget(m_projection);
    m_totals = new TextLine(QString(), Theme::interfaceFont(Theme::textLabel), &Theme::inkDim, content);
    column->addWidget(m_totals);

    // The chart, or in its place the same days as a table (made when first asked for).
    m_chart = new DailyChart(content);
    m_chart->setFixedHeight(chartHeight);
    m_chart->setAccessibleName(QStringLiteral("每日字数柱状图 Daily words chart"));
    connect(m_chart, &DailyChart::barHovered, this, [this](int index) {
        // refresh() fills m_chartDays in the same oldest-first order as the bars, so a bar index
        // is a position in that list. A negative or out-of-range index, such as when the pointer
        // leaves, gives an invalid date, and showDay() then restores the hint.
        const QDate day = index >= 0 && index < m_chartDays.size() ? m_chartDays[index] : QDate();
        showDay(day);
        // The same figures beside the pointer.
        m_chart->setToolTip(day.isValid() ? hoverText() : QString());
    });
    // The model exists from the start so that refresh() can fill it before the table is ever made.
    m_dayModel = new DayTableModel(this);
    column->addWidget(m_chart);
    // The first toggle can only be to true, because the button starts unchecked, so m_dayTable
    // exists by the time it is shown or hidden below. The table goes directly after the chart, and
    // later toggles only swap which of the two is visible.
    connect(m_tableButton, &QAbstractButton::toggled, this, [this, column](bool table) {
        if (table && !m_dayTable) {
            m_dayTable =
                makeTable(m_dayModel, QStringLiteral("每日字数 Daily words"), m_chart->parentWidget());
            m_dayTable->setFixedHeight(chartHeight);
            column->insertWidget(column->indexOf(m_chart) + 1, m_dayTable);
        }
        m_chart->setVisible(!table);
        m_dayTable->setVisible(table);
    });
    m_hover = new TextLine(hoverHint, Theme::interfaceFont(Theme::textLabel), &Theme::inkDim, content);
    m_hover->setAccessibleName(QStringLiteral("当天 The day"));
    column->addWidget(m_hover);

    // The year.
    column->addSpacing(8);
    column->addWidget(
        new TextLine(QStringLiteral("近一年 THE YEAR"), headingFont(), &Theme::inkFaint, content));
    m_heatMap = new HeatMap(content);
    // The heat map and the chart feed the same hover line. The heat map emits an invalid date when
    // the pointer leaves, which brings the hint back.
    connect(m_heatMap, &HeatMap::dayHovered, this, &StatsView::showDay);
    column->addWidget(m_heatMap);

    // Chapters.
    column->addSpacing(8);
    column->addWidget(
        new TextLine(QStringLiteral("章节 CHAPTERS"), headingFont(), &Theme::inkFaint, content));
    m_estimateNote = new TextLine(QStringLiteral("≈ 该章在程序外被修改过，AI 占比为估算 "
                                                 "≈ Edited outside Zentora: the AI share is an estimate"),
                                  Theme::interfaceFont(Theme::textSm), &Theme::inkFaint, content);
    column->addWidget(m_estimateNote);
    // The model is owned by this view; the list works on it by reference.
    m_chapters = new ChapterStatsModel(this);
    m_chapterList = new ChapterList(*m_chapters, content);
    m_chapterList->setAccessibleName(QStringLiteral("章节统计 Chapters"));
    m_chapterList->setFixedHeight(chapterListHeight);
    column->addWidget(m_chapterList);
    column->addStretch(1);

    // Gives the initial range button its accent variant; the loop above only set its checked
    // state.
    markRange();
    // Both stores' signals only mark the page stale; the work happens in scheduleRefresh() or
    // showEvent().
    connect(&m_stats, &WritingStats::changed, this, &StatsView::scheduleRefresh);
    connect(&m_book, &BookStore::changed, this, &StatsView::scheduleRefresh);
}

// A new range updates the buttons and recomputes at once, even while the page is hidden. Choosing
// the range already shown skips the full refresh.
void StatsView::setRange(int days)
{
    if (days == m_range)
        return;
    m_range = days;
    markRange();
    refresh();
}

void StatsView::markRange()
{
    // The chosen range in the accent, as the style draws a primary button.
    for (QAbstractButton* button : std::as_const(m_rangeButtons)) {
        // The trailing space stops one number from matching a longer one. For a range of 36, the
        // prefix "36 " does not match "365 天", while "36" alone would.
        const bool chosen = button->text().startsWith(QString::number(m_range) + QLatin1Char(' '));
        button->setChecked(chosen);
        button->setProperty("variant", chosen ? QStringLiteral("primary") : QString());
        // m_rangeButtons and the group hold the same buttons, so setChecked here keeps the group
        // exclusive.
        button->update(); // the style reads the variant when it paints
    }
}

void StatsView::scheduleRefresh()
{
    // Hidden, nothing is worked out: the book store changes on every keystroke.
    if (m_stale)
        return;
    // m_stale also means "a refresh is already queued", so many changes in one event-loop turn
    // queue only one timer. The deferred lambda checks both conditions again: a setRange() in
    // between may already have refreshed, and a page hidden in between stays stale until
    // showEvent().
    m_stale = true;
    if (isVisible())
        QTimer::singleShot(0, this, [this] {
            if (m_stale && isVisible())
                refresh();
        });
}

void StatsView::showEvent(QShowEvent* event)
{
    // The base class handles the show first; the page then catches up on changes it skipped while
    // hidden.
    ScrollPage::showEvent(event);
    if (m_stale)
        refresh();
}

void StatsView::refresh()
{
    // The flag is cleared first, so a change signalled while this runs marks the page stale again
    // and gets its own refresh.
    m_stale = false;
    const QDate today = m_stats.today();
    const auto& days = m_stats.days();
    const qint64 target = m_stats.dailyTarget();
    const auto& book = m_book.state();

    const WritingSummary s = summarize(days, today, m_range, target);
    m_figures->setValue(CurrentStreak, QStringLiteral("%1 天").arg(s.currentStreak));
    m_figures->setValue(LongestStreak, QStringLiteral("%1 天").arg(s.longestStreak));
    m_figures->setValue(PerActiveDay, QStringLiteral("%1 字").arg(rounded(s.perActiveDay)));
    m_figures->setValue(PerActiveHour, QStringLiteral("%1 字").arg(rounded(s.perActiveHour)));
    // The projection text is built from the same summary and the book's current and target word
    // counts.
    m_projection->setText(projectionText(s, book.totalWords, book.targetWords));
    // Minutes become hours with one decimal: 95 minutes shows as "1.6".
    m_totals->setText(
        QStringLiteral("近 %1 天：作者 Author %2 · AI %3 · 活跃 %4 天 active days · %5 小时 hours")
            .arg(QString::number(m_range), NumberFormat::grouped(s.author), NumberFormat::grouped(s.ai),
                 QString::number(s.activeDays), QString::number(double(s.minutes) / 60.0, 'f', 1)));
    // A target of 0 or less shows the prompt to set one instead of a number.
    m_targetButton->setText(
        target > 0 ? QStringLiteral("每日目标 Daily target %1").arg(NumberFormat::grouped(target))
                   : QStringLiteral("设置每日目标 Set Daily Target"));

    // The chart's days, oldest first, and the same days newest first in the table.
    m_chartDays.clear();
    QList<DailyChartDay> bars;
    bars.reserve(m_range);
    // i counts down from m_range - 1 to 0, so for 30 days the first bar is today minus 29 and the
    // last is today. Days missing from the map come back from value() as a default-constructed
    // DayStats.
    for (int i = m_range - 1; i >= 0; --i) {
        const QDate d = today.addDays(-i);
        const DayStats day = days.value(d);
        m_chartDays.append(d);
        bars.append({d, day.author, day.ai});
    }
    m_chart->setDays(std::move(bars), target);
    m_chart->setAccessibleDescription(m_totals->text());
    QList<std::pair<QDate, DayStats>> table;
    table.reserve(m_chartDays.size());
    // Walking m_chartDays backwards gives the table the same days newest first, so the chart and
    // the table always cover the same dates.
    for (auto it = m_chartDays.crbegin(); it != m_chartDays.crend(); ++it)
        table.append({*it, days.value(*it)});
    m_dayModel->setDays(std::move(table));
    // The heat map gets the whole map, not just the chosen range, and picks its own year from
    // today.
    m_heatMap->setDays(days, today, target);
    m_chapters->reload(m_book, m_stats);
    // The note appears only while some chapter's AI share is estimated.
    m_estimateNote->setVisible(m_chapters->hasEstimates());
}

void StatsView::showDay(const QDate& date)
{
    // An invalid date, sent when the pointer leaves the chart or the heat map, puts the hint back.
    m_hover->setText(date.isValid() ? dayText(date, m_stats.day(date)) : hoverHint);
}

QString StatsView::hoverText() const
{
    return m_hover->text();
}

// Returns each figure as the widgets show it, already formatted with its unit. An unknown name
// gives an empty string.
QString StatsView::figure(const QString& name) const
{
    if (name == QLatin1String("current"))
        return m_figures->value(CurrentStreak);
    if (name == QLatin1String("longest"))
        return m_figures->value(LongestStreak);
    if (name == QLatin1String("perDay"))
        return m_figures->value(PerActiveDay);
    if (name == QLatin1String("perHour"))
        return m_figures->value(PerActiveHour);
    if (name == QLatin1String("projection"))
        return m_projection->text();
    if (name == QLatin1String("totals"))
        return m_totals->text();
    return {};
}

QCoro::Task<> StatsView::askDailyTarget()
{
    AskOptions options;
    options.title = QStringLiteral("设置每日目标 Set Daily Target");
    options.message = QStringLiteral("连续天数按达到每日目标的天数计算；填 0 则按有写作的天数。");
    const qint64 current = m_stats.dailyTarget();
    // With no target set, the field starts empty rather than showing "0".
    options.defaultValue = current > 0 ? QString::number(current) : QString();
    options.placeholder = QStringLiteral("每日字数（如 3000）");
    QPointer<StatsView> self(this);
    // The dialog's answer is empty when it is cancelled. The view may be destroyed during the
    // await, so it is checked through self before anything is touched.
    const std::optional<QString> answer = co_await m_ui.ask(options);
    if (!self || !answer)
        co_return;
    // Digits only, as the book's target takes them: "3,000" is 3000.
    QString digits;
    for (const QChar c : *answer)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    // Input with no digits, or nothing typed, sets the target to 0, which means no target. Keeping
    // at most 12 digits keeps the value far below the qint64 limit.
    m_stats.setDailyTarget(digits.isEmpty() ? 0 : digits.left(12).toLongLong());
}
