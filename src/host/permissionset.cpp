#include "permissionset.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "providerhosts.h"

namespace {

// `*` stays inside one path segment, `**` crosses any number of them.
QRegularExpression globToRegex(const QString& pattern)
{
    QString rx;
    rx.reserve(pattern.size() * 2);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*')) {
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('*')) {
                rx += QStringLiteral(".*");
                ++i;
            } else {
                rx += QStringLiteral("[^/]*");
            }
        } else {
            rx += QRegularExpression::escape(QString(c));
        }
    }
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
#ifdef Q_OS_WIN
    // Windows file names are not case-sensitive: "…/STORAGE/x" is the same file.
    options |= QRegularExpression::CaseInsensitiveOption;
#endif
    return QRegularExpression(QRegularExpression::anchoredPattern(rx), options);
}

bool hasForeignScheme(const QString& path)
{
    // A scheme is two or more letters before "://" or ":" (one letter is a drive).
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const auto m = scheme.match(path);
    return m.hasMatch() && m.captured(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0;
}

bool isAbsolute(const QString& p)
{
    if (p.startsWith(QLatin1Char('/')))
        return true;
    return p.size() >= 3 && p.at(0).isLetter() && p.at(1) == QLatin1Char(':') && p.at(2) == QLatin1Char('/');
}

#ifdef Q_OS_WIN
// Windows drops trailing dots and spaces from names: "storage." and
// "storage " open "storage". Used only to find more deny matches.
QString trimWindowsNames(const QString& path)
{
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& s : segments) {
        if (s == QLatin1String(".") || s == QLatin1String(".."))
            continue;
        while (!s.isEmpty() && (s.back() == QLatin1Char('.') || s.back() == QLatin1Char(' ')))
            s.chop(1);
    }
    return QDir::cleanPath(segments.join(QLatin1Char('/')));
}
#endif

// The folder above `path`, or `path` itself at the top of its drive.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    QString parent = path.left(slash);
    if (parent.isEmpty() || parent.endsWith(QLatin1Char(':')))
        parent += QLatin1Char('/');
    return parent;
}

// The path with every symbolic link on its way followed. The part that exists
// is resolved by the system; what does not exist yet is kept as written, and a
// link whose target is missing is followed by hand, since writing through it
// would create that target.
QString resolveLinks(const QString& path)
{
    QString head = path;
    QString tail;
    for (int links = 0; links < 40;) {
        const QFileInfo info(head);
        if (info.exists()) {
            const QString real = info.canonicalFilePath();
            if (real.isEmpty())
                break;
            return tail.isEmpty() ? real : QDir::cleanPath(real + QLatin1Char('/') + tail);
        }
        if (info.isSymLink()) {
            head = info.symLinkTarget();
            ++links;
            continue;
        }
        const QString parent = parentOf(head);
        if (parent == head)
            break;
        const QString name = head.mid(parent.endsWith(QLatin1Char('/')) ? parent.size() : parent.size() + 1);
        tail = tail.isEmpty() ? name : name + QLatin1Char('/') + tail;
        head = parent;
    }
    return path;
}

// The part of a pattern before its first wildcard segment, and the rest.
std::pair<QString, QString> splitPattern(const QString& pattern)
{
    const qsizetype star = pattern.indexOf(QLatin1Char('*'));
    if (star < 0)
        return {pattern, QString()};
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'), star);
    if (slash < 0)
        return {QString(), pattern};
    return {pattern.left(slash), pattern.mid(slash)};
}

const char* const fileOperations[] = {
    "exists", "mkdir",  "read_dir",  "read_file",       "read_text_file", "read_text_file_lines",
    "remove", "rename", "copy_file", "write_text_file", "save_export"};

} // namespace

QString PermissionSet::expandVariables(QString pattern, const AppFolders& folders)
{
    // Longest names first so $APPLOCALDATA is not read as $APPLOCAL + DATA.
    pattern.replace(QStringLiteral("$APPLOCALDATA"), folders.localData);
    pattern.replace(QStringLiteral("$APPCONFIG"), folders.config);
    pattern.replace(QStringLiteral("$APPCACHE"), folders.cache);
    pattern.replace(QStringLiteral("$APPDATA"), folders.data);
    pattern.replace(QStringLiteral("$APPLOG"), folders.log);
    return pattern;
}

