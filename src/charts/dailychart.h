#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QList>
#include <QPointF>

#include <functional>

class QWidget;

// The daily bar chart of the statistics view, drawn with Qt Charts in a
// library of its own (zentora_charts) that is loaded when the view first
// opens, so that Qt Charts and what it brings (OpenGL) cost the program's
// start nothing. Only this header is shared with the program: plain values
// and virtual calls, nothing the library would have to link.
struct DailyChartDay
{
    QDate date;
    qint64 author = 0;
    qint64 ai = 0;
};

struct DailyChartLook
{
    QColor author;     // the author's part of a bar
    QColor ai;         // the assistant's part
    QColor target;     // the daily target line
    QColor text;       // axis labels
    QColor grid;       // grid lines and axes
    QColor background; // behind the plot
    QFont font;        // axis labels and legend
};

class DailyChart
{
public:
    virtual ~DailyChart() = default;
    // The chart's widget, owned by the parent it was made with.
    virtual QWidget* widget() = 0;
    // The bars, oldest first, and the daily target (0: no line).
    virtual void setDays(const QList<DailyChartDay>& days, qint64 dailyTarget) = 0;
    virtual void setLook(const DailyChartLook& look) = 0;
    // Called with the index of the bar under the pointer, -1 when it leaves.
    virtual void setHoverHandler(std::function<void(int index)> handler) = 0;
    // The middle of bar `index`, in the widget's coordinates.
    virtual QPointF barCentre(int index) const = 0;
};

// The entry point the library exports.
using CreateDailyChart = DailyChart* (*)(QWidget* parent);
inline constexpr const char* createDailyChartSymbol = "zentoraCreateDailyChart";
