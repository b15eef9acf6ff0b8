#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A semantic version (SemVer 2.0.0). Build metadata is kept for display but
// takes no part in ordering.
struct SemVer
{
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList preRelease;
    QStringList build;

    // Strict parse: no leading "v", no leading zeros in numeric parts, no
    // empty identifiers. nullopt when `text` is not a semantic version.
    static std::optional<SemVer> parse(const QString& text);

    // Precedence: negative, zero or positive like strcmp.
    static int compare(const SemVer& a, const SemVer& b);
};

inline bool operator<(const SemVer& a, const SemVer& b)
{
    return SemVer::compare(a, b) < 0;
}
inline bool operator>(const SemVer& a, const SemVer& b)
{
    return SemVer::compare(a, b) > 0;
}