PermissionSet PermissionSet::standard(const AppFolders& folders)
{
    PermissionSet set;
    for (const char* op : fileOperations)
        set.allowCommand(QStringLiteral("fs"), QLatin1String(op));
    for (const char* op : {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"})
        set.allowCommand(QStringLiteral("http"), QLatin1String(op));
    for (const char* op : {"message", "open", "save"})
        set.allowCommand(QStringLiteral("dialog"), QLatin1String(op));
    for (const char* op : {"open_url", "reveal_item_in_dir"})
        set.allowCommand(QStringLiteral("opener"), QLatin1String(op));
    for (const char* op : {"check", "download", "install", "download_and_install"})
        set.allowCommand(QStringLiteral("updater"), QLatin1String(op));
    set.allowCommand(QStringLiteral("process"), QStringLiteral("restart"));
    for (const char* op : {"load", "get_store", "set", "get", "has", "delete", "clear", "reset", "keys",
                           "values", "entries", "length", "reload", "save"})
        set.allowCommand(QStringLiteral("store"), QLatin1String(op));

    for (const char* var : {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}) {
        set.addAllowPattern(expandVariables(QLatin1String(var), folders));
        set.addAllowPattern(expandVariables(QLatin1String(var) + QStringLiteral("/**"), folders));
    }
    set.addAllowPattern(QStringLiteral("**"));
    // The storage folder itself is fenced as well as its contents, so nothing
    // can be renamed onto it.
    set.addDenyPattern(folders.storage());
    set.addDenyPattern(folders.storage() + QStringLiteral("/**"));

    for (const auto& p : providerHosts)
        set.allowHttpOrigin({QStringLiteral("https"), QString::fromLatin1(p.host), -1});
    return set;
}

void PermissionSet::allowCommand(const QString& service, const QString& operation)
{
    m_commands.insert(service + QLatin1Char(':') + operation);
}

void PermissionSet::denyCommand(const QString& service, const QString& operation)
{
    m_commands.remove(service + QLatin1Char(':') + operation);
}

QString PermissionSet::cleanPath(const QString& path)
{
    // The ".." steps were refused before, so cleaning only drops "." steps and
    // repeated or trailing separators.
    return QDir::cleanPath(path);
}

QString PermissionSet::realPath(const QString& cleaned)
{
    return resolveLinks(cleaned);
}

namespace {

// A base folder reached through a link is matched by its real path as well,
// since the paths checked are resolved.
void addPattern(QList<QRegularExpression>& regexes, QStringList& globs, const QString& pattern)
{
    const auto [folder, rest] = splitPattern(pattern);
    if (folder.isEmpty()) {
        globs.append(pattern);
    } else {
        const QString cleaned = PermissionSet::cleanPath(folder);
        globs.append(cleaned + rest);
        const QString real = PermissionSet::realPath(cleaned);
        if (real != cleaned)
            globs.append(real + rest);
    }
    while (regexes.size() < globs.size())
        regexes.append(globToRegex(globs[regexes.size()]));
}

// The part of a glob before its first wildcard: every path it matches starts so.
QStringView literalStart(const QString& glob)
{
    const qsizetype star = glob.indexOf(QLatin1Char('*'));
    return star < 0 ? QStringView(glob) : QStringView(glob).left(star);
}

// Whether `glob` may match some path that starts with `below` ("folder/").
bool mayMatchBelow(const QString& glob, const QString& below)
{
    const QStringView start = literalStart(glob);
    return start.startsWith(below) || QStringView(below).startsWith(start);
}

// Whether `glob` matches every path that starts with `below`: a literal
// beginning that `below` starts with, then only "**".
bool matchesAllBelow(const QString& glob, const QString& below)
{
    const QStringView start = literalStart(glob);
    return glob.size() == start.size() + 2 && glob.endsWith(QLatin1String("**")) &&
           QStringView(below).startsWith(start);
}

} // namespace

void PermissionSet::addAllowPattern(const QString& pattern)
{
    m_allowPatterns.append(pattern);
    addPattern(m_allow, m_allowGlobs, pattern);
}

void PermissionSet::addDenyPattern(const QString& pattern)
{
    m_denyPatterns.append(pattern);
    addPattern(m_deny, m_denyGlobs, pattern);
}

Status PermissionSet::checkCommand(const QString& service, const QString& operation) const
{
    if (m_commands.contains(service + QLatin1Char(':') + operation))
        return {};
    return Status::failure(QStringLiteral("Command %1 not allowed by ACL").arg(operation));
}

Result<QString> PermissionSet::checkPath(const QString& input) const
{
    QString path = input;
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(path);
        if (!url.isValid() || !url.isLocalFile())
            return Result<QString>::failure(QStringLiteral("URL is not a valid path"));
        path = url.toLocalFile();
    } else if (hasForeignScheme(path)) {
        return Result<QString>::failure(QStringLiteral("URL is not a valid path"));
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return Result<QString>::failure(
            QStringLiteral("unsafe path: %1 (write the path without the parent-folder step \"..\")")
                .arg(input));
    if (!isAbsolute(path))
        return Result<QString>::failure(QStringLiteral("forbidden path: %1").arg(input));
    // "a/./b", "a//b" and links all lead somewhere the patterns name in one
    // way only: both the written path (cleaned) and the place it really leads
    // to must pass.
    path = cleanPath(path);
    if (!checkResolved(path, realPath(path)))
        return Result<QString>::failure(QStringLiteral("forbidden path: %1").arg(input));
    // The operation gets the written path, so that it acts on a link itself
    // (removing or renaming it) rather than on its target.
    return path;
}

Status PermissionSet::checkResolved(const QString& cleaned, const QString& real) const
{
    const auto matches = [](const QList<QRegularExpression>& patterns, const QString& p) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const QRegularExpression& rx) { return rx.match(p).hasMatch(); });
    };
    bool denied = matches(m_deny, cleaned) || matches(m_deny, real);
