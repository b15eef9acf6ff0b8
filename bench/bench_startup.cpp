// Start-up of the real program against its honest floor: a minimal Qt window
// that paints one line of Chinese text (the CJK font is loaded by any program
// that shows Chinese), and, for a whole book, that floor plus reading all the
// book's files once. Then the program's resident memory, with no book and
// with the 2,000-chapter book shown.
//
// Each program run is timed from its start until it writes a start-up mark
// (src/app/startupmarks.h) on standard output, then ended: "painted" is the
// window's first frame, "started" the frame after the book has loaded.
//
// The runs repeat and interleave at random (each figure is the median), as the
// machine is shared. The platform is offscreen unless QT_QPA_PLATFORM names
// another (run under xvfb-run with QT_QPA_PLATFORM=xcb for a real X server).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <vector>

#include "bookgen.h"
#include "ratios.h"

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString book()
{
    static const QString path = [] {
        const QString p = scratch().path() + QStringLiteral("/长夜");
        generateBook(p, 2000, 40, 3000);
        return p;
    }();
    return path;
}

QString platform()
{
    static const QString name = qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                                    ? qEnvironmentVariable("QT_QPA_PLATFORM")
                                    : QStringLiteral("offscreen");
    return name;
}

// A home of its own per kind of run, so a run without a book never finds the
// book in the library that a run with one left there.
QProcessEnvironment environment(const QString& homeName)
{
    const QString home = scratch().path() + QLatin1Char('/') + homeName;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform());
    env.insert(QStringLiteral("ZENTORA_STARTUP_MARKS"), QStringLiteral("1"));
    return env;
}

enum class End
{
    Kill, // at once, as a timed run ends
    Quit, // asked to end (SIGTERM), writing what it keeps, as an author closes it
};

// Seconds from starting `program` until it writes the line `mark`; the
// program is ended then. Answers 0 when the mark never came.
double secondsToMark(const QString& program, const QStringList& args, const QString& homeName,
                     const QByteArray& mark, End end = End::Kill)
{
    QProcess p;
    p.setProcessEnvironment(environment(homeName));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    double seconds = 0;
    while (seconds == 0 && p.waitForReadyRead(30000)) {
        while (p.canReadLine()) {
            if (p.readLine().trimmed() == mark) {
                seconds = clock.nsecsElapsed() / 1e9;
                break;
            }
        }
    }
    if (end == End::Quit)
        p.terminate();
    else
        p.kill();
    if (!p.waitForFinished(30000))
        p.kill();
    return seconds;
}

void timeToMark(benchmark::State& state, const QString& program, const QStringList& args,
                const QString& homeName, const QByteArray& mark)
{
    for (auto _ : state) {
        const double seconds = secondsToMark(program, args, homeName, mark);
        if (seconds == 0) {
            state.SkipWithError("the program wrote no start-up mark");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

const QString zentora = QStringLiteral(ZENTORA_EXECUTABLE);
const QStringList withBook()
{
    return {QStringLiteral("--book"), book()};
}

// The floor: a minimal Qt window painting a line of Chinese text.
void BM_CjkFloor(benchmark::State& state)
{
    timeToMark(state, QStringLiteral(MINIMAL_WINDOW_EXECUTABLE), {}, QStringLiteral("floor"), "painted");
}

void BM_WindowNoBook(benchmark::State& state)
{
    timeToMark(state, zentora, {}, QStringLiteral("nobook"), "painted");
}

void BM_WindowWithBook(benchmark::State& state)
{
    timeToMark(state, zentora, withBook(), QStringLiteral("book"), "painted");
}

// The 2,000-chapter book shown: loaded (tree and every chapter's count) and
// the frame after it painted.
void BM_BookShown(benchmark::State& state)
{
    timeToMark(state, zentora, withBook(), QStringLiteral("book"), "started");
}

// What showing the book costs at least besides the window: reading its files.
void BM_ReadAllFiles(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(readAllFiles(book()));
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

constexpr int repetitions = 7;
BENCHMARK(BM_CjkFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(repetitions);
BENCHMARK(BM_WindowNoBook)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(repetitions);
BENCHMARK(BM_WindowWithBook)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(repetitions);
BENCHMARK(BM_BookShown)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(repetitions);
BENCHMARK(BM_ReadAllFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(repetitions);

// A figure of /proc/{pid}/{file}, in kB ("VmRSS:" of status, "Pss:" of smaps_rollup).
qint64 procKb(qint64 pid, const char* file, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(f.readAll());
    return text.section(QLatin1String(field), 1)
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed()
        .section(' ', 0, 0)
        .toLongLong();
}

struct Memory
{
    double rssMb = 0;
    double pssMb = 0;
};

// The real program's memory once it has started (and shown the book), after
// a second to settle.
Memory programMemory(const QStringList& args, const QString& homeName)
{
    QProcess p;
    p.setProcessEnvironment(environment(homeName));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(zentora, args);
    bool started = false;
    while (!started && p.waitForReadyRead(30000)) {
        while (p.canReadLine())
            started = started || p.readLine().trimmed() == "started";
    }
    Memory m;
    if (started) {
        QThread::msleep(1000);
        m.rssMb = procKb(p.processId(), "status", "VmRSS:") / 1024.0;
        m.pssMb = procKb(p.processId(), "smaps_rollup", "Pss:") / 1024.0;
    }
    p.kill();
    p.waitForFinished(30000);
    return m;
}

// Resident memory of the whole program, the median of three starts each.
void reportMemory()
{
    const auto median = [](const QStringList& args, const QString& home) {
        std::vector<Memory> runs;
        for (int i = 0; i < 3; ++i)
            runs.push_back(programMemory(args, home));
        std::sort(runs.begin(), runs.end(),
                  [](const Memory& a, const Memory& b) { return a.rssMb < b.rssMb; });
        return runs[1];
    };
    const auto report = [](const char* label, const Memory& m, double target) {
        std::printf("%-64s %6.1f MB (PSS %.1f MB)  (target <= %.0f MB: %s)\n", label, m.rssMb, m.pssMb,
                    target, m.rssMb > 0 && m.rssMb <= target ? "met" : "NOT met");
    };
    report("resident memory, no book", median({}, QStringLiteral("nobook")), 60);
    report("resident memory, 2,000-chapter book shown", median(withBook(), QStringLiteral("book")), 100);
}

// Runs each program once, ending it as an author does, so that every home
// holds what a second start finds (font caches, the book's seeded files, the
// library that knows the book), as an author's machine does.
void warmUp()
{
    secondsToMark(QStringLiteral(MINIMAL_WINDOW_EXECUTABLE), {}, QStringLiteral("floor"), "painted");
    secondsToMark(zentora, {}, QStringLiteral("nobook"), "started", End::Quit);
    secondsToMark(zentora, withBook(), QStringLiteral("book"), "started", End::Quit);
    readAllFiles(book());
}

} // namespace

int main(int argc, char** argv)
{
    // The figures are compared across benchmarks, so the repetitions of all of
    // them interleave: a spell of load on the machine then spreads over all.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());

    platform(); // the caller's choice, before this process sets its own
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    book();
    warmUp();
    const int status = runWithRatios(
        count, args.data(),
        {{"first frame, no book / CJK floor", "BM_WindowNoBook", "BM_CjkFloor", {}, 2.0},
         {"first frame, 2,000-chapter book / CJK floor", "BM_WindowWithBook", "BM_CjkFloor", {}, 2.0},
         {"2,000-chapter book shown / (CJK floor + read all files)", "BM_BookShown", "BM_CjkFloor",
          "BM_ReadAllFiles", 2.0}});
    reportMemory();
    return status;
}
