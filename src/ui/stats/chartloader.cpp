/*
 * Loads the daily chart from a separate module at run time. resolveChart() searches the program's
 * folder, then lib/zentora beside it, then every folder given to addChartLibraryDir(). It keeps
 * the first library that exports the creation function. The search runs once, on the first
 * makeDailyChart() call, so folders added after that are never searched.
 */
#include "ui/stats/chartloader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include "charts/dailychart.h"

namespace {

QStringList& extraDirs()
{
    static QStringList dirs;
    return dirs;
}

CreateDailyChart resolveChart()
{
    // A static initialiser, so the result of the one search is kept even when it is null, and no
    // later call searches again.
    static CreateDailyChart create = []() -> CreateDailyChart {
        const QString app = QCoreApplication::applicationDirPath();
        QStringList dirs{app, app + QStringLiteral("/../lib/zentora")};
        dirs += extraDirs();
        for (const QString& dir : std::as_const(dirs)) {
            const QString file = dir + QStringLiteral("/zentora_charts.so");
            if (!QFileInfo::exists(file))
                continue;
            // Never unloaded: the chart's widgets and code live as long as the program.
            auto* library = new QLibrary(file);
            if (auto fn = reinterpret_cast<CreateDailyChart>(library->resolve(createDailyChartSymbol)))
                return fn;
            qWarning().noquote() << "[statsView] chart module failed" << library->errorString();
            delete library;
        }
        return nullptr;
    }();
    return create;
}

bool s_loaded = false;

} // namespace

void addChartLibraryDir(const QString& dir)
{
    if (!extraDirs().contains(dir))
        extraDirs().append(dir);
}

DailyChart* makeDailyChart(QWidget* parent)
{
    const CreateDailyChart create = resolveChart();
    // Set on each call, so chartLibraryLoaded() reports false until makeDailyChart() has run.
    s_loaded = create != nullptr;
    return create ? create(parent) : nullptr;
}

bool chartLibraryLoaded()
{
    return s_loaded;
}
