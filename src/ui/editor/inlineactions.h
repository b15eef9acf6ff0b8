#pragma once

#include <QString>

#include <span>

class AiChatStore;
class BookStore;

// The writing actions offered on a selection: the floating toolbar and the
// "AI 操作" submenu of the editor's context menu. Each becomes the author's next
// message in the assistant panel.
struct ToolbarAction
{
    const char* cn;
    const char* label;
    const char* cmd; // the instruction verb
};

struct MenuAction
{
    const char* id;
    const char* cn;
    const char* en;
};

// In display order; the toolbar puts translate fourth, the menu last.
std::span<const ToolbarAction> toolbarActions();
std::span<const MenuAction> menuActions();

// How much of the selection an instruction quotes, in UTF-16 units.
inline constexpr int quotedSelectionLength = 60;

// "{cmd}选中段落：{selection}…" and "{cn}：{selection}…", the selection cut to its
// first 60 units (never inside a surrogate pair), "…" always appended.
QString toolbarInstruction(const QString& cmd, const QString& selection);
QString menuInstruction(const QString& cn, const QString& selection);

// Opens the assistant panel when it is closed, then sends `message`.
void sendInlineAction(BookStore& book, AiChatStore& chats, const QString& message);
// Opens the assistant panel when it is closed, then makes `path` the document
// the next messages refer to.
void quoteToAssistant(BookStore& book, AiChatStore& chats, const QString& path);
