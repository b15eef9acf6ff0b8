#pragma once

#include <Qt>

#include <optional>
#include <span>

// What a global shortcut does.
enum class FrameAction
{
    Palette,   // setPalette(true)
    Workbench, // setView("workbench")
    Workflow,  // setView("workflow")
    Save,      // save
    Search,    // openSearch
    Settings,  // setView("settings")
    Export,    // the export dialog
    Zen,       // enter or leave zen mode
};

struct Shortcut
{
    int key;                         // Qt::Key; letters compare without regard to case
    Qt::KeyboardModifiers modifiers; // exactly these (the keypad flag aside)
    FrameAction action;
};

// The global keyboard shortcuts, handled anywhere in the window. The one table
// drives both the claim on ShortcutOverride (so no focused widget acts on the
// key) and the action on the key press. Ctrl+Z, Y, X, C, V, B, I and U stay
// with the editing surface; Ctrl+N, W and R are hints only.
std::span<const Shortcut> globalShortcuts();

// The action of the key with these modifiers, if the table has one.
std::optional<FrameAction> shortcutAction(int key, Qt::KeyboardModifiers modifiers);
