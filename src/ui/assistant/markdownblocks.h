#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

// Finds where the blocks of a growing Markdown text end, so a reply that is
// still streaming is parsed block by block: everything before the last block
// end is final and is rendered once. A block ends at a blank line outside a
// code fence that is followed by a line starting in its first column (an
// indented line after a blank one may still belong to a list item).
class MarkdownBlocks
{
public:
    // Reads the complete lines of `text` not read yet; `text` must extend the
    // text of earlier calls. Returns the end of the last complete block (0
    // while there is none).
    qsizetype feed(QStringView text);
    qsizetype lastEnd() const { return m_lastEnd; }
    // The block ends found since the last call, in order.
    QList<qsizetype> takeEnds() { return std::exchange(m_ends, {}); }
    void reset() { *this = MarkdownBlocks(); }

private:
    void readLine(QStringView line, qsizetype start);

    qsizetype m_scanned = 0; // start of the first line not read
    qsizetype m_lastEnd = 0;
    QList<qsizetype> m_ends;
    bool m_afterBlank = false;
    QChar m_fenceChar; // null outside a fence
    qsizetype m_fenceLength = 0;
};
