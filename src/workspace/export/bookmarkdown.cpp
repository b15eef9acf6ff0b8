/*
 * Parses a chapter's Markdown with cmark-gfm and then reshapes the tree. Images and links that
 * stay inside the book are replaced by their children, and each soft break directly inside a
 * paragraph starts a new sibling paragraph. ParsedChapter owns the parser and the tree.
 * markdownToXhtml renders that tree as HTML using the parser's extensions. markdownParagraphs
 * walks it with ParagraphCollector to build TextParagraphs made of bold and italic runs.
 * headingText runs a single line through markdownParagraphs to strip its marks.
 */
#include "bookmarkdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <memory>

namespace {

// Deleters let unique_ptr release cmark objects with the matching cmark free functions.
struct NodeFree
{
    void operator()(cmark_node* n) const { cmark_node_free(n); }
};
using NodePtr = std::unique_ptr<cmark_node, NodeFree>;

struct ParserFree
{
    void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};

struct IterFree
{
    void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};
using IterPtr = std::unique_ptr<cmark_iter, IterFree>;

// The GitHub extensions a chapter may use. Footnotes stay off: their HTML
// carries an attribute without a value, which is not well-formed XML.
constexpr int parseOptions = CMARK_OPT_DEFAULT;
constexpr int renderOptions = CMARK_OPT_DEFAULT | CMARK_OPT_TABLE_PREFER_STYLE_ATTRIBUTES;

// Characters XML does not allow (C0 controls other than tab and line breaks)
// would make the document malformed.
QByteArray cleanUtf8(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Also drops the noncharacters U+FFFE and U+FFFF. The loop works on UTF-16 units, so
        // surrogate pairs pass through untouched.
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            continue;
        clean.append(c);
    }
    return clean.toUtf8();
}

// m_parser is declared before m_doc, so the tree is freed before the parser. extensions() returns
// a list that the parser owns and is only valid while this object lives.
class ParsedChapter
{
public:
    explicit ParsedChapter(const QString& markdown)
    {
        // Registration has to come first; without it the lookup below returns null and the if
        // quietly skips that extension.
        cmark_gfm_core_extensions_ensure_registered();
        m_parser.reset(cmark_parser_new(parseOptions));
        for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
            if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(m_parser.get(), ext);
        const QByteArray utf8 = cleanUtf8(markdown);
        cmark_parser_feed(m_parser.get(), utf8.constData(), size_t(utf8.size()));
        m_doc.reset(cmark_parser_finish(m_parser.get()));
        // Flattening runs before splitting so that soft breaks from unwrapped link text become
        // direct paragraph children that splitLines can see.
        flattenImagesAndLinks();
        splitLines();
    }

