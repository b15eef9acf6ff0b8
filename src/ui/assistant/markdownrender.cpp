/*
 * Parses a piece of a reply with cmark-gfm and writes it into rich-text documents. ParsedMarkdown
 * puts a prelude's text before the piece, parses both with the GFM extensions and footnotes, and
 * keeps the line where the piece's own source begins and the reply's numbers of the prelude's
 * footnotes. ParsedMarkdown::write hands these to a MarkdownWriter, which asks the MarkdownSink
 * for a target per part: top-level code blocks go to a Code part, top-level quotations to a Quote
 * part and everything else to a Text part. Each target carries a shared "fresh" flag telling
 * whether its document's last block is still unused. Fonts and the cmark extensions are looked up
 * once and cached.
 */
#include "ui/assistant/markdownrender.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cmath>
#include <cstring>
#include <vector>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include "ui/shared/theme.h"

namespace {

constexpr int paragraphGap = 6;
constexpr int itemGap = 2;
constexpr int listIndent = 20;
// Lists and quotations nested deeper than this show their content at this
// depth: a model caught in a loop can nest thousands of levels.
constexpr int deepestLevel = 8;

QString fromUtf8(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// The faces of a reply, made once: building a font per piece of text costs
// more than writing the text.
const QFont& interfaceFace(int px, int weight)
{
    // One cache per thread. The key packs size and weight: 13 px at weight 700 gives 13700, which
    // stays unique while weights are below 1000.
    static thread_local QHash<int, QFont> faces;
    const int key = px * 1000 + weight;
    auto it = faces.find(key);
    if (it == faces.end())
        it = faces.insert(key, Theme::interfaceFont(px, weight));
    return *it;
}

const QFont& monospaceFace()
{
    // Built on the first call; every monospace run is set at caption size.
    static const QFont face = Theme::monospaceFont(Theme::textCaption);
    return face;
}

struct CmarkSetup
{
    cmark_syntax_extension* table = nullptr;
    cmark_syntax_extension* strikethrough = nullptr;
    cmark_syntax_extension* autolink = nullptr;
    cmark_syntax_extension* tasklist = nullptr;
};

const CmarkSetup& cmarkSetup()
{
    // Runs once. An extension the library does not know leaves its pointer null, and the parser
    // constructor skips null ones.
    static const CmarkSetup setup = [] {
        cmark_gfm_core_extensions_ensure_registered();
        CmarkSetup s;
        s.table = cmark_find_syntax_extension("table");
        s.strikethrough = cmark_find_syntax_extension("strikethrough");
        s.autolink = cmark_find_syntax_extension("autolink");
        s.tasklist = cmark_find_syntax_extension("tasklist");
        return s;
    }();
    return setup;
}

} // namespace

// Walks one parsed piece and writes it into the sink's documents. Blocks are
// walked by recursion only down to `deepestLevel`; deeper blocks and all
// inline content are walked with cmark's iterator, so no input can use up
// the stack.
class MarkdownWriter
{
public:
    // The footnote list is held by reference, so it must outlive the writer; ParsedMarkdown::write
    // passes its own member and uses the writer at once.
    MarkdownWriter(MarkdownSink& sink, int firstLine, const QList<int>& footnoteNumbers)
        : m_sink(sink), m_firstLine(firstLine), m_footnoteNumbers(footnoteNumbers)
    {
    }

    void writeDocument(cmark_node* root)
    {
        // The count also runs over the prelude's footnote definitions, so the n-th definition in
        // the parse matches the n-th entry of the prelude's number list.
        int footnotes = 0;
        for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n)) {
            // Footnotes come last, in the order of their numbers.
            if (cmark_node_get_type(n) == CMARK_NODE_FOOTNOTE_DEFINITION)
                m_footnote = footnoteNumber(++footnotes);
            if (!inPrelude(n))
                writeTopLevel(n);
        }
    }

