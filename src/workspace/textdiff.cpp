#include "textdiff.h"

#include <QHash>

#include <dtl/dtl.hpp>

#include <algorithm>
#include <optional>
#include <vector>

#include "paths.h"

namespace {

// Above this many characters on either side, a changed stretch of lines is
// taken as one replacement: a character diff of two long, wholly different
// texts would take far longer than the author waits.
constexpr qsizetype charDiffLimit = 60000;

// The lines of `text`, each with its line break, as [start, end) offsets.
QList<std::pair<qsizetype, qsizetype>> splitLines(const QString& text)
{
    QList<std::pair<qsizetype, qsizetype>> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = nl < 0 ? text.size() : nl + 1;
        lines.append({start, end});
        start = end;
    }
    return lines;
}

// Code points of a stretch with the UTF-16 offset each one starts at, so that a
// diff never splits a character outside the Basic Multilingual Plane.
struct CodePoints
{
    std::vector<char32_t> points;
    std::vector<qsizetype> offsets; // one more than points: the end
};

CodePoints codePoints(QStringView text, qsizetype base)
{
    CodePoints cp;
    cp.points.reserve(text.size());
    cp.offsets.reserve(text.size() + 1);
    qsizetype i = 0;
    while (i < text.size()) {
        cp.offsets.push_back(base + i);
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp.points.push_back(QChar::surrogateToUcs4(c, text[i + 1]));
            i += 2;
        } else {
            cp.points.push_back(c.unicode());
            ++i;
        }
    }
    cp.offsets.push_back(base + text.size());
    return cp;
}

// Character edits turning old[a0, a1) into new[b0, b1), appended to `out`.
void diffChars(const QString& oldText, qsizetype a0, qsizetype a1, const QString& newText, qsizetype b0,
               qsizetype b1, QList<DiffEdit>& out)
{
    if (a1 - a0 > charDiffLimit || b1 - b0 > charDiffLimit || a0 == a1 || b0 == b1) {
        out.append({a0, a1, b0, b1});
        return;
    }
    const CodePoints a = codePoints(QStringView(oldText).sliced(a0, a1 - a0), a0);
    const CodePoints b = codePoints(QStringView(newText).sliced(b0, b1 - b0), b0);
    dtl::Diff<char32_t, std::vector<char32_t>> diff(a.points, b.points);
    diff.compose();
    // Walk the edit script, closing an edit at every common character.
    std::size_t ai = 0, bi = 0;
    std::optional<DiffEdit> open;
    const auto close = [&] {
        if (open) {
            open->oldEnd = a.offsets[ai];
            open->newEnd = b.offsets[bi];
            out.append(*open);
            open.reset();
        }
    };
    for (const auto& [point, info] : diff.getSes().getSequence()) {
        Q_UNUSED(point);
        if (info.type == dtl::SES_COMMON) {
            close();
            ++ai;
            ++bi;
            continue;
        }
        if (!open)
            open = DiffEdit{a.offsets[ai], 0, b.offsets[bi], 0};
        if (info.type == dtl::SES_DELETE)
            ++ai;
        else
            ++bi;
    }
    close();
}

// Character edits between the two texts: lines are matched first, and only
// the stretches of lines that differ are compared character by character.
QList<DiffEdit> diffEdits(const QString& oldText, const QString& newText)
{
    const auto oldLines = splitLines(oldText);
    const auto newLines = splitLines(newText);
    // Lines become numbers, equal lines equal numbers, for the line diff. A
    // line is compared without its line break, so that the last line of a text
    // matches the same line followed by more.
    QHash<QStringView, int> ids;
    const auto idsOf = [&](const QString& text, const auto& lines) {
        std::vector<int> out;
        out.reserve(lines.size());
        for (const auto& [s, e] : lines) {
            const qsizetype end = e > s && text[e - 1] == u'\n' ? e - 1 : e;
            const QStringView line = QStringView(text).sliced(s, end - s);
            auto it = ids.find(line);
            if (it == ids.end())
                it = ids.insert(line, int(ids.size()));
            out.push_back(it.value());
        }
        return out;
    };
    const std::vector<int> a = idsOf(oldText, oldLines);
    const std::vector<int> b = idsOf(newText, newLines);

    QList<DiffEdit> edits;
    qsizetype ai = 0, bi = 0;   // next line of each text
    qsizetype as = -1, bs = -1; // start lines of the open changed stretch
    const auto lineStart = [](const auto& lines, const QString& text, qsizetype i) {
        return i < lines.size() ? lines[i].first : text.size();
    };
    const auto flush = [&] {
        if (as < 0)
            return;
        diffChars(oldText, lineStart(oldLines, oldText, as), lineStart(oldLines, oldText, ai), newText,
                  lineStart(newLines, newText, bs), lineStart(newLines, newText, bi), edits);
        as = bs = -1;
    };
    dtl::Diff<int, std::vector<int>> lineDiff(a, b);
    lineDiff.compose();
    for (const auto& [id, info] : lineDiff.getSes().getSequence()) {
        Q_UNUSED(id);
        if (info.type == dtl::SES_COMMON) {
            flush();
            // Equal but for the line break: a change of its own, compared with what follows.
            const auto& [os, oe] = oldLines[ai];
            const auto& [ns, ne] = newLines[bi];
            if (oe - os != ne - ns) {
                as = ai;
                bs = bi;
            }
            ++ai;
            ++bi;
            continue;
        }
        if (as < 0) {
            as = ai;
            bs = bi;
        }
        if (info.type == dtl::SES_DELETE)
            ++ai;
        else
            ++bi;
    }
    flush();
    return edits;
}

} // namespace

