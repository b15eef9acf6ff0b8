#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <vector>

// One entry of a pop-up menu (menu-bar menus, explorer, tab and editor context menus).
struct MenuEntry
{
    QString id;       // unique within its menu
    QString cn;       // Chinese label
    QString en;       // English label, drawn faint after the Chinese one
    QString icon;     // optional Icons name, drawn in a 14 px slot before the labels
    QString shortcut; // optional hint at the right end; binds nothing
    bool disabled = false;
    bool danger = false;
    bool separatorBefore = false;   // ignored on the first entry
    std::vector<MenuEntry> submenu; // non-empty: a chevron, opens the submenu, no action
    std::function<void()> action;
    // Optional: the icon's colour instead of the entry's own (a check mark in the accent colour).
    QColor iconColour;
    // Optional: a 6 px dot of this colour in the icon slot instead of an icon (a status mark).
    QColor dot;
};

using MenuEntries = std::vector<MenuEntry>;
