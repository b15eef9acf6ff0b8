// DOCX: WordprocessingML written with QXmlStreamWriter into a zip.
#include <QXmlStreamWriter>

#include "bookmarkdown.h"
#include "exportwriters.h"
#include "zipbuilder.h"

namespace {

// Namespaces bound to the w: and r: prefixes in the document, style and footer parts.
const QString wordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString relNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

QByteArray contentTypes()
{
    // Each Override names a part that writeDocx adds to the zip. A new part needs an entry here,
    // or it has no declared content type.
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/footer1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "</Types>\n");
}

QByteArray packageRelations()
{
    // rId1 points to the main document and rId2 to the core properties.
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
        "Target=\"docProps/core.xml\"/>"
        "</Relationships>\n");
}

QByteArray documentRelations()
{
    // rId2 here is the footer that finish() references by r:id, so the two must be renumbered
    // together. rId1 is the styles part.
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
        "Target=\"footer1.xml\"/>"
        "</Relationships>\n");
}

QByteArray coreProperties(const ExportBook& book)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("cp:coreProperties"));
    w.writeAttribute(
        QStringLiteral("xmlns:cp"),
        QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties"));
    w.writeAttribute(QStringLiteral("xmlns:dc"), QStringLiteral("http://purl.org/dc/elements/1.1/"));
    w.writeTextElement(QStringLiteral("dc:title"), book.title);
    // A blank author leaves out dc:creator. The title is written even when empty, and the language
    // is fixed as zh-CN.
    if (!book.author.trimmed().isEmpty())
        w.writeTextElement(QStringLiteral("dc:creator"), book.author.trimmed());
    w.writeTextElement(QStringLiteral("dc:language"), QStringLiteral("zh-CN"));
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

// Sets w:val (and other w: attributes) on an empty element.
void empty(QXmlStreamWriter& w, const QString& name,
           std::initializer_list<std::pair<const char*, QString>> attrs)
{
    // The attributes attach to the element just opened, so they must be written before anything
    // else. Keys pass through QLatin1String and must be ASCII.
    w.writeEmptyElement(name);
    for (const auto& [key, value] : attrs)
        w.writeAttribute(QLatin1String(key), value);
}

QByteArray styles(const QString& eastAsiaFont)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    // Writes standalone="yes", matching the fixed parts above.
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("w:styles"));
    w.writeAttribute(QStringLiteral("xmlns:w"), wordNs);

    w.writeStartElement(QStringLiteral("w:docDefaults"));
    w.writeStartElement(QStringLiteral("w:rPrDefault"));
    w.writeStartElement(QStringLiteral("w:rPr"));
    // Only East Asian text takes the chosen font; Latin and complex-script text use Times New
    // Roman.
    empty(w, QStringLiteral("w:rFonts"),
          {{"w:ascii", QStringLiteral("Times New Roman")},
           {"w:hAnsi", QStringLiteral("Times New Roman")},
           {"w:eastAsia", eastAsiaFont},
           {"w:cs", QStringLiteral("Times New Roman")}});
    // Sizes are in half-points: 24 is 12 pt, the base size for all text.
    empty(w, QStringLiteral("w:sz"), {{"w:val", QStringLiteral("24")}});
    empty(w, QStringLiteral("w:szCs"), {{"w:val", QStringLiteral("24")}});
    empty(w, QStringLiteral("w:lang"),
          {{"w:val", QStringLiteral("en-US")}, {"w:eastAsia", QStringLiteral("zh-CN")}});
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:pPrDefault"));
    w.writeStartElement(QStringLiteral("w:pPr"));
    // With lineRule auto, line is measured in 240ths of a line, so 360 gives 1.5 line spacing;
    // after 0 removes paragraph gaps.
    empty(w, QStringLiteral("w:spacing"),
          {{"w:after", QStringLiteral("0")},
           {"w:line", QStringLiteral("360")},
           {"w:lineRule", QStringLiteral("auto")}});
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement(); // docDefaults

    // id, name, paragraph properties, run properties
    const auto style = [&w](const QString& id, const QString& name, const std::function<void()>& pPr,
                            const std::function<void()>& rPr, bool isDefault = false) {
        w.writeStartElement(QStringLiteral("w:style"));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("paragraph"));
        w.writeAttribute(QStringLiteral("w:styleId"), id);
        if (isDefault)
            w.writeAttribute(QStringLiteral("w:default"), QStringLiteral("1"));
        empty(w, QStringLiteral("w:name"), {{"w:val", name}});
        if (!isDefault) {
            empty(w, QStringLiteral("w:basedOn"), {{"w:val", QStringLiteral("Normal")}});
            empty(w, QStringLiteral("w:next"), {{"w:val", QStringLiteral("Normal")}});
        }
        empty(w, QStringLiteral("w:qFormat"), {});
        w.writeStartElement(QStringLiteral("w:pPr"));
        pPr();
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("w:rPr"));
        rPr();
        w.writeEndElement();
        w.writeEndElement();
    };
    const auto noIndent = [&w] {
        // Both the character and twip forms of the indent are set to zero, so Normal's first-line
        // indent is cleared in either unit.
        empty(w, QStringLiteral("w:ind"),
              {{"w:firstLineChars", QStringLiteral("0")}, {"w:firstLine", QStringLiteral("0")}});
    };
    const auto centred = [&w] { empty(w, QStringLiteral("w:jc"), {{"w:val", QStringLiteral("center")}}); };
    // Sizes are half-points: 44 is 22 pt, 36 is 18 pt, 32 is 16 pt, 28 is 14 pt.
    const auto bold = [&w](const char* size) {
        empty(w, QStringLiteral("w:b"), {});
        empty(w, QStringLiteral("w:sz"), {{"w:val", QLatin1String(size)}});
        empty(w, QStringLiteral("w:szCs"), {{"w:val", QLatin1String(size)}});
    };
    // Body text: a first-line indent of two characters.
    style(
        QStringLiteral("Normal"), QStringLiteral("Normal"),
        [&] {
            // firstLineChars is in hundredths of a character, so 200 is two characters; 480 twips
            // is the same two characters at 12 pt, 240 twips each.
            empty(w, QStringLiteral("w:ind"),
                  {{"w:firstLineChars", QStringLiteral("200")}, {"w:firstLine", QStringLiteral("480")}});
        },
        [] {}, true);
    style(
        QStringLiteral("Title"), QStringLiteral("Title"),
        [&] {
            centred();
            noIndent();
            // Spacing is in twips: 2400 before is 120 pt, which pushes the title down the first
            // page.
            empty(w, QStringLiteral("w:spacing"),
                  {{"w:before", QStringLiteral("2400")}, {"w:after", QStringLiteral("600")}});
        },
        [&] { bold("44"); });
    // A volume opens a page of its own.
    style(
        QStringLiteral("Volume"), QStringLiteral("Volume"),
        [&] {
            empty(w, QStringLiteral("w:pageBreakBefore"), {});
            centred();
            noIndent();
            empty(w, QStringLiteral("w:spacing"),
                  {{"w:before", QStringLiteral("1200")}, {"w:after", QStringLiteral("600")}});
        },
        [&] { bold("36"); });
    // Each chapter opens a page; outline level 0 lists it in Word's navigation pane.
    style(
        QStringLiteral("Heading1"), QStringLiteral("heading 1"),
        [&] {
            // keepNext holds each heading on the same page as the paragraph after it.
            empty(w, QStringLiteral("w:keepNext"), {});
            empty(w, QStringLiteral("w:pageBreakBefore"), {});
            empty(w, QStringLiteral("w:spacing"),
                  {{"w:before", QStringLiteral("480")}, {"w:after", QStringLiteral("360")}});
            centred();
            noIndent();
            empty(w, QStringLiteral("w:outlineLvl"), {{"w:val", QStringLiteral("0")}});
        },
        [&] { bold("32"); });
    style(
        QStringLiteral("Heading2"), QStringLiteral("heading 2"),
        [&] {
            empty(w, QStringLiteral("w:keepNext"), {});
            noIndent();
            empty(w, QStringLiteral("w:outlineLvl"), {{"w:val", QStringLiteral("1")}});
        },
        [&] { bold("28"); });
    // Used for code lines, so they start at the margin with no indent.
    style(QStringLiteral("PlainBlock"), QStringLiteral("Plain Block"), noIndent, [] {});
    style(
        QStringLiteral("Footer"), QStringLiteral("footer"),
        [&] {
            // Used for the page number and also, in writeDocx, for centred scene-break marks.
            centred();
            noIndent();
        },
        [] {});
    w.writeEndElement(); // styles
    w.writeEndDocument();
    return bytes;
}

