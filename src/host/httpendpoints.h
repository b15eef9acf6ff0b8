#pragma once

#include <QHostAddress>
#include <QList>
#include <QReadWriteLock>
#include <QString>
#include <QUrl>

#include "status.h"

// One address the author added for a model service of their own: an origin
// (scheme, host, port) and the path below which requests may go.
struct HttpEndpoint
{
    QString scheme;     // "https", or "http" for a loopback host
    QString host;       // lower case, ASCII (IDN in punycode), no trailing dot
    int port = 0;       // always given, the scheme's default included
    QString pathPrefix; // percent-encoded, no trailing slash; empty: the whole origin

    bool operator==(const HttpEndpoint&) const = default;

    // The one spelling of the address: scheme, host, a port only when it is
    // not the scheme's default, and the prefix.
    QString baseUrl() const;
    bool sameOrigin(const HttpEndpoint& other) const;
    // Whether `url` lies at this origin at or below the prefix. Paths with
    // "." or ".." steps or an encoded slash are never admitted, since a server
    // may read them as leaving the prefix.
    bool admits(const QUrl& url) const;
};

// Reads an address typed by the author into its normal spelling, refusing
// every form that could reach more than it seems to: user names or
// passwords, queries and fragments, "." and ".." path steps (also
// percent-encoded), encoded slashes, zone ids, the unspecified address, and
// plain http to a host that is not loopback. The error is a text for the
// author.
Result<HttpEndpoint> parseHttpEndpoint(const QString& text);

// 127.0.0.0/8, ::1 (also as ::ffff:127.x.x.x) and the name "localhost".
bool isLoopbackHost(const QString& host);

// Whether a request to `host` may go to the addresses it resolved to. A name
// that is not "localhost" must not lead to a loopback or unspecified address:
// a name is trusted only as far as it points away from this computer, and a
// local service is reached only by an address that says so. "localhost" must
// lead only to loopback addresses. An address written as such needs no check.
Status checkResolvedAddresses(const QString& host, const QList<QHostAddress>& addresses);

// The endpoints of the author's own model services, replaced as a whole
// whenever the author adds, edits or removes one. Read by the HTTP allowlist
// from any thread.
class HttpEndpoints
{
public:
    void replace(QList<HttpEndpoint> endpoints);
    QList<HttpEndpoint> list() const;
    bool admits(const QUrl& url) const;

private:
    mutable QReadWriteLock m_lock;
    QList<HttpEndpoint> m_endpoints;
};
