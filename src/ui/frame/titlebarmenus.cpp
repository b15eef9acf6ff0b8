/*
 * Builds the File, Edit and View menus as fixed lists of MenuEntry values, each wired to one
 * callback from MenuBarActions. Every entry is written out in display order through the local
 * entry helper. Its separator flag sets separatorBefore on that entry, and an empty shortcut or
 * icon literal becomes an empty QString.
 */
#include "ui/frame/titlebarmenus.h"

namespace {

// The literals are converted with fromUtf8 so the Chinese labels keep their characters. The action
// is copied into the entry, so an unset std::function stays unset there.
MenuEntry entry(const char* id, const char* cn, const char* en, const char* shortcut, bool separator,
                const char* icon, const std::function<void()>& action)
{
    MenuEntry e;
    e.id = QString::fromUtf8(id);
    e.cn = QString::fromUtf8(cn);
    e.en = QString::fromUtf8(en);
    e.shortcut = QString::fromUtf8(shortcut);
    e.separatorBefore = separator;
    e.icon = QString::fromUtf8(icon);
    e.action = action;
    return e;
}

} // namespace

std::vector<MenuBarMenu> menuBarMenus(const MenuBarActions& a)
{
    // The flag is named so that the separator column reads as sep rather than a bare true.
    const bool sep = true;
    // The trailing braces leave entries empty until the list below is assigned.
    MenuBarMenu file{QStringLiteral("file"), QStringLiteral("文件"), QStringLiteral("File"), {}};
    file.entries = {
        entry("new-book", "新建作品", "New Book", "", false, "plus", a.newBook),
        entry("open-folder", "打开文件夹", "Open Folder", "", false, "folder-open", a.openFolder),
        entry("new-folder", "新建文件夹", "New Folder", "", sep, "folder", a.newFolder),
        entry("new-chapter", "新建章节", "New Chapter", "Ctrl+N", false, "document", a.newChapter),
        entry("import", "导入…", "Import…", "", false, "folder-open", a.importFiles),
        entry("refresh", "刷新资源管理器", "Refresh Explorer", "", false, "refresh", a.refresh),
        entry("rename-book", "重命名作品", "Rename Book", "", sep, "pencil", a.renameBook),
        entry("close-ws", "关闭工作区", "Close Workspace", "", false, "folder", a.closeWorkspace),
        entry("save", "保存", "Save", "Ctrl+S", sep, "save", a.save),
        entry("export", "导出…", "Export…", "Ctrl+E", false, "", a.exportBook),
        entry("close-tab", "关闭标签", "Close Tab", "Ctrl+W", false, "", a.closeTab),
    };
    MenuBarMenu edit{QStringLiteral("edit"), QStringLiteral("编辑"), QStringLiteral("Edit"), {}};
    edit.entries = {
        entry("undo", "撤销", "Undo", "Ctrl+Z", false, "", a.undo),
        entry("redo", "重做", "Redo", "Ctrl+Y", false, "", a.redo),
        entry("cut", "剪切", "Cut", "Ctrl+X", sep, "", a.cut),
        entry("copy", "复制", "Copy", "Ctrl+C", false, "", a.copy),
        entry("paste", "粘贴", "Paste", "Ctrl+V", false, "", a.paste),
        entry("bold", "加粗", "Bold", "Ctrl+B", sep, "", a.bold),
        entry("italic", "斜体", "Italic", "Ctrl+I", false, "", a.italic),
        entry("underline", "下划线", "Underline", "Ctrl+U", false, "", a.underline),
        entry("find-chapter", "查找本章", "Find in Chapter", "Ctrl+F", sep, "", a.findInChapter),
        entry("replace", "替换", "Replace", "Ctrl+H", false, "", a.replace),
        entry("find", "查找", "Find", "Ctrl+Shift+F", sep, "magnifier", a.find),
        entry("palette", "命令面板", "Command Palette", "Ctrl+K", false, "command", a.palette),
    };
    MenuBarMenu view{QStringLiteral("view"), QStringLiteral("视图"), QStringLiteral("View"), {}};
    view.entries = {
        entry("workbench", "工作台", "Workbench", "Ctrl+1", false, "document", a.workbench),
        entry("workflow", "工作流", "Workflow", "Ctrl+2", false, "workflow", a.workflow),
        entry("statistics", "写作统计", "Statistics", "", false, "target", a.statistics),
        entry("sidebar", "切换侧边栏", "Toggle Sidebar", "Ctrl+B", sep, "menu", a.toggleSidebar),
        entry("bottom", "切换底部面板", "Toggle Bottom", "", false, "folder", a.toggleBottom),
        entry("ai", "切换 AI 面板", "Toggle AI Panel", "", false, "sparkle", a.toggleAiPanel),
        entry("reveal", "定位当前文档", "Reveal Active Document", "", sep, "folder", a.reveal),
        entry("zen", "沉浸写作", "Zen Mode", "F11", sep, "feather", a.zen),
    };
    // The order returned here is the order of the titles in the bar, since setMenus adds them left
    // to right.
    return {file, edit, view};
}
