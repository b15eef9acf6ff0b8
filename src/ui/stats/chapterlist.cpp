/*
 * Paints the chapter statistics model as a table straight onto the widget, with a fixed-height
 * header and fixed-height rows scrolled by its own vertical scroll bar. The scroll bar's value
 * counts pixels, and rowRect, cellRect, rowAt and columnLeft all derive positions from it and the
 * widget's size, so painting, hit testing and the accessible table agree on where each cell lies.
 * The current and hovered rows are shared by the input handlers and painting. Only the rows a
 * paint event exposes are drawn. A model reset clamps the current row, re-lays the scroll bar and
 * tells the accessible table to rebuild its cells.
 */
#include "ui/stats/chapterlist.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

#include "ui/shared/shapedline.h"
#include "ui/shared/theme.h"
#include "ui/stats/chapterlistaccess.h"
#include "ui/stats/chaptertable.h"

namespace {

// Also the scroll bar's single step, so one arrow click moves exactly one row.
constexpr int rowHeight = 26;
// Rows start below this, and the scroll bar is placed below it too.
constexpr int headerHeight = 30;
// Inset on both sides of every cell's text.
constexpr int cellPadding = 6;

QFont headerFont()
{
    return Theme::interfaceFont(Theme::textLabel, 600);
}

// The chapter column reads left to right; the numeric columns line up on the right.
Qt::Alignment alignment(int column)
{
    return column == ChapterStatsModel::Chapter ? Qt::AlignLeft | Qt::AlignVCenter
                                                : Qt::AlignRight | Qt::AlignVCenter;
}

} // namespace

ChapterList::ChapterList(ChapterStatsModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_scroll(new QScrollBar(Qt::Vertical, this))
{
    // Registers the accessibility factory, guarded to run once however many lists are made.
    ChapterListAccess::install();
    setFocusPolicy(Qt::StrongFocus);
    // Needed so mouseMoveEvent arrives without a pressed button, which drives hovering.
    setMouseTracking(true);
    m_scroll->setSingleStep(rowHeight);
    // Stays hidden until layoutScrollBar finds more rows than fit.
    m_scroll->hide();
    connect(m_scroll, &QScrollBar::valueChanged, this, [this] {
        update();
        // The pointer now rests over another row.
        setHovered(rowAt(mapFromGlobal(QCursor::pos())));
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        // Keeps the current row inside the new row count: 40 with 10 rows becomes 9, and any row
        // becomes -1 when the model is empty.
        m_current = std::min(m_current, int(m_model.rowCount()) - 1);
        m_hovered = -1;
        layoutScrollBar();
        update();
        // The reset event makes the table interface drop its cached cells, which may name rows
        // that no longer exist.
        if (QAccessible::isActive()) {
            QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::ModelReset);
            QAccessible::updateAccessibility(&changed);
        }
    });
}

QSize ChapterList::sizeHint() const
{
    // Header plus twelve rows.
    return QSize(480, headerHeight + rowHeight * 12);
}

QRect ChapterList::headerRect() const
{
    return QRect(0, 0, bodyWidth(), headerHeight);
}

int ChapterList::bodyWidth() const
{
    // The scroll bar sits over the right edge, so the body narrows only while it is shown;
    // isVisibleTo also holds before the list itself is shown.
    return width() - (m_scroll->isVisibleTo(this) ? m_scroll->width() : 0);
}

// Each column ends where the next begins, so widths add up to the body exactly: a width of 481
// over four columns gives lefts 0, 120, 240, 360 and a right edge of 481.
int ChapterList::columnLeft(int column) const
{
    // Four equal columns: a chapter's path is elided in the middle when it outgrows its own.
    return bodyWidth() * column / ChapterStatsModel::Columns;
}

QRect ChapterList::rowRect(int row) const
{
    // Rows outside the model have no place.
    if (row < 0 || row >= m_model.rowCount())
        return {};
    // Clipping to the body trims a row half under the header: with scroll 40, row 1 starts at 16
    // and becomes y 30, height 12; a row fully out of sight comes out empty.
    const QRect r(0, headerHeight + row * rowHeight - m_scroll->value(), bodyWidth(), rowHeight);
    return r.intersected(QRect(0, headerHeight, bodyWidth(), height() - headerHeight));
}

QRect ChapterList::cellRect(int row, int column) const
{
    const QRect r = rowRect(row);
    if (r.isEmpty() || column < 0 || column >= ChapterStatsModel::Columns)
        return {};
    // Takes the row's clipped top and height, so a cell is empty exactly when its row is.
    return QRect(columnLeft(column), r.top(), columnLeft(column + 1) - columnLeft(column), r.height());
}

