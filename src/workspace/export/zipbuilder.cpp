#include "zipbuilder.h"

#include <zip.h>

#include <memory>

namespace {

struct ProgressState
{
    const ExportProgress* progress;
    qsizetype from;
    qsizetype total;
};

void onProgress(zip_t*, double fraction, void* state)
{
    const auto* s = static_cast<ProgressState*>(state);
    (*s->progress)(s->from + qsizetype(double(s->total - s->from) * fraction), s->total);
}

int onCancel(zip_t*, void* state)
{
    return static_cast<ProgressState*>(state)->progress->cancelled() ? 1 : 0;
}

QString zipError(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

struct SourceFree
{
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

} // namespace

void ZipBuilder::add(const QString& name, QByteArray bytes, Method method)
{
    m_entries.append(Entry{name, std::move(bytes), method});
}

Result<QByteArray> ZipBuilder::finish(const ExportProgress& progress, qsizetype from, qsizetype total) const
{
    using R = Result<QByteArray>;
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        return R::failure(zipError(&error));
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!archive)
        return R::failure(zipError(&error));
    // The archive writes into the buffer when it closes; keep the buffer for reading it back.
    zip_source_keep(buffer.get());
    for (const Entry& e : m_entries) {
        // The archive reads the bytes at close, so they stay owned by m_entries until then.
        zip_source_t* data = zip_source_buffer(archive, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        const QByteArray name = e.name.toUtf8();
        const zip_int64_t index = data ? zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (data)
                zip_source_free(data);
            const QString why = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            return R::failure(why);
        }
        zip_set_file_compression(archive, zip_uint64_t(index),
                                 e.method == Method::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    ProgressState state{&progress, from, total};
    zip_register_progress_callback_with_state(archive, 0.01, onProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(archive, onCancel, nullptr, &state);
    if (zip_close(archive) < 0) {
        const QString why =
            progress.cancelled() ? exportCancelledText() : QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return R::failure(why);
    }
    zip_source_t* src = buffer.get();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(src, &st) < 0 || zip_source_open(src) < 0)
        return R::failure(QStringLiteral("the archive could not be read back"));
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(src, bytes.data(), st.size);
    zip_source_close(src);
    if (read != zip_int64_t(st.size))
        return R::failure(QStringLiteral("the archive could not be read back"));
    return bytes;
}
