#include "permissionset.h"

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
    return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::DotMatchesEverythingOption);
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

const char* const fileOperations[] = {
    "exists", "mkdir",  "read_dir",  "read_file",      "read_text_file", "read_text_file_lines",
    "remove", "rename", "copy_file", "write_text_file"};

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

void PermissionSet::addAllowPattern(const QString& pattern)
{
    m_allowPatterns.append(pattern);
    m_allow.append(globToRegex(pattern));
}

void PermissionSet::addDenyPattern(const QString& pattern)
{
    m_denyPatterns.append(pattern);
    m_deny.append(globToRegex(pattern));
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
    for (const auto& rx : m_deny)
        if (rx.match(path).hasMatch())
            return Result<QString>::failure(QStringLiteral("forbidden path: %1").arg(input));
    for (const auto& rx : m_allow)
        if (rx.match(path).hasMatch())
            return path;
    return Result<QString>::failure(QStringLiteral("forbidden path: %1").arg(input));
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
