#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <span>

#include "ui/editor/editorsurface.h"
#include "ui/shared/menuentry.h"

class BookStore;

// What a tab's menu entry acts on.
struct TabMenuTarget
{
    BookStore& book;
    QString path;
    bool present; // among the book's Markdown files
    // Opens the chapter's recorded versions.
    std::function<void(const QString& path)> history = {};
};

// One entry of the tab's context menu; the menu is built from this table.
struct TabMenuItem
{
    const char* id;
    const char* cn;
    const char* en;
    const char* shortcut;
    bool separatorBefore;
    void (*run)(const TabMenuTarget& target);
};

std::span<const TabMenuItem> tabMenuItems();
MenuEntries tabMenu(const TabMenuTarget& target);

// A chapter beside the active document, offered for quoting.
struct SiblingChapter
{
    QString path;
    QString name; // display name
};

// What the editor's context menu needs, gathered when it opens.
struct EditorMenuInputs
{
    bool hasSelection = false;
    QList<SiblingChapter> siblings; // at most the first eight are offered
    std::function<void()> cut, copy, paste, sceneBreak;
    std::function<void(EditorSurface::Format)> format;
    std::function<void(const QString& cn)> aiAction;
    std::function<void(const QString& path)> quote;
};

// The scene break the editor inserts.
inline const QString sceneBreakText = QStringLiteral("\n\n***\n\n");
// How many sibling chapters the quote submenu offers.
inline constexpr int quoteLimit = 8;

MenuEntries editorMenu(const EditorMenuInputs& in);
