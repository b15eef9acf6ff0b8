/*
 * Sends HTTP requests through Qt's network manager under the permission set's rules and streams
 * the answers to coroutines. HttpClient::send checks the URL, looks up a host name and checks its
 * addresses. It then waits until the response's status and headers are known or it fails.
 * HttpResponse gathers the reply's signals into shared state: status, headers, buffered body,
 * error and a finished flag. A queued call wakes the one waiting coroutine, and nextChunk and
 * readAll drain the buffer. Redirects are followed only to the same origin and only after the
 * permission check.
 */
#include "httpclient.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcorosignal.h>

#include "permissionset.h"

namespace {

const QString cancelledText = QStringLiteral("Request cancelled");

// Qt reports an HTTP error status through error() as well; those replies are
// answers, not transport failures.
bool isStatusError(QNetworkReply::NetworkError e)
{
    // These ranges of QNetworkReply's error enum cover client and server error statuses plus the
    // protocol invalid-operation code; such a reply still carries a status, headers and body.
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           e == QNetworkReply::ProtocolInvalidOperationError ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto port = [](const QUrl& u) {
        return u.port(u.scheme() == QLatin1String("https")  ? 443
                      : u.scheme() == QLatin1String("http") ? 80
                                                            : -1);
    };
    return a.scheme() == b.scheme() && a.host(QUrl::FullyEncoded) == b.host(QUrl::FullyEncoded) &&
           port(a) == port(b);
}

QString scopeRefusal(const QUrl& url)
{
    return QStringLiteral("url not allowed on the configured scope: %1")
        .arg(url.toString(QUrl::RemoveUserInfo));
}

bool hasNoBody(int status)
{
    // Statuses whose answers carry no body; data that still arrives for them is counted but not
    // buffered.
    return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

} // namespace

QString standardReasonPhrase(int status)
{
    static const std::pair<int, const char*> phrases[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {103, "Early Hints"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    for (const auto& [code, phrase] : phrases) {
        if (code == status)
            return QString::fromLatin1(phrase);
    }
    return QString();
}

void CancelToken::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelled();
}

HostResolver systemHostResolver()
{
    return [](QString host) -> QCoro::Task<Result<QList<QHostAddress>>> {
        // The answer wakes this flow through a queued call (never from inside
        // the lookup's callback); a flow destroyed first takes `found`, and
        // with it the callback, along.
        CancelToken found;
        QHostInfo info;
        QHostInfo::lookupHost(host, &found, [&info, &found](const QHostInfo& answer) {
            info = answer;
            found.cancel();
        });
        // A lookup already answered needs no wait; otherwise the coroutine suspends until the
        // callback emits cancelled.
        if (!found.isCancelled())
            co_await qCoro(&found, &CancelToken::cancelled);
        if (info.error() != QHostInfo::NoError)
            co_return Result<QList<QHostAddress>>::failure(info.errorString());
        co_return info.addresses();
    };
}

HttpResponse::HttpResponse(QNetworkReply* reply, const PermissionSet& permissions, QUrl origin)
    : m_reply(reply), m_permissions(permissions), m_origin(std::move(origin))
{
    // A lambda is used because onMetaData takes a bool argument that the signal does not supply.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { onMetaData(); });
    connect(reply, &QNetworkReply::readyRead, this, &HttpResponse::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HttpResponse::onFinished);
    // With the user-verified redirect policy that send sets, Qt follows a redirect only after
    // onRedirected approves it.
    connect(reply, &QNetworkReply::redirected, this, &HttpResponse::onRedirected);
}

HttpResponse::~HttpResponse()
{
    // Signals are cut first so no slot reaches this half-destroyed object, and a running transfer
    // is aborted. The reply is freed later because it may be inside one of its own signals.
    if (m_reply) {
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    for (const auto& [key, value] : m_headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

void HttpResponse::onMetaData(bool final)
{
    // Headers are taken once; metadata changes after the status is known are ignored.
    if (headersKnown() || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    // A redirect that Qt will follow (after our check) is not the answer yet.
    const int code = status.toInt();
    const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    // Example: a 302 with a Location header while the reply still runs waits for onRedirected. At
    // finished (final true), or for a 302 without Location, the redirect itself becomes the
    // answer.
    if (!final && redirect && m_reply->hasRawHeader("Location"))
        return;
    m_status = status.toInt();
    m_statusText = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    // HTTP/2 has no reason phrase, and some HTTP/1.1 servers send none.
    if (m_statusText.isEmpty())
        m_statusText = standardReasonPhrase(m_status);
    m_finalUrl = m_reply->url();
    m_headers.clear();
    for (const auto& pair : m_reply->rawHeaderPairs())
        m_headers.append({pair.first, pair.second});
    // Computed together with the headers, so onReadyRead and onFinished know from then on whether
    // to keep body bytes.
    m_noBody = hasNoBody(m_status);
    wake();
}

void HttpResponse::onReadyRead()
{
    if (!m_reply || m_error)
        return;
    // Data may arrive before metaDataChanged was handled, so the headers are taken here if still
    // missing.
    onMetaData();
    const QByteArray data = m_reply->readAll();
    m_received += data.size();
    if (!m_noBody && !data.isEmpty()) {
        m_buffer.append(data);
        wake();
    }
}

void HttpResponse::onFinished()
{
    if (!m_reply || m_error)
        return;
    const auto error = m_reply->error();
    // A status error is a normal answer here, so its headers and the rest of its body are still
    // collected.
    if (error == QNetworkReply::NoError || isStatusError(error)) {
        onMetaData(true);
        const QByteArray rest = m_reply->readAll();
        m_received += rest.size();
        if (!m_noBody)
            m_buffer.append(rest);
    }
    // A transport error wins. A reply that finished with no status known fails with Qt's error
    // text. A complete status whose body fell short of its announced length fails as a closed
    // connection.
    if (error != QNetworkReply::NoError && !isStatusError(error))
        m_error = m_reply->errorString();
    else if (!headersKnown())
        m_error = m_reply->errorString();
    else if (cutShort())
        m_error = QStringLiteral("Connection closed");
    m_finished = true;
    wake();
}

// Qt 6.4 sometimes ends a body whose connection closed early without an
// error; a body shorter than its announced length did not arrive whole.
bool HttpResponse::cutShort() const
{
    // Qt decompresses an encoded body, so its byte count would not match the announced length; a
    // HEAD answer announces a length but carries no body.
    if (m_noBody || m_head || header("content-encoding"))
        return false;
    bool ok = false;
    const qint64 length = header("content-length").value_or(QByteArray()).trimmed().toLongLong(&ok);
    // Example: content-length 1000 with 600 bytes received is cut short; a missing or unparsable
    // length never is.
    return ok && m_received < length;
}

void HttpResponse::onRedirected(const QUrl& url)
{
    if (!m_reply)
        return;
    // A redirect to another scheme, host or port is refused outright, even when the permission set
    // would allow that URL.
    if (!sameOrigin(url, m_origin)) {
        fail(scopeRefusal(url));
        return;
    }
    if (const Status allowed = m_permissions.checkHttpUrl(url); !allowed) {
        fail(allowed.error());
        return;
    }
    // Emitting redirectAllowed on the reply lets Qt follow the redirect; without it the redirect
    // is not followed.
    Q_EMIT m_reply->redirectAllowed();
}

void HttpResponse::wake()
{
    // At most one wake is queued at a time, and none without a waiting coroutine; anything that
    // changed meanwhile is seen when the waiter checks the state again.
    if (!m_waiter || m_wakePosted)
        return;
    m_wakePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wakePosted = false;
            if (auto waiter = std::exchange(m_waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

void HttpResponse::fail(QString error)
{
    // The first failure sticks, and a failure after the answer finished is ignored.
    if (m_error || m_finished)
        return;
    m_error = std::move(error);
    // The buffered body is dropped so nextChunk reports the error rather than handing out data
    // received before it.
    m_buffer.clear();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    wake();
}

void HttpResponse::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // A body already read to its end has nothing left to cancel, but the
    // caller asked to stop reading it.
    m_error.reset();
    // Clearing both lets fail record the cancel, which it would otherwise ignore as a later
    // failure or a finished answer.
    m_finished = false;
    fail(cancelledText);
}

QCoro::Task<Result<std::optional<QByteArray>>> HttpResponse::nextChunk()
{
    using R = Result<std::optional<QByteArray>>;
    for (;;) {
        if (m_cancelled)
            co_return R::failure(cancelledText);
        // Each call hands out everything buffered so far as one chunk and empties the buffer;
        // buffered data comes out before an error or the end.
        if (!m_buffer.isEmpty())
            co_return R(std::optional<QByteArray>(std::exchange(m_buffer, {})));
        if (m_error)
            co_return R::failure(*m_error);
        if (m_finished)
            co_return R(std::optional<QByteArray>());
        // Suspends until wake resumes it, then checks every state again from the top.
        co_await Progress{this};
    }
}

QCoro::Task<Result<QByteArray>> HttpResponse::readAll()
{
    QByteArray all;
    for (;;) {
        auto chunk = co_await nextChunk();
        if (!chunk)
            co_return Result<QByteArray>::failure(chunk.error());
        // An empty optional ends the loop with the whole body; an error discards what was
        // gathered.
        if (!chunk.value())
            co_return all;
        all.append(*chunk.value());
    }
}

HttpClient::HttpClient(const PermissionSet& permissions, HostResolver resolver)
    : m_permissions(permissions), m_resolver(std::move(resolver)),
      m_manager(std::make_unique<QNetworkAccessManager>())
{
}

HttpClient::~HttpClient() = default;

QCoro::Task<Result<std::shared_ptr<HttpResponse>>> HttpClient::send(HttpRequest request,
                                                                    std::shared_ptr<CancelToken> token)
{
    using R = Result<std::shared_ptr<HttpResponse>>;
    if (token && token->isCancelled())
        co_return R::failure(cancelledText);
    if (const Status allowed = m_permissions.checkHttpUrl(request.url); !allowed)
        co_return R::failure(allowed.error());
    // A name is looked up first and its addresses checked. Qt connects by the
    // name again; over https a later, different answer would still have to
    // show the name's certificate, and plain http is only ever allowed to a
    // loopback address written as such or to "localhost".
    const QString host = request.url.host(QUrl::FullyEncoded);
    // An address written literally skips both the lookup and the address check.
    if (QHostAddress literal; !literal.setAddress(host)) {
        const auto addresses = co_await m_resolver(host);
        if (token && token->isCancelled())
            co_return R::failure(cancelledText);
        if (!addresses)
            co_return R::failure(addresses.error());
        if (const Status reachable = checkResolvedAddresses(host, addresses.value()); !reachable)
            co_return R::failure(scopeRefusal(request.url) + QStringLiteral(" (") + reachable.error() +
                                 QLatin1Char(')'));
    }

    QNetworkRequest req(request.url);
    // Qt then asks through the redirected signal before following any redirect, and onRedirected
    // answers.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);
    QNetworkReply* reply = m_manager->sendCustomRequest(req, request.method, request.body);
    // The shared pointer owns the response; a caller that drops it destroys it, which aborts a
    // running reply.
    std::shared_ptr<HttpResponse> response(new HttpResponse(reply, m_permissions, request.url));
    response->m_head = request.method.compare("HEAD", Qt::CaseInsensitive) == 0;
    // A token cancelled later cancels the response through its own slot, at any point while the
    // body is read.
    if (token)
        QObject::connect(token.get(), &CancelToken::cancelled, response.get(), &HttpResponse::cancel);

    while (!response->headersKnown() && !response->m_error && !response->m_finished)
        co_await HttpResponse::Progress{response.get()};
    // An error after the headers arrived, other than a cancel, is left for nextChunk so the caller
    // still gets the status; an error before them, or a cancel, fails send.
    if (response->m_error && !(response->headersKnown() && !response->m_cancelled))
        co_return R::failure(*response->m_error);
    if (!response->headersKnown())
        co_return R::failure(reply->errorString());
    co_return response;
}
