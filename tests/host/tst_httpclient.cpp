#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "host/httpclient.h"
#include "host/permissionset.h"
#include "loopbackserver.h"
#include "waitresult.h"

using Framing = ScriptedResponse::Framing;

namespace {

// Drains the body chunk by chunk: an error result ends with that failure, an empty optional marks
// the end, and chunks stay separate so tests can see how the body arrived.
QCoro::Task<Result<QList<QByteArray>>> readChunks(std::shared_ptr<HttpResponse> response)
{
    QList<QByteArray> chunks;
    for (;;) {
        auto chunk = co_await response->nextChunk();
        if (!chunk)
            co_return Result<QList<QByteArray>>::failure(chunk.error());
        if (!chunk.value())
            co_return chunks;
        chunks.append(*chunk.value());
    }
}

// A redirect to `location`, with no body.
ScriptedResponse redirectTo(const QString& location, int status = 302)
{
    // Only 307 gets its own phrase; any other status is labelled Found, which fits the 302
    // default.
    ScriptedResponse r;
    r.status = status;
    r.reason = status == 307 ? "Temporary Redirect" : "Found";
    r.framing = Framing::Length;
    r.headers = {{"Location", location.toUtf8()}};
    return r;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<PermissionSet> m_permissions;
    std::unique_ptr<HttpClient> m_client;

    Result<std::shared_ptr<HttpResponse>> send(HttpRequest request, std::shared_ptr<CancelToken> token = {})
    {
        return waitResult(m_client->send(std::move(request), std::move(token)));
    }
    QUrl url(const QString& path) const { return QUrl(m_server->baseUrl() + path); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<LoopbackServer>();
        m_permissions = std::make_unique<PermissionSet>();
        // Only this scheme, host and port pass, so localhost, https or another port fall outside
        // the scope.
        m_permissions->allowHttpOrigin(
            {QStringLiteral("http"), QStringLiteral("127.0.0.1"), m_server->port()});
        m_client = std::make_unique<HttpClient>(*m_permissions);
    }
    void cleanup()
    {
        // The client goes first so none of its connections outlive the server.
        m_client.reset();
        m_server.reset();
    }

    void streamsTheBody_data()
    {
        QTest::addColumn<int>("framing");
        QTest::newRow("chunked") << int(Framing::Chunked);
        QTest::newRow("close-delimited") << int(Framing::Close);
        QTest::newRow("content-length") << int(Framing::Length);
    }
    void streamsTheBody()
    {
        QFETCH(int, framing);
        ScriptedResponse r;
        r.status = 201;
        r.reason = "Created";
        r.headers = {{"X-Test", "yes"}};
        // The last two pieces split one multi-byte UTF-8 sequence, so the body must pass through
        // as raw bytes, not decoded text.
        r.pieces = {"ab", "cd", "e\xE4\xBD", "\xA0"};
        r.framing = Framing(framing);
        m_server->enqueue(r);

        HttpRequest request;
        request.method = "POST";
        request.url = url(QStringLiteral("/v1/chat?x=1"));
        request.headers = {{"Authorization", "Bearer k"}, {"Content-Type", "application/json"}};
        request.body = R"({"a":"你"})";
        auto sent = send(request);
        QVERIFY2(sent.ok(), qPrintable(sent.error()));
        auto response = sent.value();
        QCOMPARE(response->status(), 201);
        QCOMPARE(response->statusText(), QStringLiteral("Created"));
        QCOMPARE(response->finalUrl(), request.url);
        // Header lookup ignores case: the server sent X-Test.
        QCOMPARE(response->header("x-test").value_or(""), QByteArray("yes"));
        auto chunks = waitResult(readChunks(response));
        QVERIFY2(chunks.ok(), qPrintable(chunks.error()));
        // More than one chunk shows the body was streamed rather than buffered whole.
        QVERIFY(chunks.value().size() > 1); // delivered as it arrived, not at the end
        QCOMPARE(chunks.value().join(), QByteArray("abcde\xE4\xBD\xA0"));

        QCOMPARE(m_server->requests().size(), 1);
        const RecordedRequest& seen = m_server->requests().first();
        QCOMPARE(seen.method, QByteArray("POST"));
        QCOMPARE(seen.target, QByteArray("/v1/chat?x=1"));
        QCOMPARE(seen.header("authorization"), QByteArray("Bearer k"));
        QCOMPARE(seen.body, request.body);
    }

    void errorStatusKeepsItsBody()
    {
        ScriptedResponse r;
        r.status = 429;
        r.reason = "Too Many Requests";
        r.pieces = {R"({"error":{"message":"slow down"}})"};
        m_server->enqueue(r);
        // The brace form fills HttpRequest as method, url, headers, body.
        auto sent = send({"GET", url(QStringLiteral("/")), {}, {}});
        // A 429 is still a successful send, and its body reads like any other.
        QVERIFY(sent.ok());
        QCOMPARE(sent.value()->status(), 429);
        QCOMPARE(sent.value()->statusText(), QStringLiteral("Too Many Requests"));
        auto body = waitResult(sent.value()->readAll());
        QVERIFY(body.ok());
        QCOMPARE(body.value(), QByteArray(R"({"error":{"message":"slow down"}})"));
    }

    // HTTP/2 has no reason phrase (nor do some HTTP/1.1 servers send one):
    // the status text is then the standard phrase of the status.
    void statusTextWithoutPhrase_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QString>("text");
        // Without a phrase the standard one is filled in; a server's own phrase is kept, and a
        // status with no standard phrase, such as 499, gives empty text.
        QTest::newRow("503") << 503 << QByteArray() << "Service Unavailable";
        QTest::newRow("429") << 429 << QByteArray() << "Too Many Requests";
        QTest::newRow("401") << 401 << QByteArray() << "Unauthorized";
        QTest::newRow("200") << 200 << QByteArray() << "OK";
        QTest::newRow("server's own phrase kept") << 401 << QByteArray("Key Expired") << "Key Expired";
        QTest::newRow("unregistered status") << 499 << QByteArray() << "";
    }
    void statusTextWithoutPhrase()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QString, text);
        ScriptedResponse r;
        r.status = status;
        r.reason = reason;
        r.pieces = {"{}"};
        r.framing = Framing::Length;
        m_server->enqueue(r);
        auto sent = send({"GET", url(QStringLiteral("/")), {}, {}});
        QVERIFY2(sent.ok(), qPrintable(sent.error()));
        QCOMPARE(sent.value()->status(), status);
        QCOMPARE(sent.value()->statusText(), text);
    }

    void statusesWithoutBody_data()
    {
        QTest::addColumn<int>("status");
        // These statuses carry no body, so reading ends at once with no chunks even under Length
        // framing.
        QTest::newRow("204") << 204;
        QTest::newRow("205") << 205;
        QTest::newRow("304") << 304;
    }
    void statusesWithoutBody()
    {
        QFETCH(int, status);
        ScriptedResponse r;
        r.status = status;
        r.framing = Framing::Length;
        m_server->enqueue(r);
        auto sent = send({"GET", url(QStringLiteral("/")), {}, {}});
        QVERIFY2(sent.ok(), qPrintable(sent.error()));
        QCOMPARE(sent.value()->status(), status);
        auto chunks = waitResult(readChunks(sent.value()));
        QVERIFY(chunks.ok());
        QVERIFY(chunks.value().isEmpty());
    }

    void refusesAddressesOutsideTheAllowlist_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("other host") << QStringLiteral("http://localhost:%1/x");
        // Same host and port but another scheme is a different origin and is refused.
        QTest::newRow("https on the port") << QStringLiteral("https://127.0.0.1:%1/x");
        QTest::newRow("other port") << QStringLiteral("http://127.0.0.1:1/x");
    }
    void refusesAddressesOutsideTheAllowlist()
    {
        QFETCH(QString, address);
        // Rows without %1 name a fixed port and are used as written.
        const QUrl target(address.contains(u"%1") ? address.arg(m_server->port()) : address);
        auto sent = send({"GET", target, {}, {}});
        QVERIFY(!sent.ok());
        QCOMPARE(sent.error(),
                 QStringLiteral("url not allowed on the configured scope: %1").arg(target.toString()));
        // The refusal comes before connecting, so the server records no request.
        QVERIFY(m_server->requests().isEmpty());
    }

    void redirectsAreCheckedToo()
    {
        // Routed rather than queued: Qt may send the redirected request once
        // more on the old connection and read that answer, so every copy must
        // get the same one.
        const QString outside = QStringLiteral("http://localhost:%1/elsewhere").arg(m_server->port());
        // The redirect points at localhost, which is not allowed, so following it fails with the
        // redirect target in the error.
        const ScriptedResponse away = redirectTo(outside);
        m_server->route("/away", away);
        auto refused = send({"GET", url(QStringLiteral("/away")), {}, {}});
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error(), QStringLiteral("url not allowed on the configured scope: %1").arg(outside));

        ScriptedResponse inside = away;
        // A relative Location resolves against the current URL and stays on the allowed origin.
        inside.headers = {{"Location", "/next"}};
        m_server->route("/moved", inside);
        ScriptedResponse done;
        done.pieces = {"ok"};
        m_server->route("/next", done);
        auto followed = send({"GET", url(QStringLiteral("/moved")), {}, {}});
        QVERIFY2(followed.ok(), qPrintable(followed.error()));
        QCOMPARE(followed.value()->status(), 200);
        // finalUrl reports the address reached after the redirect, not the one requested.
        QCOMPARE(followed.value()->finalUrl(), url(QStringLiteral("/next")));
        auto body = waitResult(followed.value()->readAll());
        QVERIFY2(body.ok(), qPrintable(body.error()));
        QCOMPARE(body.value(), QByteArray("ok"));
    }

    void redirectsStayAtTheirOrigin()
    {
        // Both origins are allowed, yet the key a request carries must not
        // follow a redirect to the other one.
        m_permissions->allowHttpOrigin(
            {QStringLiteral("http"), QStringLiteral("localhost"), m_server->port()});
        const QString other = QStringLiteral("http://localhost:%1/elsewhere").arg(m_server->port());
        m_server->route("/away", redirectTo(other, 307));
        auto refused = send({"GET", url(QStringLiteral("/away")), {{"Authorization", "Bearer sk-own"}}, {}});
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error(), QStringLiteral("url not allowed on the configured scope: %1").arg(other));
        // Every request the server saw was for /away, so the Authorization header never went to
        // the other origin.
        for (const RecordedRequest& r : m_server->requests())
            QCOMPARE(r.target, QByteArray("/away"));
    }

    void namesLeadingHereAreRefused()
    {
        // A resolver that answers as a DNS name pointed at this computer
        // would: the name is allowed, the address it leads to is not.
        const QString base = QStringLiteral("https://model.test:%1/v1").arg(m_server->port());
        // Makes model.test a configured endpoint, so the name itself is in scope.
        m_permissions->customEndpoints().replace({parseHttpEndpoint(base).value()});
        QStringList asked;
        // The injected resolver records each name it is asked for and answers 127.0.0.1.
        HttpClient client(*m_permissions, [&asked](QString host) -> QCoro::Task<Result<QList<QHostAddress>>> {
            asked.append(host);
            co_return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
        });
        const QUrl target(base + QStringLiteral("/models"));
        auto refused = waitResult(client.send({"GET", target, {{"Authorization", "Bearer sk-own"}}, {}}));
        QVERIFY(!refused.ok());
        // The error names the host and the address it resolved to.
        QCOMPARE(refused.error(),
                 QStringLiteral("url not allowed on the configured scope: %1 (model.test leads to 127.0.0.1, "
                                "which this name may not reach)")
                     .arg(target.toString()));
        // The name was resolved once and refused before any connection, since the server saw
        // nothing.
        QCOMPARE(asked, QStringList{QStringLiteral("model.test")});
        QVERIFY(m_server->requests().isEmpty());

        // An address written as such is not looked up.
        auto direct = waitResult(client.send({"GET", url(QStringLiteral("/")), {}, {}}));
        QVERIFY2(direct.ok(), qPrintable(direct.error()));
        QCOMPARE(asked.size(), 1);
    }

    void localhostThroughTheSystemResolver()
    {
        // "localhost" is looked up by the system and leads to this computer,
        // where the local server listens.
        m_permissions->customEndpoints().replace(
            {parseHttpEndpoint(QStringLiteral("http://localhost:%1/v1").arg(m_server->port())).value()});
        ScriptedResponse listed;
        listed.pieces = {R"({"data":[]})"};
        m_server->route("/v1/models", listed);
        auto sent = send(
            {"GET", QUrl(QStringLiteral("http://localhost:%1/v1/models").arg(m_server->port())), {}, {}});
        QVERIFY2(sent.ok(), qPrintable(sent.error()));
        QCOMPARE(sent.value()->status(), 200);
        QCOMPARE(m_server->requests().size(), 1);
    }

    void cancellation()
    {
        auto token = std::make_shared<CancelToken>();
        // A token cancelled before sending fails the send itself, so no response is produced.
        token->cancel();
        auto early = send({"GET", url(QStringLiteral("/")), {}, {}}, token);
        QVERIFY(!early.ok());
        QCOMPARE(early.error(), QStringLiteral("Request cancelled"));

        ScriptedResponse held;
        held.pieces = {"first"};
        // With hold set the response stays open after its pieces, so the next read waits and can
        // only end through the cancel.
        held.hold = true;
        m_server->enqueue(held);
        token = std::make_shared<CancelToken>();
        auto sent = send({"GET", url(QStringLiteral("/")), {}, {}}, token);
        QVERIFY(sent.ok());
        auto first = waitResult(sent.value()->nextChunk());
        QVERIFY(first.ok() && first.value());
        QCOMPARE(*first.value(), QByteArray("first"));
        // Cancelling mid-body turns the waiting read into the cancellation error.
        token->cancel();
        auto next = waitResult(sent.value()->nextChunk());
        QVERIFY(!next.ok());
        QCOMPARE(next.error(), QStringLiteral("Request cancelled"));
    }

    void transportFailures()
    {
        // A port nobody listens on.
        QTcpServer closed;
        // Listening on port 0 picks a free port; closing it leaves a port that refuses
        // connections.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        // The port is allowed so the failure comes from the connection, not from the scope check.
        m_permissions->allowHttpOrigin({QStringLiteral("http"), QStringLiteral("127.0.0.1"), port});
        auto refused = send({"GET", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), {}, {}});
        QVERIFY(!refused.ok());
        QVERIFY(!refused.error().isEmpty());
        // The error must carry a real description, not Qt's generic text.
        QVERIFY(refused.error() != QStringLiteral("Unknown error"));

        // A body that breaks off before its announced length: what arrived is
        // delivered, then the failure. (Qt 6.4 does not always notice a chunked
        // body cut short, so the length-framed form is used here.)
        ScriptedResponse broken;
        broken.pieces = {"part"};
        broken.breakOff = true;
        broken.framing = Framing::Length;
        m_server->enqueue(broken);
        auto sent = send({"GET", url(QStringLiteral("/")), {}, {}});
        QVERIFY(sent.ok());
        QByteArray seen;
        // Starts as success with no value so the loop can reassign it.
        Result<std::optional<QByteArray>> chunk = std::optional<QByteArray>();
        for (;;) {
            chunk = waitResult(sent.value()->nextChunk());
            if (!chunk.ok() || !chunk.value())
                break;
            seen += *chunk.value();
        }
        // The bytes before the break arrive first, and the loop ends on an error rather than the
        // normal end of body.
        QCOMPARE(seen, QByteArray("part"));
        QVERIFY(!chunk.ok());
        QVERIFY(!chunk.error().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
