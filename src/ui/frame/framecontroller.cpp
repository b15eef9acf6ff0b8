#include "ui/frame/framecontroller.h"

#include <QDebug>
#include <QKeyEvent>

#include "assistant/aichatstore.h"
#include "assistant/aisettingsstore.h"
#include "host/processservice.h"
#include "ui/assistant/assistantpanel.h"
#include "ui/bottompanel/bottompanel.h"
#include "ui/editor/editorarea.h"
#include "ui/editor/writingmodes.h"
#include "ui/explorer/explorerpanel.h"
#include "ui/export/exportdialog.h"
#include "ui/frame/dialogpresenter.h"
#include "ui/frame/dialogview.h"
#include "ui/frame/framebody.h"
#include "ui/frame/mainwindow.h"
#include "ui/frame/menuactions.h"
#include "ui/frame/statusbar.h"
#include "ui/frame/statusbarstate.h"
#include "ui/frame/titlebar.h"
#include "ui/frame/welcomescreen.h"
#include "ui/frame/windowevents.h"
#include "ui/frame/zenmode.h"
#include "ui/history/chapterhistoryview.h"
#include "ui/history/proposalreviewview.h"
#include "ui/import/importdialog.h"
#include "ui/market/marketview.h"
#include "ui/palette/commandpalette.h"
#include "ui/settings/settingsview.h"
#include "ui/stats/statsview.h"
#include "ui/shared/theme.h"
#include "ui/workflow/workflowview.h"
#include "workspace/bookstore.h"
#include "workspace/librarystore.h"
#include "workspace/uistore.h"

FrameController::FrameController(MainWindow& window, AppStores stores)
    : QObject(&window), m_window(window), m_s(stores)
{
    BookStore& book = m_s.book;
    LibraryStore& library = m_s.library;
    UiStore& ui = m_s.ui;

    TitleBar* titleBar = window.titleBar();
    connect(titleBar, &TitleBar::paletteRequested, this, [&ui] { ui.setPalette(true); });

    // The views, one line each. A new view is a class in its folder and a line here.
    BodyRegions regions;
    regions.welcome = [this, &library] {
        auto* welcome = new WelcomeScreen;
        connect(welcome, &WelcomeScreen::newBookRequested, this, [&library] { library.createWorkspace(); });
        connect(welcome, &WelcomeScreen::openFolderRequested, this, [&library] { library.openFolder(); });
        connect(welcome, &WelcomeScreen::recentChosen, this,
                [&library](const QString& id) { library.switchTo(id); });
        return welcome;
    };
    regions.explorer = new ExplorerPanel(book, library, m_s.chats, ui);
    auto* editor = new EditorArea(book, ui, m_s.chats);
    followEditorSettings(*editor->surface(), m_s.editorSettings);
    regions.editor = editor;
    regions.bottomPanel = new BottomPanel(book, m_s.pipeline);
    auto* assistant = new AssistantPanel(m_s.chats, m_s.aiSettings, book, m_s.links);
    regions.assistant = assistant;
    regions.views.emplace_back(QStringLiteral("workflow"), [this] { return new WorkflowView(m_s.pipeline); });
    regions.views.emplace_back(QStringLiteral("extensions"), [this] { return new MarketView(m_s.skills); });
    regions.views.emplace_back(QStringLiteral("statistics"),
                               [this] { return new StatsView(m_s.stats, m_s.book, m_s.ui); });
    regions.views.emplace_back(QStringLiteral("settings"), [this] {
        auto* settings =
            new SettingsView(m_s.aiSettings, m_s.agent, m_s.editorSettings, m_s.updater, m_s.process);
        connect(settings, &SettingsView::startOverRequested, this, &FrameController::startOver);
        connect(settings, &SettingsView::exportRequested, &m_s.ui,
                [&ui = m_s.ui] { ui.requestExport(QStringLiteral("zip")); });
        connect(settings, &SettingsView::importRequested, this, &FrameController::openImport);
        return settings;
    });
    m_body = new FrameBody(regions, &window);
    window.setBody(m_body);
    m_zen = new ZenMode(window, *m_body);

    // A chapter's recorded versions and a proposal's change-by-change review open over the window.
    connect(editor, &EditorArea::historyRequested, this,
            [this](const QString& path) { openChapterHistory(m_s, path, &m_window); });
    connect(assistant, &AssistantPanel::reviewRequested, this,
            [this](const QString& id) { openProposalReview(m_s, id, &m_window); });

    // The Edit menu's surface commands act on the editor.
    MenuBarActions actions = menuBarActions(m_s);
    actions.importFiles = [this] { openImport(); };
    actions.undo = [editor] { editor->undo(); };
    actions.redo = [editor] { editor->redo(); };
    actions.cut = [editor] { editor->cut(); };
    actions.copy = [editor] { editor->copy(); };
    actions.bold = [editor] { editor->format(EditorSurface::Format::Bold); };
    actions.italic = [editor] { editor->format(EditorSurface::Format::Italic); };
    actions.underline = [editor] { editor->format(EditorSurface::Format::Underline); };
    actions.findInChapter = [editor] { editor->openFind(false); };
    actions.replace = [editor] { editor->openFind(true); };
    actions.zen = [this] { m_zen->toggle(); };
    titleBar->setMenus(menuBarMenus(actions));

    // Drawn over everything, in this order: the palette, then the dialog.
    new CommandPalette(ui, book, m_s.aiSettings, m_s.pipeline, &window);
    m_dialog = new DialogView(&window);
    new DialogPresenter(ui, *m_dialog, this);
    // The export dialog opens below the dialog, which asks before a file is replaced.
    connect(&ui, &UiStore::exportRequested, this, [this](const QString& format) {
        if (m_s.book.hasBook())
            openExportDialog(m_s.book, m_s.ui, m_s.dialogs, format, m_dialog);
    });

    connect(m_body, &FrameBody::viewRequested, this, [&book](const QString& view) { book.setView(view); });
    connect(m_body, &FrameBody::panelResized, this,
            [&book](const QString& key, int px) { book.setPanelSize(key, px); });

    window.events().setKeyHandler([this](QKeyEvent& event) { return handleKey(event); });
    connect(&book, &BookStore::changed, this, &FrameController::refresh);
    connect(&library, &LibraryStore::changed, this, &FrameController::refresh);
    connect(&m_s.aiSettings, &AiSettingsStore::changed, this, &FrameController::refresh);
    refresh();
}

