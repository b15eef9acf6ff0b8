/*
 * Recognises a downloaded installer by its leading bytes and puts it on disk. detect picks a kind
 * from magic prefixes. prepareWindowsInstaller uses detect to unpack a ZIP under a 4 GiB bound, or
 * to write a setup program or package under a fixed name. replaceImageFile swaps an image file
 * atomically and keeps it executable.
 */
#include "installerformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "host/ziparchive.h"

namespace InstallerFormat {
namespace {

// 4 * 1024 * 1024 * 1024 = 4 GiB, computed in qint64 because the value overflows a 32-bit int.
constexpr qint64 maxExtractedBytes = qint64(4) * 1024 * 1024 * 1024;

Status writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Truncate drops older content; a short write counts as a failure.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return Status::failure(QStringLiteral("could not write %1: %2").arg(path, f.errorString()));
    return Status();
}

} // namespace

Kind detect(const QByteArray& bytes)
{
    if (bytes.startsWith("PK\x03\x04"))
        return Kind::Zip;
    if (bytes.startsWith("MZ"))
        return Kind::SetupProgram;
    if (bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return Kind::WindowsInstaller;
    // An ELF file carrying the AppImage type 2 magic at offset 8.
    if (bytes.size() > 64 &&
        bytes.startsWith("\x7f"
                         "ELF") &&
        bytes.mid(8, 3) == QByteArray("AI\x02", 3))
        return Kind::AppImage;
    // Empty input lands here, as does an ELF file of 64 bytes or fewer.
    return Kind::Unknown;
}

Result<QStringList> extractZip(const QByteArray& bytes, const QString& folder)
{
    return Zip::extract(bytes, folder, maxExtractedBytes);
}

Result<WindowsInstaller> prepareWindowsInstaller(const QByteArray& bytes, const QString& folder)
{
    using R = Result<WindowsInstaller>;
    const QDir root(folder);
    switch (detect(bytes)) {
    case Kind::Zip: {
        // The whole archive is written before the search, so entries stay on disk even when no
        // installer is found.
        auto names = extractZip(bytes, folder);
        if (!names)
            return R::failure(names.error());
        // Entries are scanned in archive order, case-insensitively, so "Setup.EXE" wins over a
        // later "x.msi".
        for (const QString& name : names.value()) {
            const bool exe = name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
            const bool msi = name.endsWith(QLatin1String(".msi"), Qt::CaseInsensitive);
            if (exe || msi)
                return WindowsInstaller{msi, root.filePath(name)};
        }
        return R::failure(notInArchive);
    }
    case Kind::SetupProgram: {
        const QString path = root.filePath(QStringLiteral("setup.exe"));
        if (Status s = writeFile(path, bytes); !s)
            return R::failure(s.error());
        return WindowsInstaller{false, path};
    }
    case Kind::WindowsInstaller: {
        const QString path = root.filePath(QStringLiteral("installer.msi"));
        if (Status s = writeFile(path, bytes); !s)
            return R::failure(s.error());
        return WindowsInstaller{true, path};
    }
    case Kind::AppImage:
    case Kind::Unknown:
        break;
    }
    return R::failure(invalidFormat);
}

Status replaceImageFile(const QString& imagePath, const QByteArray& bytes)
{
    const QFileInfo old(imagePath);
    // The old file must exist, because its permissions are carried onto the new one.
    if (!old.isFile())
        return Status::failure(QStringLiteral("the program image %1 does not exist").arg(imagePath));
    QSaveFile out(imagePath);
    if (!out.open(QIODevice::WriteOnly))
        return Status::failure(
            QStringLiteral("could not write beside %1: %2").arg(imagePath, out.errorString()));
    if (out.write(bytes) != bytes.size()) {
        // The error text is read before cancelWriting, which discards the temporary file.
        const QString why = out.errorString();
        out.cancelWriting();
        return Status::failure(QStringLiteral("could not write %1: %2").arg(imagePath, why));
    }
    // The new image must stay runnable: keep the old permissions and make sure
    // whoever may read it may also run it.
    QFileDevice::Permissions perms = old.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner;
    // For example, rw-r--r-- becomes rwxr-xr-x: the owner always gains execute, and group and
    // others gain it where they can read.
    if (perms & QFileDevice::ReadGroup)
        perms |= QFileDevice::ExeGroup;
    if (perms & QFileDevice::ReadOther)
        perms |= QFileDevice::ExeOther;
    // On failure the temporary file is discarded and the old image stays untouched.
    if (!out.setPermissions(perms)) {
        out.cancelWriting();
        return Status::failure(QStringLiteral("could not make the new image executable"));
    }
    // commit renames the temporary file over the old image; if it fails, the old image stays in
    // place.
    if (!out.commit())
        return Status::failure(QStringLiteral("could not replace %1: %2").arg(imagePath, out.errorString()));
    return Status();
}

} // namespace InstallerFormat
