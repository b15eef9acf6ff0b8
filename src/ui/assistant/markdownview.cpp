#include "ui/assistant/markdownview.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include "ui/assistant/documentview.h"
#include "ui/assistant/markdownestimate.h"
#include "ui/shared/card.h"
#include "ui/shared/theme.h"

namespace {

constexpr int paragraphGap = 6;
constexpr int itemGap = 2;
constexpr int listIndent = 20;
constexpr int boxPadding = 8;
constexpr int quoteBar = 2;
constexpr int quoteGap = 10;
constexpr int pageSize = 12;
constexpr int splitAfter = 2000; // characters of a text document before a block starts a new one
// A reply shown whole with more finished text than this waits in pages of
// about `deferredPageSize` characters until they are painted.
constexpr qsizetype deferAfter = 3000;
constexpr qsizetype deferredPageSize = 400;
constexpr int backgroundSliceMs = 4;  // of rendering per turn of the event loop
constexpr int backgroundDelayMs = 50; // before the background starts: the screen comes first
constexpr int assumedWidth = 300;     // for estimates before the view has its width

QString fromUtf8(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// The faces of a reply, made once: building a font per piece of text costs
// more than writing the text.
const QFont& interfaceFace(int px, int weight)
{
    static QHash<int, QFont> faces;
    const int key = px * 1000 + weight;
    auto it = faces.find(key);
    if (it == faces.end())
        it = faces.insert(key, Theme::interfaceFont(px, weight));
    return *it;
}

const QFont& monospaceFace()
{
    static const QFont face = Theme::monospaceFont(Theme::textCaption);
    return face;
}

void setUpDocument(QTextDocument* doc)
{
    doc->setDocumentMargin(0);
    doc->setIndentWidth(listIndent);
    doc->setDefaultFont(interfaceFace(Theme::textLabel, 400));
    doc->setUndoRedoEnabled(false);
}

// A code block on the raised colour that scrolls sideways.
class CodeBox : public QWidget
{
public:
    CodeBox(QTextDocument* doc, LinkOpener* links, int width, QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(boxPadding, boxPadding, boxPadding, boxPadding - 2);
        layout->addWidget(
            new DocumentView(doc, DocumentView::Wrap::None, links, width - 2 * boxPadding, this));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder, Theme::radiusMenu);
    }
};

// A quotation with the accent bar at its left.
class QuoteBox : public QWidget
{
public:
    QuoteBox(QTextDocument* doc, LinkOpener* links, int width, QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(quoteBar + quoteGap, 0, 0, 0);
        layout->addWidget(
            new DocumentView(doc, DocumentView::Wrap::Lines, links, width - quoteBar - quoteGap, this));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, quoteBar, height()), Theme::accent);
    }
};

struct CmarkSetup
{
    cmark_syntax_extension* table = nullptr;
    cmark_syntax_extension* strikethrough = nullptr;
    cmark_syntax_extension* autolink = nullptr;
    cmark_syntax_extension* tasklist = nullptr;
};

const CmarkSetup& cmarkSetup()
{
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

// Walks one parsed chunk and writes it into the view's segments.
class MarkdownWriter
{
public:
    explicit MarkdownWriter(MarkdownView& view) : m_view(view) {}

    void writeDocument(cmark_node* root)
    {
        for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n))
            writeTopLevel(n);
    }

