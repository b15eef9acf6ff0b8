#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "ui/shared/menuentry.h"

// One menu of the title bar's menu bar.
struct MenuBarMenu
{
    QString id; // "file", "edit", "view"
    QString cn;
    QString en;
    MenuEntries entries;
};

// What the menu-bar entries do; the frame supplies them. An unset action does nothing.
struct MenuBarActions
{
    // File
    std::function<void()> newBook, openFolder, newFolder, newChapter, refresh, renameBook, closeWorkspace,
        save, closeTab;
    // Edit
    std::function<void()> undo, redo, cut, copy, paste, bold, italic, underline, find, palette;
    // View
    std::function<void()> workbench, workflow, toggleSidebar, toggleBottom, toggleAiPanel, reveal, zen;
};

// The File, Edit and View menus with their entries, hints, separators and icons.
std::vector<MenuBarMenu> menuBarMenus(const MenuBarActions& actions);
