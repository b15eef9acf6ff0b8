/*
 * Turns addresses typed for the author's own model services into HttpEndpoint values with one
 * spelling each, and decides which URLs those endpoints admit. parseHttpEndpoint refuses risky
 * forms and normalises host, port and path, so that admits and sameOrigin can compare plain
 * strings; pathIsSafe serves both parsing and matching. checkResolvedAddresses is applied
 * separately to a name lookup's answers. HttpEndpoints keeps the current list behind a read-write
 * lock, so replace and admits may run on different threads.
 */
#include "httpendpoints.h"

#include <QReadLocker>
#include <QWriteLocker>

namespace {

// Ports for the two accepted schemes; -1 for any other scheme.
int defaultPort(const QString& scheme)
{
    return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
}

// A path a server could read as leaving where it seems to point: a "." or
// ".." step (also percent-encoded, also before a ";" parameter as some
// servers read it), or a slash or backslash hidden in a segment.
bool pathIsSafe(const QString& encodedPath)
{
    // Each segment is decoded on its own, so "%2e%2e" becomes ".." and "a%2Fb" shows a slash, and
    // both are refused even though the encoded text shows neither.
    for (const QString& segment : encodedPath.split(QLatin1Char('/'))) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(segment.toLatin1());
        if (decoded.contains('/') || decoded.contains('\\'))
            return false;
        // Only the text before the first ";" counts as the step, so "..;x" is refused just like
        // "..".
        const QByteArray step =
            decoded.left(decoded.indexOf(';') < 0 ? decoded.size() : decoded.indexOf(';'));
        if (step == "." || step == "..")
            return false;
    }
    return true;
}

// The message for the author: the first text, a space, then the English text.
QString refusal(const char* cn, const char* en)
{
    return QString::fromUtf8(cn) + QLatin1Char(' ') + QLatin1String(en);
}

} // namespace

QString HttpEndpoint::baseUrl() const
{
    QString url = scheme + QStringLiteral("://");
    url += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (port != defaultPort(scheme))
        url += QLatin1Char(':') + QString::number(port);
    return url + pathPrefix;
}

bool HttpEndpoint::sameOrigin(const HttpEndpoint& other) const
{
    return scheme == other.scheme && host == other.host && port == other.port;
}

bool HttpEndpoint::admits(const QUrl& url) const
{
    if (!url.isValid() || !url.userInfo().isEmpty() || url.scheme() != scheme ||
        url.host(QUrl::FullyEncoded) != host || url.port(defaultPort(url.scheme())) != port)
        return false;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!pathIsSafe(path))
        return false;
    if (pathPrefix.isEmpty())
        return path.isEmpty() || path.startsWith(QLatin1Char('/'));
    // The prefix must end at a segment boundary: with prefix "/v1", both "/v1" and "/v1/chat"
    // pass, but "/v1x" does not.
    return path == pathPrefix || path.startsWith(pathPrefix + QLatin1Char('/'));
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

Result<HttpEndpoint> parseHttpEndpoint(const QString& text)
{
    using R = Result<HttpEndpoint>;
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return R::failure(refusal("请填写服务地址", "Enter the base address"));
    const QUrl url(typed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return R::failure(refusal("地址无效", "Invalid address"));
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return R::failure(refusal("地址须以 https:// 或 http:// 开头", "Use an https or http address"));
    if (!url.userInfo().isEmpty())
        return R::failure(refusal("地址中不能包含用户名或密码", "No user name or password in the address"));
    if (url.hasQuery() || url.hasFragment())
        return R::failure(refusal("地址中不能包含 ? 或 # 部分", "No query or fragment in the address"));

    HttpEndpoint e;
    e.scheme = url.scheme();
    // Lower case, punycode for international names, IPv4 in dotted form.
    e.host = url.host(QUrl::FullyEncoded);
    // "example.com." names the same host as "example.com": one spelling only.
    if (e.host.endsWith(QLatin1Char('.')))
        e.host.chop(1);
    QHostAddress address;
    const bool literal = address.setAddress(e.host);
    // One trailing dot was already dropped, so a second one (as in "host..") is refused here; a
    // '%' marks an IPv6 zone id.
    if (e.host.isEmpty() || e.host.endsWith(QLatin1Char('.')) || e.host.contains(QLatin1Char('%')) ||
        (literal && (address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6)))
        return R::failure(refusal("不支持的主机地址", "Unsupported host"));
    if (literal && address.protocol() == QAbstractSocket::IPv6Protocol)
        e.host = address.toString(); // one spelling of the same address
    // The scheme is http or https by now, so a missing port becomes 80 or 443; an explicit port 0
    // fails the next check.
    e.port = url.port(defaultPort(e.scheme));
    if (e.port <= 0)
        return R::failure(refusal("端口无效", "Invalid port"));
    if (e.scheme == QLatin1String("http") && !isLoopbackHost(e.host))
        return R::failure(refusal("仅本机服务（127.0.0.1、localhost、[::1]）可用 http，其他地址请用 https",
                                  "Plain http is only for services on this computer"));

    QString path = url.path(QUrl::FullyEncoded);
    if (!pathIsSafe(path))
        return R::failure(refusal("地址路径中不能有 . 或 .. 段", "No . or .. steps in the path"));
    // Trailing slashes are dropped so that "/v1/" and "/v1" store the same prefix; a bare "/"
    // becomes empty, which means the whole origin.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    e.pathPrefix = path;
    return e;
}

Status checkResolvedAddresses(const QString& host, const QList<QHostAddress>& addresses)
{
    QHostAddress literal;
    // A host written as an address returns success at once, whatever the list holds.
    if (literal.setAddress(host))
        return {};
    const bool localName = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    for (const QHostAddress& a : addresses) {
        const bool local = a.isLoopback() || a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6 ||
                           a.isEqual(QHostAddress::AnyIPv4, QHostAddress::ConvertV4MappedToIPv4);
        if (localName ? !a.isLoopback() : local)
            return Status::failure(
                QStringLiteral("%1 leads to %2, which this name may not reach").arg(host, a.toString()));
    }
    if (addresses.isEmpty())
        return Status::failure(QStringLiteral("Host %1 not found").arg(host));
    return {};
}

void HttpEndpoints::replace(QList<HttpEndpoint> endpoints)
{
    QWriteLocker lock(&m_lock);
    m_endpoints = std::move(endpoints);
}

QList<HttpEndpoint> HttpEndpoints::list() const
{
    QReadLocker lock(&m_lock);
    return m_endpoints;
}

// Returns false for an empty list; the read lock keeps replace from swapping the list mid-scan.
bool HttpEndpoints::admits(const QUrl& url) const
{
    QReadLocker lock(&m_lock);
    return std::any_of(m_endpoints.begin(), m_endpoints.end(),
                       [&](const HttpEndpoint& e) { return e.admits(url); });
}
