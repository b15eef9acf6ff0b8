/*
 * Forwards each zip operation to the function table that the zip module exports, and loads the
 * module once, on first use. Without the table, every call fails with the same bilingual text
 * carrying the loader's reason, and unavailable returns that text.
 */
#include "ziparchive.h"

#include "modules.h"

namespace {

struct ZipModule
{
    QString error;
    const Zip::Api* api = nullptr;

    ZipModule()
    {
        // A missing module or symbol leaves api null, with whatever reason Modules::symbol wrote
        // into error; the returned table is kept for the process's life.
        if (auto entry = reinterpret_cast<Zip::ApiFunction>(Modules::symbol(Zip::moduleFile, Zip::apiSymbol, error)))
            api = entry();
    }
};

const ZipModule& zipModule()
{
    // A function-local static is initialised only once, even when several threads make the first
    // call, so the module is loaded at most once.
    static const ZipModule module; // thread-safe: exports run on workers
    return module;
}

QString unavailableText()
{
    return QStringLiteral("压缩功能不可用 Zip support is unavailable: ") + zipModule().error;
}

} // namespace

std::optional<QString> Zip::unavailable()
{
    if (zipModule().api)
        return std::nullopt;
    return unavailableText();
}

Result<QByteArray> Zip::write(const QList<Entry>& entries, const std::function<void(double)>& progress,
                              const std::function<bool()>& cancelled)
{
    if (const Api* api = zipModule().api)
        return api->write(entries, progress, cancelled);
    return Result<QByteArray>::failure(unavailableText());
}

Result<QList<std::optional<QByteArray>>> Zip::readEntries(const QByteArray& archive, const QList<QByteArray>& names,
                                                          qint64 maxEntryBytes)
{
    if (const Api* api = zipModule().api)
        return api->readEntries(archive, names, maxEntryBytes);
    return Result<QList<std::optional<QByteArray>>>::failure(unavailableText());
}

Result<QStringList> Zip::extract(const QByteArray& archive, const QString& folder, qint64 maxTotalBytes)
{
    if (const Api* api = zipModule().api)
        return api->extract(archive, folder, maxTotalBytes);
    return Result<QStringList>::failure(unavailableText());
}
