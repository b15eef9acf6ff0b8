// Find and replace, each figure against a baseline measured in the same run:
// the preview of a book-wide replace over the 2,000-chapter book against the
// warm search of the same query; Replace All over 2,000 changed chapters
// against writing those 2,000 files; and a keystroke in a 200,000-character
// chapter with the find bar open and every match highlighted against the
// same keystroke without the bar.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "assistant/aichatstore.h"
#include "benchfiles.h"
#include "bookgen.h"
#include "keystroke.h"
#include "ratios.h"
#include "ui/editor/editorarea.h"
#include "ui/editor/findbar.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"
#include "workspace/bookreplace.h"
#include "workspace/booksearch.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/uistore.h"

namespace {

// Four queries cycled in turn, so consecutive iterations never ask the same thing.
const QStringList queries{QStringLiteral("夜雨"), QStringLiteral("雪山"), QStringLiteral("城门"),
                          QStringLiteral("灯影")};

// The 2,000-chapter book opened in a book store (every chapter cached, as after loading).
struct OpenBook
{
    OpenBook()
    {
        book = dir.path() + QStringLiteral("/书");
        // The returned chapter paths are kept for `BM_WriteChapters`, which writes each file
        // directly.
        paths = generateBook(book, 2000, 20, 3000);
        store = std::make_unique<BookStore>(*files, ui);
        (void)QCoro::waitFor(store->loadWorkspace(book));
    }