int ChapterList::rowAt(const QPoint& pos) const
{
    // Header, scroll bar and points outside the widget hit no row.
    if (pos.y() < headerHeight || pos.y() >= height() || pos.x() < 0 || pos.x() >= bodyWidth())
        return -1;
    // With scroll 40, y 100 gives (100 - 30 + 40) / 26 = row 4.
    const int row = (pos.y() - headerHeight + m_scroll->value()) / rowHeight;
    return row < m_model.rowCount() ? row : -1;
}

void ChapterList::setCurrentRow(int row)
{
    // Out-of-range requests become -1 or the last row rather than being refused.
    row = std::clamp(row, -1, int(m_model.rowCount()) - 1);
    // An unchanged row sends no repaint and no repeated focus event.
    if (row == m_current)
        return;
    m_current = row;
    scrollTo(row);
    update();
    if (row >= 0 && QAccessible::isActive()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        // The focus goes to the row's first cell, indexed as ListAccess numbers its children.
        focus.setChild(ChapterListAccess::childIndex(row, 0));
        QAccessible::updateAccessibility(&focus);
    }
}

void ChapterList::scrollTo(int row)
{
    if (row < 0)
        return;
    const int top = row * rowHeight;
    const int visible = height() - headerHeight;
    // Scrolls as little as needed: a row above the view is aligned to its top, one below to its
    // bottom. With ten visible rows at scroll 0, row 12 (top 312) sets the value to 78.
    if (top < m_scroll->value())
        m_scroll->setValue(top);
    else if (top + rowHeight > m_scroll->value() + visible)
        m_scroll->setValue(top + rowHeight - visible);
}

void ChapterList::layoutScrollBar()
{
    // Negative when the widget is shorter than the header, hence the max calls below.
    const int visible = height() - headerHeight;
    const int content = int(m_model.rowCount()) * rowHeight;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    m_scroll->setGeometry(width() - extent, headerHeight, extent, std::max(0, visible));
    // The range counts pixels of rows that do not fit.
    m_scroll->setRange(0, std::max(0, content - visible));
    // A page is at least one row even in a tiny widget.
    m_scroll->setPageStep(std::max(rowHeight, visible));
    // Showing the bar narrows bodyWidth, and so every column.
    m_scroll->setVisible(content > visible);
}

void ChapterList::resizeEvent(QResizeEvent*)
{
    layoutScrollBar();
}

void ChapterList::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect exposed = event->rect();
    // The header is repainted only when the exposed area reaches into it.
    if (exposed.top() < headerHeight)
        paintHeader(p);
    // Only the rows the paint event exposes.
    p.setClipRect(QRect(0, headerHeight, bodyWidth(), height() - headerHeight));
    // The exposed area in content pixels: exposed y 0 to 299 at scroll 40 gives content 40 to 309,
    // rows 1 to 11, capped at the last row.
    const int top = std::max(exposed.top(), headerHeight) - headerHeight + m_scroll->value();
    const int bottom = exposed.bottom() - headerHeight + m_scroll->value();
    const int last = std::min(int(m_model.rowCount()) - 1, bottom / rowHeight);
    // Needed by paintPath, which elides with the painter's font metrics.
    p.setFont(font());
    for (int row = std::max(0, top / rowHeight); row <= last; ++row)
        paintRow(p, row);
}

void ChapterList::paintHeader(QPainter& p) const
{
    const QRect header = headerRect();
    p.fillRect(header, Theme::inkPanel);
    // One-pixel rule along the header's bottom edge.
    p.fillRect(QRect(header.left(), header.bottom(), header.width(), 1), Theme::inkBorder);
    p.setPen(Theme::inkDim);
    const QFont font = headerFont();
    for (int column = 0; column < ChapterStatsModel::Columns; ++column) {
        const QRect cell(columnLeft(column), 0, columnLeft(column + 1) - columnLeft(column), headerHeight);
        ShapedLine(m_model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), font)
            .draw(p, cell.adjusted(cellPadding, 0, -cellPadding, 0), alignment(column));
    }
}

