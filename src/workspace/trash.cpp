/*
 * Keeps a book's trash in .zentora/trash. Each trashed file or folder sits there under a
 * "{ms}_{name}" name, beside a ".meta.json" sidecar that holds its original rel path, whether it
 * is a folder and, for a converted original, its encoding. freeTrashName() picks a name whose
 * entry and sidecar are both free, and sidecarText() writes the sidecar's JSON. readTrash() lists
 * the entries, filling them from the sidecars that parse.
 */
#include "trash.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "fileops.h"
#include "paths.h"

namespace {

using Json = nlohmann::ordered_json;

// nlohmann::json holds UTF-8 std::strings, so Qt strings pass through UTF-8 here and come back
// through QString::fromUtf8 when read.
std::string toStd(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

const QLatin1String sidecarSuffix(".meta.json");

} // namespace

QString trashFolderOf(const QString& book)
{
    return normalizePath(joinPath(book, QStringLiteral(".zentora/trash")));
}

bool isProtectedFromTrash(const QString& rel)
{
    // These are exact comparisons, so rel must be relative to the book, use forward slashes and
    // have no trailing slash for these records to be recognised.
    return rel == QLatin1String(".zentora") || rel == QLatin1String(".zentora/project.json") ||
           rel == QLatin1String(".zentora/chats.json") || rel == QLatin1String(".zentora/trash") ||
           rel.startsWith(QLatin1String(".zentora/trash/"));
}

QString freeTrashName(const FileOps& files, const QString& trash, qint64 ms, const QString& baseName)
{
    const QString safe = sanitizeName(baseName);
    // Two trashings of one name within a millisecond would share a name; move
    // the later one to the next free millisecond instead of replacing the first.
    for (qint64 t = ms;; ++t) {
        const QString name = QString::number(t) + QLatin1Char('_') + safe;
        const QString path = joinPath(trash, name);
        // Both the entry and its sidecar must be free, so a leftover sidecar is never taken over.
        // The loop has no upper bound and stops at the first free millisecond.
        if (!files.pathExists(path) && !files.pathExists(sidecarPath(path)))
            return name;
    }
}

QString sidecarPath(const QString& entryPath)
{
    return entryPath + sidecarSuffix;
}

QString sidecarText(const QString& rel, bool isDir, const QString& encoding)
{
    Json doc = Json::object();
    doc["rel"] = toStd(rel);
    doc["isDir"] = isDir;
    if (!encoding.isEmpty())
        doc["encoding"] = toStd(encoding);
    // The indent of -1 gives compact output. error_handler_t::replace writes invalid UTF-8 as
    // U+FFFD instead of throwing.
    const std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QList<TrashEntry> readTrash(const FileOps& files, const QString& trash)
{
    QList<TrashEntry> out;
    for (const auto& e : files.readDirEntries(trash)) {
        // Sidecars and hidden names are not entries, so a sidecar whose entry is gone is never
        // listed.
        if (e.name.endsWith(sidecarSuffix) || e.name.startsWith(QLatin1Char('.')))
            continue;
        TrashEntry entry;
        entry.name = e.name;
        entry.path = normalizePath(joinPath(trash, e.name));
        // These defaults come from the listing and stand when the sidecar is missing or lacks a
        // key; rel falls back to the trash name.
        entry.rel = e.name;
        entry.isDir = e.isDir;
        if (auto text = files.readText(sidecarPath(entry.path))) {
            const QByteArray utf8 = text->toUtf8();
            // Parsing without exceptions turns malformed JSON into a discarded value, which leaves
            // the defaults in place. Each key is taken only if it has the expected type.
            const Json doc = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
            if (!doc.is_discarded() && doc.is_object()) {
                if (auto rel = doc.find("rel"); rel != doc.end() && rel->is_string()) {
                    const auto& s = rel->get_ref<const std::string&>();
                    entry.rel = QString::fromUtf8(s.data(), qsizetype(s.size()));
                }
                if (auto isDir = doc.find("isDir"); isDir != doc.end() && isDir->is_boolean())
                    entry.isDir = isDir->get<bool>();
                if (auto encoding = doc.find("encoding"); encoding != doc.end() && encoding->is_string()) {
                    const auto& s = encoding->get_ref<const std::string&>();
                    entry.encoding = QString::fromUtf8(s.data(), qsizetype(s.size()));
                }
            }
        }
        out.append(std::move(entry));
    }
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    // Names sort in descending order. Because they begin with the millisecond number, later
    // trashings come first as long as the numbers have the same digit count. stable_sort keeps
    // listing order for equal names.
    std::stable_sort(out.begin(), out.end(), [&](const TrashEntry& a, const TrashEntry& b) {
        return collator.compare(a.name, b.name) > 0;
    });
    return out;
}
