/*
 * Shows the trash as a header button over a scroll area that holds a painted list of entries.
 * TrashSection owns the entry list and gives TrashList a pointer to it, so each setEntries call
 * has to re-point the list and refit the scroll height. TrashList paints the rows, finds rows from
 * rowHeight, and turns clicks into signals that carry a row index. TrashSection checks each index
 * against its entries and re-emits the signal with the entry itself. The header only emits
 * toggleRequested; the open state changes only when a caller calls setOpen.
 */
#include "ui/explorer/trashsection.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include "ui/shared/hoverbutton.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

namespace {

constexpr int headerHeight = 24;
constexpr int padding = 8;
constexpr int buttonSize = 16;

QString shownRel(const TrashEntry& e)
{
    // Directories get a trailing slash, so an entry with rel "a/b" and isDir set reads "a/b/".
    return e.isDir ? e.rel + QLatin1Char('/') : e.rel;
}

} // namespace

// A header that paints itself. It reads the count and the open state from the section on every
// paint, so after a change the section only needs to call update().
class TrashSection::Header : public HoverButton
{
public:
    Header(TrashSection* section, QWidget* parent) : HoverButton(parent), m_section(section)
    {
        setObjectName(QStringLiteral("trashHeader"));
        setFixedHeight(headerHeight);
        setFocusPolicy(Qt::NoFocus);
        refresh();
    }
    QString text() const
    {
        // The count is the size of the section's current entries, so an empty trash reads "[0]".
        return QStringLiteral("回收站 TRASH [") + QString::number(m_section->entries().size()) +
               QLatin1Char(']');
    }

protected:
    // The header is filled with the hover ink only while isHot() holds; otherwise the fill is
    // transparent.
    QColor stateColour() const override { return isHot() ? Theme::inkHover : QColor(Qt::transparent); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), colour());
        // The line that parts the trash from the tree above it.
        p.fillRect(QRect(0, 0, width(), 1), Theme::inkBorder);
        // The chevron starts at x=8, the archive icon at x=22 and the text at x=38, and the text
        // stops padding pixels short of the right edge.
        int x = padding;
        const QString chevron =
            m_section->isOpen() ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right");
        // (height() - 12) / 2 centres a 12 px icon, so with the 24 px header the icon's top sits
        // at 6.
        Icons::paint(p, QRectF(x, (height() - 12) / 2.0, 12, 12), chevron, Theme::inkFaint);
        x += 14;
        Icons::paint(p, QRectF(x, (height() - 12) / 2.0, 12, 12), QStringLiteral("archive"), Theme::inkFaint);
        x += 16;
        p.setFont(Theme::interfaceFont(Theme::textSm, 700, Theme::spacingWide));
        p.setPen(Theme::inkFaint);
        p.drawText(QRect(x, 0, width() - x - padding, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    TrashSection* m_section;
};

TrashSection::TrashSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trashSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new Header(this, this);
    // A click only asks; the open state changes when the owner calls setOpen.
    connect(m_header, &QAbstractButton::clicked, this, &TrashSection::toggleRequested);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list is created without a parent; setWidget reparents it into the scroll area, which
    // then owns it.
    m_list = new TrashList;
    // The list keeps a pointer to m_entries, not a copy. setEntries later moves new data into this
    // same member and then re-notifies the list.
    m_list->setEntries(&m_entries);
    m_scroll->setWidget(m_list);
    // Both backgrounds are turned off so the scroll area does not paint over the section behind
    // it.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // The list starts hidden to match m_open, which starts false.
    m_scroll->setVisible(false);
    // m_limit is still QWIDGETSIZE_MAX here, so the scroll area simply takes the list's size hint.
    fitList();
    column->addWidget(m_header);
    column->addWidget(m_scroll);
    // Each row index is turned back into an entry; rows outside the current list are dropped.
    connect(m_list, &TrashList::restoreRequested, this, [this](int row) {
        if (row >= 0 && row < m_entries.size())
            Q_EMIT restoreRequested(m_entries[row]);
    });
    connect(m_list, &TrashList::purgeRequested, this, [this](int row) {
        if (row >= 0 && row < m_entries.size())
            Q_EMIT purgeRequested(m_entries[row]);
    });
    connect(m_list, &TrashList::emptyRequested, this, &TrashSection::emptyRequested);
}

