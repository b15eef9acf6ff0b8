#pragma once

#include <QByteArray>
#include <QList>
#include <QStringView>

class QTextDocument;
struct cmark_node;

// The parts a reply is rendered into: running text (paragraphs, lists,
// tables) shares a document; a top-level code block and a top-level
// quotation are parts of their own.
enum class MarkdownPart
{
    Text,
    Code,
    Quote
};

// Where rendered Markdown goes: the document each next part is written
// into. Consecutive text parts may share one.
class MarkdownSink
{
public:
    struct Target
    {
        QTextDocument* document;
        bool* fresh; // the document's last block is empty and unused
    };
    virtual ~MarkdownSink() = default;
    virtual Target part(MarkdownPart kind) = 0;
};

// Markdown parsed before a piece of a reply and not shown: what the piece
// needs from the rest of the reply (see MarkdownDefinitions).
struct MarkdownPrelude
{
    QByteArray text;
    int lines = 0;              // of `text`
    QList<int> footnoteNumbers; // the reply's numbers of the parse's 1st, 2nd, … footnote
};

// One piece of a reply parsed as GitHub Flavored Markdown (tables,
// strikethrough, task lists, autolinks, footnotes) and written with the
// theme's formats. Needs no widgets, so it runs on any thread; any depth of
// nesting fits in a small stack.
class ParsedMarkdown
{
public:
    explicit ParsedMarkdown(QStringView markdown, const MarkdownPrelude& prelude = {});
    ~ParsedMarkdown();
    ParsedMarkdown(const ParsedMarkdown&) = delete;
    ParsedMarkdown& operator=(const ParsedMarkdown&) = delete;

    // Whether the piece shows a bracket that a definition elsewhere in the
    // reply could turn into a link or footnote.
    bool hasUnresolvedReferences() const;
    void write(MarkdownSink& sink) const;
    cmark_node* root() const { return m_root; }

private:
    cmark_node* m_root;
    int m_firstLine;
    QList<int> m_footnoteNumbers;
};

// Margins, indentation and face of a document that shows rendered Markdown.
void setUpMarkdownDocument(QTextDocument* doc);
