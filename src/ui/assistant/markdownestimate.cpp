/*
 * Estimates a reply's rendered height by walking its source once, line by line, with two flags:
 * whether a code fence is open and whether a paragraph-like block is already running. A fence adds
 * a gap and box padding once, then one caption line per code line; a non-blank line that starts a
 * block adds a block gap; table rows get a wrapped height per cell; other lines get their wrapped
 * line count at their heading or body size. No fonts are measured.
 */
#include "ui/assistant/markdownestimate.h"

#include <algorithm>
#include <cmath>

#include "ui/shared/theme.h"

namespace {

constexpr int blockGap = 6;    // between paragraphs, as rendered
constexpr int boxPadding = 14; // a code box's top and bottom padding
constexpr int cellPadding = 8;

double lineHeight(int px)
{
    return std::round(px * Theme::lineHeightRelaxed);
}

// The width a line's characters take at `px`.
double advance(QStringView line, int px)
{
    double w = 0;
    for (QChar c : line)
        w += c.unicode() >= 0x2e80 ? px : px * 0.55;
    return w;
}

bool isFence(QStringView t)
{
    return t.startsWith(u"```") || t.startsWith(u"~~~");
}

bool isTableRule(QStringView t)
{
    if (!t.startsWith(u'|') && !t.startsWith(u':') && !t.startsWith(u'-'))
        return false;
    for (QChar c : t) {
        if (c != u'|' && c != u'-' && c != u':' && c != u' ')
            return false;
    }
    // A row of only pipes, colons and spaces is not a rule: it needs at least one dash.
    return t.contains(u'-');
}

} // namespace

int estimatedMarkdownHeight(QStringView markdown, int width)
{
    // Widths under 60 are taken as 60, so a tiny width cannot turn every line into dozens of
    // wrapped lines.
    const double w = std::max(width, 60);
    double h = 0;
    bool inFence = false;
    bool inBlock = false;
    qsizetype start = 0;
    // The `<=` also reads the text after the last newline, including an empty one; that pass sets
    // `start` past the end and stops the loop.
    while (start <= markdown.size()) {
        qsizetype end = markdown.indexOf(u'\n', start);
        if (end < 0)
            end = markdown.size();
        const QStringView line = markdown.mid(start, end - start);
        const QStringView t = line.trimmed();
        start = end + 1;
        // Any trimmed line starting with three backticks or tildes toggles the fence, whatever its
        // length or character; only the opening one adds height.
        if (isFence(t)) {
            if (!inFence)
                h += blockGap + boxPadding;
            inFence = !inFence;
            inBlock = false;
            continue;
        }
        if (inFence) {
            h += lineHeight(Theme::textCaption);
            continue;
        }
        if (t.isEmpty()) {
            inBlock = false;
            continue;
        }
        if (!inBlock)
            h += blockGap;
        inBlock = true;
        if (t.startsWith(u'|')) {
            if (!isTableRule(t)) {
                // Cells are pipes minus one: "| a | b |" has three pipes and two cells, and a row
                // with a single pipe still counts one.
                const double cells = std::max<qsizetype>(1, t.count(u'|') - 1);
                const double cellWidth = std::max(20.0, w / cells - cellPadding);
                const double perCell = advance(t, Theme::textCaption) / cells;
                h += std::ceil(perCell / cellWidth) * lineHeight(Theme::textCaption) + cellPadding + 1;
            }
            continue;
        }
        int px = Theme::textLabel;
        if (t.startsWith(u"# "))
            px = Theme::textLg;
        else if (t.startsWith(u"## "))
            px = Theme::textMd;
        else if (t.startsWith(u"### "))
            px = Theme::textBase;
        // At 10 px, a line of 100 Latin characters advances 550; at width 300 that is ceil(1.83) =
        // 2 lines.
        const double lines = std::max(1.0, std::ceil(advance(t, px) / w));
        h += lines * lineHeight(px);
    }
    return int(std::ceil(h));
}
