/*
 * Builds the whole program from a host configuration and wires its stores together. The
 * constructor's initializer list builds members in their header declaration order, so each store
 * comes after the services it receives. The constructor body then links stores that refer to each
 * other and hooks the window's close signal. start lets the keys load while the library and any
 * named book open, and applies the requested view last. flushPendingWrites saves every delayed
 * write and runs both on window close and in the destructor.
 */
#include "application.h"

#include <QDesktopServices>

#include <cstdio>

#include "host/credentialstore.h"
#include "host/windowcommands.h"
#include "options.h"
#include "windowicon.h"

// Members are built in the header's declaration order, not the order written here. m_window takes
// m_commands and m_dialogs takes &m_window, both declared earlier; moving members in the header
// could hand out objects not yet built.
Application::Application(const HostConfig& config)
    : m_links(*config.permissions, [](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      m_settingsStore(*config.permissions, config.folders.data), m_window(config.window, m_commands),
      m_dialogs(*config.permissions, &m_window), m_files(*config.permissions), m_http(*config.permissions),
      m_updater(config.update), m_windowControl(&m_window), m_storage(storageFile(config)),
      m_fileOps(m_files), m_stats(m_fileOps), m_book(m_fileOps, m_ui), m_documents(m_settingsStore),
      m_editorSettings(m_documents), m_library(m_book, m_ui, m_dialogs, m_documents, m_fileOps),
      m_aiSettings(m_storage, CredentialStore()), m_skills(m_storage), m_agent(m_http),
      m_bookAccess(m_book, m_fileOps), m_chats(m_book, m_fileOps, m_ui),
      m_frame(m_window,
              {m_book, m_library, m_ui, m_aiSettings, m_chats, m_skills, m_commands, m_pipeline, m_updater,
               m_links, m_process, m_history, m_agent, m_stats, m_dialogs, m_editorSettings})
{
    // Book and chats report to the shared history and statistics through pointers set here rather
    // than through their constructors.
    m_book.setHistory(&m_history);
    m_book.setStats(&m_stats);
    m_chats.setStats(&m_stats);
    // The allowlist follows the author's own model services from now on.
    m_aiSettings.bindEndpoints(&config.permissions->customEndpoints());
    registerWindowCommands(m_commands, m_windowControl);
    // The assistant starts with an empty endpoint function; setModelEndpoint later installs the
    // same bundle with one.
    m_chats.setAssistant({&m_agent, &m_aiSettings, &m_skills, &m_bookAccess, {}});
    AiChatStore& chats = m_chats;
    // The library calls this to load a book's conversations; loadBook is a plain call, so the task
    // completes as soon as the load returns.
    m_library.setConversationsLoader([&chats](QString folder) -> QCoro::Task<> {
        chats.loadBook(folder);
        co_return;
    });
    // The chats let go of the current book whenever the library leaves it.
    m_library.setBookLeaving([&chats] { chats.leaveBook(); });
    // Nothing typed is lost: closing the window writes what is still waiting.
    QObject::connect(&m_window, &MainWindow::closing, &m_window, [this] { flushPendingWrites(); });

    // A null pixmap, e.g. from an unreadable icon file, leaves the window's default icon in place.
    if (const QPixmap icon = windowIconFromPng(config.windowIcon); !icon.isNull())
        m_window.setWindowIcon(icon);
}

QString Application::storageFile(const HostConfig& config)
{
    // For a storage folder /x this gives /x/localstorage.json.
    return config.folders.storage() + QStringLiteral("/localstorage.json");
}

Application::~Application()
{
    // Pending writes are also saved when the object is destroyed without the window's closing
    // signal ever firing.
    flushPendingWrites();
}

void Application::setModelEndpoint(std::function<QString(const QString& providerId)> endpoint)
{
    m_chats.setAssistant({&m_agent, &m_aiSettings, &m_skills, &m_bookAccess, std::move(endpoint)});
}

void Application::flushPendingWrites()
{
    // The stores write first. History then records the edited chapters from the book's cached
    // text, and waitForIdle blocks until that work ends, so none of it is still running at exit.
    m_book.flushNow();
    m_chats.flushChatsSave();
    m_stats.flushNow();
    m_documents.flushAll();
    m_history.recordEdited(HistoryCause::ProgramEnd,
                           [this](const QString& path) { return m_book.cachedText(path); });
    m_history.waitForIdle();
}

QCoro::Task<> Application::start(const StartOptions& options)
{
    // A task that is already complete, so reading the keys waits on nothing.
    auto now = []() -> QCoro::Task<> { co_return; }();
    auto started = start(options, std::move(now));
    co_await started;
}

QCoro::Task<> Application::readKeys(QCoro::Task<> after)
{
    co_await after;
    co_await m_aiSettings.init();
}

QCoro::Task<> Application::start(const StartOptions& options, QCoro::Task<> keysAfter)
{
    // The keys, the library and the book do not depend on each other: all
    // start now, so the book is read while the window draws its first frame.
    auto keys = readKeys(std::move(keysAfter));
    // The mode is LastBook when no book was named on the command line and NamedBook otherwise.
    co_await m_library.init(options.book.isEmpty() ? LibraryStore::AtStart::LastBook
                                                   : LibraryStore::AtStart::NamedBook);
    if (!options.book.isEmpty()) {
        // A failure to open is printed to stderr, and startup still continues.
        const Status opened =
            co_await m_library.openWorkspace(LibraryStore::folderFromArgument(options.book));
        if (!opened.ok())
            std::fprintf(stderr, "could not open %s: %s\n", qPrintable(options.book),
                         qPrintable(opened.error()));
    }
    // The view is applied only once the keys have been read.
    co_await keys;
    static const QStringList views{QStringLiteral("workbench"), QStringLiteral("workflow"),
                                   QStringLiteral("extensions"), QStringLiteral("settings"),
                                   QStringLiteral("statistics")};
    // A view name that is neither listed nor "export" is ignored, and the current view stays.
    if (views.contains(options.view))
        m_book.setView(options.view);
    else if (options.view == QLatin1String("export")) // the export dialog over the workbench
        m_ui.requestExport();
}
