// The explorer on a book of 2,000 chapters in 20 folders, all folders open:
// showing the tree with its counts against a plain QTreeView over a
// QStandardItemModel of the same names; one filter keystroke against the same
// filter through a QSortFilterProxyModel; and a keystroke in the active chapter
// with the explorer attached against the same keystroke without it.
#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>

#include <QCoro/QCoroTask>

#include <cstdio>

#include "assistant/aichatstore.h"
#include "benchfiles.h"
#include "bookgen.h"
#include "host/dialogs.h"
#include "host/settingsstore.h"
#include "ratios.h"
#include "ui/explorer/explorermodel.h"
#include "ui/explorer/explorerpanel.h"
#include "ui/explorer/explorertree.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"
#include "workspace/librarystore.h"
#include "workspace/settingsdocuments.h"
#include "workspace/uistore.h"

namespace {

// Every widget in these benchmarks is given this one size, so each tree paints the same visible
// area and rows below 800 pixels are not drawn.
constexpr QSize sidebar(236, 800);

// The library's native dialogs are never opened here.
class NoDialogs : public Dialogs
{
public:
    using Dialogs::Dialogs;

protected:
    QCoro::Task<> showMessage(QString, QString) override { co_return; }
    // Each override finishes at once without showing anything; the folder picker and the save
    // dialog report no choice with std::nullopt.
    QCoro::Task<std::optional<QString>> showFolderPicker(QString, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> showSaveDialog(QString, QString) override { co_return std::nullopt; }
};

// The big book, loaded once into a book store with every folder open.
struct Bench
{
    // Runs once, before any timing. waitFor blocks until the load coroutine completes and its
    // result is discarded; then each top-level directory except ".zentora" is expanded, and only
    // the top level of the tree is visited.
    Bench()
    {
        book = dir.path() + QStringLiteral("/长夜");
        chapters = generateBook(book, 2000, 20, 3000);
        (void)QCoro::waitFor(store.loadWorkspace(book));
        for (const FileNode& folder : store.state().tree) {
            if (folder.isDir && folder.name != QLatin1String(".zentora"))
                store.setExpanded(folder.rel, true);
        }
    }

    // Members are built in declaration order, so dir exists before access uses its path, and store
    // comes after the access and ui it is given.
    QTemporaryDir dir;
    QString book;
    QStringList chapters;
    BenchFiles access{dir.path()};
    UiStore ui;
    BookStore store{*access.files, ui};
};

Bench& bench()
{
    // Built on the first call, which is made before a timed loop starts; every benchmark then
    // shares this one store, with its expanded folders and any open document.
    static Bench b;
    return b;
}

// The same names as the explorer lists, as a standard item tree.
void addItems(QStandardItem* parent, const FileTree& list)
{
    // Walks the FileTree recursively, so directories get child items and files stay leaves;
    // appendRow gives each item to its parent.
    for (const FileNode& node : list) {
        auto* item = new QStandardItem(node.name);
        parent->appendRow(item);
        if (node.isDir)
            addItems(item, node.children);
    }
}

// Draws into an off-screen image that is then dropped, so only the painting cost counts.
void paint(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
}

void BM_ExplorerShowTree(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        // Model and tree are rebuilt in every iteration, so the time covers building the rows as
        // well as the first paint.
        ExplorerModel model(b.store);
        ExplorerTree tree(model);
        tree.resize(sidebar);
        paint(tree);
        // A model with fewer than 2,000 rows means the chapters inside the folders are not listed,
        // so the run is reported as an error rather than timed.
        if (model.rowCount() < 2000)
            state.SkipWithError("the tree is not expanded");
    }
}
BENCHMARK(BM_ExplorerShowTree)->Unit(benchmark::kMillisecond);

void BM_PlainTreeView(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        QStandardItemModel model;
        addItems(model.invisibleRootItem(), b.store.state().tree);
        QTreeView tree;
        // Lets the view take one row's height for all rows instead of measuring each of the
        // roughly 2,000.
        tree.setUniformRowHeights(true);
        tree.setModel(&model);
        tree.expandAll();
        tree.resize(sidebar);
        paint(tree);
    }
}
BENCHMARK(BM_PlainTreeView)->Unit(benchmark::kMillisecond);

