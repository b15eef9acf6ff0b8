#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

#include "host/status.h"
#include "workspace/filetree.h"
#include "workspace/readingorder.h"

class FileOps;

// One chapter as it goes into an export.
struct ExportChapter
{
    QString rel;    // relative to the book folder
    QString volume; // its top-level folder; empty for a chapter at the top
    QString title;  // the chapter's leading heading, else its file name without ".md"
    QString body;   // the Markdown after that heading
};

struct ExportBook
{
    QString title;
    QString author;                // may be empty
    QList<ExportChapter> chapters; // in reading order
};

enum class ExportFormat
{
    Txt,
    Epub,
    Docx,
    Markdown,
    SourceArchive,
};

enum class TextEncoding
{
    Utf8,
    Utf8Bom,
    Gb18030,
};

struct ExportOptions
{
    ExportFormat format = ExportFormat::Txt;
    // TXT
    TextEncoding encoding = TextEncoding::Utf8;
    bool layout = false; // "一键排版": indented paragraphs, one blank line between, marks removed
    bool crlf = false;
    // DOCX: the East Asian body font
    QString docxFont = QStringLiteral("宋体");
    // Source archive: the book's own data (.zentora) goes in too
    bool includeBookData = false;
};

// The command-line names ("txt", "epub", "docx", "md", "zip") and the file endings.
std::optional<ExportFormat> exportFormatNamed(const QString& name);
QString exportFormatSuffix(ExportFormat format);
std::optional<TextEncoding> textEncodingNamed(const QString& name);

// Progress of a running export and the author's cancel, both safe across threads.
struct ExportProgress
{
    std::function<void(qsizetype done, qsizetype total)> report; // may be empty
    const std::atomic<bool>* cancel = nullptr;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    void operator()(qsizetype done, qsizetype total) const
    {
        if (report)
            report(done, total);
    }
};

// What "cancelled" reads as in a Status.
QString exportCancelledText();

// A chapter made from its file: a leading ATX heading is its title (and
// leaves the body); otherwise the file name without its ending.
ExportChapter exportChapter(const QString& rel, const QString& text);

// The book's chapters (the .md files outside ".zentora") as entries for
// readingOrder, the first heading of each read through `textOf(rel)`.
QList<ReadingEntry> readingEntries(const FileTree& tree,
                                   const std::function<QString(const QString& rel)>& textOf);
// The first heading line of `text` among its first lines, or "".
QString firstHeadingLine(const QString& text);
// The top-level folder of `rel`, "" for a file at the top.
QString volumeOf(const QString& rel);

// A whole book read from disk, for exports without a window: the tree, every
// chapter's text (rel → text), the chapters in reading order with the
// author's saved order applied.
struct BookOnDisk
{
    QString folder;
    QString title;
    FileTree tree;
    QHash<QString, QString> texts;
    QStringList order;
};
Result<BookOnDisk> readBookFromDisk(const FileOps& files, const QString& folder);
