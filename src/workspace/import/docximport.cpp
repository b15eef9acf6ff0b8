/*
 * Turns a .docx into an ImportPlan: the document and style parts are read from the zip, style ids
 * are mapped to heading levels, and the document XML is then streamed once. Each paragraph gathers
 * its runs in a ParagraphText; at the paragraph's end it either joins the Builder's current lines
 * as Markdown or, as a heading, closes the current file and starts a chapter or a folder. Tables
 * and picture-like elements are tracked by depth so their content is skipped, and each outermost
 * one is counted for the plan's leftOut notes.
 */
#include "docximport.h"

#include <QHash>
#include <QXmlStreamReader>

#include <optional>

#include "host/ziparchive.h"
#include "workspace/paths.h"

namespace {

// A part of a few hundred megabytes is not a manuscript.
constexpr qint64 maxPartBytes = qint64(512) * 1024 * 1024;

// The level a paragraph carries once its style and outline level have been read.
enum class Level
{
    Body,
    Chapter, // Heading 1
    Folder,  // Heading 2
};

// Style ids of the document's Heading 1 and Heading 2, by their names (a
// document written in another language names the ids after its own words,
// but keeps the built-in names "heading 1" and "heading 2"), or by the
// outline level the style gives.
QHash<QString, Level> headingStyles(const QByteArray& styles)
{
    QHash<QString, Level> out;
    QXmlStreamReader xml(styles);
    // The id of the most recent style element, so a name or outlineLvl counts for the style around
    // it; elements before any style are ignored while it is empty.
    QString id;
    while (!xml.atEnd()) {
        // False at each closing tag; the loop just moves on, so every element in the file is
        // visited whatever its nesting.
        if (!xml.readNextStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("style")) {
            id = xml.attributes().value(QLatin1String("w:styleId")).toString();
        } else if (!id.isEmpty() && (name == QLatin1String("name") || name == QLatin1String("outlineLvl"))) {
            // Lowercased so "Heading 1" and "heading 1" both match; outline levels count from 0,
            // so 0 is the top heading and 1 the one below.
            const QString value = xml.attributes().value(QLatin1String("w:val")).toString().toLower();
            if (value == QLatin1String("heading 1") || (name == QLatin1String("outlineLvl") && value == QLatin1String("0")))
                out.insert(id, Level::Chapter);
            else if (value == QLatin1String("heading 2") ||
                     (name == QLatin1String("outlineLvl") && value == QLatin1String("1")))
                out.insert(id, Level::Folder);
        }
    }
    // The ids Word gives them in English, when styles.xml is missing.
    if (!out.contains(QStringLiteral("Heading1")))
        out.insert(QStringLiteral("Heading1"), Level::Chapter);
    // Only an absent id is added, so a document's own mapping for "Heading1" or "Heading2" is
    // never overwritten.
    if (!out.contains(QStringLiteral("Heading2")))
        out.insert(QStringLiteral("Heading2"), Level::Folder);
    return out;
}

// A toggle such as a bold element with no w:val is on; "0", "false" or "none" turn it off, and any
// other value leaves it on.
bool isOn(const QXmlStreamAttributes& attributes)
{
    const auto value = attributes.value(QLatin1String("w:val"));
    return value.isEmpty() ||
           (value != QLatin1String("0") && value != QLatin1String("false") && value != QLatin1String("none"));
}

// One paragraph as Markdown: runs of the same emphasis are joined before
// they are marked, so "**a****b**" never appears.
class ParagraphText
{
public:
    void add(const QString& text, bool bold, bool italic)
    {
        if (text.isEmpty())
            return;
        // Adjacent runs with equal flags merge: bold "a" then bold "b" become one run "ab", marked
        // "**ab**".
        if (!m_runs.isEmpty() && m_runs.last().bold == bold && m_runs.last().italic == italic)
            m_runs.last().text += text;
        else
            m_runs.append({text, bold, italic});
    }
    QString markdown() const
    {
        QString out;
        for (const Run& run : m_runs) {
            // Marks hug the text: white space at the edges stays outside them.
            const QString core = run.text.trimmed();
            // A run that is only white space, or has no emphasis, is copied as it is, since marks
            // around nothing would leave "****".
            if (core.isEmpty() || (!run.bold && !run.italic)) {
                out += run.text;
                continue;
            }
            // trimmed removes only the edges, so the first match of core sits right after the
            // leading white space: "  hi " gives lead 2 and "  **hi** ".
            const qsizetype lead = run.text.indexOf(core);
            const QString mark = run.bold && run.italic ? QStringLiteral("***")
                                 : run.bold             ? QStringLiteral("**")
                                                        : QStringLiteral("*");
            out += run.text.left(lead) + mark + core + mark + run.text.mid(lead + core.size());
        }
        return out;
    }
    // The text without marks, used for heading paragraphs.
    QString plain() const
    {
        QString out;
        for (const Run& run : m_runs)
            out += run.text;
        return out;
    }

private:
    struct Run
    {
        QString text;
        bool bold = false;
        bool italic = false;
    };
    QList<Run> m_runs;
};

// Holds the current file's lines, folder and title, and turns them into an ImportFile whenever a
// heading or the end of the document closes them; it starts as the book's preface.
struct Builder
{
    ImportPlan plan;
    QString folder;
    QString title = prefaceTitle;
    bool preface = true;
    QStringList lines;