QAbstractButton* TrashSection::header() const
{
    return m_header;
}

void TrashSection::setOpen(bool open)
{
    // Returns early so that repeated calls do not repaint.
    if (open == m_open)
        return;
    m_open = open;
    m_scroll->setVisible(open);
    m_header->update();
}

void TrashSection::setEntries(QList<TrashEntry> entries)
{
    m_entries = std::move(entries);
    // Re-pointing the list resets its hover row and makes it report its new size hint before
    // fitList reads it.
    m_list->setEntries(&m_entries);
    m_header->update();
    fitList();
}

void TrashSection::setHeightLimit(int px)
{
    m_limit = px;
    // The maximum height caps the whole section; fitList caps the scroll area to what is left
    // below the header.
    setMaximumHeight(px);
    fitList();
}

void TrashSection::fitList()
{
    // As tall as the rows, up to the limit; the list scrolls beyond it.
    const int room = std::max(0, m_limit - headerHeight);
    // Example: with a limit of 100, room is 76. Five entries give a hint of (5+1)*22+4 = 136, so
    // the scroll area is 76 px tall and scrolls. One entry gives a hint of 48, so the scroll area
    // is 48 px tall.
    m_scroll->setFixedHeight(std::min(m_list->sizeHint().height(), room));
}

TrashList::TrashList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trashList"));
    setMouseTracking(true);
}

void TrashList::setEntries(const QList<TrashEntry>* entries)
{
    m_entries = entries;
    // The old hover index may point past the end of the new list.
    m_hovered = -1;
    // updateGeometry lets the scroll area and fitList see the new size hint.
    updateGeometry();
    update();
}

QSize TrashList::sizeHint() const
{
    // With entries, one extra row holds the empty-trash button; with none, a single row holds the
    // "empty" text. The +4 adds spare pixels below the rows.
    const int rows = m_entries && !m_entries->isEmpty() ? int(m_entries->size()) + 1 : 1;
    return {100, rows * rowHeight + 4};
}

QRect TrashList::rowRect(int row) const
{
    return {0, row * rowHeight, width(), rowHeight};
}

QRect TrashList::emptyButtonRect() const
{
    if (!m_entries || m_entries->isEmpty())
        return {};
    // The button takes the row just after the last entry. With 3 entries that is row 3 at y=66,
    // inset to 8 px on each side and 2 px above and below.
    const QRect row = rowRect(int(m_entries->size()));
    return row.adjusted(padding, 2, -padding, -2);
}

int TrashList::rowAt(QPoint pos) const
{
    if (!m_entries || pos.y() < 0 || pos.x() < 0 || pos.x() >= width())
        return -1;
    const int row = pos.y() / rowHeight;
    // The row equal to size() is the empty-trash row, so it gives -1 here, as do rows beyond it.
    return row < m_entries->size() ? row : -1;
}

QList<TrashList::Button> TrashList::buttons(int row) const
{
    const QRect r = rowRect(row);
    const int top = r.top() + (r.height() - buttonSize) / 2;
    // The purge button ends padding pixels from the right edge, and restore sits 2 px to its left.
    // With width 200, purge starts at x=176 and restore at x=158, and both sit 3 px below the row
    // top.
    const QRect purge(r.right() - padding - buttonSize + 1, top, buttonSize, buttonSize);
    const QRect restore(purge.left() - 2 - buttonSize, top, buttonSize, buttonSize);
    return {
        {QStringLiteral("restore"), QStringLiteral("undo"), QStringLiteral("恢复 Restore"), restore},
        {QStringLiteral("purge"), QStringLiteral("cross"), QStringLiteral("彻底删除 Delete forever"), purge}};
}

QPoint TrashList::buttonCentre(int row, const QString& id) const
{
    // A bad row or an unknown id gives a null point.
    if (!m_entries || row < 0 || row >= m_entries->size())
        return {};
    for (const Button& b : buttons(row)) {
        if (b.id == id)
            return b.rect.center();
    }
    return {};
}

