#pragma once

#include <QByteArray>

#include "exportbook.h"

// The export formats, each building the whole file in memory. They check
// `progress.cancelled()` between chapters and answer exportCancelledText()
// when it is set.

// Plain text for serial platforms: titles on lines of their own, in the
// chosen encoding and line break, laid out when asked ("一键排版").
Result<QByteArray> writeTxt(const ExportBook& book, const ExportOptions& options,
                            const ExportProgress& progress);
// One Markdown file: "# " book title, "## " per chapter ("# " per volume).
Result<QByteArray> writeMarkdownBook(const ExportBook& book, const ExportProgress& progress);
// EPUB 3: one XHTML document per chapter, a navigation document by volume and chapter.
Result<QByteArray> writeEpub(const ExportBook& book, const ExportProgress& progress);
// WordprocessingML: a Heading 1 per chapter on a new page, first-line indents,
// the chosen East Asian font, page numbers in the footer.
Result<QByteArray> writeDocx(const ExportBook& book, const ExportOptions& options,
                             const ExportProgress& progress);

// One file of the source archive: its path in the book and its bytes.
struct SourceFile
{
    QString rel;
    QByteArray bytes;
};
// A zip of the given files under their paths, in a folder named after the book.
Result<QByteArray> writeSourceArchive(const QString& bookTitle, const QList<SourceFile>& files,
                                      const ExportProgress& progress);

// `text` in `encoding`; GB18030 through ICU. nullopt when a character has no
// form in the encoding.
std::optional<QByteArray> encodeText(const QString& text, TextEncoding encoding);
