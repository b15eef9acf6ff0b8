#pragma once

#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QWidget>

#include <vector>

#include "ui/assistant/markdownblocks.h"

class LinkOpener;
class QTextDocument;
class QVBoxLayout;

// A reply's Markdown (GitHub flavour: tables, strikethrough, task lists,
// autolinks), rendered into documents built with the theme's formats. Running
// text, lists and tables share one document; a top-level code block is a box
// of its own that scrolls sideways, a top-level quotation a box with the
// accent bar.
//
// While a reply streams, only the block still being written is rendered
// again: the blocks before it were rendered once, when they ended.
class MarkdownView : public QWidget
{
    Q_OBJECT
public:
    explicit MarkdownView(LinkOpener* links, QWidget* parent = nullptr);
    ~MarkdownView() override;

    // Shows `text`. A text that extends the one shown renders only what
    // changed; any other text is rendered from the start.
    void setText(const QString& text);

    enum class Kind
    {
        Text,
        Code,
        Quote
    };
    struct Segment
    {
        Kind kind;
        QWidget* widget;
        QTextDocument* document;
        bool fresh = true; // the document's last block is empty and unused
    };
    const std::vector<Segment>& segments() const { return m_segments; }
    // The plain text of every segment, joined by line breaks.
    QString plainText() const;

private:
    friend class MarkdownWriter;
    // The segment the next block goes into; reuses the tail's old segments in order.
    Segment& segment(Kind kind);
    void clearAll();
    QWidget* lastPage();
    void dropEmptyPages();
    void dropTail();
    void destroyPool();
    void renderChunk(QStringView chunk);
    // Groups the changes of one render into one edit of each document.
    void beginEdit(QTextDocument* doc);
    void endEdits();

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
    QString m_tail;             // the unfinished block as last shown
    qsizetype m_length = 0;     // of the text last shown
    QList<QWidget*> m_pages;
};