QList<DiffHunk> diffHunks(const QString& oldText, const QString& newText)
{
    if (oldText == newText)
        return {};
    const QList<DiffEdit> edits = diffEdits(oldText, newText);
    // The paragraph of an old offset is the number of line breaks before it;
    // edits touching the same paragraph (or joined across one) form a hunk.
    QList<DiffHunk> hunks;
    qsizetype counted = 0, breaks = 0; // line breaks in old[0, counted)
    const auto paragraphAt = [&](qsizetype offset) {
        for (; counted < offset; ++counted)
            if (oldText[counted] == u'\n')
                ++breaks;
        return breaks;
    };
    qsizetype lastParagraph = -1;
    for (const DiffEdit& e : edits) {
        const qsizetype first = paragraphAt(e.oldStart);
        // The paragraph of the last character taken away (or of the insertion point).
        const qsizetype last = paragraphAt(std::max(e.oldStart, e.oldEnd - 1));
        if (hunks.isEmpty() || first > lastParagraph) {
            DiffHunk h;
            h.oldStart = e.oldStart;
            h.newStart = e.newStart;
            hunks.append(h);
        }
        DiffHunk& h = hunks.last();
        h.oldEnd = e.oldEnd;
        h.newEnd = e.newEnd;
        h.edits.append(e);
        lastParagraph = std::max(lastParagraph, last);
    }
    for (DiffHunk& h : hunks)
        h.wordDelta = countWords(QStringView(newText).sliced(h.newStart, h.newEnd - h.newStart)) -
                      countWords(QStringView(oldText).sliced(h.oldStart, h.oldEnd - h.oldStart));
    return hunks;
}

QString applyHunks(const QString& oldText, const QString& newText, const QList<DiffHunk>& hunks,
                   const QList<int>& kept)
{
    QString out;
    out.reserve(std::max(oldText.size(), newText.size()));
    qsizetype at = 0; // next old offset to copy
    for (int i = 0; i < hunks.size(); ++i) {
        const DiffHunk& h = hunks[i];
        out += QStringView(oldText).sliced(at, h.oldStart - at);
        if (kept.contains(i))
            out += QStringView(newText).sliced(h.newStart, h.newEnd - h.newStart);
        else
            out += QStringView(oldText).sliced(h.oldStart, h.oldEnd - h.oldStart);
        at = h.oldEnd;
    }
    out += QStringView(oldText).sliced(at);
    return out;
}

HunkReversal revertHunks(const QString& current, const QString& oldText, const QString& newText,
                         const QList<DiffHunk>& hunks, const QList<int>& kept)
{
    if (current == newText)
        return {applyHunks(oldText, newText, hunks, kept), {}};
    // What changed between the reviewed text and the file as it is now.
    QList<DiffEdit> later;
    for (const DiffHunk& h : diffHunks(newText, current))
        later.append(h.edits);
    // Each rejected hunk's new text, found in `current`: [at, at + length).
    struct Put
    {
        qsizetype at;
        qsizetype length;
        int hunk;
    };
    QList<Put> puts;
    HunkReversal out;
    for (int i = 0; i < hunks.size(); ++i) {
        if (kept.contains(i))
            continue;
        const DiffHunk& h = hunks[i];
        const qsizetype ns = h.newStart, ne = h.newEnd;
        bool clean = true;
        qsizetype shift = 0; // length gained by `current` before the hunk
        for (const DiffEdit& e : std::as_const(later)) {
            // A later edit inside the hunk's text, or text put in right where
            // the hunk took text out: which comes first cannot be told.
            const bool overlaps =
                ns < ne ? e.oldStart < ne && e.oldEnd > ns
                        : (e.oldStart < ns && e.oldEnd > ns) || (e.oldStart == ns && e.oldEnd == ns);
            if (overlaps) {
                clean = false;
                break;
            }
            if (e.oldEnd <= ns)
                shift += (e.newEnd - e.newStart) - (e.oldEnd - e.oldStart);
        }
        const qsizetype at = ns + shift;
        if (clean && (at < 0 || at + (ne - ns) > current.size() ||
                      QStringView(current).sliced(at, ne - ns) != QStringView(newText).sliced(ns, ne - ns)))
            clean = false;
        if (!clean)
            out.conflicts.append(i);
        else
            puts.append({at, ne - ns, i});
    }
    if (!out.conflicts.isEmpty()) {
        out.text = current;
        return out;
    }
    out.text = current;
    // From the end, so that earlier offsets stay valid.
    for (auto it = puts.crbegin(); it != puts.crend(); ++it) {
        const DiffHunk& h = hunks[it->hunk];
        out.text.replace(it->at, it->length, oldText.constData() + h.oldStart, h.oldEnd - h.oldStart);
    }
    return out;
}