void ChapterList::paintRow(QPainter& p, int row) const
{
    // Not clipped here: the clip set in paintEvent hides the part under the header.
    const QRect line(0, headerHeight + row * rowHeight - m_scroll->value(), bodyWidth(), rowHeight);
    // The current row's highlight wins over hovering.
    if (row == m_current)
        p.fillRect(line, Theme::accentSoft);
    else if (row == m_hovered)
        p.fillRect(line, Theme::inkHover);
    p.setPen(Theme::inkText);
    for (int column = 0; column < ChapterStatsModel::Columns; ++column) {
        const QRect cell(columnLeft(column), line.top(), columnLeft(column + 1) - columnLeft(column),
                         rowHeight);
        const QRect text = cell.adjusted(cellPadding, 0, -cellPadding, 0);
        const QString value = m_model.index(row, column).data().toString();
        // Shaped in the list's own font: a font set on the painter is made
        // anew, and looks up its families again, for every cell.
        if (column == ChapterStatsModel::Chapter)
            paintPath(p, text, value);
        else
            ShapedLine(value, font()).draw(p, text, alignment(column));
    }
    // The assistant's share: a 3 px track along the cell's foot, filled to the share.
    const QRect cell =
        QRect(columnLeft(ChapterStatsModel::AiShare), line.top(),
              columnLeft(ChapterStatsModel::AiShare + 1) - columnLeft(ChapterStatsModel::AiShare), rowHeight);
    const double share =
        m_model.index(row, ChapterStatsModel::AiShare).data(ChapterStatsModel::ShareRole).toDouble();
    // Inset 8 px each side and ending 2 px above the row's foot; a 120 px cell gives a 104 px
    // track.
    const QRectF track(cell.left() + 8, cell.bottom() - 5, cell.width() - 16, 3);
    // Saved so antialiasing, the null pen and the brush do not reach the next row's text.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::inkActive);
    p.drawRoundedRect(track, 1.5, 1.5);
    if (share > 0) {
        p.setBrush(Theme::stateRunning);
        // Filled in proportion to the share, at least 3 px so a tiny share still shows: 0.5 of 104
        // px is 52 px.
        p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(std::max(3.0, track.width() * share), 3)), 1.5, 1.5);
    }
    p.restore();
}

void ChapterList::paintPath(QPainter& p, const QRect& cell, const QString& path) const
{
    // Only a chapter's path can outgrow its column: it is shaped once to be
    // measured, and drawn from those shapes when it fits.
    const ShapedLine shaped(path, font());
    // A path too wide falls back to plain text elided in the middle.
    if (shaped.width() <= cell.width())
        shaped.draw(p, cell);
    else
        p.drawText(cell, int(alignment(ChapterStatsModel::Chapter)),
                   p.fontMetrics().elidedText(path, Qt::ElideMiddle, cell.width()));
}

void ChapterList::setHovered(int row)
{
    if (row == m_hovered)
        return;
    // Both the old and the new row repaint; an empty rect for -1 or an unseen row repaints
    // nothing.
    const QRect before = rowRect(m_hovered);
    m_hovered = row;
    update(before);
    update(rowRect(row));
}

void ChapterList::wheelEvent(QWheelEvent* event)
{
    if (m_scroll->isVisible()) {
        // The scroll bar turns the wheel into rows as it does for any list.
        event->accept();
        // Accepted first so the wheel does not also scroll the page around the list.
        QCoreApplication::sendEvent(m_scroll, event);
    } else {
        event->ignore(); // the page scrolls instead
    }
}

void ChapterList::keyPressEvent(QKeyEvent* event)
{
    // A page is one row less than fits, so one row stays in view: a 260 px body holds 10 rows, a
    // page of 9.
    const int page = std::max(1, (height() - headerHeight) / rowHeight - 1);
    const int rows = int(m_model.rowCount());
    int row = m_current;
    switch (event->key()) {
    case Qt::Key_Up:
        // From no current row, Up and Down both go to row 0.
        row = std::max(0, m_current - 1);
        break;
    case Qt::Key_Down:
        row = std::min(rows - 1, m_current + 1);
        break;
    case Qt::Key_PageUp:
        row = std::max(0, m_current - page);
        break;
    case Qt::Key_PageDown:
        // PageDown from no current row counts from row 0.
        row = std::min(rows - 1, std::max(0, m_current) + page);
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        // With no rows this is -1, which leaves nothing current.
        row = rows - 1;
        break;
    default:
        // Other keys go on to the base class unchanged.
        QWidget::keyPressEvent(event);
        return;
    }
    setCurrentRow(row);
}

void ChapterList::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    // Only a left click on a row changes the current row.
    if (row >= 0 && event->button() == Qt::LeftButton)
        setCurrentRow(row);
    QWidget::mousePressEvent(event);
}

void ChapterList::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(rowAt(event->position().toPoint()));
}

void ChapterList::leaveEvent(QEvent*)
{
    // The pointer has left, so no row stays hovered.
    setHovered(-1);
}

bool ChapterList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // An estimated share says why it is one.
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        const int column = ChapterStatsModel::AiShare;
        // Tips come only from the share column's cell under the pointer; elsewhere any shown tip
        // is hidden.
        const QString tip = row >= 0 && cellRect(row, column).contains(help->pos())
                                ? m_model.index(row, column).data(Qt::ToolTipRole).toString()
                                : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this, cellRect(row, column));
        // Handled here so the base class shows no tip of its own.
        return true;
    }
    return QWidget::event(event);
}