QByteArray footer()
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    // Writes one centred paragraph holding a PAGE field. Its runs go in the order begin,
    // instruction, separate, cached result, end.
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("w:ftr"));
    w.writeAttribute(QStringLiteral("xmlns:w"), wordNs);
    w.writeStartElement(QStringLiteral("w:p"));
    w.writeStartElement(QStringLiteral("w:pPr"));
    empty(w, QStringLiteral("w:pStyle"), {{"w:val", QStringLiteral("Footer")}});
    w.writeEndElement();
    const auto field = [&w](const char* kind) {
        w.writeStartElement(QStringLiteral("w:r"));
        empty(w, QStringLiteral("w:fldChar"), {{"w:fldCharType", QLatin1String(kind)}});
        w.writeEndElement();
    };
    field("begin");
    w.writeStartElement(QStringLiteral("w:r"));
    w.writeStartElement(QStringLiteral("w:instrText"));
    // Keeps the spaces around PAGE in the field instruction.
    w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    w.writeCharacters(QStringLiteral(" PAGE "));
    w.writeEndElement();
    w.writeEndElement();
    field("separate");
    w.writeStartElement(QStringLiteral("w:r"));
    // "1" is the cached result shown until the reader updates fields.
    w.writeTextElement(QStringLiteral("w:t"), QStringLiteral("1"));
    w.writeEndElement();
    field("end");
    w.writeEndElement(); // p
    w.writeEndElement(); // ftr
    w.writeEndDocument();
    return bytes;
}

