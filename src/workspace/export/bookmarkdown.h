#pragma once

#include <QList>
#include <QString>

// A chapter's Markdown read with cmark-gfm for the export formats. Chinese
// prose puts each paragraph on a line of its own without a blank line between,
// so every line break inside a paragraph starts a new paragraph here (plain
// Markdown would join the lines into one).

struct TextRun
{
    QString text;
    bool bold = false;
    bool italic = false;
};

struct TextParagraph
{
    enum class Kind
    {
        Paragraph,
        Heading,
        Code, // a line of a code block, kept as written
        Break // a thematic break (a scene change)
    };
    Kind kind = Kind::Paragraph;
    int level = 0; // headings: 1-6
    QList<TextRun> runs;

    QString plainText() const;
};

// The paragraphs of `markdown` with the marks removed (emphasis, links, images
// to their text; raw HTML left out).
QList<TextParagraph> markdownParagraphs(const QString& markdown);
// `markdown` as XHTML body content for an EPUB: well-formed, images reduced to
// their description and links that do not leave the book to their text (the
// package holds neither), table alignment as style attributes.
QString markdownToXhtml(const QString& markdown);
// The heading text of `line` without its marks ("# **第一章**" → "第一章"),
// or an empty text when the line is not an ATX heading.
QString headingText(const QString& line);
