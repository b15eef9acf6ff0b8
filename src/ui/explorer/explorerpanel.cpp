/*
 * Builds the explorer sidebar as one column (the tool row, the tree, the trash and the progress
 * footer) and sends every user action on to the book store, the library or the UI store. Changes
 * in either store lead to sync(). sync() resets the panel on leaving the welcome screen, brings
 * the model and the footer up to date, and reloads the trash list when the book or its tree has
 * been replaced. The trash list is loaded only while the trash is open, and m_trashBook and
 * m_trashTree record which book and tree it was loaded for. Context menus and the row's "new"
 * button share one pop-up menu, created on first use.
 */
#include "ui/explorer/explorerpanel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "assistant/aichatstore.h"
#include "ui/explorer/explorermenus.h"
#include "ui/explorer/explorermodel.h"
#include "ui/explorer/explorertree.h"
#include "ui/explorer/progressfooter.h"
#include "ui/explorer/trashsection.h"
#include "ui/shared/hoverbutton.h"
#include "ui/shared/icons.h"
#include "ui/shared/popupmenu.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"
#include "workspace/librarystore.h"
#include "workspace/uistore.h"

namespace {

// The icon is painted in a 14 px square at (4, 4), so 4 + 14 + 4 gives this 22 px button.
constexpr int toolButtonSize = 22;
// The trash takes at most this share of the sidebar's height.
constexpr double trashShare = 0.3;

// A square icon button for the tool row: no background until hovered, then inkHover, and the icon
// turns from inkDim to inkText.
class ToolButton : public HoverButton
{
public:
    ToolButton(const QString& name, const QString& icon, const QString& tooltip, QWidget* parent)
        : HoverButton(parent), m_icon(icon)
    {
        setObjectName(name);
        setToolTip(tooltip);
        setFixedSize(toolButtonSize, toolButtonSize);
        // A click leaves keyboard focus where it was, for example in the filter field.
        setFocusPolicy(Qt::NoFocus);
        refresh();
    }

protected:
    // While not hot the colour is transparent, so paintBackground leaves the panel's fill showing.
    QColor stateColour() const override { return isHot() ? Theme::inkHover : QColor(Qt::transparent); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintBackground(p, Theme::radiusControl);
        Icons::paint(p, QRectF(4, 4, 14, 14), m_icon, isHot() ? Theme::inkText : Theme::inkDim);
    }

private:
    QString m_icon;
};

// Cuts at the last slash: "Part 1/Chapter 3" gives "Part 1", and a top-level "Chapter 3" gives an
// empty string.
QString parentRel(const QString& rel)
{
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : rel.left(slash);
}

} // namespace

