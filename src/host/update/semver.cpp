/*
 * Parses and orders semantic versions. parse splits off build metadata at the first '+', then the
 * pre-release at the first '-' in what remains, then requires exactly three numeric core parts
 * without leading zeros. compare orders by major, minor and patch, then by the pre-release, and
 * ignores build metadata.
 */
#include "semver.h"

namespace {

bool isDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool isIdentifier(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        const bool ok =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<quint64> numericPart(const QString& s)
{
    // "0" is accepted but "01" is not.
    if (!isDigits(s) || (s.size() > 1 && s.front() == u'0'))
        return std::nullopt;
    bool ok = false;
    // toULongLong fails above 2^64 - 1, so such core parts are rejected, while numeric pre-release
    // identifiers of any length are still compared.
    const quint64 v = s.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// Numeric identifiers may exceed 64 bits; without leading zeros the longer
// one is the larger.
int compareNumeric(const QString& a, const QString& b)
{
    // With no leading zeros, the longer string is the larger number: "9" against "10" gives -1
    // from the lengths alone, and equal lengths compare digit by digit.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

std::optional<SemVer> SemVer::parse(const QString& text)
{
    QString rest = text;
    SemVer v;
    // Searching for '+' first keeps dashes inside build metadata, as in "1.0.0+build-1", out of
    // the pre-release search.
    const qsizetype plus = rest.indexOf(u'+');
    if (plus >= 0) {
        v.build = rest.mid(plus + 1).split(u'.');
        for (const QString& id : v.build)
            if (!isIdentifier(id))
                return std::nullopt;
        rest.truncate(plus);
    }
    // Only the first dash splits, so "1.0.0-rc-1" has the single pre-release identifier "rc-1".
    const qsizetype dash = rest.indexOf(u'-');
    if (dash >= 0) {
        // A trailing "-" or an empty dot segment yields an empty identifier, which isIdentifier
        // rejects.
        v.preRelease = rest.mid(dash + 1).split(u'.');
        for (const QString& id : v.preRelease) {
            if (!isIdentifier(id))
                return std::nullopt;
            if (isDigits(id) && id.size() > 1 && id.front() == u'0')
                return std::nullopt;
        }
        rest.truncate(dash);
    }
    const QStringList core = rest.split(u'.');
    if (core.size() != 3)
        return std::nullopt;
    const auto major = numericPart(core[0]);
    const auto minor = numericPart(core[1]);
    const auto patch = numericPart(core[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int SemVer::compare(const SemVer& a, const SemVer& b)
{
    if (a.major != b.major)
        return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor)
        return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch)
        return a.patch < b.patch ? -1 : 1;
    // A release ranks above any of its pre-releases.
    if (a.preRelease.isEmpty() || b.preRelease.isEmpty())
        return a.preRelease.isEmpty() == b.preRelease.isEmpty() ? 0 : (a.preRelease.isEmpty() ? 1 : -1);
    // Identifiers are compared pairwise: "2" ranks below "10" numerically, and "1" ranks below
    // "alpha".
    const qsizetype n = std::min(a.preRelease.size(), b.preRelease.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString& x = a.preRelease[i];
        const QString& y = b.preRelease[i];
        const bool xn = isDigits(x), yn = isDigits(y);
        int c = 0;
        if (xn && yn)
            c = compareNumeric(x, y);
        else if (xn != yn)
            c = xn ? -1 : 1; // numeric identifiers rank below alphanumeric ones
        else
            c = x.compare(y); // ASCII order: all characters are ASCII here
        if (c != 0)
            return sign(c);
    }
    // When one list is a prefix of the other, the shorter ranks lower: 1.0.0-alpha comes before
    // 1.0.0-alpha.1.
    if (a.preRelease.size() != b.preRelease.size())
        return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
    return 0;
}
