/*
 * Shows the model's rows in a QListView whose own selection, editing, focus and context menu
 * handling are switched off, and handles the pointer itself. A press records its row and point. A
 * move past the drag distance starts a copy drag of that row's MIME data; otherwise a release on
 * the same row emits buttonClicked when it lands on one of the row's hover buttons and rowClicked
 * when it does not. The hovered row is kept in the delegate and updated on moves, on leaving and
 * on model resets, and only the old and new rows are repainted. Painting adds an empty-state
 * message when there are no rows or the open book folder is empty.
 */
#include "ui/explorer/explorertree.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "ui/explorer/explorerdelegate.h"
#include "ui/explorer/explorermodel.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

ExplorerTree::ExplorerTree(ExplorerModel& model, QWidget* parent)
    : QListView(parent), m_model(model), m_delegate(new ExplorerDelegate(this))
{
    setObjectName(QStringLiteral("explorerTree"));
    setModel(&m_model);
    setItemDelegate(m_delegate);
    // Every row has the same height, so the view can skip measuring each row.
    setUniformItemSizes(true);
    // The view keeps no selection or current-item state; clicks go only through the mouse handlers
    // below.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    // The pop-up menus are the explorer's own, opened from the request.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The panel's own fill shows through behind the rows.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // rowAt gives -1 over the blank area, and the panel answers that with the blank menu.
    connect(this, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        const int row = rowAt(pos);
        Q_EMIT menuRequested(row, viewport()->mapToGlobal(pos));
    });
    // A new layout may put another row under the pointer.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        // A pointer outside the viewport clears the hover instead of keeping a row number that may
        // now be a different row.
        setHovered(viewport()->underMouse() ? rowAt(viewport()->mapFromGlobal(QCursor::pos())) : -1);
    });
}

// An out-of-range row gives an invalid index, and so an empty rectangle.
QRect ExplorerTree::rowRect(int row) const
{
    return visualRect(m_model.index(row));
}

// Points can come from the global cursor and lie outside the viewport; those count as no row.
int ExplorerTree::rowAt(QPoint pos) const
{
    if (!viewport()->rect().contains(pos))
        return -1;
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

int ExplorerTree::hoveredRow() const
{
    return m_delegate->hoveredRow();
}

// Nothing happens for the same row; otherwise only the old and new row rectangles are repainted.
void ExplorerTree::setHovered(int row)
{
    const int old = m_delegate->hoveredRow();
    if (row == old)
        return;
    m_delegate->setHoveredRow(row);
    if (old >= 0)
        viewport()->update(rowRect(old));
    if (row >= 0)
        viewport()->update(rowRect(row));
}

// Lays the row out as it looks while hovered, the layout in which its buttons are visible, and
// returns the first button containing the point, or an empty id.
QString ExplorerTree::buttonAt(int row, QPoint pos) const
{
    if (row < 0)
        return {};
    for (const ExplorerRow::Button& b : ExplorerRow::parts(m_model.index(row), rowRect(row), true).buttons) {
        if (b.rect.contains(pos))
            return b.id;
    }
    return {};
}

QPoint ExplorerTree::buttonCentre(int row, const QString& id) const
{
    if (row < 0)
        return {};
    for (const ExplorerRow::Button& b : ExplorerRow::parts(m_model.index(row), rowRect(row), true).buttons) {
        if (b.id == id)
            return b.rect.center();
    }
    return {};
}

// Accepted without calling QListView, so the base view never moves a current index or starts its
// own drag. Only a left press is recorded, and each press clears m_dragged.
void ExplorerTree::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPos = event->position().toPoint();
    m_pressRow = rowAt(m_pressPos);
    m_dragged = false;
}

void ExplorerTree::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint pos = event->position().toPoint();
    // A drag starts once per press and only from a row. For example, a press at (10, 10) and a
    // move to (14, 17) give 4 + 7 = 11, which starts a drag if that reaches startDragDistance().
    if ((event->buttons() & Qt::LeftButton) && m_pressRow >= 0 && !m_dragged &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragged = true;
        startRowDrag(m_pressRow);
        return;
    }
    // The hover stays on the pressed row while the left button is held.
    if (!(event->buttons() & Qt::LeftButton))
        setHovered(rowAt(pos));
}

