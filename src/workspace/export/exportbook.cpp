/*
 * Maps the command-line format and encoding names, turns a chapter file's text into an
 * ExportChapter, and builds the reading entries the reading order is computed from.
 * readBookFromDisk links these together: it builds the file tree, reads the text of every chapter,
 * takes the saved order from ".zentora/project.json" when that file parses, and applies it to the
 * order derived from readingEntries. The same firstHeadingLine rule picks both the chapter title
 * and the heading shown in reading entries.
 */
#include "exportbook.h"

#include <QFileInfo>

#include "bookmarkdown.h"
#include "workspace/fileops.h"
#include "workspace/paths.h"
#include "workspace/projectrecord.h"

std::optional<ExportFormat> exportFormatNamed(const QString& name)
{
    static const QHash<QString, ExportFormat> names{
        {QStringLiteral("txt"), ExportFormat::Txt},           {QStringLiteral("epub"), ExportFormat::Epub},
        {QStringLiteral("docx"), ExportFormat::Docx},         {QStringLiteral("md"), ExportFormat::Markdown},
        {QStringLiteral("zip"), ExportFormat::SourceArchive},
    };
    // The lookup lower-cases the name first, so "EPUB" and "Epub" both give Epub; an unknown name
    // gives nullopt.
    if (auto it = names.constFind(name.toLower()); it != names.cend())
        return *it;
    return std::nullopt;
}

// The inverse of the names table in exportFormatNamed.
QString exportFormatSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Txt:
        return QStringLiteral("txt");
    case ExportFormat::Epub:
        return QStringLiteral("epub");
    case ExportFormat::Docx:
        return QStringLiteral("docx");
    case ExportFormat::Markdown:
        return QStringLiteral("md");
    case ExportFormat::SourceArchive:
        return QStringLiteral("zip");
    }
    return {};
}

std::optional<TextEncoding> textEncodingNamed(const QString& name)
{
    // Matching ignores case: "UTF8", "utf-8", "UTF-8-BOM" and "GB18030" are recognised, and
    // anything else gives nullopt.
    const QString n = name.toLower();
    if (n == QLatin1String("utf-8") || n == QLatin1String("utf8"))
        return TextEncoding::Utf8;
    if (n == QLatin1String("utf-8-bom"))
        return TextEncoding::Utf8Bom;
    if (n == QLatin1String("gb18030"))
        return TextEncoding::Gb18030;
    return std::nullopt;
}

QString exportCancelledText()
{
    return QStringLiteral("导出已取消 Export cancelled");
}

QString firstHeadingLine(const QString& text)
{
    // Only the opening lines: a heading further down is part of the chapter.
    qsizetype start = 0;
    // Looks at no more than five lines and stops at the first non-blank one. "\n  \n# 第一章\n…"
    // gives "# 第一章", while "正文\n# 标题" gives "" because text comes before the heading. Leading
    // spaces before '#' are allowed because each line is trimmed.
    for (int lines = 0; lines < 5 && start < text.size(); ++lines) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(start, end - start).trimmed();
        if (line.startsWith(QLatin1Char('#')))
            return line.toString();
        if (!line.isEmpty())
            return {};
        start = end + 1;
    }
    return {};
}

ExportChapter exportChapter(const QString& rel, const QString& text)
{
    ExportChapter c;
    c.rel = rel;
    c.volume = volumeOf(rel);
    const QString heading = headingText(firstHeadingLine(text));
    if (!heading.isEmpty()) {
        // Blank lines before the heading can hold no '#', so the first '#' in the text is on the
        // heading line. The body starts after that line, and a heading on the last line with no
        // newline leaves the body empty.
        const qsizetype at = text.indexOf(QLatin1Char('#'));
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), at);
        c.title = heading;
        c.body = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);
    } else {
        // Without a usable heading, the title is the file name with a ".md" ending of any case
        // removed ("卷一/序章.MD" gives "序章"), and the whole text is the body.
        QString name = rel.section(QLatin1Char('/'), -1);
        if (name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
            name.chop(3);
        c.title = name;
        c.body = text;
    }
    return c;
}

QString volumeOf(const QString& rel)
{
    // "卷一/a.md" and "卷一/b/c.md" both give "卷一"; "a.md" gives "".
    const qsizetype slash = rel.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : rel.left(slash);
}

namespace {

bool isChapterFile(const FileNode& n)
{
    return !n.isDir && !n.outside && n.name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive);
}

// Recurses through the tree, skipping nodes outside the book and any folder named ".zentora" at
// any depth. A folder is kept only if it holds at least one chapter somewhere below it, and textOf
// is called once per chapter file.
QList<ReadingEntry> entriesBelow(const QList<FileNode>& nodes,
                                 const std::function<QString(const QString& rel)>& textOf)
{
    QList<ReadingEntry> out;
    for (const FileNode& n : nodes) {
        if (n.outside)
            continue;
        if (n.isDir) {
            if (n.name == QLatin1String(".zentora"))
                continue;
            ReadingEntry e{n.rel, n.name, {}, true, entriesBelow(n.children, textOf)};
            if (!e.children.isEmpty())
                out.append(std::move(e));
        } else if (isChapterFile(n)) {
            out.append(ReadingEntry{n.rel, n.name, firstHeadingLine(textOf(n.rel)), false, {}});
        }
    }
    return out;
}

} // namespace

QList<ReadingEntry> readingEntries(const FileTree& tree,
                                   const std::function<QString(const QString& rel)>& textOf)
{
    return entriesBelow(tree, textOf);
}

// Fails on a missing or unreadable folder, and on the first chapter that cannot be read. A missing
// or unparseable project record only means no saved order. The book title is the folder's name.
Result<BookOnDisk> readBookFromDisk(const FileOps& files, const QString& folder)
{
    const QString book = normalizePath(QFileInfo(folder).absoluteFilePath());
    if (!QFileInfo(book).isDir())
        return Result<BookOnDisk>::failure(QStringLiteral("no book folder at %1").arg(folder));
    auto reader = files.folderReader(book);
    if (!reader)
        return Result<BookOnDisk>::failure(QStringLiteral("the book folder %1 cannot be read").arg(folder));
    BookOnDisk out;
    out.folder = book;
    out.title = QFileInfo(book).fileName();
    out.tree = buildTree(files, book);
    for (const FileNode* chapter : listChapters(out.tree)) {
        auto doc = FileOps::readDocument(*reader, chapter->rel);
        if (!doc)
            return Result<BookOnDisk>::failure(QStringLiteral("cannot read %1").arg(chapter->rel));
        out.texts.insert(chapter->rel, doc->text);
    }
    QStringList saved;
    if (auto record = files.readText(joinPath(book, QStringLiteral(".zentora/project.json"))))
        if (auto parsed = parseProjectRecord(record->toUtf8()))
            saved = parsed->readingOrder;
    const auto entries = readingEntries(out.tree, [&](const QString& rel) { return out.texts.value(rel); });
    out.order = applySavedOrder(readingOrder(entries), saved);
    return out;
}
