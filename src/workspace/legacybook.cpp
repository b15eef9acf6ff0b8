#include "legacybook.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <cmath>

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

} // namespace

std::optional<LegacyConversion> convertLegacyRecord(const FileOps& files, const QString& book,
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
    const auto relOf = [&](const Json& item) {
        QStringList parts{nameOf(item)};
        QSet<const Json*> visited{&item};
        const Json* current = &item;
        while (true) {
            const auto parent = current->find("parentId");
            if (parent == current->end() || parent->is_null())
                break;
            const Json* next = byId.value(idKey(*parent));
            if (!next || visited.contains(next))
                break;
            visited.insert(next);
            parts.prepend(nameOf(*next));
            current = next;
        }
        return parts.join(QLatin1Char('/'));
    };

    LegacyConversion out;
    out.targetWords = goalWordsOf(doc);
    for (const Json* item : items) {
        QString rel = relOf(*item);
        const QString path = joinPath(book, rel);
        if (isFolderKind(*item)) {
            if (auto made = files.makeDir(path); !made)
                qWarning().noquote() << "[bookStore] convert record failed" << made.error();
        } else {
            if (!hasChapterSuffix(rel)) {
                rel += QLatin1String(".md");
            }
            const auto content = item->find("content");
            const QString body = content == item->end() ? QString() : text(*content);
            if (auto written = files.writeText(joinPath(book, rel), body); !written)
                qWarning().noquote() << "[bookStore] convert record failed" << written.error();
        }
        if (auto status = item->find("status"); status != item->end()) {
            const QString s = text(*status);
            if (!s.isEmpty() && s != QLatin1String("draft"))
                out.statusByPath.insert(rel, s);
        }
    }

    if (auto sessions = doc.find("sessions");
        sessions != doc.end() && sessions->is_array() && !sessions->empty()) {
        Json chats = Json::object();
        chats["sessions"] = *sessions;
        const std::string dumped = chats.dump(2, ' ', false, Json::error_handler_t::replace);
        const QString chatsPath = joinPath(book, QStringLiteral(".zentora/chats.json"));
        if (auto written =
                files.writeText(chatsPath, QString::fromUtf8(dumped.data(), qsizetype(dumped.size())));
            !written)
            qWarning().noquote() << "[bookStore] move chats failed" << written.error();
    }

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