    void close()
    {
        const QString joined = lines.join(u'\n');
        const QStringView body = trimBlankLines(joined);
        lines.clear();
        // An empty preface is dropped, but an empty chapter still becomes a file, so a heading
        // with nothing after it is kept.
        if (preface && body.isEmpty())
            return;
        ImportFile file;
        file.folder = folder;
        file.title = title;
        file.preface = preface;
        file.words = countWords(body);
        // A preface's text is its body plus a newline; a chapter's is built by chapterFileText
        // from its title and body.
        file.text = preface ? body.toString() + u'\n' : chapterFileText(title, body);
        // Only a preface outside every folder becomes the plan's preface; a folder's preface stays
        // a file only.
        if (preface && folder.isEmpty())
            plan.preface = body.toString();
        plan.files.append(std::move(file));
    }
    void heading(Level level, const QString& text)
    {
        // Pending lines are closed under the old folder and title before either changes.
        close();
        if (level == Level::Folder) {
            // A folder heading opens that folder's own preface for the text before its first
            // chapter; a chapter heading keeps the folder it is in.
            folder = text;
            title = volumePrefaceTitle;
            preface = true;
        } else {
            title = text;
            preface = false;
        }
    }
};

} // namespace

Result<ImportPlan> readDocx(const QByteArray& bytes)
{
    // When zip reading is unavailable, the reason given becomes the failure.
    if (const auto why = Zip::unavailable())
        return Result<ImportPlan>::failure(*why);
    const auto parts = Zip::readEntries(bytes, {"word/document.xml", "word/styles.xml"}, maxPartBytes);
    if (!parts)
        return Result<ImportPlan>::failure(QStringLiteral("不是 .docx 文件 Not a .docx file"));
    // The parts come back in the order the names were asked for, one optional each: [0] the
    // document, [1] the styles.
    const std::optional<QByteArray>& document = parts.value()[0];
    if (!document)
        return Result<ImportPlan>::failure(QStringLiteral("文件中没有 Word 正文 No Word document inside"));
    // Without styles.xml an empty part is parsed, leaving only the built-in Heading1 and Heading2
    // ids.
    const QHash<QString, Level> styles = headingStyles(parts.value()[1].value_or(QByteArray()));

    Builder builder;
    int pictures = 0, tables = 0;
    QXmlStreamReader xml(*document);
    int tableDepth = 0;
    int skipDepth = 0; // inside something left out (a picture's or a box's own paragraphs)
    ParagraphText paragraph;
    Level level = Level::Body;
    bool bold = false, italic = false, inRun = false;
    while (!xml.atEnd()) {
        // name() is the local name, so the "w:" prefix plays no part here, while attributes are
        // looked up by their full "w:" names.
        const auto token = xml.readNext();
        const auto name = xml.name();
        if (token == QXmlStreamReader::StartElement) {
            if (name == QLatin1String("tbl")) {
                // Only an outermost table outside any skipped element is counted; a nested table
                // adds depth but no count.
                if (tableDepth++ == 0 && skipDepth == 0)
                    ++tables;
            } else if (name == QLatin1String("drawing") || name == QLatin1String("pict") ||
                       name == QLatin1String("object")) {
                // Counted only at its outermost level and outside tables, so a picture inside a
                // table is not counted.
                if (skipDepth++ == 0 && tableDepth == 0)
                    ++pictures;
            }
            // The counted element and everything inside it are skipped, paragraphs included, so
            // table and text-box text is not imported.
            if (tableDepth > 0 || skipDepth > 0)
                continue;
            if (name == QLatin1String("p")) {
                paragraph = ParagraphText();
                // Every paragraph starts as body; the style or outline level in its properties may
                // raise it.
                level = Level::Body;
            } else if (name == QLatin1String("pStyle")) {
                // An unknown style id falls back to Body.
                level = styles.value(xml.attributes().value(QLatin1String("w:val")).toString(), Level::Body);
            } else if (name == QLatin1String("outlineLvl") && level == Level::Body) {
                // Reached only when the style gave no heading, so Heading 1 with outline level 1
                // stays a chapter.
                const auto value = xml.attributes().value(QLatin1String("w:val"));
                level = value == QLatin1String("0")   ? Level::Chapter
                        : value == QLatin1String("1") ? Level::Folder
                                                        : Level::Body;
            } else if (name == QLatin1String("r")) {
                inRun = true;
                // Emphasis resets with each run; the bold and italic elements in its properties
                // set it again.
                bold = italic = false;
            } else if (inRun && name == QLatin1String("b")) {
                bold = isOn(xml.attributes());
            } else if (inRun && name == QLatin1String("i")) {
                italic = isOn(xml.attributes());
            } else if (inRun && name == QLatin1String("t")) {
                // readElementText reads up to the text element's end tag, so that end never
                // reaches the loop.
                paragraph.add(xml.readElementText(), bold, italic);
            } else if (inRun && name == QLatin1String("tab")) {
                paragraph.add(QStringLiteral("\t"), bold, italic);
            } else if (inRun && (name == QLatin1String("br") || name == QLatin1String("cr"))) {
                // A line break stays within the paragraph's single line entry as a newline.
                paragraph.add(QStringLiteral("\n"), bold, italic);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == QLatin1String("tbl")) {
                --tableDepth;
                // A table's end is handled before the depth test, so its closing tag always lowers
                // the depth.
                continue;
            }
            if (name == QLatin1String("drawing") || name == QLatin1String("pict") ||
                name == QLatin1String("object")) {
                --skipDepth;
                continue;
            }
            // Ends inside skipped content change nothing.
            if (tableDepth > 0 || skipDepth > 0)
                continue;
            if (name == QLatin1String("r")) {
                inRun = false;
            } else if (name == QLatin1String("p")) {
                if (level == Level::Body) {
                    // Body paragraphs are kept even when empty, which keeps the document's blank
                    // lines.
                    builder.lines.append(paragraph.markdown());
                } else {
                    // Marks are dropped and white space collapsed: "  Chapter\n One " becomes
                    // "Chapter One".
                    const QString text = paragraph.plain().simplified();
                    // An empty heading paragraph becomes a blank line instead of starting a file.
                    if (text.isEmpty())
                        builder.lines.append(QString());
                    else
                        builder.heading(level, text);
                }
            }
        }
    }
    // An XML error discards everything built so far.
    if (xml.hasError())
        return Result<ImportPlan>::failure(
            QStringLiteral("Word 正文无法读取 The document cannot be read: %1").arg(xml.errorString()));
    // No heading follows the last file, so it is closed here.
    builder.close();
    ImportPlan plan = std::move(builder.plan);
    // Each count becomes one note, e.g. 3 pictures give "3 个图片或图形 images and drawings".
    if (pictures > 0)
        plan.leftOut.append(QStringLiteral("%1 个图片或图形 images and drawings").arg(pictures));
    if (tables > 0)
        plan.leftOut.append(QStringLiteral("%1 个表格 tables").arg(tables));
    return plan;
}