private:
    struct Target
    {
        QTextCursor cursor;
        bool* fresh;
        bool dim;
    };

    void writeTopLevel(cmark_node* node)
    {
        const auto type = cmark_node_get_type(node);
        if (type == CMARK_NODE_CODE_BLOCK) {
            MarkdownView::Segment& s = m_view.segment(MarkdownView::Kind::Code);
            QTextCursor c(s.document);
            c.movePosition(QTextCursor::End);
            QString code = fromUtf8(cmark_node_get_literal(node));
            if (code.endsWith(u'\n'))
                code.chop(1);
            QTextCharFormat f;
            f.setFont(monospaceFace());
            f.setForeground(Theme::inkText);
            c.insertText(code, f);
            s.fresh = false;
            return;
        }
        if (type == CMARK_NODE_BLOCK_QUOTE) {
            MarkdownView::Segment& s = m_view.segment(MarkdownView::Kind::Quote);
            Target t{endCursor(s.document), &s.fresh, true};
            for (cmark_node* n = cmark_node_first_child(node); n; n = cmark_node_next(n))
                writeBlock(t, n, 0);
            return;
        }
        MarkdownView::Segment& s = m_view.segment(MarkdownView::Kind::Text);
        Target t{endCursor(s.document), &s.fresh, false};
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
        const bool first = *t.fresh && t.cursor.block() == t.cursor.document()->firstBlock();
        format.setTopMargin(first ? 0 : gap);
        format.setBottomMargin(0);
        // A fixed line height: symbols from fallback faces (task boxes) must
        // not make their lines taller.
        const int px = blockChar.font().pixelSize() > 0 ? blockChar.font().pixelSize() : Theme::textLabel;
        format.setLineHeight(std::round(px * Theme::lineHeightRelaxed), QTextBlockFormat::FixedHeight);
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

    void writeBlock(Target& t, cmark_node* node, int depth)
    {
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
        default:
            break;
        }
        const QString type = fromUtf8(cmark_node_get_type_string(node));
        if (type == QLatin1String("table")) {
            writeTable(t, node);
            return;
        }
        for (cmark_node* n = cmark_node_first_child(node); n; n = cmark_node_next(n))
            writeBlock(t, n, depth);
    }

    void writeList(Target& t, cmark_node* list, int depth)
    {
        const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
        int number = cmark_node_get_list_start(list);
        for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item), ++number) {
            QString marker = ordered ? QString::number(number) + u'.' : QStringLiteral("•");
            QColor markerColour = Theme::inkFaint;
            if (cmark_node_get_syntax_extension(item) == cmarkSetup().tasklist) {
                const bool checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
                marker = checked ? QStringLiteral("☑") : QStringLiteral("☐");
                markerColour = checked ? Theme::accent : Theme::inkDim;
            }
            marker += u' ';
            bool first = true;
            for (cmark_node* child = cmark_node_first_child(item); child; child = cmark_node_next(child)) {
                if (first && cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH) {
                    QTextCharFormat m = baseFormat(t);
                    m.setForeground(markerColour);
                    QTextBlockFormat b;
                    b.setLeftMargin((depth + 1) * listIndent);
                    // The marker hangs left of the item's text.
                    b.setTextIndent(-QFontMetricsF(m.font()).horizontalAdvance(marker));
                    startBlock(t, b, baseFormat(t), itemGap);
                    t.cursor.insertText(marker, m);
                    writeInlines(t.cursor, child, baseFormat(t));
                } else {
                    writeBlock(t, child, depth + 1);
                }
                first = false;
            }
            if (first) { // an empty item still shows its marker
                QTextCharFormat m = baseFormat(t);
                m.setForeground(markerColour);
                QTextBlockFormat b;
                b.setLeftMargin((depth + 1) * listIndent);
                b.setTextIndent(-QFontMetricsF(m.font()).horizontalAdvance(marker));
                startBlock(t, b, baseFormat(t), itemGap);
                t.cursor.insertText(marker, m);
            }
        }
    }

    void writeTable(Target& t, cmark_node* table)
    {
        int rows = 0;
        for (cmark_node* r = cmark_node_first_child(table); r; r = cmark_node_next(r))
            ++rows;
        const int columns = cmark_gfm_extensions_get_table_columns(table);
        if (rows == 0 || columns == 0)
            return;
        const uint8_t* align = cmark_gfm_extensions_get_table_alignments(table);

        // A table always sits between blocks: give it a block to follow.
        QTextBlockFormat gap;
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
            for (cmark_node* cell = cmark_node_first_child(row); cell && c < columns;
                 cell = cmark_node_next(cell), ++c) {
                QTextTableCell tc = qt->cellAt(r, c);
                QTextCharFormat cf = baseFormat(t, Theme::textCaption, header ? 700 : 400);
                QTextCursor cc = tc.firstCursorPosition();
                QTextBlockFormat b;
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
        t.cursor.movePosition(QTextCursor::End);
        *t.fresh = true; // the empty block Qt keeps after a table
    }

    void writeInlines(QTextCursor& c, cmark_node* parent, const QTextCharFormat& format)
    {
        for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n))
            writeInline(c, n, format);
    }

    void writeInline(QTextCursor& c, cmark_node* node, const QTextCharFormat& format)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            c.insertText(fromUtf8(cmark_node_get_literal(node)), format);
            return;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            // As on GitHub's comments: a line break in the source stays one.
            c.insertText(QString(QChar::LineSeparator), format);
            return;
        case CMARK_NODE_CODE: {
            QTextCharFormat f = format;
            f.setFont(monospaceFace());
            f.setForeground(Theme::accent);
            f.setBackground(Theme::inkRaised);
            c.insertText(fromUtf8(cmark_node_get_literal(node)), f);
            return;
        }
        case CMARK_NODE_EMPH: {
            QTextCharFormat f = format;
            f.setFontItalic(true);
            f.setForeground(Theme::inkDim);
            writeInlines(c, node, f);
            return;
        }
        case CMARK_NODE_STRONG: {
            QTextCharFormat f = format;
            f.setFontWeight(QFont::DemiBold);
            writeInlines(c, node, f);
            return;
        }
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE: {
            QTextCharFormat f = format;
            f.setAnchor(true);
            f.setAnchorHref(fromUtf8(cmark_node_get_url(node)));
            f.setForeground(Theme::accent);
            f.setFontUnderline(true);
            f.setToolTip(f.anchorHref());
            writeInlines(c, node, f);
            return;
        }
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            c.insertText(QStringLiteral("[^") + fromUtf8(cmark_node_get_literal(node)) + u']', format);
            return;
        default:
            break;
        }
        if (cmark_node_get_syntax_extension(node) == cmarkSetup().strikethrough) {
            QTextCharFormat f = format;
            f.setFontStrikeOut(true);
            writeInlines(c, node, f);
            return;
        }
        writeInlines(c, node, format);
    }

    MarkdownView& m_view;
};

