#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "exportbook.h"
#include "host/ziparchive.h"

// A zip archive built in memory (host/ziparchive.h), handed back as bytes so
// the caller writes it atomically. Entries keep the order they were added in.
class ZipBuilder
{
public:
    enum class Method
    {
        Deflate,
        Store, // uncompressed (an EPUB's `mimetype` must be)
    };
    void add(const QString& name, QByteArray bytes, Method method = Method::Deflate);
    // The archive; compression runs here and reports its share of `progress`
    // from `from` to `total`.
    Result<QByteArray> finish(const ExportProgress& progress, qsizetype from, qsizetype total) const;

private:
    QList<Zip::Entry> m_entries;
};
