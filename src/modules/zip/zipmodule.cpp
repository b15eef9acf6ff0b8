// The zip module: archives in memory through libzip (host/ziparchive.h).
#include "host/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>

namespace {

// unique_ptr deleter for ArchivePtr: zip_discard frees the archive and drops any pending changes
// instead of writing them.
struct ZipCloser
{
    void operator()(zip_t* z) const { zip_discard(z); }
};
// Closes an entry opened with zip_fopen or zip_fopen_index when its unique_ptr leaves scope,
// including on every early return in readEntry and extract.
struct ZipFileCloser
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
// Drops one reference on a source; in write it releases the reference taken by zip_source_keep, or
// the only one if the open failed.
struct SourceFree
{
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using ArchivePtr = std::unique_ptr<zip_t, ZipCloser>;

// Carries pointers to write's callbacks through libzip's void* state argument; it lives on write's
// stack, so it is valid only during that write's zip_close.
struct WriteState
{
    const std::function<void(double)>* progress;
    const std::function<bool()>* cancelled;
};

// Forwards libzip's completion fraction, from 0.0 to 1.0, to the progress callback, skipped when
// that std::function is empty.
void onProgress(zip_t*, double fraction, void* state)
{
    const auto* s = static_cast<WriteState*>(state);
    if (*s->progress)
        (*s->progress)(fraction);
}

// Returns 1 to make libzip abort the close when the cancellation callback exists and reports true;
// an empty callback never cancels.
int onCancel(zip_t*, void* state)
{
    const auto* s = static_cast<WriteState*>(state);
    return *s->cancelled && (*s->cancelled)() ? 1 : 0;
}

// Builds a new archive in memory: a growable buffer source backs the archive, each entry is queued
// from its bytes, and zip_close compresses and writes everything into the buffer, which is then
// copied out. Every failure, including a cancelled close, returns libzip's message.
Result<QByteArray> write(const QList<Zip::Entry>& entries, const std::function<void(double)>& progress,
                         const std::function<bool()>& cancelled)
{
    using R = Result<QByteArray>;
    zip_error_t error;
    zip_error_init(&error);
    // A null pointer with length 0 gives an empty, growable buffer source for the archive to write
    // into.
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return R::failure(why);
    }
    // ZIP_TRUNCATE starts from an empty archive; on success the archive owns the buffer's
    // reference, and on failure the unique_ptr frees it.
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!archive) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return R::failure(why);
    }
    zip_error_fini(&error);
    // The archive writes into the buffer when it closes; keep the buffer for reading it back.
    zip_source_keep(buffer.get());
    for (const Zip::Entry& e : entries) {
        // The archive reads the bytes at close, so they stay owned by `entries` until then.
        zip_source_t* data = zip_source_buffer(archive, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        const QByteArray name = e.name.toUtf8();
        // -1 when the data source could not be made, so both failures share the error path below.
        const zip_int64_t index = data ? zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_file_add does not take the source when it fails, so it is freed here before the
            // archive is discarded unwritten.
            if (data)
                zip_source_free(data);
            const QString why = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            return R::failure(why);
        }
        // store selects no compression, otherwise deflate; the level argument 0 means libzip's
        // default level.
        zip_set_file_compression(archive, zip_uint64_t(index), e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    WriteState state{&progress, &cancelled};
    // 0.01 asks for a progress call whenever progress has moved by at least 1%.
    zip_register_progress_callback_with_state(archive, 0.01, onProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(archive, onCancel, nullptr, &state);
    // A failed close leaves the archive open, so it is discarded; the kept buffer is still
    // released by the unique_ptr.
    if (zip_close(archive) < 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return R::failure(why);
    }
    zip_source_t* src = buffer.get();
    zip_stat_t st;
    zip_stat_init(&st);
    // After the close the buffer holds the finished archive; its stat gives the byte count, and it
    // must be opened before it can be read.
    if (zip_source_stat(src, &st) < 0 || zip_source_open(src) < 0)
        return R::failure(QStringLiteral("the archive could not be read back"));
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(src, bytes.data(), st.size);
    zip_source_close(src);
    if (read != zip_int64_t(st.size))
        return R::failure(QStringLiteral("the archive could not be read back"));
    return bytes;
}

// The archive held in `bytes` (which must outlive it), or libzip's reason.
Result<ArchivePtr> openArchive(const QByteArray& bytes, int flags)
{
    using R = Result<ArchivePtr>;
    zip_error_t error;
    zip_error_init(&error);
    // Flag 0: libzip reads the bytes in place and never frees them.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return R::failure(why);
    }
    // On success the archive owns the source, and ArchivePtr's zip_discard frees both.
    ArchivePtr archive(zip_open_from_source(source, flags, &error));
    if (!archive) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        // A failed open leaves the source with the caller, so it is freed here.
        zip_source_free(source);
        zip_error_fini(&error);
        return R::failure(why);
    }
    zip_error_fini(&error);
    return archive;
}

