/*
 * Installs on Windows by writing the verified bytes as an installer into a fresh temporary folder
 * and starting it through the shell, which can ask for elevation. An MSI package is run through
 * msiexec; a setup program is run directly with its own switches. Once the start succeeds, the
 * process ends through the exit hook. preflight always succeeds here, so every Windows
 * installation is offered updates.
 */
#include <QtGlobal>

#if defined(Q_OS_WIN)

#include <QDir>
#include <QTemporaryDir>

#include <qt_windows.h>
#include <shellapi.h>

#include "installerformat.h"
#include "platforminstall.h"

namespace PlatformInstall {
namespace {

QString quoted(const QString& s)
{
    return u'"' + s + u'"';
}

// The system shell starts the installer so that it can ask for elevation.
Status shellExecute(const QString& program, const QString& parameters)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOASYNC makes ShellExecuteExW finish its work before returning, which matters
    // because the process exits right after a successful start.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    // The wide strings are kept in locals so the c_str pointers stored in info stay valid until
    // ShellExecuteExW returns.
    const std::wstring file = program.toStdWString();
    const std::wstring params = parameters.toStdWString();
    info.lpFile = file.c_str();
    info.lpParameters = params.c_str();
    info.nShow = SW_SHOW;
    if (!ShellExecuteExW(&info))
        return Status::failure(
            QStringLiteral("could not start the installer: %1").arg(qt_error_string(int(GetLastError()))));
    return Status();
}

} // namespace

Status preflight()
{
    return Status();
}

Status install(const QByteArray& verified, const QString& installMode, const ExitHook& exitProcess)
{
    // The installer outlives this process, so its folder is not removed.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zentora-update-XXXXXX"));
    if (!folder.isValid())
        return Status::failure(
            QStringLiteral("could not create a temporary folder: %1").arg(folder.errorString()));
    folder.setAutoRemove(false);
    auto installer = InstallerFormat::prepareWindowsInstaller(verified, folder.path());
    if (!installer)
        return installer.status();
    const QString path = QDir::toNativeSeparators(installer.value().path);
    // Any mode other than exactly "passive" runs the interactive installer.
    const bool passive = installMode == QLatin1String("passive");
    Status started;
    if (installer.value().isPackage) {
        // The path is quoted because it may contain spaces; the result reads like /i
        // "...\setup.msi" /passive AUTOLAUNCHAPP=True.
        QString args = QStringLiteral("/i ") + quoted(path);
        if (passive)
            args += QStringLiteral(" /passive");
        args += QStringLiteral(" AUTOLAUNCHAPP=True");
        started = shellExecute(QStringLiteral("msiexec.exe"), args);
    } else {
        // The setup program's switches: /P passive (progress only), /R start
        // the program again when done.
        started = shellExecute(path, passive ? QStringLiteral("/P /R") : QStringLiteral("/R"));
    }
    if (!started)
        return started;
    // The exit hook is reached only after the installer started; the return below is reached only
    // when the hook itself returns.
    exitProcess(0);
    return Status();
}

} // namespace PlatformInstall

#endif