QPoint TrashList::emptyButtonCentre() const
{
    const QRect r = emptyButtonRect();
    return r.isEmpty() ? QPoint() : r.center();
}

void TrashList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = Theme::interfaceFont(Theme::textSm);
    p.setFont(font);
    // With no list, or an empty one, only the placeholder text in row 0 is drawn.
    if (!m_entries || m_entries->isEmpty()) {
        p.setPen(Theme::inkFaint);
        p.drawText(rowRect(0).adjusted(padding + 4, 0, -padding, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("回收站是空的 Empty"));
        return;
    }
    const QFontMetrics fm(font);
    for (int i = 0; i < m_entries->size(); ++i) {
        const QRect r = rowRect(i);
        const bool hovered = i == m_hovered;
        // Buttons are drawn only on the hovered row, and they shorten that row's text.
        if (hovered)
            p.fillRect(r, Theme::inkHover);
        int x = padding + 4;
        Icons::paint(p, QRectF(x, r.top() + (r.height() - 12) / 2.0, 12, 12), QStringLiteral("clock"),
                     Theme::inkFaint);
        x += 18;
        int right = r.right() - padding;
        if (hovered) {
            for (const Button& b : buttons(i)) {
                QPainterPath bg;
                bg.addRoundedRect(QRectF(b.rect), Theme::radiusControl, Theme::radiusControl);
                p.fillPath(bg, Theme::inkActive);
                Icons::paint(p, QRectF(b.rect).adjusted(2, 2, -2, -2), b.icon,
                             b.id == QLatin1String("purge") ? Theme::stateFailed : Theme::inkText);
            }
            // The text stops 4 px before the restore button, which is first in buttons(). With
            // width 200 that is x=154.
            right = buttons(i).front().rect.left() - 4;
        }
        p.setPen(Theme::inkDim);
        // Middle elision keeps both the start and the end of a long path visible.
        p.drawText(QRect(x, r.top(), right - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(shownRel(m_entries->at(i)), Qt::ElideMiddle, right - x));
    }
    // The rect is valid here because the empty-list case returned above.
    const QRect empty = emptyButtonRect();
    p.setPen(Theme::stateFailed);
    Icons::paint(p, QRectF(empty.left() + 4, empty.top() + (empty.height() - 12) / 2.0, 12, 12),
                 QStringLiteral("bin"), Theme::stateFailed);
    p.drawText(empty.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("清空回收站 Empty Trash"));
}

void TrashList::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    // Repaints only when the pointer crosses into a different row.
    if (row != m_hovered) {
        m_hovered = row;
        update();
    }
}

void TrashList::leaveEvent(QEvent*)
{
    m_hovered = -1;
    update();
}

void TrashList::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms the release. Any other press disarms it, so a later left release does
    // nothing.
    m_pressed = event->button() == Qt::LeftButton;
}

void TrashList::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    const QPoint pos = event->position().toPoint();
    // The empty-trash button is tested first because rowAt gives -1 on its row.
    if (emptyButtonRect().contains(pos)) {
        Q_EMIT emptyRequested();
        return;
    }
    const int row = rowAt(pos);
    if (row < 0)
        return;
    // A release on a row but outside both buttons emits nothing.
    for (const Button& b : buttons(row)) {
        if (!b.rect.contains(pos))
            continue;
        if (b.id == QLatin1String("restore"))
            Q_EMIT restoreRequested(row);
        else
            Q_EMIT purgeRequested(row);
    }
}

bool TrashList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        QString tip;
        if (row >= 0) {
            // The full rel path is the default tip, since the painted text may be elided; a
            // button's own tip replaces it while the pointer is over that button.
            tip = m_entries->at(row).rel;
            for (const Button& b : buttons(row)) {
                if (b.rect.contains(help->pos()))
                    tip = b.tooltip;
            }
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // Returns true to consume the event, so QWidget's default tooltip handling does not run as
        // well.
        return true;
    }
    return QWidget::event(event);
}
