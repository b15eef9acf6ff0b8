#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTemporaryFile>

#include <cstdio>

#include "application.h"
#include "assistant/aisettings.h"
#include "exportcommand.h"
#include "framewatch.h"
#include "host/hostconfig.h"
#include "host/identity.h"
#include "host/localstorage.h"
#include "host/platformsignals.h"
#include "importcommand.h"
#include "options.h"
#include "startupmarks.h"
#include "ui/frame/mainwindow.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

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
    // Views that render parts of themselves once they are painted (long
    // replies) fill in during the next turns.
    window.grab();
    QCoreApplication::processEvents();
    const QPixmap shot = window.grab();
    // PNG unless the file's suffix names another image format (".bmp" skips
    // compression, which the start-up benchmark relies on).
    const bool otherFormat = !options.screenshot.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) &&
                             shot.save(options.screenshot);
    if (!otherFormat && !shot.save(options.screenshot, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(options.screenshot));
        return 1;
    }
    return 0;
}

// Keeps the icons drawn so far for the next start.
void saveIconShapes(const QString& file)
{
    if (QDir().mkpath(QFileInfo(file).path()))
        Icons::saveShapes(file);
}

// The window's first frame (half a second at most, for a window that is never
// exposed); then the pointer shows that the window is still filling in. The
// first frame's icons are kept at once: a run need not end cleanly for the
// next start to find them.
QCoro::Task<> firstFrameThenBusy(QWidget* window, QString iconShapes)
{
    co_await nextFrame(window, 500);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    saveIconShapes(iconShapes);
}

// Start-up after the window shows, then the screenshot when one was asked for.
QCoro::Task<> startAndShoot(Application& application, const StartOptions& options, const QString& iconShapes,
                            int& exitStatus)
{
    MainWindow& window = application.window();
    // Reading the keys loads the credential store's library: after the first frame.
    auto firstFrame = firstFrameThenBusy(&window, iconShapes);
    auto started = application.start(options, std::move(firstFrame));
    co_await started;
    QGuiApplication::restoreOverrideCursor();
    StartupMarks::afterNextFrame(&window, "started");
    if (!options.screenshot.isEmpty()) {
        exitStatus = takeScreenshot(window, options);
        QCoreApplication::quit();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Commands that run without a window.
    if (const QStringList args = rawArguments(argc, argv); isExportCommand(args)) {
        QCoreApplication app(argc, argv);
        return runExportCommand(args);
    }
    if (isImportCommand(rawArguments(argc, argv)))
        return runImportCommand(argc, argv);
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

    HostConfig config;
    QString failure;
    if (buildOnStartupThread(buildHostConfig, config, failure) != StartupFailure::None) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 101;
    }
    // The remembered palette before any widget exists: no frame is drawn in another.
    const LocalStorage remembered(Application::storageFile(config));
    Theme::apply(app, Theme::modeNamed(AiSettingsRecord::storedTheme(remembered)));

    // The icons drawn in the last run are not drawn again.
    const QString iconShapes = config.folders.cache + QStringLiteral("/icon-shapes.bin");
    Icons::loadShapes(iconShapes);

    Application application(config);
    MainWindow& window = application.window();
    window.centreOnScreen();
    window.show();
    window.activateWindow();
    StartupMarks::afterNextFrame(&window, "painted");
    // Ending by a signal flushes the pending writes as closing the window does.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&application, &iconShapes] {
        application.flushPendingWrites();
        saveIconShapes(iconShapes);
    });
    handleTerminationSignals(&app, [] { QCoreApplication::quit(); });

    int exitStatus = 0;
    startAndShoot(application, options, iconShapes, exitStatus);

    const int status = app.exec();
    if (!options.screenshot.isEmpty())
        return exitStatus;
    if (status != 0)
        std::fprintf(stderr, "error while running Zentora: event loop ended with status %d\n", status);
    return status;
}