// Only builds and connects widgets; the closing sync() shows the stores' current state before any
// change signal arrives.
ExplorerPanel::ExplorerPanel(BookStore& book, LibraryStore& library, AiChatStore& chats, UiStore& ui,
                             QWidget* parent)
    : Panel(Fill::InkPanel, Edge::Right, parent), m_book(book), m_library(library), m_chats(chats), m_ui(ui)
{
    setObjectName(QStringLiteral("explorerPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* tools = new QWidget(this);
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(6, 6, 6, 4);
    toolRow->setSpacing(2);
    auto* filter = new TextField(tools);
    filter->setObjectName(QStringLiteral("explorerFilter"));
    filter->setPlaceholderText(QStringLiteral("筛选 Filter…"));
    filter->setFont(Theme::interfaceFont(Theme::textCaption));
    m_filter = filter;
    m_refresh = new ToolButton(QStringLiteral("explorerRefresh"), QStringLiteral("refresh"),
                               QStringLiteral("刷新资源管理器 Refresh"), tools);
    m_search = new ToolButton(QStringLiteral("explorerSearch"), QStringLiteral("magnifier"),
                              QStringLiteral("全项目搜索 Search (Ctrl+Shift+F)"), tools);
    toolRow->addWidget(m_filter, 1);
    toolRow->addWidget(m_refresh);
    toolRow->addWidget(m_search);

    // The model comes first because the tree takes it by reference.
    m_model = new ExplorerModel(m_book, this);
    m_tree = new ExplorerTree(*m_model, this);
    m_trash = new TrashSection(this);
    m_footer = new ProgressFooter(this);
    connect(m_footer, &ProgressFooter::clicked, this,
            [this] { m_book.setView(QStringLiteral("statistics")); });

    column->addWidget(tools);
    column->addWidget(m_tree, 1);
    column->addWidget(m_trash);
    column->addWidget(m_footer);

    // Each keystroke in the filter reaches the model directly, without passing through the panel.
    connect(m_filter, &QLineEdit::textChanged, m_model, &ExplorerModel::setFilter);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_book.refresh(); });
    connect(m_search, &QAbstractButton::clicked, this, [this] { m_book.openSearch(); });
    connect(m_tree, &ExplorerTree::rowClicked, this, &ExplorerPanel::onRowClicked);
    connect(m_tree, &ExplorerTree::buttonClicked, this, &ExplorerPanel::onRowButton);
    connect(m_tree, &ExplorerTree::menuRequested, this, &ExplorerPanel::onMenuRequested);
    connect(m_trash, &TrashSection::toggleRequested, this, &ExplorerPanel::toggleTrash);
    // The trash entry reference lives only for this call; restore() takes its own copy and reloads
    // the list once the store has finished.
    connect(m_trash, &TrashSection::restoreRequested, this, [this](const TrashEntry& e) { restore(e); });
    // Purging completes before this returns, so the list can be reloaded at once.
    connect(m_trash, &TrashSection::purgeRequested, this, [this](const TrashEntry& e) {
        m_book.purgeTrash(e);
        reloadTrash();
    });
    connect(m_trash, &TrashSection::emptyRequested, this, [this] { emptyTrash(); });

    // Both stores feed the same sync(), because the welcome-screen state comes from the library
    // and everything else from the book.
    connect(&m_book, &BookStore::changed, this, &ExplorerPanel::sync);
    connect(&m_library, &LibraryStore::changed, this, &ExplorerPanel::sync);
    sync();
}

// Parented to the top-level window, so callers convert global points with window()->mapFromGlobal.
PopupMenu* ExplorerPanel::menu()
{
    if (!m_menu)
        m_menu = new PopupMenu(window());
    return m_menu;
}

void ExplorerPanel::sync()
{
    // Back from the welcome screen, the explorer starts afresh.
    const auto& lib = m_library.state();
    const bool welcome = lib.showsWelcome();
    // Only the switch from welcome to not-welcome resets the panel. Clearing the field also clears
    // the model's filter through textChanged, and emptying the recorded book and tree makes the
    // next opening of the trash load afresh.
    if (m_welcome && !welcome) {
        m_filter->clear();
        m_trash->setOpen(false);
        m_trash->setEntries({});
        m_trashBook.clear();
        m_trashTree = {};
    }
    m_welcome = welcome;

    m_model->sync();
    const BookStore::State& s = m_book.state();
    m_footer->setVisible(m_book.hasBook());
    m_footer->setFigures(s.totalWords, s.targetWords);
    // The trees are compared by shared data, not by contents: a store update that keeps the same
    // tree keeps the same pointer, so the list is not reloaded.
    if (m_trash->isOpen() && m_book.hasBook() &&
        (s.workspacePath != m_trashBook || s.tree.constData() != m_trashTree.constData()))
        reloadTrash();
}

// Does nothing while the trash is closed or no book is open. Otherwise it records the book path
// and the tree before listing, so sync() can tell later whether they changed.
void ExplorerPanel::reloadTrash()
{
    if (!m_trash->isOpen() || !m_book.hasBook())
        return;
    m_trashBook = m_book.state().workspacePath;
    m_trashTree = m_book.state().tree;
    m_trash->setEntries(m_book.listTrash());
}

