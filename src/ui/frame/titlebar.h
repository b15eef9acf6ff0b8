#pragma once

#include <QPointer>

#include <vector>

#include "ui/frame/titlebarmenus.h"
#include "ui/shared/panel.h"

class PopupMenu;
class QAbstractButton;
class QLabel;

// The window's own title bar: the program icon and name, the version, the File /
// Edit / View menu bar, a stretch that moves the window, and the palette, minimise,
// maximise and close buttons.
class TitleBar : public Panel
{
    Q_OBJECT
public:
    explicit TitleBar(QWidget* parent = nullptr);

    void setMenus(std::vector<MenuBarMenu> menus);

    // The maximise button's own flag: flipped on each click, false at start.
    bool maximizedFlag() const { return m_maximized; }
    // The id of the menu-bar menu now open, or empty.
    QString openMenuId() const;

    QAbstractButton* menuButton(const QString& id) const;
    QWidget* brand() const { return m_brand; }
    QLabel* mark() const { return m_mark; }
    QAbstractButton* paletteButton() const { return m_palette; }
    QAbstractButton* minimizeButton() const { return m_minimize; }
    QAbstractButton* maximizeButton() const { return m_maximize; }
    QAbstractButton* closeButton() const { return m_close; }
    PopupMenu* popup() const { return m_popup; }

Q_SIGNALS:
    void paletteRequested();
    void minimizeRequested();
    void maximizeRequested(); // toggles maximised and restored
    void closeRequested();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class MenuTitle;
    class WindowButton;

    void toggleMenu(int index);
    void openMenu(int index);
    void hoverTitle(int index);
    // The bar shows its window's icon, and follows it when it changes.
    void watchWindow();
    void showProgramIcon();

    std::vector<MenuBarMenu> m_menus;
    QWidget* m_brand;
    QLabel* m_mark;
    QPointer<QWidget> m_watched;
    QWidget* m_menuBar;
    std::vector<MenuTitle*> m_titles;
    QAbstractButton* m_palette;
    QAbstractButton* m_minimize;
    QAbstractButton* m_maximize;
    QAbstractButton* m_close;
    PopupMenu* m_popup = nullptr;
    int m_open = -1;
    bool m_maximized = false;
};