MarkdownView::MarkdownView(LinkOpener* links, QWidget* parent)
    : QWidget(parent), m_links(links), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(paragraphGap);
    connect(&m_background, &QTimer::timeout, this, &MarkdownView::renderInBackground);
}

MarkdownView::~MarkdownView() = default;

void MarkdownView::beginEdit(QTextDocument* doc)
{
    for (const QTextCursor& c : m_edits) {
        if (c.document() == doc)
            return;
    }
    m_edits.append(QTextCursor(doc));
    m_edits.last().beginEditBlock();
}

void MarkdownView::endEdits()
{
    // Each document tells its layout and view of the whole render once.
    for (QTextCursor& c : m_edits)
        c.endEditBlock();
    m_edits.clear();
}

int MarkdownView::expectedWidth() const
{
    // Until a layout gives the view its width, the width its parent's
    // layout has for it: text laid out at a default width is laid out twice.
    if (testAttribute(Qt::WA_Resized) || !parentWidget())
        return width() > 0 ? width() : assumedWidth;
    const QLayout* around = parentWidget()->layout();
    if (around && around->geometry().isValid())
        return around->contentsRect().width();
    return assumedWidth;
}

QWidget* MarkdownView::newSegmentWidget(Kind kind, QTextDocument* doc, QWidget* parent)
{
    const int w = expectedWidth();
    if (kind == Kind::Code)
        return new CodeBox(doc, m_links, w, parent);
    if (kind == Kind::Quote)
        return new QuoteBox(doc, m_links, w, parent);
    return new DocumentView(doc, DocumentView::Wrap::Lines, m_links, w, parent);
}

MarkdownView::Segment& MarkdownView::segment(Kind kind)
{
    if (m_filling) {
        std::vector<Segment>& own = m_filling->segments;
        if (kind == Kind::Text && !own.empty() && own.back().kind == Kind::Text)
            return own.back();
        auto* doc = new QTextDocument;
        setUpDocument(doc);
        beginEdit(doc);
        QWidget* w = newSegmentWidget(kind, doc, m_filling->widget);
        m_filling->widget->layout()->addWidget(w);
        own.push_back({kind, w, doc, true});
        return own.back();
    }
    if (kind == Kind::Text && !m_segments.empty() && m_segments.back().kind == Kind::Text && !m_splitText) {
        beginEdit(m_segments.back().document);
        return m_segments.back();
    }
    m_splitText = false;
    if (!m_pool.empty() && m_pool.front().kind == kind) {
        Segment s = m_pool.front();
        m_pool.erase(m_pool.begin());
        beginEdit(s.document);
        QTextCursor c(s.document);
        c.select(QTextCursor::Document);
        c.removeSelectedText();
        c.setBlockFormat(QTextBlockFormat());
        c.setBlockCharFormat(QTextCharFormat());
        s.fresh = true;
        m_segments.push_back(s);
        return m_segments.back();
    }
    destroyPool(); // the old tail's order no longer matches
    auto* doc = new QTextDocument;
    setUpDocument(doc);
    beginEdit(doc);
    QWidget* page = lastPage();
    QWidget* w = newSegmentWidget(kind, doc, page);
    page->layout()->addWidget(w);
    m_segments.push_back({kind, w, doc, true});
    return m_segments.back();
}

