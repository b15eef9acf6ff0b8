/*
 * Runs one export: runExport checks the destination and the chapter list, buildBytes picks the
 * writer for the chosen format, and the finished bytes are written to outPath only if the build
 * succeeded and was not cancelled. The source-archive format is handled here, not in a writer,
 * because it needs the file service: each file comes from the unsaved edits when present, else
 * from disk as raw bytes. requestFromDisk turns a BookOnDisk into a request, optionally limited to
 * one volume.
 */
#include "exportjob.h"

#include <QFileInfo>

#include "exportwriters.h"
#include "workspace/fileops.h"
#include "workspace/paths.h"

namespace {

// What goes into an archive from ".zentora" when the author asks for it.
const QStringList bookDataFiles{QStringLiteral(".zentora/project.json"), QStringLiteral(".zentora/rules.md"),
                                QStringLiteral(".zentora/chats.json")};

Result<QByteArray> archiveBytes(const FileOps& files, const ExportRequest& request,
                                const ExportProgress& progress)
{
    QList<SourceFile> sources;
    // Checked once per file, before it is read.
    for (const QString& rel : sourceArchiveFiles(request)) {
        if (progress.cancelled())
            return Result<QByteArray>::failure(exportCancelledText());
        // An unsaved edit replaces the file on disk and is stored as UTF-8, whatever encoding the
        // file on disk uses.
        if (auto it = request.unsaved.constFind(rel); it != request.unsaved.cend()) {
            sources.append(SourceFile{rel, it->toUtf8()});
            continue;
        }
        // Files as they lie on disk, in whatever encoding they were written.
        auto bytes = files.service().readFile(joinPath(request.bookFolder, rel));
        // A missing book-data file is skipped, while an unreadable chapter fails the whole
        // archive.
        if (bytes)
            sources.append(SourceFile{rel, bytes.value()});
        else if (!bookDataFiles.contains(rel))
            return Result<QByteArray>::failure(QStringLiteral("cannot read %1: %2").arg(rel, bytes.error()));
    }
    return writeSourceArchive(request.book.title, sources, progress);
}

Result<QByteArray> buildBytes(const FileOps& files, const ExportRequest& request,
                              const ExportProgress& progress)
{
    const ExportOptions& o = request.options;
    switch (o.format) {
    case ExportFormat::Txt:
        return writeTxt(request.book, o, progress);
    case ExportFormat::Markdown:
        return writeMarkdownBook(request.book, progress);
    case ExportFormat::Epub:
        return writeEpub(request.book, progress);
    case ExportFormat::Docx:
        return writeDocx(request.book, o, progress);
    case ExportFormat::SourceArchive:
        return archiveBytes(files, request, progress);
    }
    return Result<QByteArray>::failure(QStringLiteral("unknown format"));
}

// Compares normalized absolute paths. The '/' suffix keeps a sibling such as
// "book/.zentora-old/x.txt" from matching "book/.zentora", while "book/.zentora" itself and
// anything under it do match.
bool isInsideBookData(const QString& out, const QString& book)
{
    const QString data = normalizePath(joinPath(book, QStringLiteral(".zentora")));
    const QString path = normalizePath(QFileInfo(out).absoluteFilePath());
    return path == data || path.startsWith(data + QLatin1Char('/'));
}

} // namespace

QStringList sourceArchiveFiles(const ExportRequest& request)
{
    QStringList rels;
    for (const ExportChapter& c : request.book.chapters)
        rels.append(c.rel);
    if (request.options.includeBookData)
        rels += bookDataFiles;
    return rels;
}

// Cheap checks come first so nothing is built for a request that cannot be written. The bookData
// check is skipped when no book folder is given.
Status runExport(const FileOps& files, const ExportRequest& request, const ExportProgress& progress)
{
    if (request.outPath.trimmed().isEmpty())
        return Status::failure(QStringLiteral("没有选择导出位置 No destination chosen"));
    if (!request.bookFolder.isEmpty() && isInsideBookData(request.outPath, request.bookFolder))
        return Status::failure(
            QStringLiteral("不能导出到 .zentora 文件夹 Cannot export into the .zentora folder"));
    if (request.book.chapters.isEmpty())
        return Status::failure(QStringLiteral("没有可导出的章节 No chapters to export"));
    auto bytes = buildBytes(files, request, progress);
    if (!bytes)
        return bytes.status();
    // A cancel that arrives after the writer finished still stops the write.
    if (progress.cancelled())
        return Status::failure(exportCancelledText());
    return files.service().writeFile(request.outPath, bytes.value());
}

// An empty volume takes every chapter in book.order. A named volume that matches no chapter fails
// here. An order with no chapters at all passes through and is refused later by runExport.
Result<ExportRequest> requestFromDisk(const BookOnDisk& book, const QString& volume)
{
    ExportRequest r;
    r.bookFolder = book.folder;
    r.book.title = book.title;
    for (const QString& rel : book.order) {
        if (!volume.isEmpty() && volumeOf(rel) != volume)
            continue;
        r.book.chapters.append(exportChapter(rel, book.texts.value(rel)));
    }
    if (!volume.isEmpty() && r.book.chapters.isEmpty())
        return Result<ExportRequest>::failure(QStringLiteral("the book has no volume named %1").arg(volume));
    return r;
}
