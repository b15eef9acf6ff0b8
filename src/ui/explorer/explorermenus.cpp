/*
 * Builds the explorer's context menus as lists of MenuEntry, whose actions capture store
 * references and copied values. Entries that need a dialog start a coroutine that asks through
 * UiStore and acts when the answer comes. The other entries call the stores at once. rootMenu and
 * entryMenu build switchSubmenu and statusSubmenu eagerly, at the same time as the parent menu.
 */
#include "ui/explorer/explorermenus.h"

#include "assistant/aichatstore.h"
#include "ui/explorer/explorerdelegate.h"
#include "ui/explorer/explorerformat.h"
#include "ui/shared/numberformat.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"
#include "workspace/librarystore.h"
#include "workspace/uistore.h"

namespace {

// Converts the UTF-8 literals; every other MenuEntry field keeps its default.
MenuEntry item(const char* id, const char* cn, const char* en, const char* icon, std::function<void()> action)
{
    MenuEntry e;
    e.id = QString::fromUtf8(id);
    e.cn = QString::fromUtf8(cn);
    e.en = QString::fromUtf8(en);
    e.icon = QString::fromUtf8(icon);
    e.action = std::move(action);
    return e;
}

// Takes the entry by value and returns the marked copy.
MenuEntry separated(MenuEntry e)
{
    e.separatorBefore = true;
    return e;
}

// The dialogs run as detached tasks: the menu is closed by then and the
// answer arrives later. They read the stores again when it does.
QCoro::Task<> renameEntry(BookStore& book, UiStore& ui, QString path, QString name)
{
    // path and name are by-value parameters, so the coroutine frame keeps its own copies while it
    // waits for the dialog.
    AskOptions options;
    options.title = QStringLiteral("重命名 Rename");
    options.defaultValue = name;
    options.placeholder = QStringLiteral("新名称 New name");
    const std::optional<QString> answer = co_await ui.ask(options);
    // A dismissed dialog gives no value, and nothing is renamed.
    if (!answer)
        co_return;
    const QString newName = *answer;
    // Any answer, the empty one included, is handed to renameNode.
    co_await book.renameNode(path, newName);
}

QCoro::Task<> renameBook(BookStore& book, LibraryStore& library, UiStore& ui)
{
    const WorkspaceEntry* active = library.activeEntry();
    // With no active workspace no dialog opens.
    if (!active)
        co_return;
    // Only this copied id is used after the dialog, not the pointer.
    const QString id = active->id;
    AskOptions options;
    options.title = QStringLiteral("重命名作品 Rename Book");
    options.defaultValue = book.state().bookTitle;
    options.placeholder = QStringLiteral("书名 Book title");
    const std::optional<QString> answer = co_await ui.ask(options);
    // The entry is looked up again by id, so a workspace that was removed while the dialog was
    // open is not renamed.
    if (answer && library.entry(id))
        library.renameWorkspace(id, *answer);
}

QCoro::Task<> setTarget(BookStore& book, UiStore& ui)
{
    const qint64 target = book.state().targetWords;
    AskOptions options;
    options.title = QStringLiteral("设置目标字数 Set Target Words");
    options.message = QStringLiteral("进度条 = 全部 .md 字数 / 目标字数。");
    // The field is prefilled with the current target, and left empty when that target is 0 or
    // below.
    options.defaultValue = target > 0 ? QString::number(target) : QString();
    options.placeholder = QStringLiteral("目标字数（如 300000）");
    const std::optional<QString> answer = co_await ui.ask(options);
    // targetFromAnswer keeps only ASCII digits, so an answer without digits sets a target of 0.
    if (answer)
        book.setTargetWords(double(ExplorerFormat::targetFromAnswer(*answer)));
}

QCoro::Task<> removeFromRecent(BookStore& book, LibraryStore& library, UiStore& ui)
{
    const WorkspaceEntry* active = library.activeEntry();
    if (!active)
        co_return;
    // The book the author is asked about is the one removed, whatever happens meanwhile.
    const QString id = active->id;
    // The title is read before the dialog, for the question text.
    const QString title = book.state().bookTitle;
    ConfirmOptions options;
    options.title = QStringLiteral("从最近移除 Remove from Recent");
    options.message =
        QStringLiteral("从最近列表移除《%1》？磁盘文件夹不会被删除。\n\"%1\" will be removed from "
                       "recent. The folder on disk is kept.")
            .arg(title);
    options.okText = QStringLiteral("移除 Remove");
    options.danger = true;
    const bool yes = co_await ui.confirm(options);
    if (yes)
        library.removeRecent(id);
}

} // namespace

MenuEntries ExplorerMenus::statusSubmenu(const QString& rel) const
{
    struct Status
    {
        const char* value;
        const char* cn;
        const char* en;
    };
    // This array fixes the order of the status submenu.
    static constexpr Status statuses[] = {
        {"draft", "草稿", "Draft"},
        {"revising", "修改中", "Revising"},
        {"done", "已完成", "Done"},
        {"discarded", "已废弃", "Discarded"},
    };
    MenuEntries out;
    for (const Status& s : statuses) {
        const QString value = QString::fromUtf8(s.value);
        MenuEntry e =
            item(s.value, s.cn, s.en, "", [&book = book, rel, value] { book.setStatus(rel, value); });
        // The dot uses the same colour as the row's status mark in the tree.
        e.dot = ExplorerRow::statusColour(value);
        out.push_back(std::move(e));
    }
    return out;
}

