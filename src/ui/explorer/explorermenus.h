#pragma once

#include <functional>

#include "ui/shared/menuentry.h"

class AiChatStore;
class BookStore;
class LibraryStore;
class UiStore;
struct FileNode;

// The explorer's three context menus over the stores. Each entry's action
// calls the stores (and the dialogs through the interface store) when chosen.
struct ExplorerMenus
{
    BookStore& book;
    LibraryStore& library;
    AiChatStore& chats;
    UiStore& ui;

    MenuEntries entryMenu(const FileNode& entry) const;
    MenuEntries blankMenu() const;
    MenuEntries rootMenu() const;
    MenuEntries switchSubmenu() const;
    MenuEntries statusSubmenu(const QString& rel) const;
};
