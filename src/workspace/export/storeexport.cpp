/*
 * Builds exports from the open book held by a BookStore. Chapter text comes from the editor for
 * the active document, from the store's cache when present, and from disk otherwise, so unsaved
 * edits reach every format. storeReadingOrder feeds that text to readingEntries and applies the
 * book's saved order; storeExportRequest turns a chosen list of rels into an ExportRequest.
 */
#include "storeexport.h"

#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/paths.h"

namespace {

// The editor's text for the active document, else the cached text, else the file.
QString chapterText(const BookStore& book, const QString& rel)
{
    const auto& s = book.state();
    // The active document is matched by comparing the joined path with activeDoc as strings. An
    // unreadable file gives empty text, and the chapter then exports with no body.
    const QString path = joinPath(s.workspacePath, rel);
    if (path == s.activeDoc)
        return s.content;
    if (book.isCached(path))
        return book.cachedText(path);
    if (auto doc = book.files().readDocument(path))
        return doc->text;
    return {};
}

} // namespace

QStringList storeReadingOrder(const BookStore& book)
{
    const auto entries =
        readingEntries(book.state().tree, [&book](const QString& rel) { return chapterText(book, rel); });
    return applySavedOrder(readingOrder(entries), book.state().readingOrder);
}

ExportRequest storeExportRequest(const BookStore& book, const QStringList& rels)
{
    const auto& s = book.state();
    ExportRequest r;
    r.bookFolder = s.workspacePath;
    // With no book title set, the last segment of the workspace path is used instead.
    r.book.title = s.bookTitle.isEmpty() ? s.workspacePath.section(QLatin1Char('/'), -1) : s.bookTitle;
    for (const QString& rel : rels)
        r.book.chapters.append(exportChapter(rel, chapterText(book, rel)));
    // Only the active document can be dirty here, so it is the only entry in unsaved. The source
    // archive uses unsaved to take its edited text instead of the file on disk.
    if (s.dirty && !s.activeDoc.isEmpty())
        r.unsaved.insert(relPath(s.activeDoc, s.workspacePath), s.content);
    return r;
}