#ifdef Q_OS_WIN
    denied = denied || matches(m_deny, trimWindowsNames(cleaned));
#endif
    if (denied || !matches(m_allow, cleaned) || !matches(m_allow, real))
        return Status::failure(QStringLiteral("forbidden path: %1").arg(cleaned));
    return {};
}

bool PermissionSet::allowsAllBelow(const QString& cleaned, const QString& real) const
{
#ifdef Q_OS_WIN
    return false; // names there match without regard to case: not worked out here
#else
    for (const QString& folder : {cleaned, real}) {
        const QString below = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (std::any_of(m_denyGlobs.begin(), m_denyGlobs.end(),
                        [&](const QString& glob) { return mayMatchBelow(glob, below); }))
            return false;
        if (std::none_of(m_allowGlobs.begin(), m_allowGlobs.end(),
                         [&](const QString& glob) { return matchesAllBelow(glob, below); }))
            return false;
    }
    return true;
#endif
}

Status PermissionSet::checkHttpUrl(const QUrl& url) const
{
    const QString path = url.path(QUrl::FullyEncoded);
    if (url.isValid() && path.startsWith(QLatin1Char('/')) && url.userInfo().isEmpty()) {
        const auto defaultPort = [](const QString& scheme) {
            return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
        };
        for (const auto& o : m_httpOrigins) {
            const int want = o.port == -1 ? defaultPort(o.scheme) : o.port;
            if (url.scheme() == o.scheme && url.host() == o.host &&
                url.port(defaultPort(url.scheme())) == want)
                return {};
        }
        if (m_customEndpoints->admits(url))
            return {};
    }
    return Status::failure(QStringLiteral("url not allowed on the configured scope: %1")
                               .arg(url.toString(QUrl::RemoveUserInfo)));
}

Status PermissionSet::checkLink(const QUrl& url) const
{
    static const QSet<QString> schemes{QStringLiteral("http"), QStringLiteral("https"),
                                       QStringLiteral("mailto"), QStringLiteral("tel")};
    if (url.isValid() && schemes.contains(url.scheme().toLower()))
        return {};
    return Status::failure(QStringLiteral("Not allowed to open url %1").arg(url.toString()));
}