    cmark_node* root() const { return m_doc.get(); }
    cmark_llist* extensions() const { return cmark_parser_get_syntax_extensions(m_parser.get()); }

private:
    // Calls visit once per node on entry, in document order, with parents before their children.
    template <typename F> void forEachNode(F&& visit)
    {
        IterPtr it(cmark_iter_new(m_doc.get()));
        cmark_event_type ev;
        while ((ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE)
            if (ev == CMARK_EVENT_ENTER)
                visit(cmark_iter_get_node(it.get()));
    }

    // Only absolute http, https and mailto URLs count as leaving the book. A null URL is read as
    // empty, so "#ch2" or a missing URL is unwrapped.
    static bool leavesBook(const char* url)
    {
        const QString u = QString::fromUtf8(url ? url : "");
        return u.startsWith(QLatin1String("http://")) || u.startsWith(QLatin1String("https://")) ||
               u.startsWith(QLatin1String("mailto:"));
    }

    // An image becomes its description, a link inside the book its text.
    void flattenImagesAndLinks()
    {
        // Nodes are gathered first and changed only after the walk ends, so the iterator never
        // passes over nodes that have been moved or freed.
        QList<cmark_node*> unwrap;
        forEachNode([&](cmark_node* n) {
            const cmark_node_type t = cmark_node_get_type(n);
            if (t == CMARK_NODE_IMAGE || (t == CMARK_NODE_LINK && !leavesBook(cmark_node_get_url(n))))
                unwrap.append(n);
        });
        // Innermost first, so a node is never freed before its children moved.
        for (auto it = unwrap.crbegin(); it != unwrap.crend(); ++it) {
            cmark_node* n = *it;
            // Each child is inserted before n in turn, which keeps the text in its place. An image
            // with no description leaves nothing behind.
            while (cmark_node* child = cmark_node_first_child(n))
                cmark_node_insert_before(n, child);
            cmark_node_free(n);
        }
    }

    // Each line of a paragraph becomes a paragraph of its own.
    void splitLines()
    {
        // The list is fixed before splitting, so the paragraphs created below are not split again.
        QList<cmark_node*> paragraphs;
        forEachNode([&](cmark_node* n) {
            if (cmark_node_get_type(n) == CMARK_NODE_PARAGRAPH)
                paragraphs.append(n);
        });
        for (cmark_node* para : paragraphs) {
            // current is the paragraph that receives children. At each soft break a new paragraph
            // goes after current, and the children that follow move into it. "A\nB\nC" becomes
            // three paragraphs.
            cmark_node* current = para;
            cmark_node* child = cmark_node_first_child(para);
            while (child) {
                // next is read before the child is moved or freed, because either change unlinks
                // it from this sibling chain.
                cmark_node* next = cmark_node_next(child);
                if (cmark_node_get_type(child) == CMARK_NODE_SOFTBREAK) {
                    cmark_node* fresh = cmark_node_new(CMARK_NODE_PARAGRAPH);
                    cmark_node_insert_after(current, fresh);
                    cmark_node_free(child);
                    current = fresh;
                } else if (current != para) {
                    cmark_node_append_child(current, child);
                }
                child = next;
            }
        }
    }

    std::unique_ptr<cmark_parser, ParserFree> m_parser;
    NodePtr m_doc;
};

QString literal(cmark_node* n)
{
    // A node without a literal yields an empty QString rather than a null read.
    const char* s = cmark_node_get_literal(n);
    return s ? QString::fromUtf8(s) : QString();
}

// Compares by type name because the table extension's node types have no core enum value.
bool isType(cmark_node* n, const char* name)
{
    const char* t = cmark_node_get_type_string(n);
    return t && qstrcmp(t, name) == 0;
}

// Walks the blocks and gathers their text into paragraphs.
class ParagraphCollector
{
public:
    // Sends each enter and exit event to the handlers. m_out is moved out at the end, so a
    // collector is used only once.
    QList<TextParagraph> collect(cmark_node* root)
    {
        IterPtr it(cmark_iter_new(root));
        cmark_event_type ev;
        while ((ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE) {
            cmark_node* n = cmark_iter_get_node(it.get());
            if (ev == CMARK_EVENT_ENTER)
                enter(n);
            else
                exit(n);
        }
        return std::move(m_out);
    }

private:
    void begin(TextParagraph::Kind kind, int level = 0)
    {
        m_open = TextParagraph{kind, level, {}};
        // A pending list marker becomes the first run of the item's first paragraph and is then
        // cleared, so later paragraphs of the same item get none.
        if (!m_itemMarker.isEmpty()) {
            m_open->runs.append(TextRun{m_itemMarker});
            m_itemMarker.clear();
        }
    }
    void end()
    {
        if (m_open) {
            m_out.append(*m_open);
            m_open.reset();
        }
    }
    // Opens a plain paragraph if none is open. Text with the same formatting as the last run is
    // appended to that run, so "a`b`c" gives one run and "a**b**c" gives three.
    void text(const QString& t)
    {
        if (!m_open)
            begin(TextParagraph::Kind::Paragraph);
        auto& runs = m_open->runs;
        if (!runs.isEmpty() && runs.last().bold == (m_strong > 0) && runs.last().italic == (m_emph > 0))
            runs.last().text += t;
        else
            runs.append(TextRun{t, m_strong > 0, m_emph > 0});
    }

    void enter(cmark_node* n)
    {
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_PARAGRAPH:
            // A table cell's text stays in its row's paragraph.
            if (!m_open)
                begin(TextParagraph::Kind::Paragraph);
            break;
        case CMARK_NODE_HEADING:
            begin(TextParagraph::Kind::Heading, cmark_node_get_heading_level(n));
            break;
        case CMARK_NODE_CODE_BLOCK: {
            QString code = literal(n);
            // Without the chop, the final newline would add an empty Code paragraph: "x\ny\n"
            // gives two lines, not three.
            if (code.endsWith(QLatin1Char('\n')))
                code.chop(1);
            for (const QString& line : code.split(QLatin1Char('\n'))) {
                begin(TextParagraph::Kind::Code);
                text(line);
                end();
            }
            break;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            // Appended directly rather than through begin(), so a pending item marker is not used
            // up here.
            m_out.append(TextParagraph{TextParagraph::Kind::Break, 0, {}});
            break;
        case CMARK_NODE_ITEM: {
            cmark_node* list = cmark_node_parent(n);
            if (cmark_node_get_list_type(list) == CMARK_ORDERED_LIST) {
                // The marker is the list's start number plus the count of earlier siblings: in a
                // list starting at 3, the third item gets "5. ".
                int index = cmark_node_get_list_start(list);
                for (cmark_node* s = cmark_node_previous(n); s; s = cmark_node_previous(s))
                    ++index;
                m_itemMarker = QStringLiteral("%1. ").arg(index);
            } else {
                m_itemMarker = QStringLiteral("• ");
            }
            break;
        }
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            text(literal(n));
            break;
        case CMARK_NODE_SOFTBREAK:
            // Soft breaks that splitLines left alone, such as those nested inside emphasis, read
            // as a space.
            text(QStringLiteral(" "));
            break;
        case CMARK_NODE_LINEBREAK:
            // A hard break stays inside the run as "\n" and does not end the paragraph.
            text(QStringLiteral("\n"));
            break;
        case CMARK_NODE_STRONG:
            // Counters rather than flags, so nested strong spans keep the text bold until the
            // outermost one closes.
            ++m_strong;
            break;
        case CMARK_NODE_EMPH:
            ++m_emph;
            break;
        default:
            // A table row opens one paragraph. Other unhandled nodes, such as raw HTML, add no
            // text.
            if (isType(n, "table_row"))
                begin(TextParagraph::Kind::Paragraph);
            break;
        }
    }

    void exit(cmark_node* n)
    {
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_PARAGRAPH:
            // A cell's paragraph stays open, and the row's exit ends it.
            if (!isType(cmark_node_parent(n), "table_cell"))
                end();
            break;
        case CMARK_NODE_HEADING:
            end();
            break;
        case CMARK_NODE_STRONG:
            --m_strong;
            break;
        case CMARK_NODE_EMPH:
            --m_emph;
            break;
        default:
            // A tab separates cells but does not follow the last one: a row a|b|c gives "a\tb\tc".
            if (isType(n, "table_cell") && cmark_node_next(n))
                text(QStringLiteral("\t"));
            else if (isType(n, "table_row"))
                end();
            break;
        }
    }

