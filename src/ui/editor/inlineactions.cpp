/*
 * Holds the tables behind the selection actions and builds instruction messages that quote a
 * trimmed selection. The send helpers first open the assistant panel if it is closed, then hand
 * the message or the path to the chat store.
 */
#include "ui/editor/inlineactions.h"

#include "assistant/aichatstore.h"
#include "workspace/bookstore.h"

namespace {

// clang-format off
constexpr ToolbarAction toolbar[] = {
    {"继续", "Continue",  "继续写作"},
    {"润色", "Polish",    "润色"},
    {"重写", "Rewrite",   "重写"},
    {"翻译", "Translate", "翻译"},
    {"扩写", "Expand",    "扩写"},
    {"缩写", "Shorten",   "缩写"},
};

constexpr MenuAction menu[] = {
    {"cont",    "继续", "Continue"},
    {"polish",  "润色", "Polish"},
    {"rewrite", "重写", "Rewrite"},
    {"expand",  "扩写", "Expand"},
    {"shorten", "缩写", "Shorten"},
    {"trans",   "翻译", "Translate"},
};
// clang-format on

QString quoted(const QString& selection)
{
    // A 100-unit selection keeps 60 units and gains "…"; a 10-unit one keeps all 10 and still
    // gains it.
    qsizetype n = std::min<qsizetype>(selection.size(), quotedSelectionLength);
    // Half a character would reach the model as a broken code unit.
    if (n > 0 && n < selection.size() && selection.at(n - 1).isHighSurrogate())
        --n;
    return selection.left(n) + QStringLiteral("…");
}

void openPanel(BookStore& book)
{
    // The toggle is called only while the panel is closed, so an open panel is left as it is.
    if (!book.state().aiPanelOpen)
        book.toggleAiPanel();
}

} // namespace

std::span<const ToolbarAction> toolbarActions()
{
    return toolbar;
}

std::span<const MenuAction> menuActions()
{
    return menu;
}

QString toolbarInstruction(const QString& cmd, const QString& selection)
{
    return cmd + QStringLiteral("选中段落：") + quoted(selection);
}

QString menuInstruction(const QString& cn, const QString& selection)
{
    return cn + QStringLiteral("：") + quoted(selection);
}

void sendInlineAction(BookStore& book, AiChatStore& chats, const QString& message)
{
    openPanel(book);
    chats.send(message);
}

void quoteToAssistant(BookStore& book, AiChatStore& chats, const QString& path)
{
    openPanel(book);
    chats.setContextRef(path);
}
