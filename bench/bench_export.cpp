// EPUB export of a 2,000-chapter book against the least any zip export does:
// reading all its files and writing one zip of the same texts with libzip.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include "benchfiles.h"
#include "bookgen.h"
#include "ratios.h"
#include "workspace/export/exportjob.h"
#include "workspace/fileops.h"

namespace {

struct Book
{
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<BenchFiles> access;

    Book()
    {
        path = dir.path() + QStringLiteral("/长夜");
        generateBook(path, 2000, 40, 3000);
        access = std::make_unique<BenchFiles>(dir.path());
    }
};

Book& book()
{
    static Book b;
    return b;
}

// Every chapter read and decoded, then one deflated zip of the texts written to disk.
void BM_ReadAndZip(benchmark::State& state)
{
    Book& b = book();
    const QString out = b.dir.path() + QStringLiteral("/plain.zip");
    for (auto _ : state) {
        QList<QByteArray> texts;
        QStringList names;
        QDirIterator it(b.path, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.contains(QLatin1String("/.zentora/")))
                continue;
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            texts.append(QString::fromUtf8(f.readAll()).toUtf8());
            names.append(QDir(b.path).relativeFilePath(file));
        }
        int error = 0;
        zip_t* z = zip_open(out.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            zip_source_t* s = zip_source_buffer(z, texts[i].constData(), zip_uint64_t(texts[i].size()), 0);
            zip_file_add(z, names[i].toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        }
        zip_close(z);
    }
}
BENCHMARK(BM_ReadAndZip)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The program's EPUB export: the book read from disk in reading order, each
// chapter rendered with cmark-gfm into XHTML, the package written atomically.
void BM_EpubExport(benchmark::State& state)
{
    Book& b = book();
    const FileOps& files = *b.access->files;
    for (auto _ : state) {
        auto onDisk = readBookFromDisk(files, b.path);
        auto request = requestFromDisk(onDisk.value(), {});
        ExportRequest r = request.value();
        r.options.format = ExportFormat::Epub;
        r.outPath = b.dir.path() + QStringLiteral("/长夜.epub");
        const Status s = runExport(files, r);
        if (!s)
            state.SkipWithError(qPrintable(s.error()));
    }
}
BENCHMARK(BM_EpubExport)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    return runWithRatios(argc, argv,
                         {{"EPUB export of 2,000 chapters / read all + one libzip zip",
                           "BM_EpubExport",
                           "BM_ReadAndZip",
                           {},
                           2.0}});
}
