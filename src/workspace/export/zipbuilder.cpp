/*
 * Collects entries in memory, then has Zip::write compress them in finish, mapping the writer's
 * fraction of work onto the caller's progress range.
 */
#include "zipbuilder.h"

void ZipBuilder::add(const QString& name, QByteArray bytes, Method method)
{
    m_entries.append(Zip::Entry{name, std::move(bytes), method == Method::Store});
}

Result<QByteArray> ZipBuilder::finish(const ExportProgress& progress, qsizetype from, qsizetype total) const
{
    // The writer's fraction is scaled onto the span from `from` to `total`: with from 40 and total
    // 100, a fraction of 0.5 reports 70 of 100.
    const auto report = [&](double fraction) { progress(from + qsizetype(double(total - from) * fraction), total); };
    Result<QByteArray> archive = Zip::write(m_entries, report, [&progress] { return progress.cancelled(); });
    // A failure that comes with a cancel request is answered with the export-cancelled text
    // instead of the writer's own error.
    if (!archive && progress.cancelled())
        return Result<QByteArray>::failure(exportCancelledText());
    return archive;
}
