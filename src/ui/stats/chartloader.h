#pragma once

#include <QString>

class DailyChart;
class QWidget;

// Another folder to look for the chart module in, after the program's own
// folder and lib/zentora beside it; for tests and benchmarks run from the
// build tree.
void addChartLibraryDir(const QString& dir);
// The daily chart made by the chart module, loaded on the first call; null
// when the module cannot be found or loaded (the view says so and shows its
// table instead).
DailyChart* makeDailyChart(QWidget* parent);
// Whether the module is loaded (it is never unloaded).
bool chartLibraryLoaded();