void FrameController::refresh()
{
    const auto& lib = m_s.library.state();
    const bool welcome = lib.showsWelcome();
    m_body->showState(m_s.book.state(), welcome);
    if (welcome) {
        QList<RecentBook> recent;
        for (const auto& w : lib.workspaces)
            recent.append({w.id, w.title, w.path});
        m_body->welcomeScreen()->setRecent(recent);
    }
    m_window.statusBar()->setState(statusBarState(m_s.book.state(), m_s.aiSettings.state()));
    // The appearance choice switches the whole window at once (nothing when it is already shown).
    Theme::usePalette(Theme::modeNamed(m_s.aiSettings.state().theme));
}

bool FrameController::handleKey(QKeyEvent& event)
{
    // While a dialog is shown, keys belong to it.
    if (m_s.ui.state().dialog)
        return false;
    // Escape leaves zen mode, unless the palette is open and takes it first.
    if (m_zen->active() && event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier &&
        !m_s.ui.state().paletteOpen) {
        event.accept();
        if (event.type() == QEvent::KeyPress)
            m_zen->leave();
        return true;
    }
    const auto action = shortcutAction(event.key(), event.modifiers());
    if (!action)
        return false;
    // Claimed on the override, so no focused widget acts on the key; carried out on the press.
    event.accept();
    if (event.type() == QEvent::KeyPress)
        run(*action);
    return true;
}

void FrameController::run(FrameAction action)
{
    BookStore& book = m_s.book;
    switch (action) {
    case FrameAction::Palette:
        m_s.ui.setPalette(true);
        break;
    case FrameAction::Workbench:
        book.setView(QStringLiteral("workbench"));
        break;
    case FrameAction::Workflow:
        book.setView(QStringLiteral("workflow"));
        break;
    case FrameAction::Save:
        book.save();
        break;
    case FrameAction::Search:
        book.openSearch();
        break;
    case FrameAction::Settings:
        book.setView(QStringLiteral("settings"));
        break;
    case FrameAction::Export:
        m_s.ui.requestExport(QStringLiteral("docx"));
        break;
    case FrameAction::Zen:
        m_zen->toggle();
        break;
    }
}

void FrameController::openImport()
{
    // An import goes into the open book.
    if (m_s.book.hasBook())
        openImportDialog(m_s, &m_window);
}

void FrameController::startOver()
{
    // What is still waiting to be written goes to disk before the program
    // starts again and reads it back.
    m_s.book.flushNow();
    m_s.chats.flushChatsSave();
    if (!m_s.process.restart()) {
        // The program could not be started again: at least leave the
        // settings for the view the program starts on.
        qWarning().noquote() << QStringLiteral("[frame] restart after reset failed");
        m_s.book.setView(QStringLiteral("workbench"));
    }
}