// Opening the trash loads the list. On closing, reloadTrash() returns early and the section keeps
// its old entries.
void ExplorerPanel::toggleTrash()
{
    m_trash->setOpen(!m_trash->isOpen());
    reloadTrash();
}

// Takes the entry by value because the coroutine outlives the signal's argument across the
// co_await.
QCoro::Task<> ExplorerPanel::restore(TrashEntry entry)
{
    co_await m_book.restoreTrash(entry);
    reloadTrash();
}

// Nothing is deleted unless the user confirms in the danger-styled dialog.
QCoro::Task<> ExplorerPanel::emptyTrash()
{
    ConfirmOptions options;
    options.title = QStringLiteral("清空回收站 Empty Trash");
    options.message = QStringLiteral(
        "彻底删除回收站内全部条目？不可撤销。\nPermanently delete all trash items? This cannot be undone.");
    options.okText = QStringLiteral("清空 Empty");
    options.danger = true;
    const bool yes = co_await m_ui.confirm(options);
    // Checked again after the dialog, because the book may have been closed while the dialog was
    // open.
    if (!yes || !m_book.hasBook())
        co_return;
    m_book.emptyTrash();
    // The trash is now empty by definition, so the list is cleared without asking the store again.
    m_trash->setEntries({});
}

// A root with no stored state counts as open (default true), so the first click on it closes it.
void ExplorerPanel::onRowClicked(int row)
{
    if (m_model->kind(row) == ExplorerModel::Kind::Root) {
        const bool open = m_book.state().expanded.value(ExplorerModel::rootKey, true);
        m_book.setExpanded(ExplorerModel::rootKey, !open);
        return;
    }
    const FileNode* node = m_model->node(row);
    if (!node)
        return;
    // Folders are toggled by their relative path, and documents are opened by their full path.
    if (node->isDir)
        m_book.toggleExpand(node->rel);
    else
        m_book.openDoc(node->path);
}

// The "new" button needs no row and opens the blank-area menu at the pointer; every other button
// acts on the row's entry.
void ExplorerPanel::onRowButton(int row, const QString& id, QPoint globalPos)
{
    if (id == QLatin1String("new")) {
        menu()->open(window()->mapFromGlobal(globalPos),
                     ExplorerMenus{m_book, m_library, m_chats, m_ui}.blankMenu());
        return;
    }
    const FileNode* node = m_model->node(row);
    if (!node)
        return;
    // Copies: the store may replace the tree before the task reads them.
    const QString rel = node->rel;
    // "new-chapter-here" creates the chapter beside the entry: on "Part 1/Chapter 3" it creates
    // one in "Part 1".
    if (id == QLatin1String("new-subfolder"))
        m_book.createFolder(rel);
    else if (id == QLatin1String("new-chapter"))
        m_book.createFile(rel);
    else if (id == QLatin1String("new-chapter-here"))
        m_book.createFile(parentRel(rel));
}

// Row -1 (blank area) gets the blank menu, the root row gets the root menu and an entry gets its
// own menu; a row with no node yields no entries and opens nothing.
void ExplorerPanel::onMenuRequested(int row, QPoint globalPos)
{
    const ExplorerMenus menus{m_book, m_library, m_chats, m_ui};
    MenuEntries entries;
    if (row < 0)
        entries = menus.blankMenu();
    else if (m_model->kind(row) == ExplorerModel::Kind::Root)
        entries = menus.rootMenu();
    else if (const FileNode* node = m_model->node(row))
        entries = menus.entryMenu(*node);
    if (!entries.empty())
        menu()->open(window()->mapFromGlobal(globalPos), std::move(entries));
}

// The trash's height limit follows the panel: a 600 px panel lets the trash grow to 180 px.
void ExplorerPanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    m_trash->setHeightLimit(int(height() * trashShare));
}
