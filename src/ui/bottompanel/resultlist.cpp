/*
 * Paints the search hits as one flat list of fixed-height rows. setGroups flattens each group into
 * a header row followed by its hit rows, and the paint, hit-test and mouse handlers all index that
 * list by (y − 6) / lineHeight. A row is a header when its header string is non-null. Only hit
 * rows can be hovered, pressed or clicked, and hitClicked is emitted only when the press and the
 * release land on the same hit row.
 */
#include "ui/bottompanel/resultlist.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "ui/shared/theme.h"

namespace {

// Horizontal spacing in pixels: margin on both sides of every row, hitIndent more before a hit's
// path, and pathGap between the path and its snippet.
constexpr int margin = 12;
constexpr int hitIndent = 16;
constexpr int pathGap = 12;

QFont bodyFont()
{
    return Theme::monospaceFont(Theme::textCaption);
}

} // namespace

ResultList::ResultList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("searchResults"));
    setMouseTracking(true);
    setFont(bodyFont());
}

QString ResultList::headerText(const SearchGroup& group)
{
    return group.label + QStringLiteral(" — ") + QString::number(group.hits.size()) +
           QStringLiteral(" 处匹配 matches");
}

void ResultList::setGroups(const QList<SearchGroup>& groups)
{
    m_lines.clear();
    for (const SearchGroup& group : groups) {
        // A header row keeps a default SearchHit, and a hit row keeps a null QString as its
        // header; every other method tells the two apart by that null header.
        m_lines.append({headerText(group), {}});
        for (const SearchHit& hit : group.hits)
            m_lines.append({QString(), hit});
    }
    // Indices into the old rows mean nothing for the new ones, so hover and press start over.
    m_hovered = -1;
    m_pressed = -1;
    // The height fits every row plus a 6-pixel pad above and below. For example, two groups of
    // three hits give 8 rows, so 8 × 20 + 12 = 172 pixels.
    setMinimumHeight(int(m_lines.size()) * lineHeight + 2 * 6);
    update();
}

QStringList ResultList::lineTexts() const
{
    QStringList out;
    for (const Line& line : m_lines)
        out << (line.header.isNull() ? line.hit.rel + QStringLiteral("  ") + line.hit.snippet : line.header);
    return out;
}

QRect ResultList::hitRect(const QString& rel) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        // The first hit row whose rel matches wins; when nothing matches, the result is an empty
        // QRect.
        if (m_lines[i].header.isNull() && m_lines[i].hit.rel == rel)
            return QRect(0, 6 + int(i) * lineHeight, width(), lineHeight);
    }
    return {};
}

int ResultList::lineAt(const QPoint& pos) const
{
    const int i = (pos.y() - 6) / lineHeight;
    // Rows start 6 pixels down. The y < 6 test is needed because integer division truncates toward
    // zero, so y = 0 would otherwise map to row 0. For example, y = 47 gives (47 − 6) / 20 = 2.
    if (pos.y() < 6 || i >= m_lines.size())
        return -1;
    return i;
}

void ResultList::setHovered(int line)
{
    if (line >= 0 && !m_lines[line].header.isNull())
        line = -1; // headers are not clickable
    if (line == m_hovered)
        return;
    m_hovered = line;
    setCursor(line >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ResultList::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(lineAt(event->position().toPoint()));
}

void ResultList::leaveEvent(QEvent*)
{
    setHovered(-1);
}

void ResultList::mousePressEvent(QMouseEvent* event)
{
    const int line = lineAt(event->position().toPoint());
    // Only a left press on a hit row is remembered; anything else clears the press, so a later
    // release cannot count as a click.
    m_pressed = event->button() == Qt::LeftButton && line >= 0 && m_lines[line].header.isNull() ? line : -1;
}

void ResultList::mouseReleaseEvent(QMouseEvent* event)
{
    const int line = lineAt(event->position().toPoint());
    const int pressed = m_pressed;
    m_pressed = -1;
    // A click is a press and a release on the same hit.
    if (event->button() == Qt::LeftButton && pressed >= 0 && line == pressed)
        Q_EMIT hitClicked(m_lines[line].hit.path);
}

void ResultList::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setFont(bodyFont());
    const QFontMetrics fm(bodyFont());
    // Only the lines in the exposed rectangle.
    const int first = std::max(0, (event->rect().top() - 6) / lineHeight);
    const int last = std::min(int(m_lines.size()) - 1, (event->rect().bottom() - 6) / lineHeight);
    for (int i = first; i <= last; ++i) {
        const Line& line = m_lines[i];
        const QRect box(0, 6 + i * lineHeight, width(), lineHeight);
        if (!line.header.isNull()) {
            p.setPen(Theme::inkDim);
            p.drawText(box.adjusted(margin, 0, -margin, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(line.header, Qt::ElideRight, box.width() - 2 * margin));
            continue;
        }
        if (i == m_hovered)
            p.fillRect(box, Theme::inkHover);
        int x = margin + hitIndent;
        const int right = box.width() - margin;
        // The path is elided in the middle so its file name stays visible. The snippet gets only
        // the width left after the path and pathGap, and it is skipped when nothing is left.
        const QString path = fm.elidedText(line.hit.rel, Qt::ElideMiddle, std::max(0, right - x));
        p.setPen(Theme::accent);
        p.drawText(QRect(x, box.top(), right - x, lineHeight), Qt::AlignVCenter | Qt::AlignLeft, path);
        x += fm.horizontalAdvance(path) + pathGap;
        if (x >= right)
            continue;
        p.setPen(Theme::inkText);
        p.drawText(QRect(x, box.top(), right - x, lineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(line.hit.snippet, Qt::ElideRight, right - x));
    }
}
