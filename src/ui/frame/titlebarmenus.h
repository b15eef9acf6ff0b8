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
    std::function<void()> newBook, openFolder, newFolder, newChapter, importFiles, refresh, renameBook,
        closeWorkspace, save, exportBook, closeTab;
    // Edit
    std::function<void()> undo, redo, cut, copy, paste, bold, italic, underline, find, palette;
    // The chapter's find bar, without and with its replace row.
    std::function<void()> findInChapter, replace;
    // View
    std::function<void()> workbench, workflow, statistics, toggleSidebar, toggleBottom, toggleAiPanel, reveal,
        zen;
};

// The File, Edit and View menus with their entries, hints, separators and icons.
std::vector<MenuBarMenu> menuBarMenus(const MenuBarActions& actions);
