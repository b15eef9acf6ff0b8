/*
 * Shows a pop-up menu as child panels laid over a window. PopupMenu places the top panel and
 * filters all application events, while each MenuPanel lays out, paints and hit-tests its own
 * rows. In the top panel, hovering a row that has a submenu makes the owner open a second panel
 * beside it, and hovering any other row closes that panel. A left release on an enabled leaf row
 * passes the entry to choose, which closes everything before running the entry's action. Presses
 * outside both panels and the pass-through widgets close the menu, as do wheel turns and Escape.
 */
#include "ui/shared/popupmenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

namespace MenuPlacement {

// If the menu plus room for a submenu would pass the right edge, x becomes the window width less
// minWidth and edgeMargin. The bottom edge sets y the same way, and neither goes below minEdge.
// Example: width 1000 and x 700 give 700+216+240 > 1000, so x = max(4, 1000-216-8) = 776.
QPoint placeMenu(QPoint requested, int height, QSize window)
{
    int x = requested.x();
    int y = requested.y();
    if (x + minWidth + submenuRoom > window.width())
        x = std::max(minEdge, window.width() - minWidth - edgeMargin);
    if (y + height > window.height())
        y = std::max(minEdge, window.height() - height - edgeMargin);
    return {x, y};
}

// The submenu opens to the right of the entry with a 2 px gap, or to its left if minWidth would
// pass the window edge. y is the entry's top, lifted so that all rows plus submenuBottomRoom fit.
// Example: 5 entries, window height 600, entry at 500: min(500, 600-140-24) = 436.
QPoint placeSubmenu(const QRect& entry, int count, QSize window)
{
    const int right = entry.x() + entry.width();
    const int x = right + minWidth > window.width() ? entry.x() - minWidth - submenuGap : right + submenuGap;
    const int y = std::min(entry.y(), window.height() - count * entryHeight - submenuBottomRoom);
    return {x, y};
}

} // namespace MenuPlacement

namespace {

constexpr int padding = 4;         // above the first and below the last entry
constexpr int separatorHeight = 9; // 4 px, the line, 4 px
constexpr int rowInset = 4;        // hover background inset from the panel edge
constexpr int rowPadding = 8;
constexpr int iconSlot = 14;
constexpr int iconGap = 8;
constexpr int shortcutGap = 24;

QFont labelFont()
{
    return Theme::interfaceFont(Theme::textLabel);
}

QFont hintFont()
{
    return Theme::interfaceFont(Theme::textSm);
}

} // namespace

MenuPanel::MenuPanel(PopupMenu* owner, QWidget* window, MenuEntries entries, bool isSubmenu)
    : QWidget(window), m_owner(owner), m_entries(std::move(entries)), m_isSubmenu(isSubmenu)
{
    setObjectName(isSubmenu ? QStringLiteral("popupSubmenu") : QStringLiteral("popupMenu"));
    setMouseTracking(true);
    // Mouse events this panel leaves unhandled are not passed on to the window beneath it.
    setAttribute(Qt::WA_NoMousePropagation);
    // The rows are laid out once here. Each entry's top goes into m_tops, with a separator gap
    // before any entry except the first, and painting and hit-testing read positions from m_tops.
    int y = padding;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (i > 0 && m_entries[i].separatorBefore)
            y += separatorHeight;
        m_tops.push_back(y);
        y += MenuPlacement::entryHeight;
    }
    resize(computeSize());
    Theme::applyShadow(this, Theme::Shadow::Large);
}

QSize MenuPanel::computeSize() const
{
    // The width fits the widest "Chinese, space, English" label. It adds 36 px for a submenu
    // chevron, or the gap plus the shortcut's width, then the insets, padding, icon slot and gap,
    // and it is at least minWidth. Example: a 100 px label alone gives 2*(4+8)+14+8+100 = 146,
    // which is raised to 216.
    const QFontMetrics label(labelFont());
    const QFontMetrics hint(hintFont());
    int widest = 0;
    for (const MenuEntry& e : m_entries) {
        int w = label.horizontalAdvance(e.cn + QLatin1Char(' ') + e.en);
        if (!e.submenu.empty())
            w += shortcutGap + 12;
        else if (!e.shortcut.isEmpty())
            w += shortcutGap + hint.horizontalAdvance(e.shortcut);
        widest = std::max(widest, w);
    }
    const int width = 2 * (rowInset + rowPadding) + iconSlot + iconGap + widest;
    // The height reaches the bottom of the last row plus padding; an empty menu is only the two
    // paddings, 8 px.
    const int height = m_tops.empty() ? 2 * padding : m_tops.back() + MenuPlacement::entryHeight + padding;
    return {std::max(MenuPlacement::minWidth, width), height};
}

