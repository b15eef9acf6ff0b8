#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QPixmap>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>

#include "assistant/agentservice.h"
#include "assistant/aichatstore.h"
#include "assistant/aisettingsstore.h"
#include "assistant/bookstoreaccess.h"
#include "assistant/skillsstore.h"
#include "host/commandregistry.h"
#include "host/credentialstore.h"
#include "host/fileservice.h"
#include "host/hostconfig.h"
#include "host/httpclient.h"
#include "host/identity.h"
#include "host/linkopener.h"
#include "host/localstorage.h"
#include "host/platformsignals.h"
#include "host/processservice.h"
#include "host/settingsstore.h"
#include "host/update/updater.h"
#include "host/windowcommands.h"
#include "options.h"
#include "ui/mainwindow.h"
#include "ui/nativedialogs.h"
#include "ui/qtwindowcontrol.h"
#include "ui/theme.h"
#include "ui/workbench.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/librarystore.h"
#include "workspace/settingsdocuments.h"
#include "workspace/uistore.h"

namespace {

QStringList rawArguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

// The offscreen platform's default screen is 800 x 800; give screenshots a
// desktop-sized one.
void useOffscreenPlatform(QTemporaryFile& screens)
{
    if (screens.open()) {
        screens.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

int takeScreenshot(MainWindow& window, const StartOptions& options)
{
    if (options.size.isValid())
        window.resize(options.size.expandedTo(window.minimumSize()));
    QCoreApplication::processEvents();
    const QPixmap shot = window.grab();
    if (!shot.save(options.screenshot, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(options.screenshot));
        return 1;
    }
    return 0;
}

// Start-up after the window shows: keys, the library (and the book given on
// the command line), the view; then the screenshot when one was asked for.
QCoro::Task<> start(AiSettingsStore& aiSettings, LibraryStore& library, BookStore& book,
                    const StartOptions& options, MainWindow& window, int& exitStatus)
{
    co_await aiSettings.init();
    co_await library.init();
    if (!options.book.isEmpty()) {
        const Status opened = co_await library.openWorkspace(LibraryStore::folderFromArgument(options.book));
        if (!opened.ok())
            std::fprintf(stderr, "could not open %s: %s\n", qPrintable(options.book),
                         qPrintable(opened.error()));
    }
    static const QStringList views{QStringLiteral("workbench"), QStringLiteral("workflow"),
                                   QStringLiteral("extensions"), QStringLiteral("settings")};
    if (views.contains(options.view))
        book.setView(options.view);
    if (!options.screenshot.isEmpty()) {
        exitStatus = takeScreenshot(window, options);
        QCoreApplication::quit();
    }
}

} // namespace

int main(int argc, char** argv)
{
    const StartOptions options = parseStartOptions(rawArguments(argc, argv));
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(options.error));
        return 2;
    }
    QTemporaryFile screens;
    if (!options.screenshot.isEmpty())
        useOffscreenPlatform(screens);

    QApplication app(argc, argv);
    QApplication::setApplicationName(Identity::productName);
    QApplication::setApplicationVersion(Identity::version);
    QApplication::setOrganizationName(Identity::company);
    QApplication::setDesktopFileName(Identity::identifier);

    Theme::apply(app);
    HostConfig config;
    QString failure;
    switch (buildOnStartupThread(buildHostConfig, config, failure)) {
    case StartupFailure::None:
        break;
    case StartupFailure::ThreadUnavailable:
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 101;
    case StartupFailure::ConfigFailed:
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 101;
    }

    CommandRegistry commands;
    // Host services, in registration order.
    LinkOpener links(*config.permissions, [](const QUrl& url) { return QDesktopServices::openUrl(url); });
    SettingsStore settingsStore(*config.permissions, config.folders.data);
    MainWindow window(config.window, commands);
    NativeDialogs dialogs(*config.permissions, &window);
    FileService files(*config.permissions);
    HttpClient http(*config.permissions);
    Updater updater(config.update);
    ProcessService process;

    QtWindowControl windowControl(&window);
    registerWindowCommands(commands, windowControl);

    // Stores.
    LocalStorage storage(config.folders.storage() + QStringLiteral("/localstorage.json"));
    FileOps fileOps(files);
    UiStore ui;
    BookStore book(fileOps, ui);
    SettingsDocuments documents(settingsStore);
    LibraryStore library(book, ui, dialogs, documents, fileOps);
    AiSettingsStore aiSettings(storage, CredentialStore());
    SkillsStore skills(storage);
    AgentService agent(http);
    BookStoreAccess bookAccess(book, fileOps);
    AiChatStore chats(book, fileOps, ui);
    chats.setAssistant({&agent, &aiSettings, &skills, &bookAccess});
    library.setConversationsLoader([&chats](QString folder) -> QCoro::Task<> {
        chats.loadBook(folder);
        co_return;
    });

    Workbench workbench(window, {book, library, ui, aiSettings, commands});
    QPixmap icon;
    if (icon.loadFromData(config.windowIcon, "PNG"))
        window.setWindowIcon(icon);
    window.centreOnScreen();
    window.show();
    window.activateWindow();

    // Nothing typed is lost: pending delayed writes are made before the process ends.
    const auto flushAll = [&] {
        book.flushNow();
        chats.flushChatsSave();
        documents.flushAll();
    };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, flushAll);
    handleTerminationSignals(&app, [] { QCoreApplication::quit(); });

    int exitStatus = 0;
    start(aiSettings, library, book, options, window, exitStatus);

    const int status = app.exec();
    if (!options.screenshot.isEmpty())
        return exitStatus;
    if (status != 0)
        std::fprintf(stderr, "error while running Zentora: event loop ended with status %d\n", status);
    return status;
}