private:
    struct Target
    {
        QTextCursor cursor;
        // Points at the sink's flag for the document, so copies of a Target made for nested blocks
        // all read and clear the same state.
        bool* fresh;
        bool dim;
    };

    bool inPrelude(cmark_node* node) const
    {
        const int line = cmark_node_get_start_line(node);
        return line > 0 && line < m_firstLine;
    }

    // The reply's number of the parse's n-th footnote.
    int footnoteNumber(int n) const
    {
        // Without a matching entry, as when there is no prelude, cmark's own number is shown.
        return n >= 1 && n <= m_footnoteNumbers.size() ? m_footnoteNumbers[n - 1] : n;
    }

    void writeTopLevel(cmark_node* node)
    {
        const auto type = cmark_node_get_type(node);
        // A top-level code block fills its own part as plain monospace text; cmark's trailing
        // newline is dropped so the part does not end on an empty line.
        if (type == CMARK_NODE_CODE_BLOCK) {
            const MarkdownSink::Target s = m_sink.part(MarkdownPart::Code);
            QTextCursor c(s.document);
            c.movePosition(QTextCursor::End);
            QString code = fromUtf8(cmark_node_get_literal(node));
            if (code.endsWith(u'\n'))
                code.chop(1);
            QTextCharFormat f;
            f.setFont(monospaceFace());
            f.setForeground(Theme::inkText);
            c.insertText(code, f);
            *s.fresh = false;
            return;
        }
        if (type == CMARK_NODE_BLOCK_QUOTE) {
            const MarkdownSink::Target s = m_sink.part(MarkdownPart::Quote);
            Target t{endCursor(s.document), s.fresh, true};
            for (cmark_node* n = cmark_node_first_child(node); n; n = cmark_node_next(n))
                writeBlock(t, n, 0);
            return;
        }
        const MarkdownSink::Target s = m_sink.part(MarkdownPart::Text);
        Target t{endCursor(s.document), s.fresh, false};
        writeBlock(t, node, 0);
    }

    static QTextCursor endCursor(QTextDocument* doc)
    {
        QTextCursor c(doc);
        c.movePosition(QTextCursor::End);
        return c;
    }

    // Starts a block: the document's unused last block, or a new one.
    static void startBlock(Target& t, QTextBlockFormat format, const QTextCharFormat& blockChar, int gap)
    {
        // Only the very first block of a document that has not been written to gets no top margin;
        // every later block gets `gap`.
        const bool first = *t.fresh && t.cursor.block() == t.cursor.document()->firstBlock();
        format.setTopMargin(first ? 0 : gap);
        format.setBottomMargin(0);
        // A fixed line height: symbols from fallback faces (task boxes) must
        // not make their lines taller.
        const int px = blockChar.font().pixelSize() > 0 ? blockChar.font().pixelSize() : Theme::textLabel;
        format.setLineHeight(std::round(px * Theme::lineHeightRelaxed), QTextBlockFormat::FixedHeight);
        // An unused block is formatted in place instead of inserting a new one, which would leave
        // an empty line above the content.
        if (*t.fresh) {
            t.cursor.setBlockFormat(format);
            t.cursor.setBlockCharFormat(blockChar);
        } else {
            t.cursor.insertBlock(format, blockChar);
        }
        *t.fresh = false;
    }

    QTextCharFormat baseFormat(const Target& t, int px = Theme::textLabel, int weight = 400) const
    {
        QTextCharFormat f;
        f.setFont(interfaceFace(px, weight));
        f.setForeground(t.dim ? Theme::inkDim : Theme::inkText);
        return f;
    }

    // Tables come from the table extension and have no core node type, so they are recognised by
    // their type name.
    static bool isTable(cmark_node* node) { return qstrcmp(cmark_node_get_type_string(node), "table") == 0; }

    void writeBlock(Target& t, cmark_node* node, int depth)
    {
        // Beyond `deepestLevel`, recursion stops and the subtree is written iteratively at that
        // depth.
        if (depth > deepestLevel) {
            writeFlat(t, node);
            return;
        }
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH: {
            QTextBlockFormat b;
            b.setLeftMargin(depth * listIndent);
            startBlock(t, b, baseFormat(t), paragraphGap);
            writeInlines(t.cursor, node, baseFormat(t));
            return;
        }
        case CMARK_NODE_HEADING: {
            const int level = cmark_node_get_heading_level(node);
            const int px = level == 1   ? Theme::textLg
                           : level == 2 ? Theme::textMd
                           : level == 3 ? Theme::textBase
                                        : Theme::textLabel;
            const QTextCharFormat f = baseFormat(t, px, 700);
            startBlock(t, QTextBlockFormat(), f, paragraphGap);
            writeInlines(t.cursor, node, f);
            return;
        }
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK: {
            // Inside a list or quotation: lines on the raised colour.
            QString code = fromUtf8(cmark_node_get_literal(node));
            if (code.endsWith(u'\n'))
                code.chop(1);
            QTextBlockFormat b;
            b.setLeftMargin(depth * listIndent);
            b.setBackground(Theme::inkRaised);
            b.setNonBreakableLines(true);
            QTextCharFormat f;
            f.setFont(monospaceFace());
            f.setForeground(Theme::inkText);
            const QStringList lines = code.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                startBlock(t, b, f, i == 0 ? paragraphGap : 0);
                t.cursor.insertText(lines[i], f);
            }
            return;
        }
        case CMARK_NODE_THEMATIC_BREAK: {
            QTextBlockFormat b;
            b.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                          QTextLength(QTextLength::PercentageLength, 100));
            QTextCharFormat f = baseFormat(t);
            f.setForeground(Theme::inkBorder);
            startBlock(t, b, f, paragraphGap);
            return;
        }
        case CMARK_NODE_BLOCK_QUOTE: {
            // The copy dims the quotation's text; its cursor is copied back because the nested
            // writes moved only the copy's cursor.
            Target inner = t;
            inner.dim = true;
            for (cmark_node* n = cmark_node_first_child(node); n; n = cmark_node_next(n))
                writeBlock(inner, n, depth + 1);
            t.cursor = inner.cursor;
            return;
        }
        case CMARK_NODE_LIST:
            writeList(t, node, depth);
            return;
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            writeItem(t, node, depth, QLatin1Char('[') + QString::number(m_footnote) + QLatin1Char(']'),
                      Theme::inkFaint);
            return;
        default:
            break;
        }
        if (isTable(node)) {
            writeTable(t, node);
            return;
        }
        // Any other container, such as a node type not handled above, is passed through: its
        // children are written at the same depth.
        for (cmark_node* n = cmark_node_first_child(node); n; n = cmark_node_next(n))
            writeBlock(t, n, depth);
    }

    // Below the deepest level shown: every paragraph, heading, code block,
    // rule and table of `node` at that level, in order, without markers.
    void writeFlat(Target& t, cmark_node* node)
    {
        cmark_iter* it = cmark_iter_new(node);
        // Counts the quotations open around the current node, so text inside any of them is dimmed
        // even though their markers are not shown.
        int quotes = 0;
        const bool dim = t.dim;
        for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
            cmark_node* n = cmark_iter_get_node(it);
            const auto type = cmark_node_get_type(n);
            if (type == CMARK_NODE_BLOCK_QUOTE) {
                quotes += ev == CMARK_EVENT_ENTER ? 1 : -1;
                continue;
            }
            if (ev != CMARK_EVENT_ENTER)
                continue;
            const bool leaf = type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING ||
                              type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK ||
                              type == CMARK_NODE_THEMATIC_BREAK || isTable(n);
            if (!leaf)
                continue;
            t.dim = dim || quotes > 0;
            writeBlock(t, n, deepestLevel);
            // Writing the leaf already wrote its inlines, so the iterator is moved to the leaf's
            // exit to skip its subtree.
            cmark_iter_reset(it, n, CMARK_EVENT_EXIT); // its inlines are written
        }
        t.dim = dim;
        cmark_iter_free(it);
    }

    // A list item or footnote: `marker` hangs left of its first paragraph.
    void writeItem(Target& t, cmark_node* item, int depth, QString marker, const QColor& markerColour)
    {
        marker += u' ';
        bool first = true;
        for (cmark_node* child = cmark_node_first_child(item); child; child = cmark_node_next(child)) {
            if (first && cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH) {
                startItem(t, depth, marker, markerColour);
                writeInlines(t.cursor, child, baseFormat(t));
            } else {
                writeBlock(t, child, depth + 1);
            }
            first = false;
        }
        if (first) // an empty item still shows its marker
            startItem(t, depth, marker, markerColour);
    }

    // A new block for an item's first paragraph, begun with its marker,
    // which hangs left of the item's text.
    void startItem(Target& t, int depth, const QString& marker, const QColor& markerColour)
    {
        QTextCharFormat m = baseFormat(t);
        m.setForeground(markerColour);
        QTextBlockFormat b;
        b.setLeftMargin((depth + 1) * listIndent);
        // The negative indent pulls the first line left by the marker's width: at depth 1 the
        // margin is 40, so a 14 px "1. " starts at 26 and the text at 40.
        b.setTextIndent(-QFontMetricsF(m.font()).horizontalAdvance(marker));
        // The block's own character format is the base one; only the inserted marker carries the
        // marker colour.
        startBlock(t, b, baseFormat(t), itemGap);
        t.cursor.insertText(marker, m);
    }

    void writeList(Target& t, cmark_node* list, int depth)
    {
        const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
        // A 64-bit counter so incrementing past a large start number cannot overflow; unordered
        // lists ignore it.
        qint64 number = cmark_node_get_list_start(list);
        for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item), ++number) {
            QString marker = ordered ? QString::number(number) + u'.' : QStringLiteral("•");
            QColor markerColour = Theme::inkFaint;
            // A task item's box replaces the bullet or number, in the accent colour when checked.
            if (cmark_node_get_syntax_extension(item) == cmarkSetup().tasklist) {
                const bool checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
                marker = checked ? QStringLiteral("☑") : QStringLiteral("☐");
                markerColour = checked ? Theme::accent : Theme::inkDim;
            }
            writeItem(t, item, depth, marker, markerColour);
        }
    }

    void writeTable(Target& t, cmark_node* table)
    {
        int rows = 0;
        for (cmark_node* r = cmark_node_first_child(table); r; r = cmark_node_next(r))
            ++rows;
        const int columns = cmark_gfm_extensions_get_table_columns(table);
        // Nothing is written for a table with no rows or no columns, so no empty block is started
        // for it.
        if (rows == 0 || columns == 0)
            return;
        const uint8_t* align = cmark_gfm_extensions_get_table_alignments(table);

        // A table always sits between blocks: give it a block to follow.
        QTextBlockFormat gap;
        // The block started here only gives the table a place to go after; the table is inserted
        // at its cursor.
        startBlock(t, gap, baseFormat(t), paragraphGap);
        QTextTableFormat f;
        f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        f.setBorder(1);
        f.setBorderBrush(Theme::inkBorder);
        f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        f.setBorderCollapse(true);
        f.setCellSpacing(0);
        f.setCellPadding(4);
        f.setMargin(0);
        f.setTopMargin(2);
        QTextTable* qt = t.cursor.insertTable(rows, columns, f);
        int r = 0;
        for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row), ++r) {
            const bool header = cmark_gfm_extensions_get_table_row_is_header(row);
            int c = 0;
            // Cells past the column count are dropped; a row with fewer cells leaves its last
            // cells empty.
            for (cmark_node* cell = cmark_node_first_child(row); cell && c < columns;
                 cell = cmark_node_next(cell), ++c) {
                QTextTableCell tc = qt->cellAt(r, c);
                QTextCharFormat cf = baseFormat(t, Theme::textCaption, header ? 700 : 400);
                QTextCursor cc = tc.firstCursorPosition();
                QTextBlockFormat b;
                // The alignment array holds one character per column; 'c' centres, 'r' aligns
                // right, anything else or no array aligns left.
                b.setAlignment(align && align[c] == 'c'   ? Qt::AlignHCenter
                               : align && align[c] == 'r' ? Qt::AlignRight
                                                          : Qt::AlignLeft);
                cc.setBlockFormat(b);
                cc.setBlockCharFormat(cf);
                writeInlines(cc, cell, cf);
                if (header) { // after the text: the cell's format is that of its first character
                    QTextTableCellFormat bg = tc.format().toTableCellFormat();
                    bg.setBackground(Theme::inkRaised);
                    tc.setFormat(bg);
                }
            }
        }
        // After the table the cursor stands in the empty block Qt keeps below it; marking it fresh
        // lets the next block reuse it instead of adding a blank line.
        t.cursor.movePosition(QTextCursor::End);
        *t.fresh = true; // the empty block Qt keeps after a table
    }

    // Inline content nests as deep as the text asks: the walk keeps the
    // format of each open element on the heap, not the stack.
    void writeInlines(QTextCursor& c, cmark_node* parent, const QTextCharFormat& format)
    {
        struct Open
        {
            cmark_node* node;
            QTextCharFormat format; // for its children
        };
        // The stack's bottom is `parent` with the base format and is never popped, so there is
        // always a format to inherit.
        std::vector<Open> open{{parent, format}};
        cmark_iter* it = cmark_iter_new(parent);
        for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
            cmark_node* n = cmark_iter_get_node(it);
            if (ev != CMARK_EVENT_ENTER || n == parent)
                continue;
            // Back out of the elements that ended before this one.
            cmark_node* up = cmark_node_parent(n);
            // When a node is entered, every open element that is not its parent has ended: after
            // "*b*" in "a *b* c", entering " c" pops the text "b" and the emphasis, leaving the
            // paragraph on top.
            while (open.size() > 1 && open.back().node != up)
                open.pop_back();
            // Every entered node is pushed, leaves included; a leaf's entry is popped when its
            // next sibling or a later node arrives.
            open.push_back({n, writeInline(c, n, open.back().format)});
        }
        cmark_iter_free(it);
    }

    // Writes what `node` shows itself; returns the format of its children.
    QTextCharFormat writeInline(QTextCursor& c, cmark_node* node, const QTextCharFormat& format)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            // Inline HTML is shown as its literal source, not interpreted.
            c.insertText(fromUtf8(cmark_node_get_literal(node)), format);
            return format;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            // As on GitHub's comments: a line break in the source stays one.
            c.insertText(QString(QChar::LineSeparator), format);
            return format;
        case CMARK_NODE_CODE: {
            QTextCharFormat f = format;
            f.setFont(monospaceFace());
            f.setForeground(Theme::accent);
            f.setBackground(Theme::inkRaised);
            c.insertText(fromUtf8(cmark_node_get_literal(node)), f);
            return format;
        }
        case CMARK_NODE_EMPH: {
            QTextCharFormat f = format;
            f.setFontItalic(true);
            f.setForeground(Theme::inkDim);
            return f;
        }
        case CMARK_NODE_STRONG: {
            QTextCharFormat f = format;
            f.setFontWeight(QFont::DemiBold);
            return f;
        }
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE: {
            QTextCharFormat f = format;
            f.setAnchor(true);
            f.setAnchorHref(fromUtf8(cmark_node_get_url(node)));
            f.setForeground(Theme::accent);
            f.setFontUnderline(true);
            return f;
        }
        case CMARK_NODE_FOOTNOTE_REFERENCE: {
            // cmark-gfm names the footnote by its number in this parse.
            QTextCharFormat f = format;
            f.setForeground(Theme::accent);
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            // The literal is cmark's number as text; a literal that is not a number gives 0, which
            // footnoteNumber passes through unchanged.
            const int n = fromUtf8(cmark_node_get_literal(node)).toInt();
            c.insertText(u'[' + QString::number(footnoteNumber(n)) + u']', f);
            return format;
        }
        default:
            break;
        }
        // Strikethrough has no core type, so it is recognised by the extension that made the node.
        if (cmark_node_get_syntax_extension(node) == cmarkSetup().strikethrough) {
            QTextCharFormat f = format;
            f.setFontStrikeOut(true);
            return f;
        }
        return format;
    }

    MarkdownSink& m_sink;
    int m_firstLine;
    const QList<int>& m_footnoteNumbers;
    int m_footnote = 0; // the number of the footnote being written
};

