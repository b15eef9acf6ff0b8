#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "status.h"

class QHostAddress;
class QNetworkAccessManager;
class QNetworkReply;
class PermissionSet;

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Looks up the addresses of a host name; fails with the lookup's error text.
using HostResolver = std::function<QCoro::Task<Result<QList<QHostAddress>>>(QString host)>;
// The system's resolver (through Qt's lookup, whose answers Qt's own
// connections reuse).
HostResolver systemHostResolver();

// Set by whoever started a flow to stop it. Flows check it at their waits; the
// HTTP client aborts a request whose token is set.
class CancelToken : public QObject
{
    Q_OBJECT
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
    bool m_wakePosted = false;
    std::coroutine_handle<> m_waiter;
};

// The registered phrase for an HTTP status ("Service Unavailable" for 503);
// empty for a code without one.
QString standardReasonPhrase(int status);

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
};

// An answered request: status line and headers are known, the body arrives in
// chunks that the caller awaits one by one.
class HttpResponse : public QObject
{
    Q_OBJECT
public:
    ~HttpResponse() override;

    int status() const { return m_status; }
    // The reason phrase the server sent, or the standard one for the status
    // when it sent none (always so over HTTP/2).
    QString statusText() const { return m_statusText; }
    QUrl finalUrl() const { return m_finalUrl; }
    const HttpHeaders& headers() const { return m_headers; }
    // The first value of a header, matched without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;

    // The next piece of the body as it arrives; nullopt at the end. Fails with
    // "Request cancelled" after cancel(), or with the transport's error text
    // when the body breaks off.
    QCoro::Task<Result<std::optional<QByteArray>>> nextChunk();
    // Reads the rest of the body.
    QCoro::Task<Result<QByteArray>> readAll();
    void cancel();

private:
    // Awaited until the reply makes progress; resumes the one waiting flow
    // from the event loop, never from inside a reply's signal.
    struct Progress
    {
        HttpResponse* response;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { response->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    void wake();
    bool cutShort() const;

    friend class HttpClient;
    HttpResponse(QNetworkReply* reply, const PermissionSet& permissions, QUrl origin);
    void onMetaData(bool final = false);
    void onReadyRead();
    void onFinished();
    void onRedirected(const QUrl& url);
    void fail(QString error);
    bool headersKnown() const { return m_status != 0; }

    QPointer<QNetworkReply> m_reply;
    const PermissionSet& m_permissions;
    QUrl m_origin; // where the request was sent: redirects must stay there
    int m_status = 0;
    QString m_statusText;
    QUrl m_finalUrl;
    HttpHeaders m_headers;
    QByteArray m_buffer;
    qint64 m_received = 0;
    bool m_head = false;
    bool m_finished = false;
    bool m_noBody = false;
    bool m_cancelled = false;
    bool m_wakePosted = false;
    std::coroutine_handle<> m_waiter;
    std::optional<QString> m_error;
};

// The host's HTTP client: every request is checked against the permission
// set's allowlist when it starts, redirects included. A host given by name
// must not resolve to this computer (see checkResolvedAddresses). A redirect
// never leaves the request's origin, so the key a request carries reaches
// only the service it was meant for. Request headers are never logged (they
// carry API keys).
class HttpClient
{
public:
    explicit HttpClient(const PermissionSet& permissions, HostResolver resolver = systemHostResolver());
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Completes when the status and headers have arrived. Fails with the
    // allowlist refusal, a transport error text or "Request cancelled".
    QCoro::Task<Result<std::shared_ptr<HttpResponse>>> send(HttpRequest request,
                                                            std::shared_ptr<CancelToken> token = {});

private:
    const PermissionSet& m_permissions;
    HostResolver m_resolver;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};
