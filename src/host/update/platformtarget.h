#pragma once

#include <QString>
#include <QStringList>

#include "host/status.h"

// The system a release is chosen for: the platform key is "{os}-{arch}", and
// the variant with the installer kind the program was packaged as is
// "{os}-{arch}-{kind}".
struct PlatformTarget
{
    QString os;            // "windows", "linux", "darwin"
    QString arch;          // "x86_64", "aarch64", "i686", "armv7"
    QString installerKind; // "nsis" on Windows, "appimage" on Linux

    QString platformKey() const { return os + u'-' + arch; }
    // The keys looked up in a manifest's `platforms`, the more specific first.
    QStringList keys() const;

    // The running system; fails on an unsupported operating system or
    // processor architecture.
    static Result<PlatformTarget> current();
};