QRect MenuPanel::entryRect(int index) const
{
    if (index < 0 || index >= int(m_tops.size()))
        return {};
    return {0, m_tops[std::size_t(index)], width(), MenuPlacement::entryHeight};
}

// A point in a separator gap or in the top or bottom padding matches no row and gives -1.
int MenuPanel::indexAt(QPoint pos) const
{
    for (int i = 0; i < int(m_tops.size()); ++i) {
        if (entryRect(i).contains(pos))
            return i;
    }
    return -1;
}

void MenuPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder, Theme::radiusMenu);

    const QFontMetrics label(labelFont());
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const MenuEntry& e = m_entries[std::size_t(i)];
        const QRect row = entryRect(i);
        // The separator line is centred in the 9 px gap, 4.5 px above the row's top.
        if (i > 0 && e.separatorBefore) {
            p.setPen(QPen(Theme::inkBorder, 1));
            const double y = row.top() - separatorHeight / 2.0;
            p.drawLine(QPointF(rowInset, y), QPointF(width() - rowInset, y));
        }
        const QRect inner = row.adjusted(rowInset, 0, -rowInset, 0);
        // Disabled entries get no hover fill; danger entries get a faint failure tint instead of
        // the hover ink.
        if (i == m_hovered && !e.disabled) {
            QPainterPath hover;
            hover.addRoundedRect(inner, Theme::radiusControl, Theme::radiusControl);
            p.fillPath(hover, e.danger ? Theme::alpha(Theme::stateFailed, 0.1) : Theme::inkHover);
        }
        const QColor text = e.disabled ? Theme::inkFaint : e.danger ? Theme::stateFailed : Theme::inkText;
        const QColor faint = e.disabled ? Theme::alpha(Theme::inkFaint, 0.6) : Theme::inkFaint;
        int x = inner.left() + rowPadding;
        // A status dot takes the icon slot and wins over an icon when both are set.
        if (e.dot.isValid()) {
            constexpr double dot = 6;
            p.setPen(Qt::NoPen);
            p.setBrush(e.dot);
            p.drawEllipse(QRectF(x + (iconSlot - dot) / 2, row.center().y() - dot / 2 + 0.5, dot, dot));
            p.setBrush(Qt::NoBrush);
        } else if (!e.icon.isEmpty()) {
            // The icon colour is chosen in this order: disabled, then danger, then the entry's own
            // iconColour, then dim ink.
            const QColor iconColour = e.disabled               ? Theme::inkFaint
                                      : e.danger               ? Theme::stateFailed
                                      : e.iconColour.isValid() ? e.iconColour
                                                               : Theme::inkDim;
            Icons::paint(p, QRectF(x, row.center().y() - iconSlot / 2.0 + 0.5, iconSlot, iconSlot), e.icon,
                         iconColour);
        }
        x += iconSlot + iconGap;
        p.setFont(labelFont());
        p.setPen(text);
        const QRect textRect(x, row.top(), inner.right() - x, row.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, e.cn);
        if (!e.en.isEmpty()) {
            // The English label starts where the Chinese label plus one space ends, the same width
            // that computeSize measured.
            const int enX = x + label.horizontalAdvance(e.cn + QLatin1Char(' '));
            p.setPen(faint);
            p.drawText(QRect(enX, row.top(), inner.right() - enX, row.height()),
                       Qt::AlignVCenter | Qt::AlignLeft, e.en);
        }
        const int right = inner.right() - rowPadding;
        // An entry with a submenu shows only the chevron even if it has a shortcut, which matches
        // the space computeSize reserved.
        if (!e.submenu.empty()) {
            Icons::paint(p, QRectF(right - 12 + 1, row.center().y() - 6 + 0.5, 12, 12),
                         QStringLiteral("chevron-right"), Theme::inkDim);
        } else if (!e.shortcut.isEmpty()) {
            p.setFont(hintFont());
            p.setPen(faint);
            p.drawText(QRect(x, row.top(), right - x + 1, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                       e.shortcut);
        }
    }
}

void MenuPanel::setHovered(int index)
{
    if (index == m_hovered)
        return;
    m_hovered = index;
    update();
    // Only the top panel drives the submenu. Moving onto no row (-1) leaves an open submenu in
    // place, so the pointer can cross gaps and padding.
    if (m_isSubmenu)
        return;
    if (index >= 0 && !m_entries[std::size_t(index)].submenu.empty()) {
        const QRect row = entryRect(index);
        // mapToParent gives window coordinates because the panel is a direct child of the window.
        m_owner->openSubmenu(m_entries[std::size_t(index)], QRect(mapToParent(row.topLeft()), row.size()));
    } else if (index >= 0) {
        m_owner->closeSubmenu();
    }
}

void MenuPanel::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(indexAt(event->position().toPoint()));
}

