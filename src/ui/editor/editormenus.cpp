/*
 * Turns the tab's and the editor's context menus into MenuEntries lists of labels, shortcuts and
 * callbacks. The tab menu is read from the fixed tabItems table, and each entry calls that row's
 * function on a copy of the TabMenuTarget. The editor menu is assembled from EditorMenuInputs
 * gathered when it opens. Cut, Copy, Format and each AI action are greyed without a selection,
 * while Paste and the scene break always stay live.
 */
#include "ui/editor/editormenus.h"

#include "ui/editor/inlineactions.h"
#include "workspace/bookstore.h"

namespace {

void closeTab(const TabMenuTarget& t)
{
    t.book.closeTab(t.path);
}

void closeOthers(const TabMenuTarget& t)
{
    t.book.closeOthers(t.path);
}

void closeAll(const TabMenuTarget& t)
{
    t.book.closeAll();
}

// Does nothing for a chapter outside the book's Markdown files or when no history callback was
// given; tabMenu greys the entry in exactly these cases.
void history(const TabMenuTarget& t)
{
    if (t.present && t.history)
        t.history(t.path);
}

void locate(const TabMenuTarget& t)
{
    if (!t.present)
        return;
    // The sidebar is opened first so the tree is showing when the document becomes active.
    t.book.setSidebarOpen(true);
    t.book.openDoc(t.path);
}

// clang-format off
constexpr TabMenuItem tabItems[] = {
    {"close",  "关闭",       "Close",         "Ctrl+W", false, closeTab},
    {"others", "关闭其他",   "Close Others",  "",       false, closeOthers},
    {"all",    "关闭全部",   "Close All",     "",       true,  closeAll},
    {"locate", "在树中定位", "Reveal in Tree", "",      true,  locate},
    {"history", "历史版本",  "History",       "",       false, history},
};
// clang-format on

MenuEntry entry(const char* id, const char* cn, const char* en, const char* icon, const char* shortcut = "")
{
    // Turns the UTF-8 literals into QStrings; flags, actions and submenus keep their defaults for
    // the caller to set.
    MenuEntry e;
    e.id = QString::fromUtf8(id);
    e.cn = QString::fromUtf8(cn);
    e.en = QString::fromUtf8(en);
    e.icon = QString::fromUtf8(icon);
    e.shortcut = QString::fromUtf8(shortcut);
    return e;
}

} // namespace

std::span<const TabMenuItem> tabMenuItems()
{
    return tabItems;
}

MenuEntries tabMenu(const TabMenuTarget& target)
{
    MenuEntries entries;
    for (const TabMenuItem& item : tabItems) {
        MenuEntry e = entry(item.id, item.cn, item.en, "", item.shortcut);
        e.separatorBefore = item.separatorBefore;
        // The history row is found by its function pointer, not its id, so renaming the id does
        // not lose the greying.
        if (item.run == history)
            e.disabled = !target.present || !target.history;
        auto run = item.run;
        // The target is copied into the action, so the entry still works after the caller's target
        // is gone; the book is held by reference, so it must outlive the menu.
        e.action = [run, target] { run(target); };
        entries.push_back(std::move(e));
    }
    return entries;
}

MenuEntries editorMenu(const EditorMenuInputs& in)
{
    const bool off = !in.hasSelection;
    MenuEntries entries;

    MenuEntry cut = entry("cut", "剪切", "Cut", "scissors", "Ctrl+X");
    cut.disabled = off;
    cut.action = in.cut;
    entries.push_back(cut);
    MenuEntry copy = entry("copy", "复制", "Copy", "copy", "Ctrl+C");
    copy.disabled = off;
    copy.action = in.copy;
    entries.push_back(copy);
    MenuEntry paste = entry("paste", "粘贴", "Paste", "clipboard", "Ctrl+V");
    paste.action = in.paste;
    entries.push_back(paste);

    MenuEntry format = entry("format", "格式", "Format", "bold");
    format.separatorBefore = true;
    format.disabled = off;
    const auto formatEntry = [&in](const char* id, const char* cn, const char* en, const char* icon,
                                   const char* key, EditorSurface::Format f) {
        MenuEntry e = entry(id, cn, en, icon, key);
        // The callback is copied out of `in` because the action runs after `in` is gone; an empty
        // callback makes the entry do nothing.
        e.action = [fn = in.format, f] {
            if (fn)
                fn(f);
        };
        return e;
    };
    format.submenu = {
        formatEntry("bold", "加粗", "Bold", "bold", "Ctrl+B", EditorSurface::Format::Bold),
        formatEntry("italic", "斜体", "Italic", "italic", "Ctrl+I", EditorSurface::Format::Italic),
        formatEntry("underline", "下划线", "Underline", "underline", "Ctrl+U",
                    EditorSurface::Format::Underline),
    };
    entries.push_back(format);

    MenuEntry ai = entry("ai", "AI 操作", "AI Actions", "sparkle");
    ai.separatorBefore = true;
    for (const MenuAction& a : menuActions()) {
        MenuEntry e = entry(a.id, a.cn, a.en, "");
        e.disabled = off;
        // The AI callback receives the action's Chinese label, not its id.
        e.action = [fn = in.aiAction, cn = QString::fromUtf8(a.cn)] {
            if (fn)
                fn(cn);
        };
        ai.submenu.push_back(e);
    }
    entries.push_back(ai);

    MenuEntry scene = entry("sep", "插入场景分隔符", "Insert Scene Break", "scissors-cut");
    scene.action = in.sceneBreak;
    entries.push_back(scene);

    if (!in.siblings.isEmpty()) {
        MenuEntry quote = entry("quote", "引用文档到 AI", "Quote Doc to AI", "chat");
        quote.separatorBefore = true;
        // Offers at most quoteLimit chapters: with 11 siblings only the first 8 appear, and with 3
        // all 3 appear.
        for (qsizetype i = 0; i < std::min<qsizetype>(quoteLimit, in.siblings.size()); ++i) {
            const SiblingChapter& s = in.siblings[i];
            MenuEntry e;
            e.id = s.path;
            e.cn = s.name;
            e.icon = QStringLiteral("chat");
            e.action = [fn = in.quote, path = s.path] {
                if (fn)
                    fn(path);
            };
            quote.submenu.push_back(e);
        }
        entries.push_back(quote);
    }
    return entries;
}