// One character typed into the filter, or taken away, and the tree drawn again.
void BM_ExplorerFilterKeystroke(benchmark::State& state)
{
    Bench& b = bench();
    // The panel needs the whole set of stores; they are all built before the loop, so only the
    // keystroke and the repaint are timed.
    SettingsStore settings(*b.access.permissions, b.dir.path() + QStringLiteral("/settings"));
    SettingsDocuments documents(settings);
    NoDialogs dialogs(*b.access.permissions);
    LibraryStore library(b.store, b.ui, dialogs, documents, *b.access.files);
    AiChatStore chats(b.store, *b.access.files, b.ui);
    ExplorerPanel panel(b.store, library, chats, b.ui);
    panel.resize(sidebar);
    QLineEdit* field = panel.filterField();
    // Sets the starting filter before the loop, so the iterations alternate between "第1" and
    // "第12".
    field->setText(QStringLiteral("第1"));
    // While false the next step types "2"; while true it sends Backspace, which removes that "2"
    // again, so every iteration is one keystroke and the text never grows.
    bool typed = false;
    for (auto _ : state) {
        if (typed) {
            QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(field, &back);
        } else {
            // The character arrives as a committed input-method string, and the field inserts it
            // at the cursor.
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("2"));
            QApplication::sendEvent(field, &commit);
        }
        typed = !typed;
        // Only the tree is painted, not the whole panel.
        paint(*panel.tree());
    }
}
BENCHMARK(BM_ExplorerFilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_ProxyFilterKeystroke(benchmark::State& state)
{
    Bench& b = bench();
    QStandardItemModel model;
    addItems(model.invisibleRootItem(), b.store.state().tree);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setRecursiveFilteringEnabled(true);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QTreeView tree;
    tree.setUniformRowHeights(true);
    tree.setModel(&proxy);
    tree.resize(sidebar);
    // Begins from the same filter as the explorer benchmark, with the tree open.
    proxy.setFilterFixedString(QStringLiteral("第1"));
    tree.expandAll();
    bool typed = false;
    for (auto _ : state) {
        // The first iteration, with typed false, applies "第12"; the next goes back to "第1".
        proxy.setFilterFixedString(typed ? QStringLiteral("第1") : QStringLiteral("第12"));
        // Repeated in every iteration so the filtered rows are shown open, as the explorer shows
        // them.
        tree.expandAll();
        typed = !typed;
        paint(tree);
    }
}
BENCHMARK(BM_ProxyFilterKeystroke)->Unit(benchmark::kMillisecond);

// A keystroke in the active chapter, and the window's next frame.
void keystrokes(benchmark::State& state, bool withExplorer)
{
    Bench& b = bench();
    SettingsStore settings(*b.access.permissions, b.dir.path() + QStringLiteral("/settings"));
    SettingsDocuments documents(settings);
    NoDialogs dialogs(*b.access.permissions);
    LibraryStore library(b.store, b.ui, dialogs, documents, *b.access.files);
    AiChatStore chats(b.store, *b.access.files, b.ui);
    // The stores above are built in both cases, so the panel is the only difference between the
    // two runs; show() makes it visible so it repaints on changes.
    std::unique_ptr<ExplorerPanel> panel;
    if (withExplorer) {
        panel = std::make_unique<ExplorerPanel>(b.store, library, chats, b.ui);
        panel->resize(sidebar);
        panel->show();
    }
    const QString path = b.chapters.at(5);
    // The document loads asynchronously; the event loop is spun until it is cached, and this loop
    // has no way out if that never happens.
    b.store.openDoc(path);
    while (!b.store.isCached(path))
        QCoreApplication::processEvents();
    // The text alternates between base and base plus one character, so each update is a single
    // keystroke and the chapter never grows.
    const QString base = b.store.state().content;
    const QString typed = base + QChar(u'字');
    bool odd = false;
    for (auto _ : state) {
        b.store.updateContent(odd ? base : typed);
        odd = !odd;
        // The next frame: the explorer draws what changed.
        QCoreApplication::processEvents();
    }
    // Closes the chapter so the shared store does not keep it open after this benchmark returns.
    b.store.closeAll();
}

void BM_KeystrokeWithExplorer(benchmark::State& state)
{
    keystrokes(state, true);
}
BENCHMARK(BM_KeystrokeWithExplorer)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeWithoutExplorer(benchmark::State& state)
{
    keystrokes(state, false);
}
BENCHMARK(BM_KeystrokeWithoutExplorer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, because Qt reads the platform when the application
    // starts; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Sends standard locations to Qt's test paths, so the settings used here stay apart from the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
    // Applied so the widgets paint with the program's own theme.
    Theme::apply(app);
    // Each entry pairs a label with two benchmark names, in the order the label names them.
    return runWithRatios(argc, argv,
                         {{"tree shown with counts / plain QTreeView (2,000 chapters)", "BM_ExplorerShowTree",
                           "BM_PlainTreeView", "", 1.5},
                          {"filter keystroke / QSortFilterProxyModel", "BM_ExplorerFilterKeystroke",
                           "BM_ProxyFilterKeystroke"},
                          {"active-chapter keystroke with / without explorer", "BM_KeystrokeWithExplorer",
                           "BM_KeystrokeWithoutExplorer"}});
}
