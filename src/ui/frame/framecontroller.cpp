#include "ui/frame/framecontroller.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/frame/activitybar.h"
#include "assistant/aisettingsstore.h"
#include "assistant/modelref.h"
#include "ui/frame/dialogview.h"
#include "host/commandregistry.h"
#include "ui/frame/mainwindow.h"
#include "ui/shared/resizehandle.h"
#include "ui/frame/statusbar.h"
#include "ui/shared/theme.h"
#include "ui/frame/titlebar.h"
#include "ui/frame/titlebarmenus.h"
#include "ui/frame/welcomescreen.h"
#include "workspace/bookstore.h"
#include "workspace/librarystore.h"
#include "workspace/paths.h"
#include "workspace/uistore.h"

namespace {

// A region whose view comes later: an empty panel of the right colour.
QWidget* panel(const QString& name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground, true);
    return w;
}

// A free coroutine, so nothing it uses lives in a menu action's closure.
QCoro::Task<> renameBook(LibraryStore& library, UiStore& ui)
{
    const WorkspaceEntry* entry = library.activeEntry();
    AskOptions options{QStringLiteral("重命名作品 Rename Book"), QString(), entry ? entry->title : QString(),
                       QStringLiteral("书名 Book title"), QString()};
    const auto title = co_await ui.ask(std::move(options));
    if (const WorkspaceEntry* open = library.activeEntry(); title && open)
        library.renameWorkspace(open->id, *title);
}

const QStringList views{QStringLiteral("workbench"), QStringLiteral("workflow"), QStringLiteral("extensions"),
                        QStringLiteral("settings")};

} // namespace

Workbench::Workbench(MainWindow& window, WorkbenchStores stores)
    : QObject(&window), m_window(window), m_s(stores)
{
    m_titleBar = new TitleBar(&window);
    MenuBarActions a;
    BookStore& book = m_s.book;
    LibraryStore& library = m_s.library;
    UiStore& ui = m_s.ui;
    a.newBook = [&library] { library.createWorkspace(); };
    a.openFolder = [&library] { library.openFolder(); };
    a.newFolder = [&book] { book.createFolder(QString()); };
    a.newChapter = [&book] { book.createFile(QString()); };
    a.refresh = [&book] { book.refresh(); };
    a.renameBook = [&library, &ui] { renameBook(library, ui); };
    a.closeWorkspace = [&library] { library.closeWorkspace(); };
    a.save = [&book] { book.save(); };
    a.closeTab = [&book] {
        if (!book.state().activeDoc.isEmpty())
            book.closeTab(book.state().activeDoc);
    };
    a.paste = [&book] {
        const QString text = QApplication::clipboard()->text();
        if (!text.isEmpty())
            book.insertText(text);
    };
    a.find = [&book] { book.openSearch(); };
    a.palette = [&ui] { ui.setPalette(true); };
    a.workbench = [&book] { book.setView(QStringLiteral("workbench")); };
    a.workflow = [&book] { book.setView(QStringLiteral("workflow")); };
    a.toggleSidebar = [&book] { book.toggleSidebar(); };
    a.toggleBottom = [&book] { book.toggleBottom(); };
    a.toggleAiPanel = [&book] { book.toggleAiPanel(); };
    a.reveal = [&book] {
        book.setSidebarOpen(true);
        if (!book.state().activeDoc.isEmpty())
            book.openDoc(book.state().activeDoc);
    };
    // Undo, redo, cut, copy, bold, italic and underline act on the editing
    // surface, which arrives with the editor.
    m_titleBar->setMenus(menuBarMenus(a));
    CommandRegistry& commands = m_s.commands;
    connect(m_titleBar, &TitleBar::paletteRequested, this, [&ui] { ui.setPalette(true); });
    connect(m_titleBar, &TitleBar::minimizeRequested, this,
            [&commands] { (void)commands.invoke(QStringLiteral("win_minimize")); });
    connect(m_titleBar, &TitleBar::maximizeRequested, this,
            [&commands] { (void)commands.invoke(QStringLiteral("win_maximize")); });
    connect(m_titleBar, &TitleBar::closeRequested, this,
            [&commands] { (void)commands.invoke(QStringLiteral("win_close")); });

    m_statusBar = new StatusBar(&window);
    window.setFrame(m_titleBar, buildBody(), m_statusBar);
    m_dialog = new DialogView(&window);

    connect(&book, &BookStore::changed, this, &Workbench::refresh);
    connect(&library, &LibraryStore::changed, this, &Workbench::refresh);
    connect(&m_s.aiSettings, &AiSettingsStore::changed, this, &Workbench::refresh);
    connect(&ui, &UiStore::changed, this, &Workbench::syncDialog);
    qApp->installEventFilter(this);
    refresh();
}