    QTemporaryDir dir;
    QString book;
    QStringList paths;
    BenchFiles access{dir.path()};
    // Points into `access`, which is declared above and so outlives every use made through this
    // member.
    FileOps* files = access.files.get();
    UiStore ui;
    std::unique_ptr<BookStore> store;
};

// Built lazily by `bigBook`, so a run that selects only the keystroke benchmarks never generates
// this book.
std::unique_ptr<OpenBook> g_book;

OpenBook& bigBook()
{
    if (!g_book)
        g_book = std::make_unique<OpenBook>();
    return *g_book;
}

// `WaitForMoreEvents` sleeps until an event arrives instead of spinning, and `busy` is checked
// again after each batch. If `busy` never turns false, this never returns.
template <typename Busy> void waitUntilIdle(const Busy& busy)
{
    while (busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A search for the last query before the loop fills whatever is kept between searches. Iteration 0
// then asks "夜雨", which differs from that warm-up query "灯影", so no answer is reused. Real time is
// measured because the thread mostly sleeps in the event loop.
void BM_SearchWarm(benchmark::State& state)
{
    OpenBook& b = bigBook();
    BookSearch search(*b.store, *b.files);
    search.search(queries.last());
    waitUntilIdle([&] { return search.busy(); });
    int n = 0;
    for (auto _ : state) {
        search.search(queries[n++ % queries.size()]);
        waitUntilIdle([&] { return search.busy(); });
        benchmark::DoNotOptimize(search.hits().size());
    }
}
BENCHMARK(BM_SearchWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// Same pattern as `BM_SearchWarm`, with "换" as the replacement. The hit count of the last
// iteration is reported as a counter.
void BM_ReplacePreviewWarm(benchmark::State& state)
{
    OpenBook& b = bigBook();
    BookReplace replace(*b.store, *b.files);
    replace.preview({queries.last(), QStringLiteral("换")});
    waitUntilIdle([&] { return replace.busy(); });
    int n = 0;
    qsizetype hits = 0;
    for (auto _ : state) {
        replace.preview({queries[n++ % queries.size()], QStringLiteral("换")});
        waitUntilIdle([&] { return replace.busy(); });
        hits = replace.hitCount();
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_ReplacePreviewWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every chapter holds "。" many times: each run changes all 2,000 files, the
// next run changes them back.
const QString mark = QStringLiteral("。");
const QString otherMark = QStringLiteral("．");

// Both versions of every chapter are prepared before timing: `texts[0]` has each `mark` swapped
// for `otherMark`, and `texts[1]` is the text as read. A chapter that cannot be read becomes
// empty. Iterations alternate between the two, so every iteration rewrites all 2,000 files with
// changed content.
void BM_WriteChapters(benchmark::State& state)
{
    OpenBook& b = bigBook();
    QList<QString> texts[2];
    for (const QString& p : b.paths) {
        const QString text = b.files->readText(p).value_or(QString());
        texts[0].append(QString(text).replace(mark, otherMark));
        texts[1].append(text);
    }
    int turn = 0;
    for (auto _ : state) {
        const QList<QString>& now = texts[turn++ % 2];
        for (qsizetype i = 0; i < b.paths.size(); ++i)
            benchmark::DoNotOptimize(b.files->writeText(b.paths[i], now[i]).ok());
    }
    // Leave the book as it was.
    if (turn % 2 == 1) {
        // After three iterations, for example, `turn` is 3 and the last write was `texts[0]`, so
        // the originals are written back.
        for (qsizetype i = 0; i < b.paths.size(); ++i)
            (void)b.files->writeText(b.paths[i], texts[1][i]);
    }
}
BENCHMARK(BM_WriteChapters)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplaceAll(benchmark::State& state)
{
    // Reloading makes the store's texts match the files, which `BM_WriteChapters` may have
    // rewritten behind the store.
    OpenBook& b = bigBook();
    (void)QCoro::waitFor(b.store->loadWorkspace(b.book)); // the texts as the files now hold them
    BookReplace replace(*b.store, *b.files);
    int turn = 0;
    int changed = 0;
    for (auto _ : state) {
        // The preview is computed untimed, so only `replaceAll` is measured. Even turns replace
        // `mark` with `otherMark`, and odd turns turn it back.
        state.PauseTiming();
        const bool there = turn++ % 2 == 0;
        replace.preview({there ? mark : otherMark, there ? otherMark : mark});
        waitUntilIdle([&] { return replace.busy(); });
        state.ResumeTiming();
        const ReplaceOutcome out = QCoro::waitFor(replace.replaceAll());
        changed = int(out.changed.size());
    }
    // An odd iteration count leaves `otherMark` in the files, so one more untimed pass restores
    // `mark`.
    if (turn % 2 == 1) {
        replace.preview({otherMark, mark});
        waitUntilIdle([&] { return replace.busy(); });
        (void)QCoro::waitFor(replace.replaceAll());
    }
    // The number of files changed in the last iteration. It should be 2,000, since every chapter
    // holds the mark.
    state.counters["files"] = changed;
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// The editor over a book holding the 200,000-character chapter.
struct EditorBench
{
    // Writes one 200,000-character chapter as UTF-8 into a fresh book, loads the book and opens
    // that chapter in a shown editor. The final `processEvents` lets the editor take the document
    // in before any benchmark starts.
    EditorBench()
    {
        book = dir.path() + QStringLiteral("/长夜");
        QDir().mkpath(book);
        QFile f(book + QStringLiteral("/长章.md"));
        if (f.open(QIODevice::WriteOnly))
            f.write(syntheticChapter(200000, 7).toUtf8());
        f.close();
        store = std::make_unique<BookStore>(*access.files, ui);
        (void)QCoro::waitFor(store->loadWorkspace(book));
        chats = std::make_unique<AiChatStore>(*store, *access.files, ui);
        editor = std::make_unique<EditorArea>(*store, ui, *chats);
        editor->resize(760, 900);
        editor->show();
        store->openDoc(book + QStringLiteral("/长章.md"));
        QApplication::processEvents();
    }
    // Tears down the editor first, then the chat store, then the book store, because each of these
    // refers to the ones after it.
    ~EditorBench()
    {
        editor.reset();
        chats.reset();
        store.reset();
    }

    QTemporaryDir dir;
    QString book;
    BenchFiles access{dir.path()};
    UiStore ui;
    std::unique_ptr<BookStore> store;
    std::unique_ptr<AiChatStore> chats;
    std::unique_ptr<EditorArea> editor;
};

std::unique_ptr<EditorBench> g_editor;

EditorBench& editorBench()
{
    if (!g_editor)
        g_editor = std::make_unique<EditorBench>();
    return *g_editor;
}

// Shared by both keystroke benchmarks. With the bar, it searches "的" across the chapter and
// records the match count before timing starts.
void runKeystrokes(benchmark::State& state, bool withBar)
{
    EditorBench& b = editorBench();
    EditorSurface* surface = b.editor->surface();
    FindBar* bar = b.editor->findBar();
    if (withBar) {
        b.editor->openFind(false);
        bar->findField()->setText(QStringLiteral("的"));
        // `setText` alone is not an edit, so `textEdited` is emitted by hand, as typing would emit
        // it.
        Q_EMIT bar->findField()->textEdited(bar->findField()->text());
        state.counters["matches"] = double(bar->matches().size());
    }
    QTextCursor c = surface->textCursor();
    // Puts the cursor in the middle of the 200,000-character chapter, so text lies on both sides
    // of each keystroke.
    c.setPosition(100000);
    surface->setTextCursor(c);
    surface->setFocus();
    QApplication::processEvents();
    bool type = true;
    for (auto _ : state) {
        // The flag flips every iteration, so consecutive calls alternate between its two modes.
        keystroke(surface, type);
        type = !type;
    }
    if (withBar) {
        // How many find marks the surface painted during the run. The bar is then closed, so the
        // next benchmark starts without it.
        state.counters["painted"] = double(surface->paintedFindMarks());
        bar->close();
    }
    // If the keystrokes did not reach the store, the timing would not cover the whole edit path,
    // so the run is marked as failed.
    if (b.store->state().content != surface->plainText())
        state.SkipWithError("the store does not hold the surface's text");
}

void BM_KeystrokeWithoutBar(benchmark::State& state)
{
    runKeystrokes(state, false);
}
BENCHMARK(BM_KeystrokeWithoutBar)->Unit(benchmark::kMicrosecond)->Repetitions(3);

void BM_KeystrokeBarOpen(benchmark::State& state)
{
    runKeystrokes(state, true);
}
BENCHMARK(BM_KeystrokeBarOpen)->Unit(benchmark::kMicrosecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Theme::apply(app);
    // Each entry names the figure, the benchmark measured and its baseline, then an empty field
    // and a number.
    const int result = runWithRatios(
        argc, argv,
        {{"replace preview / warm search, 2,000 chapters", "BM_ReplacePreviewWarm", "BM_SearchWarm", "", 1.5},
         {"Replace All / writing the files, 2,000 chapters", "BM_ReplaceAll", "BM_WriteChapters", "", 2.0},
         {"keystroke, 200,000 chars: find bar open / closed", "BM_KeystrokeBarOpen", "BM_KeystrokeWithoutBar",
          "", 1.3}});
    // The editor fixture is reset before the book and both are reset before `app`, since they hold
    // widgets and stores that must go before the application object.
    g_editor.reset();
    g_book.reset();
    return result;
}
