#include "exportwriters.h"
#include "zipbuilder.h"

Result<QByteArray> writeSourceArchive(const QString& bookTitle, const QList<SourceFile>& files,
                                      const ExportProgress& progress)
{
    // Unpacking gives one folder named after the book, as it lies on disk.
    ZipBuilder zip;
    for (const SourceFile& f : files)
        zip.add(bookTitle + QLatin1Char('/') + f.rel, f.bytes);
    return zip.finish(progress, 0, qMax<qsizetype>(1, files.size()));
}
