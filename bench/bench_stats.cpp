// The writing statistics, each figure against a baseline in the same run: a
// keystroke in a 200,000-character chapter with the statistics recording it
// against the same keystroke without them, and opening the statistics view
// over a year of writing in a 2,000-chapter book against showing the
// explorer's tree of that book.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

#include "assistant/aichatstore.h"
#include "benchfiles.h"
#include "bookgen.h"
#include "ratios.h"
#include "ui/editor/editorarea.h"
#include "ui/explorer/explorermodel.h"
#include "ui/explorer/explorertree.h"
#include "ui/shared/theme.h"
#include "ui/stats/dailychart.h"
#include "ui/stats/statsview.h"
#include "workspace/bookstore.h"
#include "workspace/uistore.h"
#include "workspace/writingstats.h"

namespace {

// Length of the long chapter; the keystroke benchmarks place the cursor at half of it, character
// 100,000.
constexpr int keystrokeChars = 200000;
const QSize windowSize(1000, 900);
constexpr QSize sidebar(236, 800);

// A year of daily figures and a record per chapter, as `.zentora/stats.json` holds them.
QByteArray yearOfStats(const QStringList& chapters, const QString& book)
{
    // Built by hand: 365 day entries ending today, then one entry per chapter keyed by its path
    // relative to the book, with a comma after every entry but the last of each object.
    QByteArray out = "{\n  \"dailyTarget\": 3000,\n  \"days\": {\n";
    const QDate today = QDate::currentDate();
    for (int back = 364; back >= 0; --back) {
        // Figures vary with the day offset: for back = 364 the entry is author 1500 + 2548 % 2000
        // = 2048, ai 4732 % 600 = 532, minutes 40 + 4 = 44; back = 0 is today and takes no
        // trailing comma.
        out += QStringLiteral("    \"%1\": {\"author\": %2, \"ai\": %3, \"minutes\": %4}%5\n")
                   .arg(today.addDays(-back).toString(Qt::ISODate))
                   .arg(1500 + back * 7 % 2000)
                   .arg(back * 13 % 600)
                   .arg(40 + back % 90)
                   .arg(back > 0 ? QStringLiteral(",") : QString())
                   .toUtf8();
    }
    out += "  },\n  \"chapters\": {\n";
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        // The first chapter's key comes out as 第1卷/第1章.md; ai cycles through 0 to 899 by chapter
        // index.
        out += QStringLiteral("    \"%1\": {\"words\": 3000, \"ai\": %2, \"edited\": 1773460800000}%3\n")
                   .arg(QDir(book).relativeFilePath(chapters[i]))
                   .arg(i % 900)
                   .arg(i + 1 < chapters.size() ? QStringLiteral(",") : QString())
                   .toUtf8();
    }
    out += "  }\n}";
    return out;
}

// Shared setup for every benchmark: a temporary book of 2,000 chapters in 20 volumes, a
// 200,000-character chapter beside them, a year of statistics, and the stores loaded over it.
// Members initialise in declaration order, so dir precedes access, and access, ui and stats
// precede store, which takes them.
struct Bench
{
    Bench()
    {
        book = dir.path() + QStringLiteral("/长夜");
        // generateBook creates the book folder and its .zentora folder, which the two writes below
        // need; 2,000 chapters over 20 volumes gives 100 per volume.
        chapters = generateBook(book, 2000, 20, 3000);
        QFile chapter(book + QStringLiteral("/长章.md"));
        if (chapter.open(QIODevice::WriteOnly))
            chapter.write(syntheticChapter(keystrokeChars, 7).toUtf8());
        chapter.close();
        QFile stored(book + QStringLiteral("/.zentora/stats.json"));
        if (stored.open(QIODevice::WriteOnly))
            stored.write(yearOfStats(chapters, book));
        stored.close();
        // The statistics are attached before loading, so the book loads with them in place; a
        // failed load is only reported and the benchmarks still run.
        store.setStats(&stats);
        const Status loaded = QCoro::waitFor(store.loadWorkspace(book));
        if (!loaded.ok())
            std::fprintf(stderr, "the book did not load: %s\n", qPrintable(loaded.error()));
        // Expands each top-level folder except .zentora so the explorer lists every chapter;
        // BM_ExplorerShowTree checks for at least 2,000 rows.
        for (const FileNode& folder : store.state().tree) {
            if (folder.isDir && folder.name != QLatin1String(".zentora"))
                store.setExpanded(folder.rel, true);
        }
    }

    QTemporaryDir dir;
    QString book;
    QStringList chapters;
    BenchFiles access{dir.path()};
    UiStore ui;
    WritingStats stats{*access.files};
    BookStore store{*access.files, ui};
};

// Built on first use, inside a benchmark and so after the QApplication exists; main resets it
// before that application is destroyed.
std::unique_ptr<Bench> g_bench;

Bench& bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

// Renders into a throwaway image so that painting happens, and is timed, under the offscreen
// platform.
void paint(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
}