// The constructor opens document and body, paragraph() appends to them, and finish() must be
// called once, last, to write sectPr and close the elements. Until then the caller's byte array
// holds unfinished XML.
class DocumentWriter
{
public:
    explicit DocumentWriter(QByteArray* out) : w(out)
    {
        w.writeStartDocument(QStringLiteral("1.0"), true);
        w.writeStartElement(QStringLiteral("w:document"));
        w.writeAttribute(QStringLiteral("xmlns:w"), wordNs);
        w.writeAttribute(QStringLiteral("xmlns:r"), relNs);
        w.writeStartElement(QStringLiteral("w:body"));
    }

    void paragraph(const QString& style, const QList<TextRun>& runs)
    {
        w.writeStartElement(QStringLiteral("w:p"));
        // An empty style writes no pPr, so the paragraph takes the default Normal style with its
        // two-character indent.
        if (!style.isEmpty()) {
            w.writeStartElement(QStringLiteral("w:pPr"));
            empty(w, QStringLiteral("w:pStyle"), {{"w:val", style}});
            w.writeEndElement();
        }
        for (const TextRun& r : runs)
            run(r);
        w.writeEndElement();
    }

    void finish()
    {
        w.writeStartElement(QStringLiteral("w:sectPr"));
        // rId2 must match the footer relation in documentRelations.
        empty(w, QStringLiteral("w:footerReference"),
              {{"w:type", QStringLiteral("default")}, {"r:id", QStringLiteral("rId2")}});
        // A4 with 2.54 cm / 3.17 cm margins, as Chinese Word documents start.
        empty(w, QStringLiteral("w:pgSz"),
              {{"w:w", QStringLiteral("11906")}, {"w:h", QStringLiteral("16838")}});
        empty(w, QStringLiteral("w:pgMar"),
              {{"w:top", QStringLiteral("1440")},
               {"w:right", QStringLiteral("1800")},
               {"w:bottom", QStringLiteral("1440")},
               {"w:left", QStringLiteral("1800")},
               {"w:header", QStringLiteral("851")},
               {"w:footer", QStringLiteral("992")},
               {"w:gutter", QStringLiteral("0")}});
        w.writeEndElement();
        w.writeEndElement(); // body
        w.writeEndElement(); // document
        w.writeEndDocument();
    }

private:
    void run(const TextRun& r)
    {
        w.writeStartElement(QStringLiteral("w:r"));
        // rPr is written only when a run carries formatting.
        if (r.bold || r.italic) {
            w.writeStartElement(QStringLiteral("w:rPr"));
            if (r.bold)
                empty(w, QStringLiteral("w:b"), {});
            if (r.italic)
                empty(w, QStringLiteral("w:i"), {});
            w.writeEndElement();
        }
        // Tabs (between table cells) and line breaks are elements of their own.
        QString piece;
        const auto flush = [&] {
            if (piece.isEmpty())
                return;
            w.writeStartElement(QStringLiteral("w:t"));
            // preserve keeps leading and trailing spaces in each piece.
            w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            w.writeCharacters(piece);
            w.writeEndElement();
            piece.clear();
        };
        // "a\tb" becomes the text "a", a w:tab and the text "b" inside one run.
        for (QChar c : r.text) {
            if (c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
                flush();
                empty(w, c == QLatin1Char('\t') ? QStringLiteral("w:tab") : QStringLiteral("w:br"), {});
            } else {
                piece.append(c);
            }
        }
        flush();
        w.writeEndElement();
    }

