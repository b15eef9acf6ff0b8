#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "ui/shared/menuentry.h"

// Where a menu goes, in window coordinates.
namespace MenuPlacement {

inline constexpr int minWidth = 216;
inline constexpr int entryHeight = 28;
// Room kept for a submenu beside a menu.
inline constexpr int submenuRoom = 240;
inline constexpr int edgeMargin = 8;
inline constexpr int minEdge = 4;
inline constexpr int submenuGap = 2;
inline constexpr int submenuBottomRoom = 24;

// The menu of height `height` requested at `requested`, kept inside `window`.
QPoint placeMenu(QPoint requested, int height, QSize window);
// The submenu of `count` entries opened from the entry occupying `entry`.
QPoint placeSubmenu(const QRect& entry, int count, QSize window);

} // namespace MenuPlacement

class PopupMenu;

// One box of entries: the menu itself or its submenu.
class MenuPanel : public QWidget
{
    Q_OBJECT
public:
    MenuPanel(PopupMenu* owner, QWidget* window, MenuEntries entries, bool isSubmenu);

    const MenuEntries& entries() const { return m_entries; }
    // The row of entry `index` in panel coordinates.
    QRect entryRect(int index) const;
    int hoveredIndex() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int indexAt(QPoint pos) const;
    void setHovered(int index);
    QSize computeSize() const;

    PopupMenu* m_owner;
    MenuEntries m_entries;
    std::vector<int> m_tops;
    bool m_isSubmenu;
    int m_hovered = -1;
};

// The pop-up menu every menu of the window uses. It lives as a child overlay of the
// window it is created for, so positions are window coordinates. It closes when the
// mouse is pressed outside it (seen before anything else handles the press), except
// on the pass-through widgets such as the menu bar, on Escape and on any wheel turn.
class PopupMenu : public QObject
{
    Q_OBJECT
public:
    explicit PopupMenu(QWidget* window);
    ~PopupMenu() override;

    // Opens at `windowPos` with `entries`, replacing what was open.
    void open(QPoint windowPos, MenuEntries entries);
    void close();
    bool isOpen() const;

    // Presses inside `widget` do not close the menu (the menu bar handles them).
    void addPassThrough(QWidget* widget);

    // The open panels (null when closed), for tests and for the frame's stacking.
    MenuPanel* panel() const { return m_panel; }
    MenuPanel* submenuPanel() const { return m_submenu; }

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MenuPanel;
    void openSubmenu(const MenuEntry& entry, const QRect& entryRect);
    void closeSubmenu();
    void choose(const MenuEntry& entry);
    bool insideMenu(const QWidget* widget) const;
    static bool covers(const QWidget* widget, QPointF global);

    QPointer<QWidget> m_window;
    MenuPanel* m_panel = nullptr;
    MenuPanel* m_submenu = nullptr;
    QString m_submenuOwner;
    QList<QPointer<QWidget>> m_passThrough;
};