// Types one character or deletes it again, alternately, through the editor.
void keystrokes(benchmark::State& state, bool recorded)
{
    Bench& b = bench();
    // The baseline detaches the statistics from the store; they are attached again at the end so
    // later benchmarks see them.
    b.store.setStats(recorded ? &b.stats : nullptr);
    AiChatStore chats(b.store, *b.access.files, b.ui);
    EditorArea editor(b.store, b.ui, chats);
    editor.resize(windowSize);
    editor.show();
    b.store.openDoc(b.book + QStringLiteral("/长章.md"));
    // Runs the work queued by opening the document before the cursor is placed.
    QApplication::processEvents();
    EditorSurface* surface = editor.surface();
    QTextCursor c = surface->textCursor();
    c.setPosition(keystrokeChars / 2);
    surface->setTextCursor(c);
    surface->setFocus();
    // Alternating an insert with Backspace keeps the chapter at 200,000 or 200,001 characters over
    // any number of iterations.
    bool type = true;
    for (auto _ : state) {
        // Typing uses key code 0 with the text 字; deleting uses Backspace with no text.
        QKeyEvent press(QEvent::KeyPress, type ? 0 : Qt::Key_Backspace, Qt::NoModifier,
                        type ? QStringLiteral("字") : QString());
        QApplication::sendEvent(surface, &press);
        // Runs the work the keystroke queued, so it is counted in the iteration.
        QApplication::processEvents();
        type = !type;
    }
    // Closes the chapter so the next benchmark starts with no document open.
    b.store.closeAll();
    b.store.setStats(&b.stats);
}

void BM_KeystrokeRecorded(benchmark::State& state)
{
    keystrokes(state, true);
}
BENCHMARK(BM_KeystrokeRecorded)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_KeystrokeUnrecorded(benchmark::State& state)
{
    keystrokes(state, false);
}
BENCHMARK(BM_KeystrokeUnrecorded)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The book store's part of a keystroke alone, with and without the statistics.
void storeKeystrokes(benchmark::State& state, bool recorded)
{
    Bench& b = bench();
    b.store.setStats(recorded ? &b.stats : nullptr);
    const QString path = b.book + QStringLiteral("/长章.md");
    b.store.openDoc(path);
    // typed is the loaded content with 字 inserted at character 100,000, so each update differs
    // from the one before by one character.
    const QString base = b.store.state().content;
    const QString typed = base.left(keystrokeChars / 2) + QChar(u'字') + base.mid(keystrokeChars / 2);
    // odd starts false, so the first update inserts the character and the second removes it.
    bool odd = false;
    for (auto _ : state) {
        b.store.updateContent(odd ? base : typed);
        odd = !odd;
    }
    b.store.closeAll();
    b.store.setStats(&b.stats);
}

void BM_StoreKeystrokeRecorded(benchmark::State& state)
{
    storeKeystrokes(state, true);
}
BENCHMARK(BM_StoreKeystrokeRecorded)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_StoreKeystrokeUnrecorded(benchmark::State& state)
{
    storeKeystrokes(state, false);
}
BENCHMARK(BM_StoreKeystrokeUnrecorded)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_OpenStatsView(benchmark::State& state)
{
    Bench& b = bench();
    // The view opens inside the window's main area, which is already on screen.
    QWidget mainArea;
    mainArea.resize(windowSize);
    mainArea.show();
    for (auto _ : state) {
        // A new view per iteration, a child of the shown main area and destroyed at the end of the
        // iteration; construction, showing and the first paint are all timed.
        StatsView view(b.stats, b.store, b.ui, &mainArea);
        view.resize(windowSize);
        view.show();
        paint(view);
        // The view opens on a 30-day chart; any other count fails the run.
        if (view.chart()->days().size() != 30)
            state.SkipWithError("the chart shows no days");
    }
}
BENCHMARK(BM_OpenStatsView)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Switching the open view's chart to the whole year.
void BM_StatsViewYear(benchmark::State& state)
{
    Bench& b = bench();
    StatsView view(b.stats, b.store, b.ui);
    view.resize(windowSize);
    view.show();
    // The first paint happens before timing, so the loop measures only range switches.
    paint(view);
    bool year = false;
    for (auto _ : state) {
        // Iterations alternate 365 and 30 days, so the figure averages the switch to the year and
        // the switch back.
        year = !year;
        view.setRange(year ? 365 : 30);
        paint(view);
    }
}
BENCHMARK(BM_StatsViewYear)->Unit(benchmark::kMillisecond);

void BM_ExplorerShowTree(benchmark::State& state)
{
    Bench& b = bench();
    // Shown inside the window's sidebar, already on screen, as the statistics
    // view is shown inside the main area.
    QWidget side;
    side.resize(sidebar);
    side.show();
    for (auto _ : state) {
        // Model and tree are rebuilt each iteration, as the statistics view is built from nothing
        // each time.
        ExplorerModel model(b.store);
        ExplorerTree tree(model, &side);
        tree.resize(sidebar);
        tree.show();
        paint(tree);
        // Fewer than 2,000 rows means the chapters are not listed, so the run fails.
        if (model.rowCount() < 2000)
            state.SkipWithError("the tree is not expanded");
    }
}
BENCHMARK(BM_ExplorerShowTree)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the QApplication is constructed, since it reads the platform name then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Standard paths point at test locations, away from the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    Theme::apply(app);
    // Targets: the statistics may add at most 5% to a keystroke, and the statistics view may take
    // at most twice the explorer tree's time.
    const int status =
        runWithRatios(argc, argv,
                      {{"keystroke in 200k chapter: with / without statistics", "BM_KeystrokeRecorded",
                        "BM_KeystrokeUnrecorded", "", 1.05},
                       {"statistics view over a year, 2,000 chapters / explorer tree of the book",
                        "BM_OpenStatsView", "BM_ExplorerShowTree", "", 2.0}});
    // Destroys the shared setup, and with it the temporary book, while the QApplication still
    // exists.
    g_bench.reset();
    return status;
}