QWidget* MarkdownView::lastPage()
{
    // Segments sit in pages of a few each: a change of the last segment's
    // height lays out its page and the list of pages, not every segment.
    if (m_pages.isEmpty() || m_pages.last()->layout()->count() >= pageSize) {
        auto* page = new QWidget(this);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(paragraphGap);
        m_layout->addWidget(page);
        m_pages.append(page);
    }
    return m_pages.last();
}

void MarkdownView::dropEmptyPages()
{
    while (!m_pages.isEmpty() && m_pages.last()->layout()->count() == 0)
        delete m_pages.takeLast();
}

void MarkdownView::destroyPool()
{
    for (const Segment& s : m_pool) {
        m_edits.removeIf([&s](const QTextCursor& c) { return c.document() == s.document; });
        delete s.widget;
    }
    m_pool.clear();
    dropEmptyPages();
}

void MarkdownView::clearAll()
{
    m_edits.clear();
    m_background.stop();
    m_wanted.clear();
    for (Page& p : m_deferred) {
        if (p.spacer) {
            m_layout->removeItem(p.spacer);
            delete p.spacer;
        }
        delete p.widget;
    }
    m_deferred.clear();
    for (const Segment& s : m_segments)
        delete s.widget;
    m_segments.clear();
    qDeleteAll(m_pages);
    m_pages.clear();
    destroyPool();
    m_blocks.reset();
    m_doneEnd = 0;
    m_doneSegments = 0;
    m_donePosition = 0;
    m_doneFresh = true;
    m_tail.clear();
    m_length = 0;
}

// Takes away what the last render of the unfinished block wrote.
void MarkdownView::dropTail()
{
    destroyPool();
    m_pool.assign(m_segments.begin() + qsizetype(m_doneSegments), m_segments.end());
    m_segments.resize(m_doneSegments);
    if (!m_segments.empty() && m_segments.back().kind == Kind::Text) {
        Segment& s = m_segments.back();
        beginEdit(s.document);
        QTextCursor c(s.document);
        c.setPosition(m_donePosition);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        // Removing the blocks after it may leave the last final block with
        // the format of a removed one.
        c.setBlockFormat(m_doneBlockFormat);
        c.setBlockCharFormat(m_doneCharFormat);
        s.fresh = m_doneFresh;
    }
}

void MarkdownView::renderChunk(QStringView chunk)
{
    // A long run of text continues in a new document, so a change at the end
    // of a long reply lays out only the last part.
    m_splitText = !m_filling && !m_segments.empty() && m_segments.back().kind == Kind::Text &&
                  m_segments.back().document->characterCount() > splitAfter;
    const CmarkSetup& setup = cmarkSetup();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES);
    for (cmark_syntax_extension* e : {setup.table, setup.strikethrough, setup.autolink, setup.tasklist}) {
        if (e)
            cmark_parser_attach_syntax_extension(parser, e);
    }
    const QByteArray utf8 = chunk.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* root = cmark_parser_finish(parser);
    MarkdownWriter(*this).writeDocument(root);
    cmark_node_free(root);
    cmark_parser_free(parser);
}

void MarkdownView::setText(const QString& text)
{
    // Replies only grow while they stream; anything else starts over. The
    // unfinished block is compared, the finished ones are taken as they were.
    // Only the unfinished block is kept to compare: holding the whole text
    // would make the store copy it on its next append.
    const bool extends = text.size() >= m_length && QStringView(text).mid(m_doneEnd, m_tail.size()) == m_tail;
    if (!extends)
        clearAll();
    else if (text.size() == m_length)
        return;
    const QStringView all(text);

    const qsizetype end = m_blocks.feed(all);
    dropTail();
    if (m_doneEnd == 0 && end > deferAfter) { // shown whole, not streamed
        deferFinished(all.left(end), m_blocks.takeEnds());
        m_doneEnd = end;
    } else if (end > m_doneEnd) {
        // Every block that ended since the last render, each parsed on its own
        // as it will be when the reply is opened again.
        qsizetype from = m_doneEnd;
        for (qsizetype at : m_blocks.takeEnds()) {
            renderChunk(all.mid(from, at - from));
            from = at;
        }
        m_doneEnd = end;
        m_doneSegments = m_segments.size();
        if (!m_segments.empty() && m_segments.back().kind == Kind::Text) {
            QTextDocument* doc = m_segments.back().document;
            m_donePosition = doc->characterCount() - 1;
            m_doneFresh = m_segments.back().fresh;
            const QTextBlock last = doc->lastBlock();
            m_doneBlockFormat = last.blockFormat();
            m_doneCharFormat = last.charFormat();
        }
    }
    renderChunk(all.mid(m_doneEnd));
    destroyPool();
    endEdits();
    m_tail = text.mid(m_doneEnd);
    m_length = text.size();
}

