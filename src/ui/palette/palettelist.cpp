/*
 * Draws the palette's matching commands as fixed-height rows in a scrolling viewport, reading them
 * straight from the PaletteSelection it is given and never changing it. The owner calls sync()
 * after every change to the query or selection; that sets the list's height, the scroll range and
 * a scroll position that keeps the selected row in view. The mouse only reports hovered and
 * clicked rows through signals, which the owner turns into select() and running a command. Row
 * positions come from one formula: the inset plus row times rowHeight, minus the scroll offset.
 */
#include "ui/palette/palettelist.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "ui/palette/paletteentries.h"
#include "ui/shared/theme.h"

namespace {

constexpr int rowInset = 6;   // between the list's edge and a row's highlight
constexpr int textInset = 10; // between a row's edge and its text
constexpr int gap = 12;       // between label and hint

} // namespace

PaletteList::PaletteList(const PaletteSelection& selection, QWidget* parent)
    : QAbstractScrollArea(parent), m_selection(selection)
{
    setObjectName(QStringLiteral("paletteList"));
    // The list never takes the keyboard focus, so clicking it leaves typing and arrow keys with
    // the palette's input field.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Mouse tracking delivers moves without a pressed button, which the hover selection in
    // mouseMoveEvent needs.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(rowHeight);
}

int PaletteList::wantedHeight() const
{
    const int rows = m_selection.matchCount();
    if (rows == 0)
        return emptyHeight;
    // The height grows with the matches and stops at maxHeight, after which the scroll bar takes
    // over; for example 3 matches need 3 × rowHeight + 12.
    return std::min(maxHeight, rows * rowHeight + 2 * rowInset);
}

void PaletteList::sync()
{
    setFixedHeight(wantedHeight());
    updateScrollRange();
    const int row = m_selection.selected();
    if (m_selection.matchCount() > 0) {
        // Scroll just enough to show the whole selected row.
        QScrollBar* bar = verticalScrollBar();
        const int top = rowInset + row * rowHeight;
        const int bottom = top + rowHeight + rowInset;
        // The row counts as its band from top - rowInset down to bottom, so scrolling up stops
        // with the inset above the row and scrolling down with the inset below it; a row already
        // fully in view leaves the scroll bar where it is.
        if (top - rowInset < bar->value())
            bar->setValue(top - rowInset);
        else if (bottom > bar->value() + viewport()->height())
            bar->setValue(bottom - viewport()->height());
    }
    viewport()->update();
}

void PaletteList::updateScrollRange()
{
    // The content is every match's row plus an inset at the top and bottom; the range is zero when
    // it all fits.
    const int content = m_selection.matchCount() * rowHeight + 2 * rowInset;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, content - viewport()->height()));
}

void PaletteList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The viewport's new height changes how far the content can scroll, so the range is computed
    // again after each resize.
    updateScrollRange();
}

QRect PaletteList::rowRect(int row) const
{
    const int top = rowInset + row * rowHeight - verticalScrollBar()->value();
    return QRect(rowInset, top, viewport()->width() - 2 * rowInset, rowHeight);
}

int PaletteList::rowAt(QPoint pos) const
{
    // Points in the side insets belong to no row.
    if (pos.x() < rowInset || pos.x() >= viewport()->width() - rowInset)
        return -1;
    const int y = pos.y() + verticalScrollBar()->value() - rowInset;
    // This check is needed because integer division rounds toward zero: a point a few pixels above
    // the first row would otherwise give row 0.
    if (y < 0)
        return -1;
    const int row = y / rowHeight;
    return row < m_selection.matchCount() ? row : -1;
}

void PaletteList::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int count = m_selection.matchCount();
    if (count == 0) {
        p.setFont(Theme::interfaceFont(Theme::textLabel));
        p.setPen(Theme::inkFaint);
        p.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("无匹配命令 No matching commands"));
        return;
    }
    const QFont groupFont = Theme::interfaceFont(Theme::textCaption);
    const QFont labelFont = Theme::interfaceFont(Theme::textBase);
    const QFont hintFont = Theme::interfaceFont(Theme::textCaption);
    const QFontMetrics labelMetrics(labelFont);
    const QFontMetrics hintMetrics(hintFont);
    const QFontMetrics groupMetrics(groupFont);

    // Only the rows in view are drawn, so a book of thousands of chapters costs no more.
    const int scroll = verticalScrollBar()->value();
    // Only rows overlapping the viewport are painted, found by the same formula used in rowAt.
    const int first = std::max(0, (scroll - rowInset) / rowHeight);
    const int last = std::min(count - 1, (scroll + viewport()->height() - rowInset) / rowHeight);
    for (int row = first; row <= last; ++row) {
        const PaletteEntry& e = m_selection.match(row);
        const QRect r = rowRect(row);
        if (row == m_selection.selected()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accentSoft);
            p.drawRoundedRect(QRectF(r), Theme::radiusControl, Theme::radiusControl);
        }
        const QRect inner = r.adjusted(textInset, 0, -textInset, 0);
        p.setFont(groupFont);
        p.setPen(Theme::inkFaint);
        const QRect groupRect(inner.left(), inner.top(), groupWidth, inner.height());
        p.drawText(groupRect, Qt::AlignLeft | Qt::AlignVCenter,
                   groupMetrics.elidedText(e.group, Qt::ElideRight, groupWidth - 4));

        int hintWidth = 0;
        if (!e.hint.isEmpty()) {
            // The hint gives way to the label, but keeps at least half the room.
            const int available = inner.width() - groupWidth;
            // For example, with 400 px available and a 300 px label, 400 - 300 - 12 = 88 is less
            // than 200, so the hint still gets 200 px; with a 100 px label it gets 288 px.
            const int room =
                std::max(available / 2, available - labelMetrics.horizontalAdvance(e.label) - gap);
            const QString hint = hintMetrics.elidedText(e.hint, Qt::ElideRight, room);
            hintWidth = hintMetrics.horizontalAdvance(hint);
            p.setFont(hintFont);
            p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, hint);
        }
        // The label takes what the group column and the drawn hint leave, and the gap is
        // subtracted only when there is a hint to keep apart from.
        const QRect labelRect(groupRect.right() + 1, inner.top(),
                              inner.width() - groupWidth - (hintWidth ? hintWidth + gap : 0), inner.height());
        p.setFont(labelFont);
        p.setPen(Theme::inkText);
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                   labelMetrics.elidedText(e.label, Qt::ElideRight, labelRect.width()));
    }
}

void PaletteList::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    // Emits only when the pointer reaches a different row than the selected one, so moving within
    // a row does not repeat the signal.
    if (row >= 0 && row != m_selection.selected())
        Q_EMIT rowHovered(row);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PaletteList::mousePressEvent(QMouseEvent* event)
{
    // The press is accepted so it goes no further up to the parent widgets; a press with another
    // button forgets any row.
    event->accept();
    m_pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
}

void PaletteList::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A click: pressed and released on the same row.
    const int row = m_pressedRow;
    m_pressedRow = -1;
    // Pressing on one row and releasing on another, or outside any row, runs nothing.
    if (event->button() == Qt::LeftButton && row >= 0 && rowAt(event->position().toPoint()) == row)
        Q_EMIT rowClicked(row);
}
