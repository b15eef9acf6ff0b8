#include "ui/assistant/markdownview.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/assistant/documentview.h"
#include "ui/assistant/markdownestimate.h"
#include "ui/assistant/markdownrender.h"
#include "ui/shared/card.h"
#include "ui/shared/theme.h"

namespace {

constexpr int paragraphGap = 6;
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

} // namespace

// Hands the renderer the view's segments.
class MarkdownView::ViewSink : public MarkdownSink
{
public:
    explicit ViewSink(MarkdownView& view) : m_view(view) {}
    Target part(MarkdownPart kind) override
    {
        Segment& s = m_view.segment(kind);
        return {s.document, &s.fresh};
    }

private:
    MarkdownView& m_view;
};

MarkdownView::MarkdownView(LinkOpener* links, QWidget* parent)
    : QWidget(parent), m_links(links), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(paragraphGap);
    connect(&m_background, &QTimer::timeout, this, &MarkdownView::renderInBackground);
}

MarkdownView::~MarkdownView()
{
    delete m_scratch.document;
}

void MarkdownView::beginEdit(QTextDocument* doc)
{
    for (const QTextCursor& c : m_edits) {
        if (c.document() == doc)
            return;
    }
    m_edits.append(QTextCursor(doc));
    m_edits.last().beginEditBlock();
}

void MarkdownView::emptySegment(Segment& s)
{
    beginEdit(s.document);
    QTextCursor c(s.document);
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    c.setBlockFormat(QTextBlockFormat());
    c.setBlockCharFormat(QTextCharFormat());
    s.fresh = true;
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
    ++m_parts;
    if (m_refill)
        return refillSegment(kind);
    if (m_filling) {
        std::vector<Segment>& own = m_filling->segments;
        if (kind == Kind::Text && !own.empty() && own.back().kind == Kind::Text && !m_splitText)
            return own.back();
        m_splitText = false;
        auto* doc = new QTextDocument;
        setUpMarkdownDocument(doc);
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
        emptySegment(s);
        m_segments.push_back(s);
        return m_segments.back();
    }
    destroyPool(); // the old tail's order no longer matches
    auto* doc = new QTextDocument;
    setUpMarkdownDocument(doc);
    beginEdit(doc);
    QWidget* page = lastPage();
    QWidget* w = newSegmentWidget(kind, doc, page);
    page->layout()->addWidget(w);
    m_segments.push_back({kind, w, doc, true});
    return m_segments.back();
}

MarkdownView::Segment& MarkdownView::refillSegment(Kind kind)
{
    Refill& r = *m_refill;
    std::vector<Segment>& own = *r.segments;
    if (kind == Kind::Text && r.last < own.size() && own[r.last].kind == Kind::Text)
        return own[r.last];
    if (r.next < r.end && own[r.next].kind == kind) {
        r.last = r.next++;
        return own[r.last];
    }
    // A block's parts do not depend on definitions, so this does not happen;
    // if it did, the rest is not shown rather than shown in the wrong place.
    if (!m_scratch.document) {
        m_scratch.document = new QTextDocument;
        setUpMarkdownDocument(m_scratch.document);
    }
    m_scratch.document->clear();
    m_scratch.fresh = true;
    r.last = size_t(-1);
    return m_scratch;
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
    m_splitNext = false;
    m_doneSplitNext = false;
    m_definitions.clear();
    m_unsettled.clear();
    m_tail.clear();
    m_length = 0;
}