std::vector<MarkdownView::Segment> MarkdownView::segments() const
{
    std::vector<Segment> all;
    for (const Page& p : m_deferred)
        all.insert(all.end(), p.segments.begin(), p.segments.end());
    all.insert(all.end(), m_segments.begin(), m_segments.end());
    return all;
}

QString MarkdownView::plainText() const
{
    QStringList parts;
    for (const Segment& s : segments())
        parts.append(s.document->toPlainText());
    return parts.join(u'\n');
}

// Splits the finished blocks of a reply shown whole into pages that wait,
// each a spacer of its estimated height.
void MarkdownView::deferFinished(QStringView text, const QList<qsizetype>& ends)
{
    m_estimateWidth = expectedWidth();
    qsizetype from = 0;
    for (qsizetype at : ends) {
        if (m_deferred.empty() || m_deferred.back().source.size() >= deferredPageSize)
            m_deferred.emplace_back();
        Page& p = m_deferred.back();
        p.source += text.mid(from, at - from);
        p.ends.append(p.source.size());
        from = at;
    }
    int index = 0;
    for (Page& p : m_deferred) {
        p.spacer = new QSpacerItem(0, estimatedMarkdownHeight(p.source, m_estimateWidth),
                                   QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_layout->insertItem(index++, p.spacer);
    }
    m_background.setSingleShot(true);
    m_background.start(backgroundDelayMs);
}

int MarkdownView::pendingPages() const
{
    return int(std::count_if(m_deferred.begin(), m_deferred.end(), [](const Page& p) { return p.spacer; }));
}

void MarkdownView::renderPage(size_t index)
{
    Page& p = m_deferred[index];
    if (!p.spacer)
        return;
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(paragraphGap);
    p.widget = page;
    m_filling = &p;
    const QStringView source(p.source);
    qsizetype from = 0;
    for (qsizetype at : std::as_const(p.ends)) {
        renderChunk(source.mid(from, at - from));
        from = at;
    }
    m_filling = nullptr;
    endEdits();
    const int at = m_layout->indexOf(p.spacer);
    m_layout->removeItem(p.spacer);
    delete p.spacer;
    p.spacer = nullptr;
    m_layout->insertWidget(at, page);
    if (isVisible())
        page->show();
    p.source = QString();
    p.ends = {};
}

void MarkdownView::finishRendering()
{
    for (size_t i = 0; i < m_deferred.size(); ++i)
        renderPage(i);
    m_background.stop();
}

void MarkdownView::paintEvent(QPaintEvent* event)
{
    // A waiting page that comes on screen is rendered on the next turn of
    // the event loop; widgets must not be made while painting.
    for (size_t i = 0; i < m_deferred.size(); ++i) {
        const Page& p = m_deferred[i];
        if (p.spacer && p.spacer->geometry().intersects(event->rect()) &&
            std::find(m_wanted.begin(), m_wanted.end(), i) == m_wanted.end())
            m_wanted.push_back(i);
    }
    if (!m_wanted.empty() && !m_wantedQueued) {
        m_wantedQueued = true;
        QMetaObject::invokeMethod(this, &MarkdownView::renderWanted, Qt::QueuedConnection);
    }
}

void MarkdownView::renderWanted()
{
    m_wantedQueued = false;
    // Only what is still on screen: a paint before the layout settled may
    // have seen pages where they no longer are.
    const QRect shown = visibleRegion().boundingRect();
    for (size_t i : std::exchange(m_wanted, {})) {
        if (i < m_deferred.size() && m_deferred[i].spacer &&
            m_deferred[i].spacer->geometry().intersects(shown))
            renderPage(i);
    }
}

void MarkdownView::renderInBackground()
{
    // Nearest the end first: a conversation opens scrolled to its end.
    QElapsedTimer clock;
    clock.start();
    for (size_t i = m_deferred.size(); i-- > 0;) {
        if (!m_deferred[i].spacer)
            continue;
        if (clock.elapsed() >= backgroundSliceMs) {
            m_background.start(0);
            return;
        }
        renderPage(i);
    }
}

void MarkdownView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Estimates follow the width, so the scroll range stays close.
    if (pendingPages() == 0 || std::abs(width() - m_estimateWidth) < 8)
        return;
    m_estimateWidth = width();
    for (Page& p : m_deferred) {
        if (p.spacer)
            p.spacer->changeSize(0, estimatedMarkdownHeight(p.source, m_estimateWidth), QSizePolicy::Minimum,
                                 QSizePolicy::Fixed);
    }
    m_layout->invalidate();
}
