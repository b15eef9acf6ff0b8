/*
 * Turns the release JSON into a ReleaseManifest, checking each field's type and producing messages
 * that name the field path. The version must be a semantic version; notes and pub_date are
 * optional but must be strings when present and not null. Either a platforms object maps keys to
 * url and signature entries, or url and signature sit at the top level; entryFor then picks one
 * entry for a list of keys. parseRfc3339 validates timestamps and returns them in UTC.
 */
#include "releasemanifest.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

QString missingField(const QString& name)
{
    return QStringLiteral("Invalid release JSON: missing field `%1`").arg(name);
}

QString wrongType(const QString& name)
{
    return QStringLiteral("Invalid release JSON: field `%1` must be a string").arg(name);
}

// Reads a required string field of `object`; `where` prefixes the field name
// inside a platform entry.
Result<QString> requiredString(const QJsonObject& object, const QString& name, const QString& where = {})
{
    // Inside a platform entry, the label becomes a path such as "platforms.linux-x86_64.url".
    const QString label = where.isEmpty() ? name : where + u'.' + name;
    const auto it = object.constFind(name);
    // An explicit null counts as missing, not as the wrong type.
    if (it == object.constEnd() || it->isNull())
        return Result<QString>::failure(missingField(label));
    if (!it->isString())
        return Result<QString>::failure(wrongType(label));
    return it->toString();
}

Result<ReleaseEntry> parseEntry(const QJsonObject& object, const QString& where = {})
{
    auto url = requiredString(object, QStringLiteral("url"), where);
    if (!url)
        return Result<ReleaseEntry>::failure(url.error());
    auto signature = requiredString(object, QStringLiteral("signature"), where);
    if (!signature)
        return Result<ReleaseEntry>::failure(signature.error());
    return ReleaseEntry{url.value(), signature.value()};
}

} // namespace

std::optional<QDateTime> parseRfc3339(const QString& text)
{
    // Compiled once. Groups 1 to 6 hold the date and time, group 7 the fraction, group 9 the
    // offset sign, and groups 10 and 11 the offset hours and minutes.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|([+-])(\d{2}):(\d{2}))$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // QDate and QTime are invalid for values such as month 13, February 30 or hour 24, and the
    // check below rejects them.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt();
    int second = m.captured(6).toInt();
    if (second == 60) // a leap second is valid RFC 3339; Qt has no such second
        second = 59;
    int ms = 0;
    if (m.hasCaptured(7))
        ms = int(m.captured(7).mid(1).left(3).leftJustified(3, u'0').toInt());
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (m.hasCaptured(9)) {
        const int oh = m.captured(10).toInt(), om = m.captured(11).toInt();
        if (oh > 23 || om > 59)
            return std::nullopt;
        // "+08:00" gives 28800 seconds and "-05:30" gives -19800.
        offset = (oh * 60 + om) * 60 * (m.captured(9) == u'-' ? -1 : 1);
    }
    // A fixed-offset zone, then conversion, so "12:00:00+08:00" becomes 04:00 UTC.
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

Result<ReleaseManifest> parseReleaseManifest(const QByteArray& json)
{
    using R = Result<ReleaseManifest>;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // The error text carries the byte offset that QJsonParseError reports.
    if (error.error != QJsonParseError::NoError)
        return R::failure(QStringLiteral("Invalid release JSON: %1 at offset %2")
                              .arg(error.errorString())
                              .arg(error.offset));
    if (!doc.isObject())
        return R::failure(QStringLiteral("Invalid release JSON: expected an object"));
    ReleaseManifest m;
    m.raw = doc.object();

    auto version = requiredString(m.raw, QStringLiteral("version"));
    if (!version)
        return R::failure(version.error());
    // The parsed version orders releases, while the original text is kept for display.
    const auto parsed = SemVer::parse(version.value());
    if (!parsed)
        return R::failure(QStringLiteral("Invalid release JSON: `version` is not a semantic version: %1")
                              .arg(version.value()));
    m.version = *parsed;
    m.versionText = version.value();

    // Absent or null leaves notes empty; any other non-string fails.
    const QJsonValue notes = m.raw.value(QStringLiteral("notes"));
    if (notes.isString())
        m.notes = notes.toString();
    else if (!notes.isUndefined() && !notes.isNull())
        return R::failure(wrongType(QStringLiteral("notes")));

    const QJsonValue date = m.raw.value(QStringLiteral("pub_date"));
    if (date.isString()) {
        m.pubDate = parseRfc3339(date.toString());
        if (!m.pubDate)
            return R::failure(
                QStringLiteral("Invalid release JSON: `pub_date` is not an RFC 3339 date-time: %1")
                    .arg(date.toString()));
    } else if (!date.isUndefined() && !date.isNull()) {
        return R::failure(wrongType(QStringLiteral("pub_date")));
    }

    // When platforms is an object, top-level url and signature are ignored and flat stays empty.
    const QJsonValue platforms = m.raw.value(QStringLiteral("platforms"));
    if (platforms.isObject()) {
        const QJsonObject object = platforms.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QString where = QStringLiteral("platforms.") + it.key();
            // Each platform value must be an object; the first bad entry fails the whole manifest.
            if (!it->isObject())
                return R::failure(QStringLiteral("Invalid release JSON: `%1` must be an object").arg(where));
            auto entry = parseEntry(it->toObject(), where);
            if (!entry)
                return R::failure(entry.error());
            m.platforms.insert(it.key(), entry.value());
        }
    } else if (!platforms.isUndefined() && !platforms.isNull()) {
        // Only absent or null platforms selects the flat form; any other type is an error.
        return R::failure(QStringLiteral("Invalid release JSON: `platforms` must be an object"));
    } else {
        // The flat form requires url and signature at the top level.
        auto entry = parseEntry(m.raw);
        if (!entry)
            return R::failure(entry.error());
        m.flat = entry.value();
    }
    return m;
}

Result<ReleaseEntry> ReleaseManifest::entryFor(const QStringList& keys) const
{
    // The flat entry answers any key list, even an empty one.
    if (flat)
        return *flat;
    for (const QString& key : keys) {
        const auto it = platforms.constFind(key);
        if (it != platforms.constEnd())
            return *it;
    }
    // The error lists every key tried, in order, each in backticks, such as
    // `linux-x86_64-appimage`, `linux-x86_64`.
    QStringList quoted;
    for (const QString& key : keys)
        quoted.append(u'`' + key + u'`');
    return Result<ReleaseEntry>::failure(
        QStringLiteral("None of the fallback platforms %1 were found in the response `platforms` object")
            .arg(quoted.join(QStringLiteral(", "))));
}
