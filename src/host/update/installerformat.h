#pragma once

#include <QByteArray>
#include <QString>

#include "host/status.h"

// Recognising a verified download as an installer, by its first bytes. Only
// bytes whose signature was checked are ever passed here.
namespace InstallerFormat {

inline const QString invalidFormat = QStringLiteral("invalid updater binary format");
inline const QString notInArchive = QStringLiteral("binary for the current target not found in the archive");

enum class Kind
{
    Zip,
    SetupProgram,
    WindowsInstaller,
    AppImage,
    Unknown
};

Kind detect(const QByteArray& bytes);

// A Windows installer ready to start: a setup program or an installer package.
struct WindowsInstaller
{
    bool isPackage = false; // .msi, run by the system's installer program
    QString path;
};

// Places a Windows download in `folder`: a ZIP archive is unpacked there and
// its first entry ending in ".exe" or ".msi" chosen; a setup program or an
// installer package is written as it is. Refuses any other format and any
// archive with an entry that would land outside `folder`.
Result<WindowsInstaller> prepareWindowsInstaller(const QByteArray& bytes, const QString& folder);

// Unpacks a ZIP archive held in memory into `folder`; answers the entry
// names in archive order. Every name is checked before anything is written.
Result<QStringList> extractZip(const QByteArray& bytes, const QString& folder);

// Replaces the image file at `imagePath` by `bytes` atomically: a temporary
// file beside it, executable like the old one, renamed over it.
Status replaceImageFile(const QString& imagePath, const QByteArray& bytes);

} // namespace InstallerFormat