QWidget* Workbench::welcomeScreen() const
{
    return m_welcome;
}

QWidget* Workbench::workbenchBody() const
{
    return m_workbench;
}

QWidget* Workbench::buildBody()
{
    m_body = new QStackedWidget(&m_window);
    m_welcome = new WelcomeScreen(m_body);
    LibraryStore& library = m_s.library;
    connect(m_welcome, &WelcomeScreen::newBookRequested, this, [&library] { library.createWorkspace(); });
    connect(m_welcome, &WelcomeScreen::openFolderRequested, this, [&library] { library.openFolder(); });
    connect(m_welcome, &WelcomeScreen::recentChosen, this,
            [&library](const QString& id) { library.switchTo(id); });

    m_workbench = new QWidget(m_body);
    auto* row = new QHBoxLayout(m_workbench);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_activity = new ActivityBar(m_workbench);
    BookStore& book = m_s.book;
    connect(m_activity, &ActivityBar::viewRequested, this, [&book](const QString& v) { book.setView(v); });
    m_sidebar = panel(QStringLiteral("explorerPanel"), m_workbench);
    m_sidebarHandle = new ResizeHandle(
        {ResizeHandle::Dir::X, 160, 480, 236, false, QStringLiteral("拖动调整侧边栏宽度 Resize Sidebar")},
        [&book] { return book.state().layout.sidebar; },
        [&book](int px) { book.setPanelSize(QStringLiteral("sidebar"), px); }, m_workbench);
    m_views = new QStackedWidget(m_workbench);
    m_views->addWidget(buildWorkbenchView());
    for (const QString& name :
         {QStringLiteral("workflowView"), QStringLiteral("extensionsView"), QStringLiteral("settingsView")})
        m_views->addWidget(panel(name, m_views));
    row->addWidget(m_activity);
    row->addWidget(m_sidebar);
    row->addWidget(m_sidebarHandle);
    row->addWidget(m_views, 1);

    m_body->addWidget(m_welcome);
    m_body->addWidget(m_workbench);
    return m_body;
}

QWidget* Workbench::buildWorkbenchView()
{
    BookStore& book = m_s.book;
    auto* view = new QWidget(m_views);
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QWidget(view);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(panel(QStringLiteral("editorPanel"), column), 1);
    m_bottomHandle = new ResizeHandle(
        {ResizeHandle::Dir::Y, 80, 480, 140, true, QStringLiteral("拖动调整面板高度 Resize Panel")},
        [&book] { return book.state().layout.bottom; },
        [&book](int px) { book.setPanelSize(QStringLiteral("bottom"), px); }, column);
    m_bottom = panel(QStringLiteral("bottomPanel"), column);
    col->addWidget(m_bottomHandle);
    col->addWidget(m_bottom);
    m_aiHandle = new ResizeHandle(
        {ResizeHandle::Dir::X, 240, 560, 320, true, QStringLiteral("拖动调整 AI 面板宽度 Resize AI Panel")},
        [&book] { return book.state().layout.aiPanel; },
        [&book](int px) { book.setPanelSize(QStringLiteral("aiPanel"), px); }, view);
    m_aiPanel = panel(QStringLiteral("aiPanel"), view);
    row->addWidget(column, 1);
    row->addWidget(m_aiHandle);
    row->addWidget(m_aiPanel);
    return view;
}

