/*
 * Builds the menu bar's callbacks from the stores. Each callback is a lambda that holds a store by
 * reference, so the stores must outlive the returned actions. Most callbacks forward straight to a
 * single store call. Renaming the book asks the author through the interface store and runs as a
 * detached coroutine.
 */
#include "ui/frame/menuactions.h"

#include <QApplication>
#include <QClipboard>

#include "workspace/bookstore.h"
#include "workspace/librarystore.h"
#include "workspace/uistore.h"

namespace {

// A free coroutine, so nothing it uses lives in a menu action's closure.
QCoro::Task<> renameBook(LibraryStore& library, UiStore& ui)
{
    // The current title prefills the answer field; with no active workspace the field starts
    // empty.
    const WorkspaceEntry* entry = library.activeEntry();
    AskOptions options{QStringLiteral("重命名作品 Rename Book"), QString(), entry ? entry->title : QString(),
                       QStringLiteral("书名 Book title"), QString()};
    // The coroutine suspends here until the author answers; an empty optional means the question
    // was cancelled.
    const auto title = co_await ui.ask(std::move(options));
    // The active entry is looked up again after the wait, because the workspace may have been
    // closed or switched while the question was open; the rename goes to whichever workspace is
    // active by then.
    if (const WorkspaceEntry* open = library.activeEntry(); title && open)
        library.renameWorkspace(open->id, *title);
}

} // namespace

MenuBarActions menuBarActions(const AppStores& stores)
{
    BookStore& book = stores.book;
    LibraryStore& library = stores.library;
    UiStore& ui = stores.ui;
    MenuBarActions a;
    a.newBook = [&library] { library.createWorkspace(); };
    a.openFolder = [&library] { library.openFolder(); };
    a.newFolder = [&book] { book.createFolder(QString()); };
    a.newChapter = [&book] { book.createFile(QString()); };
    a.refresh = [&book] { book.refresh(); };
    // The returned task is not awaited, so the coroutine runs on its own and uses only the two
    // references passed to it.
    a.renameBook = [&library, &ui] { renameBook(library, ui); };
    a.closeWorkspace = [&library] { library.closeWorkspace(); };
    a.save = [&book] { book.save(); };
    a.exportBook = [&ui] { ui.requestExport(); };
    // Does nothing when no document is active.
    a.closeTab = [&book] {
        if (!book.state().activeDoc.isEmpty())
            book.closeTab(book.state().activeDoc);
    };
    a.paste = [&book] {
        const QString text = QApplication::clipboard()->text();
        // A clipboard without text gives an empty string, and then nothing is inserted.
        if (!text.isEmpty())
            book.insertText(text);
    };
    a.find = [&book] { book.openSearch(); };
    a.palette = [&ui] { ui.setPalette(true); };
    a.workbench = [&book] { book.setView(QStringLiteral("workbench")); };
    a.workflow = [&book] { book.setView(QStringLiteral("workflow")); };
    a.statistics = [&book] { book.setView(QStringLiteral("statistics")); };
    a.toggleSidebar = [&book] { book.toggleSidebar(); };
    a.toggleBottom = [&book] { book.toggleBottom(); };
    a.toggleAiPanel = [&book] { book.toggleAiPanel(); };
    // Opens the sidebar and, if a document is active, opens that document again.
    a.reveal = [&book] {
        book.setSidebarOpen(true);
        if (!book.state().activeDoc.isEmpty())
            book.openDoc(book.state().activeDoc);
    };
    return a;
}
