#pragma once

#include <QDate>

#include <QCoro/QCoroTask>

#include "ui/shared/scrollpage.h"

class BookStore;
class ChapterList;
class ChapterStatsModel;
class DailyChart;
class DayTableModel;
class FigureStrip;
class HeatMap;
class QAbstractButton;
class QTableView;
class TextLine;
class UiStore;
class WritingStats;

// The statistics view ("statistics") of the main area: the daily bar chart of
// the author's and the assistant's words over 30, 90 or 365 days, a year's
// calendar, streaks and paces, the projection toward the book's target, and
// the chapters with the assistant's share of each. Opened by the explorer's
// progress footer, the View menu and the palette.
class StatsView : public ScrollPage
{
    Q_OBJECT
public:
    StatsView(WritingStats& stats, BookStore& book, UiStore& ui, QWidget* parent = nullptr);

    // Days the chart shows: 30, 90 or 365.
    int range() const { return m_range; }
    void setRange(int days);
    // The text under the chart: the hovered day's figures, else a hint.
    QString hoverText() const;
    DailyChart* chart() const { return m_chart; }
    HeatMap* heatMap() const { return m_heatMap; }
    // The figures as shown, by name: "current", "longest", "perDay", "perHour", "projection", "totals".
    QString figure(const QString& name) const;
    // The chart's days as a table; null until "表格 Table" first shows it.
    QTableView* dayTable() const { return m_dayTable; }
    ChapterList* chapterList() const { return m_chapterList; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRefresh();
    void markRange();
    void refresh();
    void showDay(const QDate& date);
    QCoro::Task<> askDailyTarget();

    WritingStats& m_stats;
    BookStore& m_book;
    UiStore& m_ui;
    int m_range = 30;
    bool m_stale = true;
    QList<QDate> m_chartDays;

    DailyChart* m_chart;
    QTableView* m_dayTable = nullptr;
    DayTableModel* m_dayModel;
    HeatMap* m_heatMap;
    TextLine* m_hover;
    FigureStrip* m_figures;
    TextLine* m_projection;
    TextLine* m_totals;
    TextLine* m_estimateNote;
    QAbstractButton* m_targetButton;
    QAbstractButton* m_tableButton;
    QList<QAbstractButton*> m_rangeButtons;
    ChapterStatsModel* m_chapters;
    ChapterList* m_chapterList;
};
