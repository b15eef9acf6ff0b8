#include "installerformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

#include <zip.h>

namespace InstallerFormat {
namespace {

constexpr qint64 maxExtractedBytes = qint64(4) * 1024 * 1024 * 1024;

// An entry name that stays inside the folder: relative, no "..", no drive
// letter, no back-slash tricks.
bool isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(u'\\') ||
        name.contains(QChar(0)))
        return false;
    if (name.size() >= 2 && name[1] == u':')
        return false;
    const QStringList parts = name.split(u'/');
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

struct ZipCloser
{
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

Status writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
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
    return Kind::Unknown;
}

Result<QStringList> extractZip(const QByteArray& bytes, const QString& folder)
{
    using R = Result<QStringList>;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return R::failure(QStringLiteral("could not read the archive"));
    }
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_source_free(source);
        zip_error_fini(&error);
        return R::failure(QStringLiteral("could not open the archive: %1").arg(why));
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    QStringList names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!isSafeEntryName(name))
            return R::failure(QStringLiteral("the archive contains an unsafe entry path: %1").arg(name));
        names.append(name);
    }

    const QDir root(folder);
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString& name = names[i];
        const QString target = root.filePath(name);
        if (name.endsWith(u'/')) {
            if (!root.mkpath(name))
                return R::failure(QStringLiteral("could not create %1").arg(target));
            continue;
        }
        if (!root.mkpath(QFileInfo(name).path()))
            return R::failure(QStringLiteral("could not create %1").arg(QFileInfo(target).path()));
        std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!file)
            return R::failure(QStringLiteral("could not read %1 from the archive").arg(name));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return R::failure(QStringLiteral("could not write %1: %2").arg(target, out.errorString()));
        char buffer[64 * 1024];
        zip_int64_t n = 0;
        while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
            total += n;
            if (total > maxExtractedBytes)
                return R::failure(QStringLiteral("the archive unpacks to more than 4 GiB"));
            if (out.write(buffer, n) != n)
                return R::failure(QStringLiteral("could not write %1: %2").arg(target, out.errorString()));
        }
        if (n < 0)
            return R::failure(QStringLiteral("could not read %1 from the archive").arg(name));
    }
    return names;
}

Result<WindowsInstaller> prepareWindowsInstaller(const QByteArray& bytes, const QString& folder)
{
    using R = Result<WindowsInstaller>;
    const QDir root(folder);
    switch (detect(bytes)) {
    case Kind::Zip: {
        auto names = extractZip(bytes, folder);
        if (!names)
            return R::failure(names.error());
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
    if (!old.isFile())
        return Status::failure(QStringLiteral("the program image %1 does not exist").arg(imagePath));
    QSaveFile out(imagePath);
    if (!out.open(QIODevice::WriteOnly))
        return Status::failure(
            QStringLiteral("could not write beside %1: %2").arg(imagePath, out.errorString()));
    if (out.write(bytes) != bytes.size()) {
        const QString why = out.errorString();
        out.cancelWriting();
        return Status::failure(QStringLiteral("could not write %1: %2").arg(imagePath, why));
    }
    // The new image must stay runnable: keep the old permissions and make sure
    // whoever may read it may also run it.
    QFileDevice::Permissions perms = old.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner;
    if (perms & QFileDevice::ReadGroup)
        perms |= QFileDevice::ExeGroup;
    if (perms & QFileDevice::ReadOther)
        perms |= QFileDevice::ExeOther;
    if (!out.setPermissions(perms)) {
        out.cancelWriting();
        return Status::failure(QStringLiteral("could not make the new image executable"));
    }
    if (!out.commit())
        return Status::failure(QStringLiteral("could not replace %1: %2").arg(imagePath, out.errorString()));
    return Status();
}

} // namespace InstallerFormat
