#include "ui/assistant/markdownblocks.h"

namespace {

bool isBlank(QStringView line)
{
    for (QChar c : line) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// The fence a line opens or closes: its character and length, or a null char.
std::pair<QChar, qsizetype> fenceOf(QStringView line)
{
    const QStringView t = line.trimmed();
    if (t.size() < 3 || (t[0] != u'`' && t[0] != u'~'))
        return {QChar(), 0};
    qsizetype n = 0;
    while (n < t.size() && t[n] == t[0])
        ++n;
    if (n < 3)
        return {QChar(), 0};
    return {t[0], n};
}

} // namespace

qsizetype MarkdownBlocks::feed(QStringView text)
{
    while (m_scanned < text.size()) {
        const qsizetype newline = text.indexOf(u'\n', m_scanned);
        if (newline < 0)
            break; // the last line is still being written
        readLine(text.mid(m_scanned, newline - m_scanned), m_scanned);
        m_scanned = newline + 1;
    }
    // A line still being written ends the block before it as soon as its
    // first character shows it starts in the first column.
    if (m_afterBlank && m_fenceChar.isNull() && m_scanned < text.size() && !text[m_scanned].isSpace()) {
        m_afterBlank = false;
        m_lastEnd = m_scanned;
        m_ends.append(m_scanned);
    }
    return m_lastEnd;
}

void MarkdownBlocks::readLine(QStringView line, qsizetype start)
{
    const auto [fenceChar, fenceLength] = fenceOf(line);
    if (!m_fenceChar.isNull()) {
        // Inside a fence only its closing line matters.
        if (fenceChar == m_fenceChar && fenceLength >= m_fenceLength &&
            isBlank(line.trimmed().mid(fenceLength))) {
            m_fenceChar = QChar();
            m_fenceLength = 0;
        }
        return;
    }
    if (isBlank(line)) {
        m_afterBlank = true;
        return;
    }
    if (m_afterBlank && !line.front().isSpace()) {
        m_lastEnd = start;
        m_ends.append(start);
    }
    m_afterBlank = false;
    if (!fenceChar.isNull()) {
        m_fenceChar = fenceChar;
        m_fenceLength = fenceLength;
    }
}
