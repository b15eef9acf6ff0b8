#include <QtGlobal>

#if defined(Q_OS_LINUX)

#include <QFileInfo>

#include "installerformat.h"
#include "platforminstall.h"

// A Linux installation updates itself only when it runs from a single
// relocatable image file (the AppImage runtime names it in $APPIMAGE); every
// other installation belongs to the system's package manager.
namespace PlatformInstall {
namespace {

QString imagePath()
{
    return QString::fromLocal8Bit(qgetenv("APPIMAGE"));
}

} // namespace

Status preflight()
{
    const QString path = imagePath();
    if (path.isEmpty() || !QFileInfo(path).isAbsolute() || !QFileInfo(path).isFile())
        return Status::failure(
            QStringLiteral("This installation of Zentora cannot update itself: updates come "
                           "from the system's package manager."));
    return Status();
}

Status install(const QByteArray& verified, const QString&, const ExitHook&)
{
    if (Status s = preflight(); !s)
        return s;
    if (InstallerFormat::detect(verified) != InstallerFormat::Kind::AppImage)
        return Status::failure(InstallerFormat::invalidFormat);
    return InstallerFormat::replaceImageFile(imagePath(), verified);
}

} // namespace PlatformInstall

#endif
