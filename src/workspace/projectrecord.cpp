/*
 * Reads and writes the book's project record as JSON through nlohmann's ordered_json, converting
 * between QString and std::string as UTF-8. Parsing is lenient: a member is taken only when
 * present with the expected type, and counts pass through wholeNumber so that a float still yields
 * a number. Writing puts the members in a fixed order and keeps map members in their
 * first-insertion order through OrderedMap. readingOrder is left out while it is empty.
 */
#include "projectrecord.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

QString fromStd(const std::string& s)
{
    // The byte count is passed rather than relying on a terminator, so a string holding a NUL byte
    // is kept whole.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toStd(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

// Strings, null and booleans give 0; a float is truncated toward zero, e.g. 1500.7 gives 1500.
qint64 wholeNumber(const Json& v)
{
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Beyond 2^53 a count is meaningless; clamp so the conversion is defined.
        return std::isfinite(d) ? qint64(std::clamp(d, -9.0e15, 9.0e15)) : 0;
    }
    return 0;
}

} // namespace

std::optional<ProjectRecord> parseProjectRecord(const QByteArray& utf8)
{
    // With exceptions off, malformed text such as a truncated file yields a discarded value
    // instead of throwing.
    const Json doc = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return std::nullopt;
    ProjectRecord r;
    if (auto it = doc.find("targetWords"); it != doc.end())
        r.targetWords = std::max<qint64>(0, wholeNumber(*it));
    if (auto it = doc.find("statusByPath"); it != doc.end() && it->is_object()) {
        // Only entries whose value is not a string are dropped; the rest keep the file's order,
        // which ordered_json preserves.
        for (const auto& [key, value] : it->items())
            if (value.is_string())
                r.statusByPath.insert(fromStd(key), fromStd(value.get<std::string>()));
    }
    if (auto it = doc.find("expanded"); it != doc.end() && it->is_object()) {
        for (const auto& [key, value] : it->items())
            if (value.is_boolean())
                r.expanded.insert(fromStd(key), value.get<bool>());
    }
    if (auto it = doc.find("openTabs"); it != doc.end() && it->is_array()) {
        for (const auto& tab : *it)
            if (tab.is_string())
                r.openTabs.append(fromStd(tab.get<std::string>()));
    }
    // A null or missing activeRel leaves it empty. serializeProjectRecord writes an empty one as
    // null, so the round trip holds.
    if (auto it = doc.find("activeRel"); it != doc.end() && it->is_string())
        r.activeRel = fromStd(it->get<std::string>());
    if (auto it = doc.find("wordsToday"); it != doc.end())
        r.wordsToday = std::max<qint64>(0, wholeNumber(*it));
    if (auto it = doc.find("today"); it != doc.end() && it->is_string())
        r.today = fromStd(it->get<std::string>());
    if (auto it = doc.find("readingOrder"); it != doc.end() && it->is_array()) {
        for (const auto& rel : *it)
            if (rel.is_string())
                r.readingOrder.append(fromStd(rel.get<std::string>()));
    }
    return r;
}

QString serializeProjectRecord(const ProjectRecord& record)
{
    Json doc = Json::object();
    doc["targetWords"] = record.targetWords;
    Json status = Json::object();
    // keys() is in first-insertion order, so each member is written where it was first set, not
    // sorted.
    for (const auto& key : record.statusByPath.keys())
        status[toStd(key)] = toStd(record.statusByPath.value(key));
    doc["statusByPath"] = std::move(status);
    Json expanded = Json::object();
    for (const auto& key : record.expanded.keys())
        expanded[toStd(key)] = record.expanded.value(key);
    doc["expanded"] = std::move(expanded);
    Json tabs = Json::array();
    for (const auto& tab : record.openTabs)
        tabs.push_back(toStd(tab));
    doc["openTabs"] = std::move(tabs);
    // Only a string is read back as an active path, so the null written here loads as "no active
    // document".
    doc["activeRel"] = record.activeRel ? Json(toStd(*record.activeRel)) : Json(nullptr);
    doc["wordsToday"] = record.wordsToday;
    // Written even when empty, as the empty string.
    doc["today"] = toStd(record.today);
    // Written only once the author has arranged the chapters, so a record
    // stays as older versions wrote it until then.
    if (!record.readingOrder.isEmpty()) {
        Json order = Json::array();
        for (const auto& rel : record.readingOrder)
            order.push_back(toStd(rel));
        doc["readingOrder"] = std::move(order);
    }
    // Invalid UTF-16 (a lone surrogate in a file name) must not abort the write.
    return fromStd(doc.dump(2, ' ', false, Json::error_handler_t::replace));
}
