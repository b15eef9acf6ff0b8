// Opening a book (tree and every chapter's count) against merely reading its
// files, and the word count against plain passes over the same text.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "bookgen.h"
#include "host/fileservice.h"
#include "host/permissionset.h"
#include "ratios.h"
#include "workspace/fileops.h"
#include "workspace/filetree.h"
#include "workspace/paths.h"

namespace {

// Holds the generated book and a separate 6-million-unit text, built once and shared by the
// benchmarks below.
struct Book
{
    QTemporaryDir dir;
    QString path;
    AppFolders folders;
    PermissionSet permissions;
    // Created in the constructor after permissions is set; files refers to *service, and because
    // files is declared later it is destroyed first.
    std::unique_ptr<FileService> service;
    std::unique_ptr<FileOps> files;
    QString text; // about 6 million characters
    QString textFile;

    Book()
    {
        path = dir.path() + QStringLiteral("/长夜");
        generateBook(path, 2000, 40, 3000);
        // Both data folders point into the temporary directory.
        folders.data = folders.localData = dir.path() + QStringLiteral("/home");
        permissions = PermissionSet::standard(folders);
        service = std::make_unique<FileService>(permissions);
        files = std::make_unique<FileOps>(*service);
        // Each piece is seeded with the current length, so no two pieces are alike; the last one
        // overshoots, and the truncate cuts the text to exactly 6,000,000 UTF-16 units.
        while (text.size() < 6'000'000)
            text += syntheticChapter(3000, quint32(text.size()));
        text.truncate(6'000'000);
        textFile = dir.path() + QStringLiteral("/all.txt");
        QFile f(textFile);
        f.open(QIODevice::WriteOnly);
        // Written as UTF-8, which is the form wc reads.
        f.write(text.toUtf8());
    }
};

Book& book()
{
    static Book b;
    return b;
}

void BM_ReadAllFiles(benchmark::State& state)
{
    Book& b = book();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAllFiles(b.path));
}
BENCHMARK(BM_ReadAllFiles)->Unit(benchmark::kMillisecond);

void BM_BuildTreeAndCount(benchmark::State& state)
{
    Book& b = book();
    for (auto _ : state) {
        const FileTree tree = buildTree(*b.files, b.path);
        qsizetype total = 0;
        for (const FileNode* chapter : listChapters(tree))
            total += countWords(b.files->readText(chapter->path).value_or(QString()));
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BuildTreeAndCount)->Unit(benchmark::kMillisecond);

void BM_PlainPass(benchmark::State& state)
{
    const QString& text = book().text;
    for (auto _ : state) {
        qsizetype sum = 0;
        // A bare loop over the same units that countWords reads: each unit above 0x20 adds one, so
        // a surrogate pair counts twice.
        for (const QChar c : text)
            sum += c.unicode() > 0x20;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

void BM_CountWords(benchmark::State& state)
{
    const QString& text = book().text;
    for (auto _ : state)
        benchmark::DoNotOptimize(countWords(text));
}
BENCHMARK(BM_CountWords)->Unit(benchmark::kMillisecond);

// `wc -m` on the same text as UTF-8, process start included.
void BM_WcM(benchmark::State& state)
{
    const QString file = book().textFile;
    for (auto _ : state) {
        QProcess wc;
        // The time includes starting the process; waitForFinished uses Qt's default timeout, and
        // the output is read so the work is used.
        wc.start(QStringLiteral("wc"), {QStringLiteral("-m"), file});
        wc.waitForFinished();
        benchmark::DoNotOptimize(wc.readAllStandardOutput());
    }
}
BENCHMARK(BM_WcM)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The wc child inherits this environment, so -m counts UTF-8 characters rather than bytes.
    qputenv("LC_ALL", "C.UTF-8");
    return runWithRatios(
        argc, argv,
        {{"open book (tree + counts) / read all files", "BM_BuildTreeAndCount", "BM_ReadAllFiles"},
         {"countWords / plain pass over 6M UTF-16 units", "BM_CountWords", "BM_PlainPass"},
         {"countWords / wc -m on the same text", "BM_CountWords", "BM_WcM"}});
}