ParsedMarkdown::ParsedMarkdown(QStringView markdown, const MarkdownPrelude& prelude)
    : m_firstLine(prelude.lines + 1), m_footnoteNumbers(prelude.footnoteNumbers)
{
    const CmarkSetup& setup = cmarkSetup();
    // Source positions tell the piece's own blocks from the prelude's.
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES | CMARK_OPT_SOURCEPOS);
    for (cmark_syntax_extension* e : {setup.table, setup.strikethrough, setup.autolink, setup.tasklist}) {
        if (e)
            cmark_parser_attach_syntax_extension(parser, e);
    }
    // The prelude's bytes come first, so its lines are numbered 1 to `prelude.lines` and the piece
    // starts at `m_firstLine`.
    const QByteArray utf8 = prelude.text + markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    m_root = cmark_parser_finish(parser);
    // The parser is freed once the tree is finished; the tree stays owned by this object until the
    // destructor frees it.
    cmark_parser_free(parser);
}

ParsedMarkdown::~ParsedMarkdown()
{
    cmark_node_free(m_root);
}

bool ParsedMarkdown::hasUnresolvedReferences() const
{
    // A bracket left in the text may be a reference whose definition has
    // not come yet.
    bool found = false;
    cmark_iter* it = cmark_iter_new(m_root);
    for (cmark_event_type ev; !found && (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
        cmark_node* n = cmark_iter_get_node(it);
        const int line = cmark_node_get_start_line(n);
        // A top-level node from the prelude is skipped with its whole subtree by jumping to its
        // exit.
        if (cmark_node_parent(n) == m_root && line > 0 && line < m_firstLine) {
            cmark_iter_reset(it, n, CMARK_EVENT_EXIT); // the prelude's
            continue;
        }
        if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == CMARK_NODE_TEXT) {
            const char* text = cmark_node_get_literal(n);
            // A ']' surviving in a text node of the piece's own means cmark did not turn those
            // brackets into a link or reference.
            found = text && std::strchr(text, ']');
        }
    }
    cmark_iter_free(it);
    return found;
}

void ParsedMarkdown::write(MarkdownSink& sink) const
{
    // A writer lives only for one write; it holds references into this object, which stays alive
    // for the call.
    MarkdownWriter(sink, m_firstLine, m_footnoteNumbers).writeDocument(m_root);
}

void setUpMarkdownDocument(QTextDocument* doc)
{
    doc->setDocumentMargin(0);
    // The indent width matches the list indent, so Qt indentation and item margins line up.
    doc->setIndentWidth(listIndent);
    doc->setDefaultFont(interfaceFace(Theme::textLabel, 400));
    doc->setUndoRedoEnabled(false);
}