// Takes away what the last render of the unfinished block wrote.
void MarkdownView::dropTail()
{
    m_splitNext = m_doneSplitNext;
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

void MarkdownView::renderChunk(QStringView chunk, qsizetype start, bool finished)
{
    const QSet<QString> labels = MarkdownDefinitions::labelsIn(chunk);
    const ParsedMarkdown parsed(chunk, m_definitions.preludeFor(start, labels));
    // A block that a definition yet to come may change keeps its documents
    // to itself, so it can be rendered again alone.
    const bool unsettled =
        !labels.isEmpty() && (parsed.hasUnresolvedReferences() || m_definitions.anyUnsettled(start, labels));
    std::vector<Segment>& segments = m_filling ? m_filling->segments : m_segments;
    // A long run of text continues in a new document, so a change at the end
    // of a long reply lays out only the last part.
    const bool longText = !m_filling && !segments.empty() && segments.back().kind == Kind::Text &&
                          segments.back().document->characterCount() > splitAfter;
    m_splitText = longText || m_splitNext || unsettled;
    m_parts = 0;
    const size_t before = segments.size();
    ViewSink sink(*this);
    parsed.write(sink);
    m_splitText = false;
    if (m_parts == 0)
        return; // nothing shown (definitions only)
    m_splitNext = unsettled;
    if (unsettled && finished) {
        const int page = m_filling ? int(m_filling - m_deferred.data()) : -1;
        m_unsettled.push_back({start, chunk.toString(), labels, page, before, segments.size() - before});
    }
}

void MarkdownView::renderAgain(const QSet<QString>& labels)
{
    for (auto it = m_unsettled.begin(); it != m_unsettled.end();) {
        if (!it->labels.intersects(labels)) {
            ++it;
            continue;
        }
        std::vector<Segment>& own = it->page < 0 ? m_segments : m_deferred[size_t(it->page)].segments;
        for (size_t i = it->first; i < it->first + it->count; ++i)
            emptySegment(own[i]);
        Refill refill{&own, it->first, it->first + it->count};
        m_refill = &refill;
        const ParsedMarkdown parsed(it->source, m_definitions.preludeFor(it->start, it->labels));
        ViewSink sink(*this);
        parsed.write(sink);
        m_refill = nullptr;
        if (parsed.hasUnresolvedReferences() || m_definitions.anyUnsettled(it->start, it->labels))
            ++it;
        else
            it = m_unsettled.erase(it); // nothing can change it any more
    }
}

// Remembers what the finished blocks occupy, for dropTail.
void MarkdownView::keepDone()
{
    m_doneSegments = m_segments.size();
    m_doneSplitNext = m_splitNext;
    if (!m_segments.empty() && m_segments.back().kind == Kind::Text) {
        QTextDocument* doc = m_segments.back().document;
        m_donePosition = doc->characterCount() - 1;
        m_doneFresh = m_segments.back().fresh;
        const QTextBlock last = doc->lastBlock();
        m_doneBlockFormat = last.blockFormat();
        m_doneCharFormat = last.charFormat();
    }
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
    const QList<qsizetype> ends = m_blocks.takeEnds();
    dropTail();
    // The definitions of the blocks that ended and of the one being written,
    // before any is rendered: a label may be used before it is defined.
    QSet<QString> changed;
    qsizetype start = m_doneEnd;
    for (qsizetype at : ends) {
        changed.unite(m_definitions.addFinished(start, all.mid(start, at - start)));
        start = at;
    }
    changed.unite(m_definitions.setUnfinished(end, all.mid(end)));
    if (!changed.isEmpty())
        renderAgain(changed);

    if (m_doneEnd == 0 && end > deferAfter) { // shown whole, not streamed
        deferFinished(all.left(end), ends);
        m_doneEnd = end;
    } else if (end > m_doneEnd) {
        // Every block that ended since the last render, each parsed on its own
        // as it will be when the reply is opened again.
        qsizetype from = m_doneEnd;
        for (qsizetype at : ends) {
            renderChunk(all.mid(from, at - from), from, true);
            from = at;
        }
        m_doneEnd = end;
    }
    keepDone();
    renderChunk(all.mid(m_doneEnd), m_doneEnd, false);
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
        if (m_deferred.empty() || m_deferred.back().source.size() >= deferredPageSize) {
            m_deferred.emplace_back();
            m_deferred.back().start = from;
        }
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
    // A page starts documents of its own; the stream's state waits.
    const bool splitNext = std::exchange(m_splitNext, false);
    const QStringView source(p.source);
    qsizetype from = 0;
    for (qsizetype at : std::as_const(p.ends)) {
        renderChunk(source.mid(from, at - from), p.start + from, true);
        from = at;
    }
    m_splitNext = splitNext;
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
