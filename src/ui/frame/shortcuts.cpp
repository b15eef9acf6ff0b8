/*
 * Holds the table of global shortcuts and looks up a key with its modifiers in it, requiring an
 * exact match.
 */
#include "ui/frame/shortcuts.h"

namespace {

constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
// The Ctrl+Shift forms of K and S lead to the same actions as their Ctrl forms.
constexpr Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// clang-format off
constexpr Shortcut table[] = {
    {Qt::Key_K,     ctrl,      FrameAction::Palette},
    {Qt::Key_K,     ctrlShift, FrameAction::Palette},
    {Qt::Key_1,     ctrl,      FrameAction::Workbench},
    {Qt::Key_2,     ctrl,      FrameAction::Workflow},
    {Qt::Key_S,     ctrl,      FrameAction::Save},
    {Qt::Key_S,     ctrlShift, FrameAction::Save},
    {Qt::Key_F,     ctrlShift, FrameAction::Search},
    {Qt::Key_E,     ctrl,      FrameAction::Export},
    {Qt::Key_Comma, ctrl,      FrameAction::Settings},
    {Qt::Key_F11,   Qt::NoModifier, FrameAction::Zen},
};
// clang-format on

} // namespace

std::span<const Shortcut> globalShortcuts()
{
    // The span refers to the static table, so it stays valid for the whole run of the program.
    return table;
}

std::optional<FrameAction> shortcutAction(int key, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+1 on the keypad is Ctrl+1.
    const Qt::KeyboardModifiers relevant = modifiers & ~Qt::KeypadModifier;
    // The modifiers must match exactly, so Ctrl+Alt+S finds nothing and F11 acts only with no
    // modifiers held; the first matching row wins.
    for (const Shortcut& s : table) {
        if (s.key == key && s.modifiers == relevant)
            return s.action;
    }
    return std::nullopt;
}
