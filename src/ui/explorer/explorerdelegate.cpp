/*
 * Lays out and paints each row of the explorer tree, and answers tooltips by hit-testing that same
 * layout. ExplorerRow::parts computes every part's rectangle from the row's model roles, its
 * rectangle and its hover state. paintRoot, paintEntry and tooltipAt all call parts, so drawn
 * positions and hit areas agree. The view sets the hovered row through setHoveredRow, and it is
 * compared by row number only.
 */
#include "ui/explorer/explorerdelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "ui/explorer/explorerformat.h"
#include "ui/explorer/explorermodel.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

namespace ExplorerRow {

namespace {

// Made once: rows are drawn often and a font is costly to resolve.
const QFont& nameFont()
{
    // A function-local static is built on first use and reused for every later row.
    static const QFont font = Theme::interfaceFont(Theme::textCaption);
    return font;
}

const QFont& titleFont()
{
    static const QFont font = Theme::interfaceFont(Theme::textCaption, 700);
    return font;
}

const QFont& countFont()
{
    static const QFont font = Theme::monospaceFont(Theme::textXs);
    return font;
}

// Centres a square vertically in the row: row top 0, height 22, size 14 gives a top of 4.
QRect square(int x, const QRect& row, int size)
{
    return {x, row.top() + (row.height() - size) / 2, size, size};
}

bool isRoot(const QModelIndex& index)
{
    // The root is told apart from entries by KindRole alone.
    return index.data(ExplorerModel::KindRole).toInt() == int(ExplorerModel::Kind::Root);
}

} // namespace

QColor statusColour(const QString& status)
{
    if (status == QLatin1String("draft"))
        return Theme::inkFaint;
    if (status == QLatin1String("revising"))
        return Theme::stateRunning;
    if (status == QLatin1String("done"))
        return Theme::stateDone;
    if (status == QLatin1String("discarded"))
        return Theme::stateFailed;
    // Any other status gets a transparent colour, so its dot draws nothing.
    return QColor(Qt::transparent);
}

Parts parts(const QModelIndex& index, const QRect& rect, bool hovered)
{
    Parts out;
    const int level = index.data(ExplorerModel::LevelRole).toInt();
    // Level 2 starts at rect.left() + 4 + 24 = 28.
    int x = rect.left() + indentBase + indentStep * level;
    // Only folders with children get a chevron rectangle. x advances either way, so icons line up
    // whether or not the row has a chevron.
    if (index.data(ExplorerModel::HasChildrenRole).toBool())
        out.chevron = square(x, rect, chevron);
    x += chevron + 2;
    out.icon = square(x, rect, icon);
    x += icon + 6;

    // right moves leftwards as each right-hand part is placed (buttons, count, dot, outside mark),
    // and the name gets whatever is left.
    int right = rect.right() - rightPadding;
    if (hovered) {
        struct ButtonText
        {
            const char* id;
            const char* icon;
            const char* tooltip;
        };
        QList<ButtonText> texts;
        if (isRoot(index))
            texts = {{"new", "plus", "新建 New…"}};
        else if (index.data(ExplorerModel::IsDirRole).toBool())
            texts = {{"new-subfolder", "folder", "新建子文件夹 New Subfolder"},
                     {"new-chapter", "plus", "新建章节 New Chapter"}};
        else
            texts = {{"new-chapter-here", "plus", "同目录新建章节 New Chapter Here"}};
        // The buttons are walked backwards so that the last one lands at the right edge, and
        // prepend restores their order. A folder with rect.right() 199 starts at 193: New Chapter
        // spans 178–193, right becomes 176, New Subfolder spans 161–176, right becomes 159, then
        // 157 after the extra gap.
        for (auto it = texts.crbegin(); it != texts.crend(); ++it) {
            const QRect r = square(right - button + 1, rect, button);
            out.buttons.prepend(
                {QString::fromUtf8(it->id), QString::fromUtf8(it->icon), QString::fromUtf8(it->tooltip), r});
            right = r.left() - 2;
        }
        right -= 2;
    }
    if (!isRoot(index)) {
        const qint64 words = index.data(ExplorerModel::WordsRole).toLongLong();
        // While the row is hovered the count is hidden and the buttons take its place.
        if (!hovered && words > 0) {
            const int w = QFontMetrics(countFont()).horizontalAdvance(ExplorerFormat::rowWords(words));
            out.count = QRect(right - w + 1, rect.top(), w, rect.height());
            right = out.count.left() - 6;
        }
        // Every status but "draft" gets a dot, unknown values included.
        if (index.data(ExplorerModel::StatusRole).toString() != QLatin1String("draft")) {
            out.dot = square(right - dot + 1, rect, dot);
            right = out.dot.left() - 6;
        }
        if (index.data(ExplorerModel::OutsideRole).toBool()) {
            out.outside = square(right - outsideMark + 1, rect, outsideMark);
            right = out.outside.left() - 4;
        }
    }
    // std::max keeps the name's width at 0 or more when the other parts crowd a narrow row.
    out.name = QRect(x, rect.top(), std::max(0, right - x + 1), rect.height());
    return out;
}

} // namespace ExplorerRow

