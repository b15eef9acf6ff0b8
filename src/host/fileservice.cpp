/*
 * Runs each file operation in two steps. First the permission set must allow the operation under
 * the "fs" command and allow the path. Then the code acts on the cleaned path the set returns, not
 * on the caller's text. Writes go through QSaveFile. Listings on Unix read each entry's type from
 * the folder itself. FolderReader reads many files below one checked folder with a lighter check
 * per file. Error messages name the path as the caller wrote it.
 */
#include "fileservice.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "permissionset.h"

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The operation is checked first, so a refused operation reports its own error even for an allowed
// path; on success the value is the path as the set cleaned it.
Result<QString> FileService::allowed(const char* operation, const QString& path) const
{
    if (auto acl = m_permissions.checkCommand(QStringLiteral("fs"), QLatin1String(operation)); !acl)
        return Result<QString>::failure(acl.error());
    return m_permissions.checkPath(path);
}

Result<bool> FileService::exists(const QString& path) const
{
    auto p = allowed("exists", path);
    if (!p)
        return Result<bool>::failure(p.error());
    // QFileInfo::exists follows links, so a dangling link would not count; isSymLink adds it, and
    // a link to nothing still exists.
    return QFileInfo::exists(p.value()) || QFileInfo(p.value()).isSymLink();
}

Result<qint64> FileService::modifiedTime(const QString& path) const
{
    auto p = allowed("exists", path);
    if (!p)
        return Result<qint64>::failure(p.error());
    const QDateTime time = QFileInfo(p.value()).lastModified();
    // A path that does not exist gives an invalid time, reported as a missing file.
    if (!time.isValid())
        return Result<qint64>::failure(QStringLiteral("no such file: %1").arg(path));
    return time.toMSecsSinceEpoch();
}

Status FileService::mkdir(const QString& path, bool recursive) const
{
    auto p = allowed("mkdir", path);
    if (!p)
        return p.status();
    QDir dir;
    // An existing folder satisfies a recursive call, as mkdir -p does, but fails a plain one.
    if (QFileInfo(p.value()).isDir())
        return recursive ? Status() : Status::failure(QStringLiteral("folder exists: %1").arg(path));
    const bool ok = recursive ? dir.mkpath(p.value()) : dir.mkdir(p.value());
    if (!ok)
        return Status::failure(QStringLiteral("could not create folder: %1").arg(path));
    return {};
}

Result<QList<FileService::Entry>> FileService::readDir(const QString& path) const
{
    using R = Result<QList<Entry>>;
    auto p = allowed("read_dir", path);
    if (!p)
        return R::failure(p.error());
#ifdef Q_OS_UNIX
    // The entry's type as the folder records it; only a link (or an entry
    // of unknown type) is looked at further, to learn where it leads. A book
    // of thousands of chapters is listed on every refresh: a stat per entry
    // was most of it.
    DIR* dir = ::opendir(QFile::encodeName(p.value()).constData());
    if (!dir)
        return R::failure(QStringLiteral("no such folder: %1").arg(path));
    const int fd = ::dirfd(dir);
    QList<Entry> entries;
    while (const dirent* d = ::readdir(dir)) {
        const char* name = d->d_name;
        // Skips only the exact names "." and ".."; other names starting with a dot, such as
        // ".git", are listed.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isLink = d->d_type == DT_LNK;
        bool isDir = d->d_type == DT_DIR;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW makes a link show as a link here; where it leads is learned by the
        // second fstatat below.
        if (d->d_type == DT_UNKNOWN && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            isLink = S_ISLNK(st.st_mode);
            isDir = S_ISDIR(st.st_mode);
        }
        // A link is taken as what it leads to; one that leads nowhere as itself.
        if (isLink)
            isDir = ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        // Decoded with the platform's file-name encoding, the reverse of encodeName used to open
        // the folder.
        entries.append({QFile::decodeName(name), isDir, isLink});
    }
    ::closedir(dir);
    return entries;
#else
    QDir dir(p.value());
    if (!dir.exists())
        return R::failure(QStringLiteral("no such folder: %1").arg(path));
    const auto infos = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QList<Entry> entries;
    entries.reserve(infos.size());
    for (const auto& info : infos)
        entries.append({info.fileName(), info.isDir(), info.isSymbolicLink() || info.isJunction()});
    return entries;
#endif
}

