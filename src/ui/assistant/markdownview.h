#pragma once

#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "ui/assistant/markdownblocks.h"
#include "ui/assistant/markdowndefinitions.h"
#include "ui/assistant/markdownrender.h"

class LinkOpener;
class QSpacerItem;
class QTextDocument;
class QVBoxLayout;

// A reply's Markdown (GitHub flavour: tables, strikethrough, task lists,
// autolinks), rendered into documents built with the theme's formats. Running
// text, lists and tables share one document; a top-level code block is a box
// of its own that scrolls sideways, a top-level quotation a box with the
// accent bar.
//
// While a reply streams, only the block still being written is rendered
// again: the blocks before it were rendered once, when they ended. Link
// reference definitions and footnotes hold over the whole reply; a finished
// block that names a label defined later keeps documents of its own and is
// rendered again, alone, when the definition comes.
//
// A long reply shown whole (a conversation opened again) is not rendered at
// once: its finished blocks wait in short pages, each a spacer of estimated
// height, until they are painted on screen; the rest follow in the
// background a page at a time, nearest the end first, so the window never
// waits for the whole reply.
class MarkdownView : public QWidget
{
    Q_OBJECT
public:
    explicit MarkdownView(LinkOpener* links, QWidget* parent = nullptr);
    ~MarkdownView() override;

    // Shows `text`. A text that extends the one shown renders only what
    // changed; any other text is rendered from the start.
    void setText(const QString& text);

    using Kind = MarkdownPart;
    struct Segment
    {
        Kind kind;
        QWidget* widget;
        QTextDocument* document;
        bool fresh = true; // the document's last block is empty and unused
    };
    // The rendered segments, in order.
    std::vector<Segment> segments() const;
    // The plain text of every rendered segment, joined by line breaks.
    QString plainText() const;
    // Pages still waiting to be rendered.
    int pendingPages() const;
    // Renders every page still waiting.
    void finishRendering();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A run of finished blocks of a reply shown whole, rendered when it is
    // first painted or its turn in the background comes.
    struct Page
    {
        qsizetype start = 0;           // where its blocks begin in the reply
        QString source;                // the blocks' Markdown, until rendered
        QList<qsizetype> ends;         // where each block ends in `source`
        QSpacerItem* spacer = nullptr; // stands in until rendered
        QWidget* widget = nullptr;     // once rendered
        std::vector<Segment> segments;
    };

    // A finished block whose rendering may change with a definition yet to
    // come or still being written. Its segments are its own.
    struct Unsettled
    {
        qsizetype start;
        QString source;
        QSet<QString> labels; // the labels it names
        int page;             // in m_deferred, or -1 for m_segments
        size_t first;         // its segments
        size_t count;
    };
    // Where a block rendered again writes: its own segments, in order.
    struct Refill
    {
        std::vector<Segment>* segments;
        size_t next;
        size_t end;
        size_t last = size_t(-1);
    };

    class ViewSink;
    // The segment the next block goes into; reuses the tail's old segments in order.
    Segment& segment(Kind kind);
    Segment& refillSegment(Kind kind);
    void clearAll();
    QWidget* lastPage();
    int expectedWidth() const;
    QWidget* newSegmentWidget(Kind kind, QTextDocument* doc, QWidget* parent);
    void deferFinished(QStringView text, const QList<qsizetype>& ends);
    void renderPage(size_t index);
    void renderWanted();
    void renderInBackground();
    void dropEmptyPages();
    void dropTail();
    void destroyPool();
    // Renders the block at `start` of the reply; a finished one that may
    // still change is remembered.
    void renderChunk(QStringView chunk, qsizetype start, bool finished);
    // Renders again the finished blocks that name one of `labels`.
    void renderAgain(const QSet<QString>& labels);
    void keepDone();
    // Groups the changes of one render into one edit of each document.
    void beginEdit(QTextDocument* doc);
    void endEdits();
    // Empties a segment's document (within the render's edit) for new text.
    void emptySegment(Segment& s);

    LinkOpener* m_links;
    QVBoxLayout* m_layout;
    MarkdownBlocks m_blocks;
    std::vector<Segment> m_segments;
    std::vector<Segment> m_pool; // the tail's segments of the last render, for reuse
    // What the final blocks occupy.
    qsizetype m_doneEnd = 0;
    size_t m_doneSegments = 0;
    int m_donePosition = 0;
    bool m_doneFresh = true;
    QTextBlockFormat m_doneBlockFormat;
    QTextCharFormat m_doneCharFormat;
    QList<QTextCursor> m_edits; // open edit blocks of this render
    bool m_splitText = false;   // the next text block starts a new document
    bool m_splitNext = false;   // the last block written keeps its documents to itself
    bool m_doneSplitNext = false;
    int m_parts = 0;        // segments asked for by the block being rendered
    QString m_tail;         // the unfinished block as last shown
    qsizetype m_length = 0; // of the text last shown
    QList<QWidget*> m_pages;
    std::vector<Page> m_deferred; // before the pages above in the layout
    Page* m_filling = nullptr;    // the deferred page being rendered
    std::vector<size_t> m_wanted; // deferred pages painted while waiting
    bool m_wantedQueued = false;
    QTimer m_background;
    int m_estimateWidth = 0;
    MarkdownDefinitions m_definitions;
    std::vector<Unsettled> m_unsettled;
    Refill* m_refill = nullptr;
    Segment m_scratch{Kind::Text, nullptr, nullptr}; // takes a block that came out in other parts than before
};