// m_pressRow is cleared before any early return, so a later move without a press cannot start a
// drag.
void ExplorerTree::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const int pressed = m_pressRow;
    m_pressRow = -1;
    if (m_dragged || pressed < 0)
        return;
    const QPoint pos = event->position().toPoint();
    // A press on row 3 and a release on row 5 do nothing.
    if (rowAt(pos) != pressed)
        return;
    // A hover button acts alone: the row under it is not clicked.
    const QString button = buttonAt(pressed, pos);
    if (!button.isEmpty())
        Q_EMIT buttonClicked(pressed, button, viewport()->mapToGlobal(pos));
    else
        Q_EMIT rowClicked(pressed);
}

// Qt delivers press, release, double-click, release; turning the double-click into a press makes
// the second release emit a click of its own.
void ExplorerTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click acts as a click of its own (a folder flips back).
    mousePressEvent(event);
}

// Leaving the view clears the hovered row.
void ExplorerTree::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    setHovered(-1);
}

// QDrag takes ownership of the MIME data; exec() runs until the drop ends, and the drag is then
// deleted later.
void ExplorerTree::startRowDrag(int row)
{
    // Entries only: the root row stands for the book, not a file of it.
    if (m_model.kind(row) != ExplorerModel::Kind::Entry)
        return;
    QMimeData* mime = m_model.mimeData({m_model.index(row)});
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    drag->deleteLater();
}

void ExplorerTree::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles)
{
    // Rows keep their height whatever their data, so a changed row needs only
    // drawing again; QListView would lay every row out anew and redraw them all.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// The base view paints the rows first, then the message is drawn over them. With no rows at all,
// the message is centred in the viewport; for an empty book, it goes in a 120 px band just below
// the last row.
void ExplorerTree::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (m_model.rowCount() == 0) {
        paintEmptyState(p, viewport()->rect(), QStringLiteral("尚未打开工作区 · 右键打开或新建文件夹"),
                        QStringLiteral("No folder open — right-click to open"));
    } else if (m_model.showsEmptyBook()) {
        const QRect below = rowRect(m_model.rowCount() - 1);
        paintEmptyState(p, QRect(0, below.bottom() + 1, viewport()->width(), 120),
                        QStringLiteral("空文件夹 · 右键新建文件夹或章节"),
                        QStringLiteral("Empty folder — right-click to create"));
    }
}

// Both texts are measured wrapped to the same width. The block (32 px icon, 8 px gap, line, 4 px,
// sub-line) is centred vertically, at least 16 px from the top. For example, a 120 px area with 16
// px and 14 px texts totals 74 px, so y = top + 23.
void ExplorerTree::paintEmptyState(QPainter& p, const QRect& area, const QString& line,
                                   const QString& sub) const
{
    const QFont lineFont = Theme::interfaceFont(Theme::textCaption);
    const QFont subFont = Theme::interfaceFont(Theme::textSm);
    const QFontMetrics lm(lineFont);
    const QFontMetrics sm(subFont);
    constexpr int iconSize = 32;
    constexpr int gap = 8;
    // At least 40 px, so a very narrow viewport still has room to wrap the text.
    const int textWidth = std::max(40, area.width() - 24);
    const QRect lineBox =
        lm.boundingRect(QRect(0, 0, textWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, line);
    const QRect subBox =
        sm.boundingRect(QRect(0, 0, textWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, sub);
    const int total = iconSize + gap + lineBox.height() + 4 + subBox.height();
    int y = area.top() + std::max(16, (area.height() - total) / 2);
    const int left = area.left() + (area.width() - textWidth) / 2;
    // save/restore keeps the icon's 30% opacity off the text drawn afterwards.
    p.save();
    p.setOpacity(0.3);
    Icons::paint(p, QRectF(area.left() + (area.width() - iconSize) / 2.0, y, iconSize, iconSize),
                 QStringLiteral("folder"), Theme::inkDim);
    p.restore();
    y += iconSize + gap;
    p.setFont(lineFont);
    p.setPen(Theme::inkDim);
    p.drawText(QRect(left, y, textWidth, lineBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, line);
    y += lineBox.height() + 4;
    p.setFont(subFont);
    p.setPen(Theme::inkFaint);
    p.drawText(QRect(left, y, textWidth, subBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, sub);
}
