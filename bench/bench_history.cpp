// The chapter history: recording one state of a long chapter against writing
// the chapter file, the hunk diff of two long texts with scattered changes,
// and the size of a 2,000-chapter book's history after a simulated year of
// work, pruned as the program prunes it, against the book's own size.

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "bookgen.h"
#include "host/fileservice.h"
#include "host/permissionset.h"
#include "ratios.h"
#include "workspace/fileops.h"
#include "workspace/historyrepo.h"
#include "workspace/textdiff.h"

namespace {

constexpr qint64 minuteMs = 60 * 1000;
constexpr qint64 dayMs = 24 * 60 * minuteMs;

// `text` with `changes` edits spread over it: a character replaced, a short
// clause inserted or a few characters taken out, in turn.
QString scatterChanges(QString text, int changes, quint32 seed)
{
    QRandomGenerator random(seed);
    const qsizetype step = text.size() / (changes + 1);
    for (int i = changes; i >= 1; --i) {
        const qsizetype at = step * i + random.bounded(int(step / 2));
        switch (i % 3) {
        case 0:
            text.replace(at, 1, QStringLiteral("改"));
            break;
        case 1:
            text.insert(at, QStringLiteral("，他忽然停下脚步"));
            break;
        default:
            text.remove(at, 4);
            break;
        }
    }
    return text;
}

void BM_WriteChapter(benchmark::State& state)
{
    QTemporaryDir dir;
    AppFolders folders;
    const PermissionSet permissions = PermissionSet::standard(folders);
    FileService service(permissions);
    FileOps files(service);
    const QString text = syntheticChapter(int(state.range(0)), 7);
    const QString path = dir.path() + QStringLiteral("/第1章.md");
    for (auto _ : state)
        benchmark::DoNotOptimize(files.writeText(path, text));
}
BENCHMARK(BM_WriteChapter)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_RecordState(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::unique_ptr<HistoryRepo> owned = HistoryRepo::open(dir.path());
    HistoryRepo& repo = *owned;
    const QString base = syntheticChapter(int(state.range(0)), 7);
    qint64 ms = 1'700'000'000'000;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each state differs from the one before, as a recorded state does.
        const QString text = base + QString::number(++n);
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            repo.record(QStringLiteral("正文/第1章.md"), text, QStringLiteral("自动保存"), ms));
        ms += 10 * minuteMs;
    }
}
BENCHMARK(BM_RecordState)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_Diff50Changes(benchmark::State& state)
{
    const QString before = syntheticChapter(int(state.range(0)), 11);
    const QString after = scatterChanges(before, 50, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(diffHunks(before, after));
    state.counters["hunks"] = double(diffHunks(before, after).size());
}
BENCHMARK(BM_Diff50Changes)->Arg(200000)->Unit(benchmark::kMillisecond);

// A year of work on a 2,000-chapter book: 1,500 chapters exist at the start
// and 500 are written during the year (a new one most days, recorded every 10
// minutes of a two-hour session), three older chapters are revised each day
// and one is changed by the assistant. The book is opened, and so pruned,
// every week.
void BM_HistoryAfterYear(benchmark::State& state)
{
    constexpr int existing = 1500;
    constexpr int written = 500;
    constexpr int chars = 3000;
    for (auto _ : state) {
        QTemporaryDir dir;
        const std::unique_ptr<HistoryRepo> owned = HistoryRepo::open(dir.path());
        HistoryRepo& repo = *owned;
        QList<QString> texts;
        for (int i = 0; i < existing; ++i)
            texts.append(syntheticChapter(chars, quint32(i)));
        QRandomGenerator random(42);
        const qint64 start = 1'700'000'000'000;
        int states = 0;
        const auto record = [&](int chapter, const QString& cause, qint64 ms) {
            const QString rel = QStringLiteral("第%1卷/第%2章.md").arg(chapter / 100 + 1).arg(chapter + 1);
            if (repo.record(rel, texts[chapter], cause, ms).valueOr(false))
                ++states;
        };
        for (int day = 0; day < 365; ++day) {
            const qint64 morning = start + day * dayMs;
            // A new chapter, written in pieces across a session.
            if (texts.size() < existing + written && day % 3 != 2) {
                const int chapter = int(texts.size());
                const QString whole = syntheticChapter(chars, quint32(chapter));
                texts.append(QString());
                for (int step = 1; step <= 12; ++step) {
                    texts[chapter] = whole.left(whole.size() * step / 12);
                    record(chapter, QStringLiteral("自动保存"), morning + step * 10 * minuteMs);
                }
            }
            // Revisions: the text before, then after.
            for (int r = 0; r < 3; ++r) {
                const int chapter = random.bounded(int(texts.size()));
                const qint64 at = morning + (3 + r) * 60 * minuteMs;
                record(chapter, QStringLiteral("开始编辑"), at);
                texts[chapter] = scatterChanges(texts[chapter], 3, random.generate());
                record(chapter, QStringLiteral("关闭标签"), at + 20 * minuteMs);
            }
            // The assistant rewrites a chapter.
            const int chapter = random.bounded(int(texts.size()));
            record(chapter, QStringLiteral("AI 写入"), morning + 8 * 60 * minuteMs);
            texts[chapter] = scatterChanges(texts[chapter], 10, random.generate());
            if (day % 7 == 6)
                repo.prune(morning + dayMs);
        }
        repo.prune(start + 365 * dayMs);
        qint64 bookBytes = 0;
        for (const QString& t : texts)
            bookBytes += t.toUtf8().size();
        const qint64 historyBytes = repo.sizeOnDisk();
        state.counters["states"] = states;
        state.counters["book_MB"] = double(bookBytes) / 1e6;
        state.counters["history_MB"] = double(historyBytes) / 1e6;
        state.counters["history_to_book"] = double(historyBytes) / double(bookBytes);
    }
}
BENCHMARK(BM_HistoryAfterYear)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runWithRatios(argc, argv,
                         {{"recording a state / writing the chapter (200k characters)",
                           "BM_RecordState/200000", "BM_WriteChapter/200000"},
                          {"hunk diff, 50 changes / writing the chapter (200k characters)",
                           "BM_Diff50Changes/200000", "BM_WriteChapter/200000"}});
}
