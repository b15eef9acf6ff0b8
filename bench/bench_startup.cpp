// Start-up to the first painted frame with a 2,000-chapter book open, against
// a minimal Qt program showing an empty window; and resident memory once that
// book is open.

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "application.h"
#include "bookgen.h"
#include "options.h"
#include "ratios.h"

namespace {

QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

QString book()
{
    static const QString path = [] {
        const QString p = home().path() + QStringLiteral("/长夜");
        generateBook(p, 2000, 40, 3000);
        return p;
    }();
    return path;
}

void runProcess(const QString& program, const QStringList& args)
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home().path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home().path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home().path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home().path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
}

void BM_MinimalWindow(benchmark::State& state)
{
    const QString shot = home().path() + QStringLiteral("/minimal.bmp");
    for (auto _ : state)
        runProcess(QStringLiteral(MINIMAL_WINDOW_EXECUTABLE), {shot});
}
BENCHMARK(BM_MinimalWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstFrameWithBook(benchmark::State& state)
{
    const QString b = book();
    const QString shot = home().path() + QStringLiteral("/shot.bmp");
    for (auto _ : state)
        runProcess(QStringLiteral(ZENTORA_EXECUTABLE),
                   {QStringLiteral("--book"), b, QStringLiteral("--screenshot"), shot});
}
BENCHMARK(BM_FirstFrameWithBook)->Unit(benchmark::kMillisecond)->UseRealTime();

qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QString status = QString::fromLatin1(f.readAll());
    return status.section(QStringLiteral("VmRSS:"), 1)
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed()
        .section(' ', 0, 0)
        .toLongLong();
}

// Resident memory of the whole program (window and stores) after opening the book.
void reportMemory()
{
    HostConfig config;
    config.folders.data = config.folders.localData = home().path() + QStringLiteral("/memdata");
    config.permissions = std::make_shared<PermissionSet>(PermissionSet::standard(config.folders));
    const qint64 before = residentKb();
    Application application(config);
    application.window().show();
    StartOptions options;
    options.book = book();
    QCoro::waitFor(application.start(options));
    const qint64 after = residentKb();
    std::printf(
        "resident memory with the 2,000-chapter book open: %.1f MB (program before opening: %.1f MB)\n",
        after / 1024.0, before / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    book();
    const int status = runWithRatios(argc, argv,
                                     {{"first frame with a 2,000-chapter book / minimal Qt window",
                                       "BM_FirstFrameWithBook", "BM_MinimalWindow"}});
    reportMemory();
    return status;
}
