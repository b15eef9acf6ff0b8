#pragma once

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

// One piece of a reply parsed as GitHub Flavored Markdown (tables,
// strikethrough, task lists, autolinks) and written with the theme's
// formats. Needs no widgets, so it runs on any thread; any depth of
// nesting fits in a small stack.
class ParsedMarkdown
{
public:
    explicit ParsedMarkdown(QStringView markdown);
    ~ParsedMarkdown();
    ParsedMarkdown(const ParsedMarkdown&) = delete;
    ParsedMarkdown& operator=(const ParsedMarkdown&) = delete;

    void write(MarkdownSink& sink) const;

private:
    cmark_node* m_root;
};

// Margins, indentation and face of a document that shows rendered Markdown.
void setUpMarkdownDocument(QTextDocument* doc);
