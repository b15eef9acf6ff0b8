/*
 * Turns diff hunks into marked text in two forms. DiffPane is a read-only text edit that shows a
 * whole text with ranges highlighted; the other form is HTML built from MarkedPiece lists.
 * removedRanges and addedRanges flatten a hunk list's edits into old-side and new-side ranges for
 * the panes. hunkPieces cuts one hunk and its context into plain, removed and added pieces,
 * slicePieces takes a window of pieces by offset, and piecesHtml renders them. Both forms share
 * the same two mark colours.
 */
#include "diffmarks.h"

#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>

#include "ui/shared/theme.h"

QColor removedMark()
{
    return Theme::alpha(Theme::stateFailed, 0.28);
}

QColor addedMark()
{
    return Theme::alpha(Theme::stateDone, 0.28);
}

DiffPane::DiffPane(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setFont(Theme::manuscriptFont(Theme::textMd));
    Theme::setTextColor(this, Theme::inkText);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
}

QStringList DiffPane::markedTexts() const
{
    QStringList texts;
    // Ranges are positions in the text last passed to showMarked. selectedText returns line breaks
    // as U+2029, not "\n".
    for (const auto& [start, end] : m_marked) {
        QTextCursor c(document());
        c.setPosition(int(start));
        c.setPosition(int(end), QTextCursor::KeepAnchor);
        texts.append(c.selectedText());
    }
    return texts;
}

void DiffPane::showMarked(const QString& text, const QList<std::pair<qsizetype, qsizetype>>& ranges,
                          Mark mark)
{
    // The caret's format (inside a mark after the last call) would colour the whole text.
    setCurrentCharFormat(QTextCharFormat());
    setPlainText(text);
    // Every range is kept as given, including empty ones, which markedTexts reports as empty
    // strings.
    m_marked = ranges;
    QTextCharFormat format;
    format.setBackground(mark == Mark::Removed ? removedMark() : addedMark());
    if (mark == Mark::Removed)
        format.setFontStrikeOut(true);
    QTextCursor cursor(document());
    // All marks go into one edit block, so they form a single undo step.
    cursor.beginEditBlock();
    for (const auto& [start, end] : ranges) {
        // Empty or reversed ranges get no mark.
        if (end <= start)
            continue;
        cursor.setPosition(int(start));
        cursor.setPosition(int(end), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
    // Show the first change.
    if (!ranges.isEmpty()) {
        QTextCursor first(document());
        // The caret goes to the first range as given, even if it is an empty one skipped above.
        first.setPosition(int(ranges.first().first));
        setTextCursor(first);
        ensureCursorVisible();
    }
}

QList<std::pair<qsizetype, qsizetype>> removedRanges(const QList<DiffHunk>& hunks)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    for (const DiffHunk& h : hunks)
        for (const DiffEdit& e : h.edits)
            if (e.oldEnd > e.oldStart)
                out.append({e.oldStart, e.oldEnd});
    return out;
}

QList<std::pair<qsizetype, qsizetype>> addedRanges(const QList<DiffHunk>& hunks)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    for (const DiffHunk& h : hunks)
        for (const DiffEdit& e : h.edits)
            if (e.newEnd > e.newStart)
                out.append({e.newStart, e.newEnd});
    return out;
}

namespace {

const QString ellipsis = QStringLiteral("…");

QString escaped(QStringView text)
{
    // Escaping happens first, so the inserted "<br>" is left as markup.
    return text.toString().toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

QString span(QStringView text, const QColor& background, bool struck)
{
    return QStringLiteral("<span style=\"background-color:%1;%2\">%3</span>")
        .arg(Theme::css(background), struck ? QStringLiteral("text-decoration:line-through;") : QString(),
             escaped(text));
}

} // namespace

QList<MarkedPiece> hunkPieces(const QString& oldText, const QString& newText, const DiffHunk& hunk,
                              int contextChars)
{
    using Kind = MarkedPiece::Kind;
    const QStringView before(oldText);
    // Unchanged text around the hunk, up to the paragraph's edges.
    qsizetype from = hunk.oldStart;
    while (from > 0 && before[from - 1] != u'\n' && hunk.oldStart - from < contextChars)
        --from;
    qsizetype to = hunk.oldEnd;
    while (to < before.size() && before[to] != u'\n' && to - hunk.oldEnd < contextChars)
        ++to;
    QList<MarkedPiece> pieces;
    // Empty slices are dropped, so an edit that removes nothing yields only its Added piece.
    const auto add = [&](QStringView text, Kind kind) {
        if (!text.isEmpty())
            pieces.append({text, kind});
    };
    if (from > 0 && before[from - 1] != u'\n')
        add(ellipsis, Kind::Plain);
    add(before.sliced(from, hunk.oldStart - from), Kind::Plain);
    qsizetype at = hunk.oldStart;
    for (const DiffEdit& e : hunk.edits) {
        // at advances to each edit's oldEnd. The edits must therefore run in ascending old-text
        // order within the hunk for these slices to be valid.
        add(before.sliced(at, e.oldStart - at), Kind::Plain);
        add(before.sliced(e.oldStart, e.oldEnd - e.oldStart), Kind::Removed);
        // The added text is sliced from newText by new-side positions, right after the removed
        // piece, so a replacement reads old then new.
        add(QStringView(newText).sliced(e.newStart, e.newEnd - e.newStart), Kind::Added);
        at = e.oldEnd;
    }
    // The trailing context is also taken from the old text, up to `to`.
    add(before.sliced(at, to - at), Kind::Plain);
    if (to < before.size() && before[to] != u'\n')
        add(ellipsis, Kind::Plain);
    return pieces;
}

QString piecesHtml(const QList<MarkedPiece>& pieces)
{
    QString html;
    for (const MarkedPiece& piece : pieces) {
        switch (piece.kind) {
        case MarkedPiece::Kind::Plain:
            html += escaped(piece.text);
            break;
        case MarkedPiece::Kind::Removed:
            html += span(piece.text, removedMark(), true);
            break;
        case MarkedPiece::Kind::Added:
            html += span(piece.text, addedMark(), false);
            break;
        }
    }
    return html;
}

QList<MarkedPiece> slicePieces(const QList<MarkedPiece>& pieces, qsizetype from, qsizetype to)
{
    QList<MarkedPiece> out;
    // The pieces are treated as one joined string. With "abc" and "defg", from 2 to 5 gives "c"
    // and "de", each keeping its piece's kind.
    qsizetype at = 0; // offset of the current piece in the joined text
    for (const MarkedPiece& piece : pieces) {
        const qsizetype end = at + piece.text.size();
        const qsizetype a = std::max(from, at), b = std::min(to, end);
        if (a < b)
            out.append({piece.text.sliced(a - at, b - a), piece.kind});
        at = end;
        // No later piece can overlap once `to` is reached.
        if (at >= to)
            break;
    }
    return out;
}
