/*
 * Describes the running system as the manifest names it: the operating system and installer kind
 * come from compile-time checks, and the architecture comes from Qt's CPU name, mapped onto the
 * manifest's spelling. keys lists the lookup keys with the more specific one first.
 */
#include "platformtarget.h"

#include <QSysInfo>

QStringList PlatformTarget::keys() const
{
    QStringList out;
    // Without an installer kind (the macOS case), only the platform key is listed; on 64-bit
    // Windows the list is "windows-x86_64-nsis", then "windows-x86_64".
    if (!installerKind.isEmpty())
        out.append(platformKey() + u'-' + installerKind);
    out.append(platformKey());
    return out;
}

Result<PlatformTarget> PlatformTarget::current()
{
    PlatformTarget t;
#if defined(Q_OS_WIN)
    t.os = QStringLiteral("windows");
    t.installerKind = QStringLiteral("nsis");
#elif defined(Q_OS_LINUX)
    t.os = QStringLiteral("linux");
    t.installerKind = QStringLiteral("appimage");
#elif defined(Q_OS_MACOS)
    t.os = QStringLiteral("darwin");
#else
    return Result<PlatformTarget>::failure(QStringLiteral(
        "Unsupported operating system: updates are offered for windows, linux and darwin only"));
#endif
    const QString cpu = QSysInfo::currentCpuArchitecture();
    // Qt's "arm64", "i386" and "arm" become "aarch64", "i686" and "armv7"; any other architecture
    // fails.
    if (cpu == QLatin1String("x86_64"))
        t.arch = QStringLiteral("x86_64");
    else if (cpu == QLatin1String("arm64"))
        t.arch = QStringLiteral("aarch64");
    else if (cpu == QLatin1String("i386"))
        t.arch = QStringLiteral("i686");
    else if (cpu == QLatin1String("arm"))
        t.arch = QStringLiteral("armv7");
    else
        return Result<PlatformTarget>::failure(
            QStringLiteral("Unsupported processor architecture %1: updates are offered for x86_64, aarch64, "
                           "i686 and armv7 only")
                .arg(cpu));
    return t;
}
