#include "diffmarks.h"

#include <QTextCharFormat>
#include <QTextCursor>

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

void DiffPane::showMarked(const QString& text, const QList<std::pair<qsizetype, qsizetype>>& ranges,
                          Mark mark)
{
    // The caret's format (inside a mark after the last call) would colour the whole text.
    setCurrentCharFormat(QTextCharFormat());
    setPlainText(text);
    m_marked = ranges;
    QTextCharFormat format;
    format.setBackground(mark == Mark::Removed ? removedMark() : addedMark());
    if (mark == Mark::Removed)
        format.setFontStrikeOut(true);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const auto& [start, end] : ranges) {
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

QString escaped(QStringView text)
{
    return text.toString().toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

QString span(QStringView text, const QColor& background, bool struck)
{
    return QStringLiteral("<span style=\"background-color:%1;%2\">%3</span>")
        .arg(Theme::css(background), struck ? QStringLiteral("text-decoration:line-through;") : QString(),
             escaped(text));
}

} // namespace

QString hunkHtml(const QString& oldText, const QString& newText, const DiffHunk& hunk, int contextChars)
{
    const QStringView before(oldText);
    // Unchanged text around the hunk, up to the paragraph's edges.
    qsizetype from = hunk.oldStart;
    while (from > 0 && before[from - 1] != u'\n' && hunk.oldStart - from < contextChars)
        --from;
    qsizetype to = hunk.oldEnd;
    while (to < before.size() && before[to] != u'\n' && to - hunk.oldEnd < contextChars)
        ++to;
    QString html;
    if (from > 0 && before[from - 1] != u'\n')
        html += QStringLiteral("…");
    html += escaped(before.sliced(from, hunk.oldStart - from));
    qsizetype at = hunk.oldStart;
    for (const DiffEdit& e : hunk.edits) {
        html += escaped(before.sliced(at, e.oldStart - at));
        if (e.oldEnd > e.oldStart)
            html += span(before.sliced(e.oldStart, e.oldEnd - e.oldStart), removedMark(), true);
        if (e.newEnd > e.newStart)
            html += span(QStringView(newText).sliced(e.newStart, e.newEnd - e.newStart), addedMark(), false);
        at = e.oldEnd;
    }
    html += escaped(before.sliced(at, to - at));
    if (to < before.size() && before[to] != u'\n')
        html += QStringLiteral("…");
    return html;
}
