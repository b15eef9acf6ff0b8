#include "legacybook.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "fileops.h"
#include "paths.h"

namespace {

using Json = nlohmann::ordered_json;

QString text(const Json& v)
{
    if (!v.is_string())
        return {};
    const auto& s = v.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Ids may be numbers or strings; compare them by their JSON text.
QString idKey(const Json& v)
{
    return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool isFolderKind(const Json& item)
{
    const auto kind = item.find("kind");
    if (kind == item.end())
        return false;
    const QString k = text(*kind);
    return k == QLatin1String("folder") || k == QLatin1String("volume");
}

qint64 goalWordsOf(const Json& doc)
{
    const auto book = doc.find("book");
    if (book == doc.end() || !book->is_object())
        return 0;
    const auto goal = book->find("goalWords");
    if (goal == book->end() || !goal->is_number())
        return 0;
    const double d = goal->get<double>();
    return std::isfinite(d) && d > 0 ? qint64(d) : 0;
}

QString fromStd(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Whether `path` exists as a folder (false when missing or a file).
bool isFolder(const FileOps& files, const QString& path)
{
    const QString name = baseName(path);
    const auto entries = files.readDirEntries(parentPath(path));
    return std::any_of(entries.begin(), entries.end(),
                       [&](const DirEntry& e) { return e.isDir && e.name == name; });
}

// Identity of a conversation: its id, or the whole record when it has none.
QString sessionKey(const Json& session)
{
    if (session.is_object()) {
        if (auto id = session.find("id"); id != session.end() && !id->is_null())
            return QStringLiteral("id:") + idKey(*id);
    }
    return QStringLiteral("all:") + idKey(session);
}

// Puts the converted conversations into `.zentora/chats.json`. An existing
// file keeps everything it holds and gains only the conversations it lacks;
// one that cannot be read as conversations is left alone.
Status mergeSessions(const FileOps& files, const QString& book, const Json& sessions)
{
    const QString chatsPath = joinPath(book, QStringLiteral(".zentora/chats.json"));
    Json chats = Json::object();
    chats["sessions"] = Json::array();
    if (files.pathExists(chatsPath)) {
        const auto text = files.readText(chatsPath);
        if (!text)
            return Status::failure(QStringLiteral("cannot read %1").arg(chatsPath));
        const QByteArray utf8 = text->toUtf8();
        chats = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
        if (chats.is_discarded() || !chats.is_object())
            return Status::failure(QStringLiteral("not a conversations file: %1").arg(chatsPath));
        if (auto list = chats.find("sessions"); list == chats.end())
            chats["sessions"] = Json::array();
        else if (!list->is_array())
            return Status::failure(QStringLiteral("not a conversations file: %1").arg(chatsPath));
    }
    Json& list = chats["sessions"];
    QSet<QString> known;
    for (const auto& s : list)
        known.insert(sessionKey(s));
    bool added = false;
    for (const auto& s : sessions) {
        if (known.contains(sessionKey(s)))
            continue;
        known.insert(sessionKey(s));
        list.push_back(s);
        added = true;
    }
    if (!added)
        return Status();
    const std::string dumped = chats.dump(2, ' ', false, Json::error_handler_t::replace);
    return files.writeText(chatsPath, fromStd(dumped));
}

} // namespace

std::optional<LegacyConversion> convertLegacyNodes(const FileOps& files, const QString& book,
                                                   const QByteArray& projectJson, const QString& today)
{
    const Json doc = Json::parse(projectJson.constBegin(), projectJson.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return std::nullopt;
    const auto nodes = doc.find("nodes");
    if (nodes == doc.end() || !nodes->is_array())
        return std::nullopt;

    QList<const Json*> items;
    QHash<QString, const Json*> byId;
    for (const auto& item : *nodes) {
        if (!item.is_object())
            continue;
        if (auto trashed = item.find("trashed");
            trashed != item.end() && trashed->is_boolean() && trashed->get<bool>())
            continue;
        items.append(&item);
        if (auto id = item.find("id"); id != item.end())
            byId.insert(idKey(*id), &item);
    }

    const auto nameOf = [](const Json& item) {
        const auto name = item.find("name");
        return sanitizeName(name == item.end() ? QString() : text(*name));
    };

    // Every item gets a place that replaces nothing: a name already given
    // to another item of the record, a file of the book with other content,
    // or a file where a folder goes, moves the item to the next free name.
    // A file that already holds the item's text, or a folder, is taken as is,
    // so converting the same record again finds its own work and writes nothing.
    QSet<QString> assigned;               // rel paths given out, in lower case
    QHash<const Json*, QString> placeOf;  // the item's rel path (texts: with extension)
    QHash<const Json*, QString> folderOf; // where the item's children go
    QSet<const Json*> resolving;
    bool failed = false;

    std::function<QString(const Json*)> place = [&](const Json* item) -> QString {
        if (auto known = folderOf.constFind(item); known != folderOf.cend())
            return *known;
        resolving.insert(item);
        QString parentRel;
        if (auto parent = item->find("parentId"); parent != item->end() && !parent->is_null()) {
            // A missing, trashed or circular parent puts the item at the top.
            const Json* next = byId.value(idKey(*parent));
            if (next && !resolving.contains(next))
                parentRel = place(next);
        }
        const auto relFor = [&](const QString& name) {
            return parentRel.isEmpty() ? name : parentRel + u'/' + name;
        };
        const bool dir = isFolderKind(*item);
        QString name = nameOf(*item);
        QString body;
        if (!dir) {
            if (!hasChapterSuffix(name))
                name += QLatin1String(".md");
            const auto content = item->find("content");
            body = content == item->end() ? QString() : text(*content);
        }
        name = nextFreeName(name, dir, [&](const QString& candidate) {
            const QString rel = relFor(candidate);
            if (assigned.contains(rel.toLower()))
                return true;
            const QString path = joinPath(book, rel);
            if (!files.pathExists(path))
                return false;
            if (dir)
                return !isFolder(files, path);
            if (isFolder(files, path))
                return true;
            return files.readText(path) != std::optional<QString>(body);
        });
        const QString rel = relFor(name);
        assigned.insert(rel.toLower());
        const QString path = joinPath(book, rel);
        Status made;
        if (dir)
            made = files.makeDir(path);
        else if (!files.pathExists(path))
            made = files.writeText(path, body);
        if (!made) {
            failed = true;
            qWarning().noquote() << "[bookStore] convert record failed" << made.error();
        }
        placeOf.insert(item, rel);
        // A text's children go into a folder of its name without the extension.
        const QString children = dir ? rel : relFor(nameOf(*item));
        folderOf.insert(item, children);
        resolving.remove(item);
        return children;
    };

    LegacyConversion out;
    out.targetWords = goalWordsOf(doc);
    for (const Json* item : items) {
        place(item);
        if (auto status = item->find("status"); status != item->end()) {
            const QString s = text(*status);
            if (!s.isEmpty() && s != QLatin1String("draft"))
                out.statusByPath.insert(placeOf.value(item), s);
        }
    }

    if (auto sessions = doc.find("sessions");
        sessions != doc.end() && sessions->is_array() && !sessions->empty()) {
        if (Status merged = mergeSessions(files, book, *sessions); !merged) {
            failed = true;
            qWarning().noquote() << "[bookStore] move chats failed" << merged.error();
        }
    }

    // The older record goes only once everything in it is on disk; until
    // then each load converts again, which finds its earlier work in place.
    if (failed)
        return out;
    ProjectRecord record;
    record.targetWords = out.targetWords;
    record.statusByPath = out.statusByPath;
    record.today = today;
    if (auto written = files.writeText(joinPath(book, QStringLiteral(".zentora/project.json")),
                                       serializeProjectRecord(record));
        !written)
        qWarning().noquote() << "[bookStore] persist meta failed" << written.error();
    return out;
}