Result<QByteArray> FileService::readFile(const QString& path) const
{
    auto p = allowed("read_file", path);
    if (!p)
        return Result<QByteArray>::failure(p.error());
    QFile f(p.value());
    if (!f.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(f.errorString());
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Result<QByteArray>::failure(f.errorString());
    return bytes;
}

Result<FileService::FolderReader> FileService::folderReader(const QString& folder) const
{
    // Reading files below a folder needs the "read_file" operation and permission for the folder
    // itself.
    auto p = allowed("read_file", folder);
    if (!p)
        return Result<FolderReader>::failure(p.error());
    // Resolved once here; each later readFile joins its relative path onto this real path, so no
    // per-file resolution is needed.
    const QString real = PermissionSet::realPath(p.value());
    if (!QFileInfo(real).isDir())
        return Result<FolderReader>::failure(QStringLiteral("no such folder: %1").arg(folder));
    return FolderReader(m_permissions, p.value(), real);
}

Result<QByteArray> FileService::FolderReader::readFile(const QString& rel) const
{
    using R = Result<QByteArray>;
    // Example: "a/b.txt" passes, while "", "/a", "a/", "a//b", "./a" and "a/../b" each give an
    // empty, "." or ".." step and are refused before any disk access.
    const QStringList steps = rel.split(QLatin1Char('/'));
    if (rel.isEmpty() || steps.contains(QString()) || steps.contains(QStringLiteral(".")) ||
        steps.contains(QStringLiteral("..")))
        return R::failure(QStringLiteral("unsafe path: %1").arg(rel));
    const QString real = m_real + QLatin1Char('/') + rel;
    // When the folder's permission already covers everything below it, the per-file pattern check
    // is skipped.
    if (!m_allowsAll) {
        if (auto allowed = m_permissions->checkResolved(m_cleaned + QLatin1Char('/') + rel, real); !allowed)
            return R::failure(allowed.error());
    }
#ifdef Q_OS_UNIX
    // Not following a link that took the file's place since the listing; one
    // read of the size the file has, then to its end.
    const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return R::failure(QStringLiteral("could not open %1: %2").arg(rel, qt_error_string(errno)));
    QByteArray bytes;
    struct stat st
    {
    };
    // Refuses folders, devices and pipes, so only a regular file's size is used for the first
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return R::failure(QStringLiteral("not a file: %1").arg(rel));
    }
    bool ok = true;
    {
        // The buffer starts at the file's size and grows by 4096 whenever it fills. Example: a
        // 10-byte file reads 10 bytes and fills the buffer. The buffer grows to 4106, the next
        // read returns 0, and the truncate brings it back to 10.
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        for (;;) {
            if (got == bytes.size())
                bytes.resize(got + 4096);
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Zero means end of file; a negative result is a read error, and errno is kept for
                // the message.
                ok = n == 0;
                break;
            }
            got += n;
        }
        bytes.truncate(got);
    }
    const int error = errno;
    ::close(fd);
    if (!ok)
        return R::failure(QStringLiteral("could not read %1: %2").arg(rel, qt_error_string(error)));
    return bytes;
#else
    // Without O_NOFOLLOW on this path, a link in the file's place is refused by checking before
    // opening.
    if (QFileInfo(real).isSymLink())
        return R::failure(QStringLiteral("could not open %1: a link").arg(rel));
    QFile f(real);
    if (!f.open(QIODevice::ReadOnly))
        return R::failure(f.errorString());
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return R::failure(f.errorString());
    return bytes;
#endif
}

QString FileService::decodeText(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    // Only a mark at the very start is cut off; anywhere later it is decoded like any other
    // character.
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QString text = QString::fromUtf8(view);
    if (text.isNull())
        text = QLatin1String(""); // an empty file is empty text, not "no text"
    return text;
}

Result<QString> FileService::readTextFile(const QString& path) const
{
    auto p = allowed("read_text_file", path);
    if (!p)
        return Result<QString>::failure(p.error());
    QFile f(p.value());
    if (!f.open(QIODevice::ReadOnly))
        return Result<QString>::failure(f.errorString());
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Result<QString>::failure(f.errorString());
    return decodeText(bytes);
}

Status FileService::writeTextFile(const QString& path, const QString& text) const
{
    auto p = allowed("write_text_file", path);
    if (!p)
        return p.status();
    return replaceFile(p.value(), path, text.toUtf8());
}

Status FileService::writeFile(const QString& path, const QByteArray& bytes) const
{
    // Its own operation: the shipped set keeps refusing a general "write_file".
    auto p = allowed("save_export", path);
    if (!p)
        return p.status();
    return replaceFile(p.value(), path, bytes);
}

Status FileService::replaceFile(const QString& cleaned, const QString& path, const QByteArray& bytes)
{
    // Only `cleaned` is touched on disk; `path` appears only in error messages, so they show what
    // the caller asked for.
    const QFileInfo info(cleaned);
    // QSaveFile would replace a read-only file through its rename; refuse as a
    // plain write would.
    if (info.exists() && !info.isWritable())
        return Status::failure(QStringLiteral("permission denied: %1").arg(path));
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile f(cleaned);
    if (!f.open(QIODevice::WriteOnly))
        return Status::failure(f.errorString());
    // A short write cancels the save, so the temporary file is discarded and the old file stays;
    // the error text is read before cancelWriting.
    if (f.write(bytes) != bytes.size()) {
        const QString err = f.errorString();
        f.cancelWriting();
        return Status::failure(err);
    }
    if (!f.commit())
        return Status::failure(f.errorString());
    return {};
}

Status FileService::remove(const QString& path, bool recursive) const
{
    auto p = allowed("remove", path);
    if (!p)
        return p.status();
    const QFileInfo info(p.value());
    // A link to a folder falls through to QFile::remove, which deletes the link and not the folder
    // it leads to.
    if (info.isDir() && !info.isSymLink()) {
        QDir dir(p.value());
        const bool ok = recursive ? dir.removeRecursively() : dir.rmdir(p.value());
        return ok ? Status() : Status::failure(QStringLiteral("could not remove folder: %1").arg(path));
    }
    QFile f(p.value());
    if (!f.remove())
        return Status::failure(f.errorString());
    return {};
}

Status FileService::rename(const QString& from, const QString& to) const
{
    // Only the source needs the "rename" operation; the target is checked only as a path.
    auto a = allowed("rename", from);
    if (!a)
        return a.status();
    auto b = m_permissions.checkPath(to);
    if (!b)
        return b.status();
    if (!QDir().rename(a.value(), b.value()))
        return Status::failure(QStringLiteral("could not move %1 to %2").arg(from, to));
    return {};
}
