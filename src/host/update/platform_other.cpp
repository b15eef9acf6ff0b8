/*
 * Fallback for systems other than Linux and Windows: both entry points fail with the same message.
 */
#include <QtGlobal>

#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)

#include "platforminstall.h"

namespace PlatformInstall {

Status preflight()
{
    return Status::failure(QStringLiteral("Updating is not supported on this operating system."));
}

Status install(const QByteArray&, const QString&, const ExitHook&)
{
    return preflight();
}

} // namespace PlatformInstall

#endif