// The named entry's bytes, or nullopt when it is missing, reports no size, is larger than
// maxBytes, or cannot be read in full; the size check happens before anything is decompressed.
std::optional<QByteArray> readEntry(zip_t* archive, const char* name, qint64 maxBytes)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    if (stat.size > zip_uint64_t(maxBytes))
        return std::nullopt;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(archive, name, 0));
    if (!file)
        return std::nullopt;
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    qsizetype read = 0;
    // zip_fread may return fewer bytes than asked, so it loops (e.g. 100 bytes may come as 64 then
    // 36); 0 before the stat size is reached counts as truncated data.
    while (read < bytes.size()) {
        const zip_int64_t n = zip_fread(file.get(), bytes.data() + read, zip_uint64_t(bytes.size() - read));
        if (n <= 0)
            return std::nullopt;
        read += qsizetype(n);
    }
    return bytes;
}

// Opens the archive once, read-only, and looks up each name; the result matches names position by
// position, with nullopt for a missing or oversized entry, and only a failed open fails the whole
// call.
Result<QList<std::optional<QByteArray>>> readEntries(const QByteArray& bytes, const QList<QByteArray>& names,
                                                     qint64 maxEntryBytes)
{
    using R = Result<QList<std::optional<QByteArray>>>;
    auto archive = openArchive(bytes, ZIP_RDONLY);
    if (!archive)
        return R::failure(archive.error());
    QList<std::optional<QByteArray>> out;
    out.reserve(names.size());
    for (const QByteArray& name : names)
        out.append(readEntry(archive.value().get(), name.constData(), maxEntryBytes));
    return out;
}

// An entry name that stays inside the folder: relative, no "..", no drive
// letter, no back-slash tricks.
bool isSafeEntryName(const QString& name)
{
    // Rejects "", "/etc/x", "\\x" and any back-slash or NUL anywhere.
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(u'\\') ||
        name.contains(QChar(0)))
        return false;
    // A colon in second place marks a drive letter, as in "C:x" or "C:/x".
    if (name.size() >= 2 && name[1] == u':')
        return false;
    // Only whole parts equal to ".." count: "a/../b" is rejected, "a..b/c" is kept.
    const QStringList parts = name.split(u'/');
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// Unpacks every entry under folder and returns the names in archive order. All names are checked
// before anything is written, so one unsafe name writes nothing; after that, a failure leaves the
// files already written in place. Decompressed bytes are summed across all files against
// maxTotalBytes.
Result<QStringList> extract(const QByteArray& bytes, const QString& folder, qint64 maxTotalBytes)
{
    using R = Result<QStringList>;
    // ZIP_CHECKCONS asks libzip for stricter consistency checks while opening.
    auto opened = openArchive(bytes, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!opened)
        return R::failure(QStringLiteral("could not open the archive: %1").arg(opened.error()));
    zip_t* archive = opened.value().get();

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    QStringList names;
    for (zip_int64_t i = 0; i < count; ++i) {
        // ZIP_FL_ENC_GUESS returns the name as UTF-8 after guessing its encoding; a null name
        // becomes empty and is rejected below.
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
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
        // A name ending in '/' is a directory entry, so only the folder is made.
        if (name.endsWith(u'/')) {
            if (!root.mkpath(name))
                return R::failure(QStringLiteral("could not create %1").arg(target));
            continue;
        }
        // The parent of the entry, e.g. "a/b/c.txt" gives "a/b" and "c.txt" gives ".", which
        // mkpath accepts.
        if (!root.mkpath(QFileInfo(name).path()))
            return R::failure(QStringLiteral("could not create %1").arg(QFileInfo(target).path()));
        std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, zip_uint64_t(i), 0));
        if (!file)
            return R::failure(QStringLiteral("could not read %1 from the archive").arg(name));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return R::failure(QStringLiteral("could not write %1: %2").arg(target, out.errorString()));
        char buffer[64 * 1024];
        zip_int64_t n = 0;
        // The total grows per 64 KiB chunk, so an oversized entry stops as soon as the sum passes
        // the limit, before that chunk is written.
        while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
            total += n;
            // The message gives the limit in GiB, e.g. 1073741824 bytes is shown as 1.
            if (total > maxTotalBytes)
                return R::failure(QStringLiteral("the archive unpacks to more than %1 GiB")
                                      .arg(double(maxTotalBytes) / (1024.0 * 1024 * 1024)));
            if (out.write(buffer, n) != n)
                return R::failure(QStringLiteral("could not write %1: %2").arg(target, out.errorString()));
        }
        // 0 from zip_fread ends the loop normally, and a negative value is a read error.
        if (n < 0)
            return R::failure(QStringLiteral("could not read %1 from the archive").arg(name));
    }
    return names;
}

// The function table, in the order write, readEntries, extract.
const Zip::Api api{write, readEntries, extract};

} // namespace

// The module's entry point (host/ziparchive.h), the one symbol it exports.
extern "C" __attribute__((visibility("default"))) const Zip::Api* zentoraZipApi()
{
    // api has static storage, so the returned pointer stays valid for the program's lifetime.
    return &api;
}