    QXmlStreamWriter w;
};

} // namespace

Result<QByteArray> writeDocx(const ExportBook& book, const ExportOptions& options,
                             const ExportProgress& progress)
{
    using R = Result<QByteArray>;
    // The total counts two steps per chapter. Chapters report 1 to n, and zip.finish is given n as
    // its starting count with the same total.
    const qsizetype total = book.chapters.size() * 2;
    QByteArray document;
    DocumentWriter doc(&document);
    doc.paragraph(QStringLiteral("Title"), {TextRun{book.title}});
    QString volume;
    for (qsizetype i = 0; i < book.chapters.size(); ++i) {
        // Cancellation is checked before each chapter and returns a failure without building any
        // zip.
        if (progress.cancelled())
            return R::failure(exportCancelledText());
        const ExportChapter& c = book.chapters.at(i);
        // A Volume page is written only when the volume changes to a non-empty name. For chapters
        // in volumes A, A, "", A it appears before the first and again before the fourth, because
        // the empty name resets the tracked volume.
        if (c.volume != volume && !c.volume.isEmpty())
            doc.paragraph(QStringLiteral("Volume"), {TextRun{c.volume}});
        volume = c.volume;
        // Every chapter title uses Heading1, so each chapter starts a new page.
        doc.paragraph(QStringLiteral("Heading1"), {TextRun{c.title}});
        for (const TextParagraph& p : markdownParagraphs(c.body)) {
            switch (p.kind) {
            case TextParagraph::Kind::Heading:
                // Markdown headings of any level become Heading2.
                doc.paragraph(QStringLiteral("Heading2"), p.runs);
                break;
            case TextParagraph::Kind::Break:
                // A scene break becomes centred full-width asterisks in the Footer style.
                doc.paragraph(QStringLiteral("Footer"), {TextRun{QStringLiteral("＊　＊　＊")}});
                break;
            case TextParagraph::Kind::Code:
                doc.paragraph(QStringLiteral("PlainBlock"), p.runs);
                break;
            case TextParagraph::Kind::Paragraph:
                doc.paragraph({}, p.runs);
                break;
            }
        }
        progress(i + 1, total);
    }
    // Closes body and document before the bytes go into the zip.
    doc.finish();
    ZipBuilder zip;
    // Each part name must match an Override in contentTypes or a relation target.
    zip.add(QStringLiteral("[Content_Types].xml"), contentTypes());
    zip.add(QStringLiteral("_rels/.rels"), packageRelations());
    zip.add(QStringLiteral("docProps/core.xml"), coreProperties(book));
    zip.add(QStringLiteral("word/document.xml"), document);
    zip.add(QStringLiteral("word/_rels/document.xml.rels"), documentRelations());
    zip.add(QStringLiteral("word/styles.xml"), styles(options.docxFont));
    zip.add(QStringLiteral("word/footer1.xml"), footer());
    return zip.finish(progress, book.chapters.size(), total);
}