MenuEntries ExplorerMenus::entryMenu(const FileNode& entry) const
{
    // Local references make the lambdas capture the stores themselves rather than this, so they do
    // not depend on this ExplorerMenus object.
    BookStore& b = book;
    UiStore& u = ui;
    AiChatStore& c = chats;
    const QString path = entry.path;
    const QString rel = entry.rel;
    const QString name = entry.name;
    MenuEntries out;
    // Only folders get the two creation items, which create inside the folder's rel.
    if (entry.isDir) {
        out.push_back(item("new-subfolder", "新建子文件夹", "New Subfolder", "folder",
                           [&b, rel] { b.createFolder(rel); }));
        out.push_back(
            item("new-chapter", "新建章节 (.md)", "New Chapter", "plus", [&b, rel] { b.createFile(rel); }));
    }
    MenuEntry rename =
        item("rename", "重命名", "Rename", "pencil", [&b, &u, path, name] { renameEntry(b, u, path, name); });
    rename.shortcut = QStringLiteral("F2");
    rename.separatorBefore = true;
    out.push_back(std::move(rename));
    // Quoting is offered only for files: it opens the document, then sets the chat's context
    // reference.
    if (!entry.isDir) {
        out.push_back(item("quote", "引用到 AI 对话", "Quote to AI", "chat", [&b, &c, path] {
            b.openDoc(path);
            c.setContextRef(path);
        }));
    }
    // The status entry has no action of its own, only its submenu.
    MenuEntry status = item("status", "标记状态", "Set Status", "check", {});
    status.submenu = statusSubmenu(rel);
    out.push_back(std::move(status));
    MenuEntry words = item("words", "", "Words", "target", {});
    // The word count is fixed when the menu is built; the entry is disabled and shown for
    // information only.
    words.cn = QStringLiteral("字数 ") + NumberFormat::grouped(entryWords(entry, b.state().wordsByPath));
    words.disabled = true;
    out.push_back(std::move(words));
    MenuEntry trash =
        separated(item("trash", "移入回收站", "Move to Trash", "bin", [&b, path] { b.deleteNode(path); }));
    trash.danger = true;
    out.push_back(std::move(trash));
    return out;
}

MenuEntries ExplorerMenus::blankMenu() const
{
    BookStore& b = book;
    LibraryStore& l = library;
    // Without an open book, the only choices are opening or creating a workspace.
    if (!b.hasBook()) {
        return {item("open-folder", "打开文件夹", "Open Folder", "folder", [&l] { l.openFolder(); }),
                item("new-book", "新建作品（建文件夹）", "New Book", "plus", [&l] { l.createWorkspace(); })};
    }
    // An empty rel creates at the top level of the book folder.
    return {item("new-folder", "新建文件夹", "New Folder", "folder", [&b] { b.createFolder(QString()); }),
            item("new-chapter", "新建章节 (.md)", "New Chapter", "plus", [&b] { b.createFile(QString()); }),
            separated(item("refresh", "刷新资源管理器", "Refresh", "refresh", [&b] { b.refresh(); }))};
}

MenuEntries ExplorerMenus::switchSubmenu() const
{
    LibraryStore& l = library;
    MenuEntries out;
    const auto& lib = l.state();
    for (const WorkspaceEntry& w : lib.workspaces) {
        // The active workspace gets a check icon, tinted with the accent colour.
        const bool active = w.id == lib.activeId;
        MenuEntry e = item("", "", "", active ? "check" : "folder", [&l, id = w.id] { l.switchTo(id); });
        // The id is built from the workspace id so entries stay distinct; the title becomes the
        // label and the English text stays empty.
        e.id = QStringLiteral("workspace-") + w.id;
        e.cn = w.title;
        if (active)
            e.iconColour = Theme::accent;
        out.push_back(std::move(e));
    }
    // With no workspaces, a disabled placeholder keeps the submenu from being empty.
    if (out.empty()) {
        MenuEntry none = item("no-recent", "暂无最近项目", "No recent", "", {});
        none.disabled = true;
        out.push_back(std::move(none));
    }
    out.push_back(
        separated(item("open-folder", "打开文件夹…", "Open Folder…", "folder", [&l] { l.openFolder(); })));
    out.push_back(
        item("new-book", "新建作品（建文件夹）", "New Book", "plus", [&l] { l.createWorkspace(); }));
    return out;
}

MenuEntries ExplorerMenus::rootMenu() const
{
    BookStore& b = book;
    LibraryStore& l = library;
    UiStore& u = ui;
    MenuEntries out = {
        item("new-folder", "新建文件夹", "New Folder", "folder", [&b] { b.createFolder(QString()); }),
        item("new-chapter", "新建章节 (.md)", "New Chapter", "plus", [&b] { b.createFile(QString()); }),
        item("rename-book", "重命名作品", "Rename Book", "pencil", [&b, &l, &u] { renameBook(b, l, u); }),
        item("target", "设置目标字数", "Set Target Words", "target", [&b, &u] { setTarget(b, u); }),
    };
    MenuEntry switcher = separated(item("switch", "切换工作区", "Switch Workspace", "folder", {}));
    switcher.submenu = switchSubmenu();
    out.push_back(std::move(switcher));
    // Removal is offered only with an active entry, the same check removeFromRecent makes again
    // later.
    if (l.activeEntry()) {
        MenuEntry remove = separated(item("remove-recent", "从最近移除", "Remove from Recent", "cross",
                                          [&b, &l, &u] { removeFromRecent(b, l, u); }));
        remove.danger = true;
        out.push_back(std::move(remove));
    }
    return out;
}
