/*
 * Serves scripted HTTP/1.1 responses to tests over loopback sockets. accept wraps each new socket
 * in a Connection that the server owns. read collects bytes into that connection's buffer, parses
 * one request once its head and its Content-Length body have arrived, records the request and
 * calls respond. respond chooses the response and writes the head, then hands over to writeNext,
 * which writes one piece per timer tick and ends the body according to its framing. The busy flag
 * keeps a pipelined second request in the buffer until the current body is finished, when
 * writeNext calls read again.
 */
#include "loopbackserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// Per-socket state. The QPointer turns null once Qt deletes the socket, and read and writeNext
// check it before touching the socket. busy is true from the moment the head is written until the
// body ends.
struct LoopbackServer::Connection
{
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool busy = false;
};

ScriptedResponse ScriptedResponse::sse(const QList<QByteArray>& events)
{
    ScriptedResponse r;
    r.headers = {{"Content-Type", "text/event-stream"}};
    // Each event becomes its own piece, so writeNext sends one event per timer tick.
    for (const QByteArray& e : events)
        r.pieces.append("data: " + e + "\n\n");
    return r;
}

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    // Case-insensitive linear scan. With duplicate names the first one wins, and a missing name
    // yields an empty array.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LoopbackServer::LoopbackServer() : m_server(std::make_unique<QTcpServer>())
{
    // The server object is the context, so this connection goes away together with m_server.
    QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] { accept(); });
    // Port 0 lets the system pick a free port, which port() reads back.
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackServer::~LoopbackServer()
{
    // Each live socket is first cut off from its signals, so readyRead can no longer call read on
    // a server being destroyed, and is then aborted. The sockets are children of the QTcpServer
    // and are deleted with it.
    for (auto& c : m_connections) {
        if (c->socket) {
            c->socket->disconnect();
            c->socket->abort();
        }
    }
}

quint16 LoopbackServer::port() const
{
    return m_server->serverPort();
}

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackServer::enqueue(ScriptedResponse response)
{
    m_queue.append(std::move(response));
}

void LoopbackServer::route(const QByteArray& target, ScriptedResponse response)
{
    m_routes.insert(target, std::move(response));
}

void LoopbackServer::setFallback(ScriptedResponse response)
{
    m_fallback = std::make_unique<ScriptedResponse>(std::move(response));
}

void LoopbackServer::accept()
{
    // Drains every pending connection, because one newConnection signal can stand for several.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection* c = connection.get();
        // The raw Connection pointer stays valid because m_connections keeps every Connection
        // until the server is destroyed. With the socket as context, the lambda is dropped when
        // the socket is deleted.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, c] { read(c); });
        m_connections.push_back(std::move(connection));
    }
}

void LoopbackServer::read(Connection* c)
{
    if (!c->socket)
        return;
    // Bytes are buffered even while busy, so a pipelined request waits there until writeNext calls
    // read again.
    c->buffer.append(c->socket->readAll());
    if (c->busy)
        return;
    // Nothing is parsed until the blank line ending the head has arrived. A later readyRead
    // retries with more bytes.
    const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
    RecordedRequest request;
    // A start line such as "POST /path HTTP/1.1" gives the method and the target. Missing parts
    // become empty arrays.
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.target = start.value(1);
    qsizetype length = 0;
    // Lines split on '\n' keep a trailing '\r', which trimmed removes. Lines without a colon are
    // skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // The whole request must be buffered first. For example, headEnd 100 and Content-Length 20
    // need 124 bytes: 100 of head, 4 for the blank line and 20 of body.
    if (c->buffer.size() < headEnd + 4 + length)
        return;
    request.body = c->buffer.mid(headEnd + 4, length);
    request.received = std::chrono::steady_clock::now();
    // Removes exactly this request, so a following pipelined request starts the buffer.
    c->buffer.remove(0, headEnd + 4 + length);
    // The target is copied because the request is moved into m_requests on the next line.
    const QByteArray target = request.target;
    m_requests.append(std::move(request));
    respond(c, target);
}

void LoopbackServer::respond(Connection* c, const QByteArray& target)
{
    ScriptedResponse next;
    // A route wins and is not used up. Otherwise the queue head is taken, then a copy of the
    // fallback, and failing all three a 500 with an empty body.
    if (auto route = m_routes.constFind(target); route != m_routes.constEnd())
        next = route.value();
    else if (!m_queue.isEmpty())
        next = m_queue.takeFirst();
    else if (m_fallback)
        next = *m_fallback;
    else
        next = ScriptedResponse{500, "No Script", {}, {}, ScriptedResponse::Framing::Length};
    // Shared so that the chain of timer lambdas in writeNext holds one copy, alive until the last
    // piece.
    auto response = std::make_shared<ScriptedResponse>(std::move(next));

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response->status) + ' ' + response->reason + "\r\n";
    for (const auto& [name, value] : response->headers)
        head += name + ": " + value + "\r\n";
    switch (response->framing) {
    case ScriptedResponse::Framing::Chunked:
        head += "Transfer-Encoding: chunked\r\n";
        break;
    case ScriptedResponse::Framing::Close:
        head += "Connection: close\r\n";
        break;
    case ScriptedResponse::Framing::Length: {
        qsizetype total = 0;
        for (const QByteArray& p : response->pieces)
            total += p.size();
        // With breakOff the announced length is 10 bytes more than is ever written, so the socket
        // closes before the body is complete. For example, pieces of 30 and 12 bytes announce 52.
        head += "Content-Length: " + QByteArray::number(total + (response->breakOff ? 10 : 0)) + "\r\n";
        break;
    }
    }
    head += "\r\n";
    // busy is set before anything is written, so bytes arriving meanwhile are only buffered.
    c->busy = true;
    c->socket->write(head);
    c->socket->flush();
    writeNext(c, response, 0);
}

void LoopbackServer::writeNext(Connection* c, std::shared_ptr<ScriptedResponse> response, qsizetype piece)
{
    if (!c->socket)
        return;
    if (piece < response->pieces.size()) {
        const QByteArray& data = response->pieces[piece];
        if (response->framing == ScriptedResponse::Framing::Chunked) {
            // An empty piece is skipped under chunked framing, because a zero-size chunk would end
            // the body.
            if (!data.isEmpty())
                c->socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
        } else {
            c->socket->write(data);
        }
        c->socket->flush();
        // The pause keeps each piece in a separate read on the client. Because the timer's context
        // is the socket, the next step is dropped if the socket is deleted.
        QTimer::singleShot(response->pauseMs, c->socket,
                           [this, c, response, piece] { writeNext(c, response, piece + 1); });
        return;
    }
    // With hold the body stays open and busy stays true, so nothing more is answered on this
    // connection.
    if (response->hold)
        return;
    // Closes before the chunked terminator or the announced length, so the client sees a cut body.
    if (response->breakOff) {
        c->socket->flush();
        c->socket->disconnectFromHost();
        return;
    }
    if (response->framing == ScriptedResponse::Framing::Chunked)
        c->socket->write("0\r\n\r\n");
    // A close-delimited body ends only by closing the connection.
    if (response->framing == ScriptedResponse::Framing::Close) {
        c->socket->disconnectFromHost();
        return;
    }
    c->socket->flush();
    // Clearing busy and reading again answers a request that arrived while this response was being
    // written.
    c->busy = false;
    if (!c->buffer.isEmpty())
        read(c);
}
