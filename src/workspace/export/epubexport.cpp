// EPUB 3: container, package document, navigation document, style sheet and
// one XHTML document per chapter.
#include <QDateTime>
#include <QUuid>
#include <QXmlStreamWriter>

#include "bookmarkdown.h"
#include "exportwriters.h"
#include "zipbuilder.h"

namespace {

// Chinese typesetting: first-line indent of two characters, CJK fonts, no
// justification (stretched gaps between Chinese characters read badly).
const char styleSheet[] = R"(@charset "UTF-8";
body {
  margin: 0 4%;
  font-family: "Noto Serif CJK SC", "Source Han Serif SC", "Songti SC", "SimSun", "STSong", serif;
  line-height: 1.8;
  text-align: left;
  word-wrap: break-word;
}
h1, h2 {
  font-family: "Noto Sans CJK SC", "Source Han Sans SC", "PingFang SC", "Microsoft YaHei", sans-serif;
  text-align: center;
  text-indent: 0;
  margin: 2em 0 1.5em 0;
}
h1 { font-size: 1.6em; }
h2 { font-size: 1.3em; }
p {
  text-indent: 2em;
  margin: 0 0 0.6em 0;
}
li p, td p, th p, blockquote p { text-indent: 0; }
blockquote {
  margin: 1em 2em;
  color: #555555;
}
hr {
  border: none;
  text-align: center;
  margin: 1.5em 0;
}
hr:after { content: "＊　＊　＊"; }
pre { white-space: pre-wrap; font-size: 0.9em; }
table { border-collapse: collapse; margin: 1em auto; }
td, th { border: 1px solid #999999; padding: 0.2em 0.6em; }
nav ol { list-style-type: none; }
)";

// Builds a chapter's path inside OEBPS from its zero-based index: one-based and zero-padded to at
// least five digits, so index 0 gives "text/c00001.xhtml" and index 41 gives "text/c00042.xhtml".
// The manifest, the navigation links and the zip entry in writeEpub all call this, so they always
// name the same file.
QString chapterFile(qsizetype index)
{
    return QStringLiteral("text/c%1.xhtml").arg(index + 1, 5, 10, QLatin1Char('0'));
}

// The escaped title is used twice, as the document <title> and as the visible <h2>. A blank title
// stays blank here, even though the navigation document shows a placeholder for it. The capacity
// reserved is twice the Markdown length plus 512 for the fixed markup.
QByteArray chapterDocument(const ExportChapter& c)
{
    const QString title = c.title.toHtmlEscaped();
    QString out;
    out.reserve(c.body.size() * 2 + 512);
    out += QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\""
        " xml:lang=\"zh-CN\" lang=\"zh-CN\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>");
    out += title;
    // "../style.css" climbs out of OEBPS/text/ to reach OEBPS/style.css.
    out += QStringLiteral(
        "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"../style.css\"/>\n</head>\n"
        "<body>\n<section epub:type=\"chapter\">\n<h2>");
    out += title;
    out += QStringLiteral("</h2>\n");
    out += markdownToXhtml(c.body);
    out += QStringLiteral("</section>\n</body>\n</html>\n");
    return out.toUtf8();
}

// The OCF container that points reading systems at the package document; its full-path must match
// the path writeEpub stores content.opf under.
QByteArray containerXml()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
        "  <rootfiles>\n"
        "    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
        "  </rootfiles>\n"
        "</container>\n");
}