using namespace ExplorerRow;

QSize ExplorerDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Only the fixed height matters here; width 0 leaves the width to the view.
    return {0, ExplorerRow::height};
}

void ExplorerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QPainter& p = *painter;
    // save and restore keep this row's pen, brush, font and hints from reaching the next row
    // painted.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Hover is matched by row number, the value last set through setHoveredRow.
    const bool hovered = index.row() == m_hovered;
    if (isRoot(index))
        paintRoot(p, option.rect, index, hovered);
    else
        paintEntry(p, option.rect, index, hovered);
    p.restore();
}

void ExplorerDelegate::paintRoot(QPainter& p, const QRect& rect, const QModelIndex& index, bool hovered) const
{
    // The root row gets a hover fill but never an active fill.
    if (hovered)
        p.fillRect(rect, Theme::inkHover);
    const Parts at = parts(index, rect, hovered);
    const bool open = index.data(ExplorerModel::ExpandedRole).toBool();
    Icons::paint(p, at.chevron, open ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                 Theme::inkDim);
    Icons::paint(p, at.icon, QStringLiteral("book"), Theme::accent);
    p.setFont(titleFont());
    p.setPen(Theme::inkText);
    const QString title = index.data(Qt::DisplayRole).toString();
    p.drawText(at.name, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(titleFont()).elidedText(title, Qt::ElideRight, at.name.width()));
    paintButtons(p, at.buttons);
}

void ExplorerDelegate::paintEntry(QPainter& p, const QRect& rect, const QModelIndex& index,
                                  bool hovered) const
{
    const bool active = index.data(ExplorerModel::ActiveRole).toBool();
    // The active fill wins over the hover fill.
    if (active)
        p.fillRect(rect, Theme::accentSoft);
    else if (hovered)
        p.fillRect(rect, Theme::inkHover);
    const Parts at = parts(index, rect, hovered);
    if (!at.chevron.isEmpty()) {
        const bool open = index.data(ExplorerModel::ExpandedRole).toBool();
        Icons::paint(p, at.chevron, open ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                     Theme::inkDim);
    }
    const bool isDir = index.data(ExplorerModel::IsDirRole).toBool();
    const QColor text = active ? Theme::accent : Theme::inkText;
    // Opacity is scoped with save and restore so only the icon is dimmed.
    p.save();
    p.setOpacity(0.7);
    Icons::paint(p, at.icon, isDir ? QStringLiteral("folder") : QStringLiteral("document"), text);
    p.restore();
    p.setFont(nameFont());
    p.setPen(text);
    p.drawText(at.name, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(nameFont())
                   .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, at.name.width()));
    if (!at.dot.isEmpty()) {
        // With no pen, the brush alone fills the status dot.
        p.setPen(Qt::NoPen);
        p.setBrush(statusColour(index.data(ExplorerModel::StatusRole).toString()));
        p.drawEllipse(QRectF(at.dot));
    }
    if (!at.outside.isEmpty())
        Icons::paint(p, at.outside, QStringLiteral("link-out"), Theme::inkFaint);
    // count is empty while hovered or when the entry has no words, so no text is drawn then.
    if (!at.count.isEmpty()) {
        p.setFont(countFont());
        p.setPen(Theme::inkFaint);
        p.drawText(at.count, Qt::AlignVCenter | Qt::AlignRight,
                   ExplorerFormat::rowWords(index.data(ExplorerModel::WordsRole).toLongLong()));
    }
    paintButtons(p, at.buttons);
}

void ExplorerDelegate::paintButtons(QPainter& p, const QList<Button>& buttons)
{
    for (const Button& b : buttons) {
        QPainterPath bg;
        bg.addRoundedRect(QRectF(b.rect), Theme::radiusControl, Theme::radiusControl);
        p.fillPath(bg, Theme::inkActive);
        Icons::paint(p, QRectF(b.rect).adjusted(2, 2, -2, -2), b.icon, Theme::inkText);
    }
}

// Uses the same parts as painting, so the hit areas match what is drawn. Buttons are tested first.
// The dot's area grows by 3 px and the outside mark's by 2 px on each side so small marks are
// easier to hover. The dot's tooltip is the raw status value.
QString ExplorerDelegate::tooltipAt(const QModelIndex& index, const QRect& rect, QPoint pos, bool hovered)
{
    const Parts at = parts(index, rect, hovered);
    for (const Button& b : at.buttons) {
        if (b.rect.contains(pos))
            return b.tooltip;
    }
    if (!at.dot.isEmpty() && at.dot.adjusted(-3, -3, 3, 3).contains(pos))
        return index.data(ExplorerModel::StatusRole).toString();
    if (!at.outside.isEmpty() && at.outside.adjusted(-2, -2, 2, 2).contains(pos))
        return outsideTooltip;
    return {};
}

bool ExplorerDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !view || !index.isValid())
        return false;
    // The hovered flag is computed as in paint, so buttons only give tooltips on the hovered row.
    const QString tip = tooltipAt(index, option.rect, event->pos(), index.row() == m_hovered);
    // With no tip, any tooltip already showing is hidden, and true still reports the event as
    // handled here.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}
