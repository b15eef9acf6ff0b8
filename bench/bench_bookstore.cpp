// The book store on a large book: opening it against merely reading its files,
// a keystroke in a long chapter against one plain count of that chapter, and a
// refresh after one file changes against the first load.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

#include "benchfiles.h"
#include "bookgen.h"
#include "ratios.h"
#include "host/appfolders.h"
#include "host/fileservice.h"
#include "host/permissionset.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/paths.h"
#include "workspace/uistore.h"

namespace {

// The big book and the services, made once for all benchmarks.
struct Bench
{
    Bench()
    {
        book = dir.path() + QStringLiteral("/长夜");
        chapters = generateBook(book, 2000, 40, 3000);
    }

    QTemporaryDir dir;
    QString book;
    QStringList chapters;
    BenchFiles access{dir.path()};
    FileOps* files = access.files.get();
};

Bench& bench()
{
    static Bench b;
    return b;
}

void BM_ReadAllFiles(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        qsizetype chars = 0;
        QDirIterator it(b.book, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                chars += QString::fromUtf8(f.readAll()).size();
        }
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_ReadAllFiles)->Unit(benchmark::kMillisecond);

void BM_LoadWorkspace(benchmark::State& state)
{
    Bench& b = bench();
    UiStore ui;
    BookStore store(*b.files, ui);
    for (auto _ : state) {
        const Status loaded = QCoro::waitFor(store.loadWorkspace(b.book));
        if (!loaded.ok() || store.state().wordsByPath.size() != b.chapters.size())
            state.SkipWithError("the book did not load");
        benchmark::DoNotOptimize(store.state().totalWords);
    }
}
BENCHMARK(BM_LoadWorkspace)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterOneChange(benchmark::State& state)
{
    Bench& b = bench();
    UiStore ui;
    BookStore store(*b.files, ui);
    (void)QCoro::waitFor(store.loadWorkspace(b.book));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new chapter appears (the cached ones are not read again anyway).
        const QString path = b.book + QStringLiteral("/第1卷/新%1.md").arg(++n);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(syntheticChapter(3000, quint32(n)).toUtf8());
        f.close();
        state.ResumeTiming();
        QCoro::waitFor(store.refresh());
        benchmark::DoNotOptimize(store.state().totalWords);
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RefreshAfterOneChange)->Unit(benchmark::kMillisecond);

// One keystroke in the middle of a 200,000-character chapter.
void BM_UpdateContentKeystroke(benchmark::State& state)
{
    Bench& b = bench();
    const QString path = b.book + QStringLiteral("/长章.md");
    const QString base = syntheticChapter(200000, 7);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(base.toUtf8());
    f.close();
    UiStore ui;
    BookStore store(*b.files, ui);
    (void)QCoro::waitFor(store.loadWorkspace(b.book));
    store.openDoc(path);
    QString typed = base;
    typed.insert(base.size() / 2, QChar(u'字'));
    bool odd = false;
    for (auto _ : state) {
        store.updateContent(odd ? base : typed);
        odd = !odd;
    }
    store.closeAll();
    QFile::remove(path);
}
BENCHMARK(BM_UpdateContentKeystroke)->Unit(benchmark::kMicrosecond);

// The baseline of a keystroke: one plain count of the same chapter.
void BM_CountWordsChapter(benchmark::State& state)
{
    const QString text = syntheticChapter(200000, 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(countWords(text));
}
BENCHMARK(BM_CountWordsChapter)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    return runWithRatios(
        argc, argv,
        {{"open book / read all files", "BM_LoadWorkspace", "BM_ReadAllFiles", "", 1.5},
         {"refresh after one change / open book", "BM_RefreshAfterOneChange", "BM_LoadWorkspace", "", 0.2},
         // Well under a millisecond in absolute terms.
         {"keystroke in 200k chapter / one countWords of it", "BM_UpdateContentKeystroke", "BM_CountWordsChapter",
          "", 0}});
}
