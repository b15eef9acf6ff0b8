// Importing a novel kept as one .txt (6 MB in GB18030, 2,000 chapters in 40
// volumes): reading, detecting its encoding, splitting and writing every
// chapter file, against merely reading the file and writing 2,000 files of
// the same texts the way the program writes any file.

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <unicode/ucnv.h>

#include "bookgen.h"
#include "host/fileservice.h"
#include "host/permissionset.h"
#include "ratios.h"
#include "workspace/fileops.h"
#include "workspace/import/importsource.h"
#include "workspace/import/importwriter.h"

namespace {

// Encodes with ICU; 4 bytes per UTF-16 unit plus 4 is enough for any GB18030 output, and the
// result is empty if the conversion fails.
QByteArray toGb18030(const QString& text)
{
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("GB18030", &error);
    QByteArray bytes(text.size() * 4 + 4, Qt::Uninitialized);
    const int32_t n =
        ucnv_fromUChars(converter, bytes.data(), int32_t(bytes.size()),
                        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &error);
    ucnv_close(converter);
    // Keeps only the n bytes written, or none on error.
    bytes.truncate(U_SUCCESS(error) ? n : 0);
    return bytes;
}

struct Novel
{
    QTemporaryDir dir;
    QString book;
    QString source;
    AppFolders folders;
    PermissionSet permissions;
    std::unique_ptr<FileService> service;
    std::unique_ptr<FileOps> files;
    QStringList chapterTexts; // what the baseline writes
    // Counter that freshFolder increments, shared by both folder kinds.
    int run = 0;

    Novel()
    {
        book = dir.path() + QStringLiteral("/长夜");
        // Nothing generates this book, so its folder is made here for the imports to write into.
        QDir().mkpath(book);
        folders.data = folders.localData = dir.path() + QStringLiteral("/home");
        permissions = PermissionSet::standard(folders);
        service = std::make_unique<FileService>(permissions);
        files = std::make_unique<FileOps>(*service);
        QString text;
        // A volume heading comes before every 50th chapter: i = 0 opens 第1卷, i = 50 opens 第2卷 and
        // i = 1950 opens 第40卷, which gives 40 volumes.
        for (int i = 0; i < 2000; ++i) {
            if (i % 50 == 0)
                text += QStringLiteral("第%1卷 卷名\n\n").arg(i / 50 + 1);
            const QString body = syntheticChapter(1500, quint32(i));
            // Both %1 in each heading take the same number, so chapter 1 reads "第1章 标题1".
            text += QStringLiteral("第%1章 标题%1\n\n").arg(i + 1) + body + QStringLiteral("\n\n");
            // The baseline's copy of each chapter: its heading as a "# " line, the same body and
            // one trailing newline.
            chapterTexts.append(QStringLiteral("# 第%1章 标题%1\n\n").arg(i + 1) + body + u'\n');
        }
        source = dir.path() + QStringLiteral("/长夜.txt");
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(toGb18030(text));
    }

    // A folder no earlier run wrote into.
    QString freshFolder(const char* kind)
    {
        // The first call with "plain" gives book/plain-1; the counter is shared, so a later
        // "import" call gets the next number, and no run reuses a folder.
        return book + QStringLiteral("/%1-%2").arg(QLatin1String(kind)).arg(++run);
    }
};

Novel& novel()
{
    static Novel n;
    return n;
}

void BM_ReadAndWriteFiles(benchmark::State& state)
{
    Novel& n = novel();
    for (auto _ : state) {
        const QString folder = n.freshFolder("plain");
        QFile in(n.source);
        in.open(QIODevice::ReadOnly);
        // The bytes are read but never decoded; detecting the encoding is left to the import.
        benchmark::DoNotOptimize(in.readAll());
        QDir().mkpath(folder);
        for (qsizetype i = 0; i < n.chapterTexts.size(); ++i) {
            // Each file goes through QSaveFile, which writes a temporary file and replaces the
            // target on commit.
            QSaveFile out(folder + QStringLiteral("/第%1章.md").arg(i + 1));
            out.open(QIODevice::WriteOnly);
            out.write(n.chapterTexts[i].toUtf8());
            out.commit();
        }
        // Deleting the folder is kept out of the timing.
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
}
// Each of the five repetitions runs a single iteration.
BENCHMARK(BM_ReadAndWriteFiles)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_Import(benchmark::State& state)
{
    Novel& n = novel();
    for (auto _ : state) {
        const QString folder = n.freshFolder("import");
        // Plans from the service with default options; value() assumes that planning succeeded.
        const Result<ImportPlan> plan = planImport(*n.service, {n.source}, ImportOptions{});
        const ImportResult result = writeImport(*n.files, folder, plan.value());
        // Reports an error if any of the 2,000 chapter files was not written.
        if (result.written.size() != 2000 + 0)
            state.SkipWithError("the import did not write 2,000 files");
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    // Runs the whole benchmark under a fixed UTF-8 locale.
    qputenv("LC_ALL", "C.UTF-8");
    return runWithRatios(argc, argv,
                         {{"import 6 MB GB18030 .txt, 2,000 chapters / read it + write 2,000 files",
                           "BM_Import", "BM_ReadAndWriteFiles", "", 2.0}});
}