    QList<TextParagraph> m_out;
    std::optional<TextParagraph> m_open;
    QString m_itemMarker;
    int m_strong = 0;
    int m_emph = 0;
};

} // namespace

QString TextParagraph::plainText() const
{
    QString s;
    for (const TextRun& r : runs)
        s += r.text;
    return s;
}

QList<TextParagraph> markdownParagraphs(const QString& markdown)
{
    // Every call parses the Markdown again from scratch.
    ParsedChapter parsed(markdown);
    QList<TextParagraph> out = ParagraphCollector().collect(parsed.root());
    // A paragraph left with no text (a lone image without description).
    out.removeIf([](const TextParagraph& p) {
        return p.kind == TextParagraph::Kind::Paragraph && p.plainText().trimmed().isEmpty();
    });
    return out;
}

QString markdownToXhtml(const QString& markdown)
{
    ParsedChapter parsed(markdown);
    // The parser's extensions are passed so that table and other extension nodes render. The
    // returned buffer is released with free below.
    char* html = cmark_render_html(parsed.root(), renderOptions, parsed.extensions());
    QString out = QString::fromUtf8(html);
    free(html);
    return out;
}

// The line must start with '#' once trimmed and must parse to exactly one Heading paragraph. "##
// Part *One*" gives "Part One", while "#tag" parses as a paragraph and gives empty.
QString headingText(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('#')))
        return {};
    const auto paragraphs = markdownParagraphs(trimmed);
    if (paragraphs.size() != 1 || paragraphs.first().kind != TextParagraph::Kind::Heading)
        return {};
    return paragraphs.first().plainText().trimmed();
}