void MenuPanel::leaveEvent(QEvent*)
{
    // The submenu stays open while the pointer travels to it.
    m_hovered = -1;
    update();
}

void MenuPanel::mousePressEvent(QMouseEvent* event)
{
    // Presses inside do nothing by themselves; right-clicks are swallowed.
    event->accept();
}

void MenuPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void MenuPanel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Actions fire on release, and only for the left button over an enabled row. A release on a
    // submenu row only hovers that row, which opens the submenu from the top panel.
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(event->position().toPoint());
    if (index < 0)
        return;
    const MenuEntry& entry = m_entries[std::size_t(index)];
    if (entry.disabled)
        return;
    if (!entry.submenu.empty()) {
        setHovered(index);
        return;
    }
    m_owner->choose(entry);
}

void MenuPanel::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

// m_window is a guarded pointer, so open does nothing once the window is gone.
PopupMenu::PopupMenu(QWidget* window) : QObject(window), m_window(window) {}

PopupMenu::~PopupMenu()
{
    // The destructor deletes any panels still open at once instead of scheduling them.
    if (qApp)
        qApp->removeEventFilter(this);
    delete m_submenu;
    delete m_panel;
}

void PopupMenu::open(QPoint windowPos, MenuEntries entries)
{
    // Closing first emits closed only if a menu was open. The application-wide filter is installed
    // after the new panel shows and stays installed only while a menu is open.
    close();
    if (!m_window)
        return;
    m_panel = new MenuPanel(this, m_window, std::move(entries), false);
    m_panel->move(MenuPlacement::placeMenu(windowPos, m_panel->height(), m_window->size()));
    m_panel->show();
    m_panel->raise();
    // Filtering at the application level sees each press before its target widget handles it.
    qApp->installEventFilter(this);
}

void PopupMenu::close()
{
    if (!m_panel)
        return;
    qApp->removeEventFilter(this);
    closeSubmenu();
    // Closing may happen inside the panel's own event handler.
    m_panel->hide();
    m_panel->deleteLater();
    m_panel = nullptr;
    // closed is emitted after m_panel is cleared, so isOpen() answers false inside any connected
    // slot.
    Q_EMIT closed();
}

bool PopupMenu::isOpen() const
{
    return m_panel != nullptr;
}

void PopupMenu::addPassThrough(QWidget* widget)
{
    m_passThrough.append(widget);
}

void PopupMenu::openSubmenu(const MenuEntry& entry, const QRect& entryRect)
{
    // Hovering the same entry again keeps its submenu instead of rebuilding it; entries are
    // matched by id, so ids must be unique within a menu.
    if (m_submenu && m_submenuOwner == entry.id)
        return;
    closeSubmenu();
    m_submenuOwner = entry.id;
    m_submenu = new MenuPanel(this, m_window, entry.submenu, true);
    m_submenu->move(MenuPlacement::placeSubmenu(entryRect, int(entry.submenu.size()), m_window->size()));
    m_submenu->show();
    m_submenu->raise();
}

void PopupMenu::closeSubmenu()
{
    if (!m_submenu)
        return;
    m_submenu->hide();
    m_submenu->deleteLater();
    m_submenu = nullptr;
    m_submenuOwner.clear();
}

void PopupMenu::choose(const MenuEntry& entry)
{
    // The action is copied first because the entry belongs to a panel that close hides and
    // schedules for deletion.
    const std::function<void()> action = entry.action;
    close();
    if (action)
        action();
}

bool PopupMenu::insideMenu(const QWidget* widget) const
{
    // This is true for either panel itself or for any widget nested inside one.
    for (const QWidget* p : {static_cast<QWidget*>(m_panel), static_cast<QWidget*>(m_submenu)}) {
        if (p && (widget == p || p->isAncestorOf(widget)))
            return true;
    }
    return false;
}

bool PopupMenu::covers(const QWidget* widget, QPointF global)
{
    // A null or hidden widget covers nothing; the point is mapped from global coordinates and
    // tested against the widget's own rect.
    return widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global).toPoint());
}

bool PopupMenu::eventFilter(QObject* watched, QEvent* event)
{
    // Every press is returned false so that it still reaches its target; Escape is the only event
    // this filter consumes.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        // Decided by where the press is, not by the receiver: a press that a child
        // ignores travels on to its parents.
        const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
        if (insideMenu(widget) || covers(m_panel, global) || covers(m_submenu, global))
            return false;
        for (const QPointer<QWidget>& pass : m_passThrough) {
            if (covers(pass, global))
                return false;
        }
        close(); // the press goes on to whatever is under it
        return false;
    }
    case QEvent::Wheel:
        // Any wheel turn, including one over the menu itself, closes it.
        close();
        return false;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close();
            // Escape is consumed so that nothing else reacts to the key that closed the menu.
            return true;
        }
        return false;
    default:
        return false;
    }
}
