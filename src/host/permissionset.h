#pragma once

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QUrl>

#include "appfolders.h"
#include "httpendpoints.h"
#include "status.h"

#include <memory>

// What the program may reach: host operations by service, the file scope, the
// HTTP allowlist and the link scope. Built once at start-up and immutable
// afterwards, so the services may consult it from any thread; only the
// endpoints of the author's own model services (customEndpoints) change while
// the program runs, and they guard themselves.
class PermissionSet
{
public:
    struct HttpOrigin
    {
        QString scheme;
        QString host;
        int port = -1; // -1: the scheme's default port
    };

    // The shipped set: every provider host over https, the whole disk except
    // the fenced storage folder.
    static PermissionSet standard(const AppFolders& folders);

    // "Command {name} not allowed by ACL" unless the service allows the operation.
    Status checkCommand(const QString& service, const QString& operation) const;
    // The path rules: file addresses accepted, other schemes and ".." refused,
    // then deny patterns before allow patterns, matched against the cleaned
    // path and against its real path (links resolved). Answers the cleaned path.
    Result<QString> checkPath(const QString& path) const;
    // The pattern part of checkPath, for a path already cleaned and resolved
    // by the caller: `real` is where `cleaned` leads. Touches no disk.
    Status checkResolved(const QString& cleaned, const QString& real) const;
    // Whether every path below the folder `cleaned` (which leads to `real`)
    // passes the patterns whatever its name, so that checkResolved need not
    // be asked for each. Judged from the patterns' literal beginnings; false
    // when a deny pattern may reach below the folder, or unsure.
    bool allowsAllBelow(const QString& cleaned, const QString& real) const;
    // The fixed origins (any path) and the author's own endpoints (their
    // origin, at or below their path prefix).
    Status checkHttpUrl(const QUrl& url) const;
    Status checkLink(const QUrl& url) const;

    // Tests admit their loopback servers with this.
    void allowHttpOrigin(HttpOrigin origin) { m_httpOrigins.append(std::move(origin)); }
    // The author's own model services; the AI settings replace them whenever
    // one is added, edited or removed.
    HttpEndpoints& customEndpoints() const { return *m_customEndpoints; }
    void allowCommand(const QString& service, const QString& operation);
    void denyCommand(const QString& service, const QString& operation);

    // Patterns with the base-folder variables replaced by real folders.
    void addAllowPattern(const QString& pattern);
    void addDenyPattern(const QString& pattern);
    const QList<QString>& allowPatterns() const { return m_allowPatterns; }
    const QList<QString>& denyPatterns() const { return m_denyPatterns; }

    static QString expandVariables(QString pattern, const AppFolders& folders);
    // Without "." steps and repeated or trailing separators (forward slashes).
    static QString cleanPath(const QString& path);
    // `cleaned` with the symbolic links on its way followed; parts that do
    // not exist yet are kept as written.
    static QString realPath(const QString& cleaned);

private:
    QSet<QString> m_commands; // "service:operation"
    QList<QString> m_allowPatterns, m_denyPatterns;
    QList<QRegularExpression> m_allow, m_deny;
    QStringList m_allowGlobs, m_denyGlobs; // what m_allow and m_deny were made from
    QList<HttpOrigin> m_httpOrigins;
    std::shared_ptr<HttpEndpoints> m_customEndpoints = std::make_shared<HttpEndpoints>();
};
