// The command palette on a 2,000-chapter book, whose every chapter is a row:
// one keystroke's filtering against a plain QStringList::filter over the same
// labels, the same keystroke typed into the open palette (filter, list and
// repaint), and opening the palette against listing the chapter names.
#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

#include "assistant/aisettingsstore.h"
#include "benchfiles.h"
#include "bookgen.h"
#include "host/credentialstore.h"
#include "host/localstorage.h"
#include "pipeline/pipelinestore.h"
#include "ratios.h"
#include "ui/palette/commandpalette.h"
#include "ui/palette/paletteentries.h"
#include "ui/palette/palettelist.h"
#include "workspace/bookstore.h"
#include "workspace/filetree.h"
#include "workspace/uistore.h"

namespace {

// The queries typed in turn: narrowing, widening and jumping, so no answer is reused.
const QStringList queries{QStringLiteral("第1"), QStringLiteral("第12"), QStringLiteral("第123"),
                          QStringLiteral("章"),  QStringLiteral("work"), QStringLiteral("第19"),
                          QStringLiteral("卷"),  QStringLiteral("")};

// A generated book open in the stores, with the palette over a window.
struct Bench
{
    // Member order matters: `access`, `ui`, `storage`, `ai` and `pipeline` are built before this
    // body runs, and `window` is destroyed before all of them, taking the palette (its child) with
    // it while the stores it refers to still exist.
    Bench()
    {
        book = dir.path() + QStringLiteral("/长夜");
        // Builds the 2,000-chapter book the header describes under the temporary directory, so
        // everything the benchmarks touch is removed with `dir`.
        generateBook(book, 2000, 40, 200);
        // `access` is declared before `store`, so the files it hands over exist first and outlive
        // the store.
        store = std::make_unique<BookStore>(*access.files, ui);
        (void)QCoro::waitFor(store->loadWorkspace(book));
        window.resize(1280, 800);
        // The palette is parented to `window`, so it needs no delete of its own. It exists before
        // the window is shown, so opening it later only has to show it.
        palette = new CommandPalette(ui, *store, ai, pipeline, &window);
        window.show();
    }

    // Declared first, so it is destroyed last, after every member that writes into it.
    QTemporaryDir dir;
    QString book;
    BenchFiles access{dir.path()};
    UiStore ui;
    std::unique_ptr<BookStore> store;
    LocalStorage storage{dir.path() + QStringLiteral("/user/storage.json")};
    // `storage` is declared just above, so it is built before this store takes it.
    AiSettingsStore ai{storage, CredentialStore()};
    PipelineStore pipeline;
    QWidget window;
    CommandPalette* palette = nullptr;
};

// Made in main, after the application object, and gone before it.
std::unique_ptr<Bench> g_bench;

// Valid only between the creation and reset of `g_bench` in main. Every benchmark runs inside that
// span.
Bench& bench()
{
    return *g_bench;
}

// Collects only the labels of the entries the palette would list, for the plain-list baseline. The
// `const_cast`s are there because `paletteEntries` takes the two stores by non-const reference, as
// `BM_PaletteFilter` passes them.
QStringList entryLabels(const Bench& b)
{
    QStringList labels;
    for (const PaletteEntry& e :
         paletteEntries(*b.store, const_cast<AiSettingsStore&>(b.ai), const_cast<PipelineStore&>(b.pipeline)))
        labels.append(e.label);
    return labels;
}

void BM_QStringListFilter(benchmark::State& state)
{
    // The labels are built once outside the loop, so only the filtering is timed.
    const QStringList labels = entryLabels(bench());
    int n = 0;
    for (auto _ : state) {
        // The counter cycles through the eight queries: iteration 7 uses the empty query, and
        // iteration 8 starts again at "第1". The empty query matches every label.
        const QString q = queries[n++ % queries.size()].trimmed();
        benchmark::DoNotOptimize(labels.filter(q, Qt::CaseInsensitive).size());
    }
}
BENCHMARK(BM_QStringListFilter)->Unit(benchmark::kMicrosecond);

// The entries are loaded into the selection once. Each iteration then only sets a new query, and
// the match count is read so the filtering is not optimised away.
void BM_PaletteFilter(benchmark::State& state)
{
    Bench& b = bench();
    PaletteSelection selection;
    selection.reset(paletteEntries(*b.store, b.ai, b.pipeline));
    int n = 0;
    for (auto _ : state) {
        selection.setQuery(queries[n++ % queries.size()]);
        benchmark::DoNotOptimize(selection.matchCount());
    }
}
BENCHMARK(BM_PaletteFilter)->Unit(benchmark::kMicrosecond);

// Opens the palette through the UI store, not by calling the widget, as the program would. If its
// list viewport is not visible, `repaint` would paint nothing and the figure would mean nothing,
// so the run is skipped.
void BM_PaletteKeystroke(benchmark::State& state)
{
    Bench& b = bench();
    b.ui.setPalette(true);
    QWidget* viewport = b.palette->list()->viewport();
    if (!viewport->isVisible()) {
        state.SkipWithError("the palette is not shown");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // Setting the input's text stands for the keystroke. `repaint` then paints the viewport at
        // once instead of queueing an update.
        b.palette->input()->setText(queries[n++ % queries.size()]);
        viewport->repaint();
    }
    // Closed again, so the other benchmarks find the palette as the fixture left it.
    b.ui.setPalette(false);
}
BENCHMARK(BM_PaletteKeystroke)->Unit(benchmark::kMicrosecond);

// Baseline for opening: a fresh walk of the loaded tree and a list of every chapter's name, each
// iteration.
void BM_ChapterNames(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        QStringList names;
        for (const FileNode* chapter : listChapters(b.store->state().tree))
            names.append(chapter->name);
        benchmark::DoNotOptimize(names.size());
    }
}
BENCHMARK(BM_ChapterNames)->Unit(benchmark::kMicrosecond);

// Each iteration pays for both showing and hiding the palette over all 2,000 rows.
void BM_PaletteOpen(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        b.ui.setPalette(true);
        b.ui.setPalette(false);
    }
}
BENCHMARK(BM_PaletteOpen)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless the caller picked a platform, so the benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set before the fixture exists, so anything the stores resolve through QStandardPaths lands
    // in Qt's test locations rather than the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // Made after the application object, because the fixture creates widgets.
    g_bench = std::make_unique<Bench>();
    // Each entry names the figure, the benchmark measured and the baseline it is divided by. The
    // first two also pass an empty field and a number, which the third entry leaves out.
    const int result = runWithRatios(argc, argv,
                                     {{"palette filter per keystroke, 2,000 chapters / QStringList::filter",
                                       "BM_PaletteFilter",
                                       "BM_QStringListFilter",
                                       {},
                                       1.0},
                                      {"palette keystroke with list and repaint / QStringList::filter",
                                       "BM_PaletteKeystroke",
                                       "BM_QStringListFilter",
                                       {},
                                       2.0},
                                      {"opening the palette, 2,000 chapters / listing the chapter names",
                                       "BM_PaletteOpen", "BM_ChapterNames"}});
    // Reset while `app` still exists, so the widgets and stores are torn down before the
    // application object.
    g_bench.reset();
    return result;
}