void Workbench::refresh()
{
    const auto& b = m_s.book.state();
    const auto& lib = m_s.library.state();
    const bool welcome = lib.ready && lib.activeId.isEmpty();
    m_body->setCurrentWidget(welcome ? static_cast<QWidget*>(m_welcome) : m_workbench);
    if (welcome) {
        QList<RecentBook> recent;
        for (const auto& w : lib.workspaces)
            recent.append({w.id, w.title, w.path});
        m_welcome->setRecent(recent);
    }
    m_activity->setCurrentView(b.activeView);
    m_sidebar->setVisible(b.sidebarOpen);
    m_sidebarHandle->setVisible(b.sidebarOpen);
    m_sidebar->setFixedWidth(b.layout.sidebar);
    m_views->setCurrentIndex(std::max(0, int(views.indexOf(b.activeView))));
    m_aiPanel->setVisible(b.aiPanelOpen);
    m_aiHandle->setVisible(b.aiPanelOpen);
    m_aiPanel->setFixedWidth(b.layout.aiPanel);
    m_bottom->setFixedHeight(b.bottomOpen ? b.layout.bottom + 28 : 28);
    m_bottomHandle->setCollapsed(!b.bottomOpen);

    const auto& ai = m_s.aiSettings.state();
    StatusBarState status;
    status.hasActiveDoc = !b.activeDoc.isEmpty();
    status.documentWords = status.hasActiveDoc ? countWords(b.content) : 0;
    status.dirty = b.dirty;
    status.totalWords = b.totalWords;
    status.targetWords = b.targetWords;
    status.wordsToday = b.wordsToday;
    status.modelLabel = modelDisplayName(ai.defaultModel);
    status.voiceInput = ai.voiceInput;
    m_statusBar->setState(status);
}

void Workbench::syncDialog()
{
    const auto& dialog = m_s.ui.state().dialog;
    if (!dialog) {
        m_dialogShown = false;
        return;
    }
    if (m_dialogShown && m_dialog->isOpen())
        return;
    // A new request: answers of the one it replaces must not reach it.
    const quint64 seq = ++m_dialogSeq;
    m_dialogShown = true;
    UiStore& ui = m_s.ui;
    m_dialog->open(*dialog, [this, seq, &ui](std::optional<QString> answer) {
        if (seq != m_dialogSeq)
            return;
        m_dialogShown = false;
        ui.resolve(std::move(answer));
    });
}

bool Workbench::handleShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier))
        return false;
    const bool shift = modifiers & Qt::ShiftModifier;
    BookStore& book = m_s.book;
    switch (key) {
    case Qt::Key_K:
        m_s.ui.setPalette(true);
        return true;
    case Qt::Key_1:
        if (shift)
            return false;
        book.setView(QStringLiteral("workbench"));
        return true;
    case Qt::Key_2:
        if (shift)
            return false;
        book.setView(QStringLiteral("workflow"));
        return true;
    case Qt::Key_S:
        book.save();
        return true;
    case Qt::Key_F:
        if (!shift)
            return false;
        book.openSearch();
        return true;
    case Qt::Key_Comma:
        if (shift)
            return false;
        book.setView(QStringLiteral("settings"));
        return true;
    default:
        return false;
    }
}

bool Workbench::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != &m_window || m_s.ui.state().dialog)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Handle each key once, on its press, and keep the platform from acting on it.
    if (event->type() == QEvent::ShortcutOverride) {
        if (!(key->modifiers() & Qt::ControlModifier))
            return false;
        const int k = key->key();
        const bool ours = k == Qt::Key_K || k == Qt::Key_1 || k == Qt::Key_2 || k == Qt::Key_S ||
                          k == Qt::Key_F || k == Qt::Key_Comma;
        if (ours)
            event->accept();
        return false;
    }
    if (handleShortcut(key->key(), key->modifiers())) {
        event->accept();
        return true;
    }
    return false;
}