// Writes the OPF package with metadata, a manifest of every file in OEBPS and a spine that lists
// only the chapters, in the order of book.chapters.
QByteArray packageDocument(const ExportBook& book)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("package"));
    w.writeDefaultNamespace(QStringLiteral("http://www.idpf.org/2007/opf"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("3.0"));
    // "bookid" must equal the id given to dc:identifier below, or the package has no unique
    // identifier.
    w.writeAttribute(QStringLiteral("unique-identifier"), QStringLiteral("bookid"));
    w.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("zh-CN"));

    const QString dc = QStringLiteral("http://purl.org/dc/elements/1.1/");
    w.writeStartElement(QStringLiteral("metadata"));
    w.writeNamespace(dc, QStringLiteral("dc"));
    w.writeStartElement(dc, QStringLiteral("identifier"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("bookid"));
    // A new random UUID on every call, so two exports of the same book carry different
    // identifiers.
    w.writeCharacters(QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    w.writeEndElement();
    w.writeTextElement(dc, QStringLiteral("title"), book.title);
    w.writeTextElement(dc, QStringLiteral("language"), QStringLiteral("zh-CN"));
    // A blank or whitespace-only author leaves out dc:creator entirely; otherwise the trimmed name
    // is written.
    if (!book.author.trimmed().isEmpty())
        w.writeTextElement(dc, QStringLiteral("creator"), book.author.trimmed());
    w.writeStartElement(QStringLiteral("meta"));
    w.writeAttribute(QStringLiteral("property"), QStringLiteral("dcterms:modified"));
    // dcterms:modified is the export time in UTC, to the second.
    w.writeCharacters(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
    w.writeEndElement();
    w.writeEndElement(); // metadata

    // Writes one manifest <item>; the properties attribute is only written when props is
    // non-empty, which here is only the navigation document's "nav".
    const auto item = [&w](const QString& id, const QString& href, const QString& type,
                           const QString& props = {}) {
        w.writeEmptyElement(QStringLiteral("item"));
        w.writeAttribute(QStringLiteral("id"), id);
        w.writeAttribute(QStringLiteral("href"), href);
        w.writeAttribute(QStringLiteral("media-type"), type);
        if (!props.isEmpty())
            w.writeAttribute(QStringLiteral("properties"), props);
    };
    const QString xhtml = QStringLiteral("application/xhtml+xml");
    w.writeStartElement(QStringLiteral("manifest"));
    item(QStringLiteral("nav"), QStringLiteral("nav.xhtml"), xhtml, QStringLiteral("nav"));
    item(QStringLiteral("css"), QStringLiteral("style.css"), QStringLiteral("text/css"));
    // Manifest ids are unpadded ("c1", "c2", …) while the hrefs are padded; the spine below builds
    // the same ids from i + 1, so both loops must stay in step.
    for (qsizetype i = 0; i < book.chapters.size(); ++i)
        item(QStringLiteral("c%1").arg(i + 1), chapterFile(i), xhtml);
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("spine"));
    for (qsizetype i = 0; i < book.chapters.size(); ++i) {
        w.writeEmptyElement(QStringLiteral("itemref"));
        w.writeAttribute(QStringLiteral("idref"), QStringLiteral("c%1").arg(i + 1));
    }
    w.writeEndElement();
    w.writeEndElement(); // package
    w.writeEndDocument();
    return bytes;
}

// The table of contents: chapters at the top, and each volume (a run of
// chapters from one top-level folder) with its chapters below it.
QByteArray navigationDocument(const ExportBook& book)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeDTD(QStringLiteral("<!DOCTYPE html>"));
    w.writeStartElement(QStringLiteral("html"));
    w.writeDefaultNamespace(QStringLiteral("http://www.w3.org/1999/xhtml"));
    w.writeNamespace(QStringLiteral("http://www.idpf.org/2007/ops"), QStringLiteral("epub"));
    w.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("zh-CN"));
    w.writeAttribute(QStringLiteral("lang"), QStringLiteral("zh-CN"));
    w.writeStartElement(QStringLiteral("head"));
    w.writeEmptyElement(QStringLiteral("meta"));
    w.writeAttribute(QStringLiteral("charset"), QStringLiteral("UTF-8"));
    w.writeTextElement(QStringLiteral("title"), book.title);
    w.writeEmptyElement(QStringLiteral("link"));
    w.writeAttribute(QStringLiteral("rel"), QStringLiteral("stylesheet"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("text/css"));
    w.writeAttribute(QStringLiteral("href"), QStringLiteral("style.css"));
    w.writeEndElement(); // head
    w.writeStartElement(QStringLiteral("body"));
    w.writeStartElement(QStringLiteral("nav"));
    w.writeAttribute(QStringLiteral("http://www.idpf.org/2007/ops"), QStringLiteral("type"),
                     QStringLiteral("toc"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("toc"));
    w.writeTextElement(QStringLiteral("h1"), QStringLiteral("目录"));
    w.writeStartElement(QStringLiteral("ol"));
    const auto link = [&w](const QString& href, const QString& text) {
        w.writeStartElement(QStringLiteral("a"));
        w.writeAttribute(QStringLiteral("href"), href);
        w.writeCharacters(text);
        w.writeEndElement();
    };
    // Tracks the volume whose nested <ol> is open. For chapter volumes "", "A", "A", "B": c1 at
    // the top; an "A" entry linking to c2 holding c2 and c3; then a "B" entry holding c4. A
    // volume's own link points at its first chapter. Going back to a top-level chapter closes the
    // open volume without opening a new one, and a volume that comes back later after another one
    // gets a second entry.
    QString volume;
    bool inVolume = false;
    for (qsizetype i = 0; i < book.chapters.size(); ++i) {
        const ExportChapter& c = book.chapters.at(i);
        if (c.volume != volume || (i == 0 && !c.volume.isEmpty())) {
            if (inVolume) {
                w.writeEndElement(); // ol
                w.writeEndElement(); // li
                inVolume = false;
            }
            volume = c.volume;
            if (!volume.isEmpty()) {
                w.writeStartElement(QStringLiteral("li"));
                link(chapterFile(i), volume);
                w.writeStartElement(QStringLiteral("ol"));
                inVolume = true;
            }
        }
        w.writeStartElement(QStringLiteral("li"));
        // A blank or whitespace-only title shows a placeholder so the link is never empty.
        link(chapterFile(i), c.title.trimmed().isEmpty() ? QStringLiteral("（无题）") : c.title);
        w.writeEndElement();
    }
    // Closes the inner <ol> and the <li> of the last volume when the book ends inside one.
    if (inVolume) {
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement(); // ol
    w.writeEndElement(); // nav
    w.writeEndElement(); // body
    w.writeEndElement(); // html
    w.writeEndDocument();
    return bytes;
}

} // namespace

// Progress runs to twice the chapter count: rendering reports 1..n, then zip.finish is given n as
// already done. Cancellation is checked before each chapter, and returning early drops the archive
// built so far.
Result<QByteArray> writeEpub(const ExportBook& book, const ExportProgress& progress)
{
    using R = Result<QByteArray>;
    // An empty book fails before any document is built.
    if (book.chapters.isEmpty())
        return R::failure(QStringLiteral("没有可导出的章节 No chapters to export"));
    // Rendering the chapters is half the work, compressing them the other half.
    const qsizetype total = book.chapters.size() * 2;
    ZipBuilder zip;
    // The OCF rules need "mimetype" to be the first entry and stored without compression, so it is
    // added first with Method::Store.
    zip.add(QStringLiteral("mimetype"), QByteArrayLiteral("application/epub+zip"), ZipBuilder::Method::Store);
    zip.add(QStringLiteral("META-INF/container.xml"), containerXml());
    zip.add(QStringLiteral("OEBPS/content.opf"), packageDocument(book));
    zip.add(QStringLiteral("OEBPS/nav.xhtml"), navigationDocument(book));
    zip.add(QStringLiteral("OEBPS/style.css"), QByteArray(styleSheet));
    for (qsizetype i = 0; i < book.chapters.size(); ++i) {
        if (progress.cancelled())
            return R::failure(exportCancelledText());
        zip.add(QStringLiteral("OEBPS/") + chapterFile(i), chapterDocument(book.chapters.at(i)));
        progress(i + 1, total);
    }
    return zip.finish(progress, book.chapters.size(), total);
}
