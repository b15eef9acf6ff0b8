// Book-wide search: a full search of the 2,000-chapter book served from the
// kept texts against ripgrep over the same files, the first search of a book,
// and the cost of one keystroke in the active chapter while results are shown
// on a 2,000- against a 20-chapter book.
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

#include "benchfiles.h"
#include "bookgen.h"
#include "host/appfolders.h"
#include "host/fileservice.h"
#include "host/permissionset.h"
#include "ratios.h"
#include "workspace/booksearch.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/uistore.h"

namespace {

const QStringList queries{QStringLiteral("夜雨"), QStringLiteral("雪山"), QStringLiteral("城门"),
                          QStringLiteral("灯影")};

// A generated book opened in a book store.
struct OpenBook
{
    explicit OpenBook(int chapters)
    {
        book = dir.path() + QStringLiteral("/书");
        paths = generateBook(book, chapters, std::max(1, chapters / 100), 3000);
        store = std::make_unique<BookStore>(*files, ui);
        (void)QCoro::waitFor(store->loadWorkspace(book));
    }

    QTemporaryDir dir;
    QString book;
    QStringList paths;
    BenchFiles access{dir.path()};
    FileOps* files = access.files.get();
    UiStore ui;
    std::unique_ptr<BookStore> store;
};

OpenBook& bigBook()
{
    static OpenBook b(2000);
    return b;
}

void waitFor(BookSearch& search)
{
    while (search.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_Ripgrep(benchmark::State& state)
{
    OpenBook& b = bigBook();
    int n = 0;
    for (auto _ : state) {
        QProcess rg;
        rg.start(QStringLiteral("rg"), {QStringLiteral("-i"), QStringLiteral("-F"), QStringLiteral("-l"),
                                        queries[n++ % queries.size()], b.book});
        if (!rg.waitForFinished(60000))
            state.SkipWithError("rg did not run");
        benchmark::DoNotOptimize(rg.readAllStandardOutput());
    }
}
BENCHMARK(BM_Ripgrep)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration asks a query other than the last, so no answer is reused;
// the chapters' lower-cased texts are kept from the first search on.
void BM_SearchWarm(benchmark::State& state)
{
    OpenBook& b = bigBook();
    BookSearch search(*b.store, *b.files);
    search.search(queries.last());
    waitFor(search);
    int n = 0;
    for (auto _ : state) {
        search.search(queries[n++ % queries.size()]);
        waitFor(search);
        benchmark::DoNotOptimize(search.hits().size());
    }
}
BENCHMARK(BM_SearchWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchFirst(benchmark::State& state)
{
    OpenBook& b = bigBook();
    for (auto _ : state) {
        BookSearch search(*b.store, *b.files);
        search.search(queries.first());
        waitFor(search);
        benchmark::DoNotOptimize(search.hits().size());
    }
}
BENCHMARK(BM_SearchFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

// A keystroke in the open chapter, and the search it sets off.
void keystroke(benchmark::State& state, OpenBook& b)
{
    b.store->openDoc(b.paths.first());
    const QString base = b.store->state().content;
    QString typed = base;
    typed.insert(base.size() / 2, QStringLiteral("夜雨"));
    BookSearch search(*b.store, *b.files);
    search.search(queries.first());
    waitFor(search);
    bool odd = false;
    for (auto _ : state) {
        b.store->updateContent(odd ? base : typed);
        odd = !odd;
        search.search(queries.first());
        waitFor(search);
        benchmark::DoNotOptimize(search.hits().size());
    }
    b.store->updateContent(base);
}

void BM_KeystrokeSearch2000(benchmark::State& state)
{
    keystroke(state, bigBook());
}
BENCHMARK(BM_KeystrokeSearch2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_KeystrokeSearch20(benchmark::State& state)
{
    static OpenBook small(20);
    keystroke(state, small);
}
BENCHMARK(BM_KeystrokeSearch20)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    return runWithRatios(
        argc, argv,
        {{"full search, kept texts / rg -i -F -l", "BM_SearchWarm", "BM_Ripgrep", "", 1.0},
         {"first search of the book / rg -i -F -l", "BM_SearchFirst", "BM_Ripgrep"},
         {"keystroke + search: 2,000 / 20 chapters", "BM_KeystrokeSearch2000", "BM_KeystrokeSearch20", "",
          2.0}});
}
