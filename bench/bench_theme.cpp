// The palette switch against building the window: switching the whole window
// between the dark and the light palette with a 2,000-chapter book open,
// against constructing the assembled program's window and painting its
// first frame, in the same run.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

#include "application.h"
#include "bookgen.h"
#include "host/appfolders.h"
#include "options.h"
#include "ratios.h"
#include "ui/shared/theme.h"

namespace {

HostConfig configUnder(const QString& root)
{
    HostConfig config;
    config.folders.config = root + QStringLiteral("/user/config");
    config.folders.data = root + QStringLiteral("/user/data");
    config.folders.localData = config.folders.data;
    config.folders.cache = root + QStringLiteral("/user/cache");
    config.folders.log = config.folders.data + QStringLiteral("/logs");
    config.permissions = std::make_shared<PermissionSet>(PermissionSet::standard(config.folders));
    return config;
}

// Counts the paint events the widgets of a window receive (the window itself
// gets none when its panels cover it).
struct PaintCount : QObject
{
    explicit PaintCount(QWidget* window) : window(window) {}
    QWidget* window;
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window)
            ++count;
        return false;
    }
};

// The window built and shown, its first frame painted.
void BM_WindowFirstFrame(benchmark::State& state)
{
    QTemporaryDir dir;
    const HostConfig config = configUnder(dir.path());
    for (auto _ : state) {
        Application app(config);
        app.window().resize(1280, 800);
        app.window().show();
        app.window().repaint();
        QApplication::processEvents();
        state.PauseTiming();
        app.window().hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowFirstFrame)->Unit(benchmark::kMillisecond)->Repetitions(3);

// One switch of the whole window with the book open, repainted.
void BM_PaletteSwitch(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString book = dir.path() + QStringLiteral("/长夜");
    QDir().mkpath(book);
    const QStringList chapters = generateBook(book, 2000, 40, 3000);
    const HostConfig config = configUnder(dir.path());
    Application app(config);
    app.window().resize(1280, 800);
    app.window().show();
    StartOptions options;
    options.book = book;
    QCoro::waitFor(app.start(options));
    app.book().openDoc(chapters.front());
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    app.window().repaint();
    // The switch as the appearance page makes it: the palette changes, and the
    // event loop paints the window once. Checked: every switch paints it.
    PaintCount painted(&app.window());
    qApp->installEventFilter(&painted);
    bool light = true;
    for (auto _ : state) {
        const int before = painted.count;
        Theme::usePalette(light ? Theme::Mode::Light : Theme::Mode::Dark);
        QApplication::processEvents();
        if (painted.count == before)
            state.SkipWithError("the switch did not repaint the window");
        light = !light;
    }
    qApp->removeEventFilter(&painted);
    Theme::usePalette(Theme::Mode::Dark);
}
BENCHMARK(BM_PaletteSwitch)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Theme::apply(app);
    return runWithRatios(argc, argv,
                         {{"palette switch, 2,000-chapter book open / the window's first frame",
                           "BM_PaletteSwitch", "BM_WindowFirstFrame", "", 0.5}});
}
