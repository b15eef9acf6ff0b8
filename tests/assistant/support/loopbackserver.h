#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <utility>

class QTcpServer;
class QTcpSocket;

// A response the server plays: status line, headers, and a body written in
// the given pieces with a pause between them, so that each piece reaches the
// client separately (chunk boundaries chosen by the test).
struct ScriptedResponse
{
    enum class Framing
    {
        Chunked,
        Close,
        Length
    };

    int status = 200;
    QByteArray reason = "OK";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QList<QByteArray> pieces;
    Framing framing = Framing::Chunked;
    bool breakOff = false; // drop the connection before the body is complete
    bool hold = false;     // after the pieces, keep the body open until the client leaves
    int pauseMs = 5;

    // A server-sent events stream: each event is written as "data: …\n\n", one piece each.
    static ScriptedResponse sse(const QList<QByteArray>& events);
};

struct RecordedRequest
{
    QByteArray method;
    QByteArray target;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::steady_clock::time_point received; // when the whole request had arrived

    QByteArray header(const QByteArray& name) const;
};

// An HTTP/1.1 server on 127.0.0.1 for tests: answers a request for a routed
// target with that target's response, any other request with the next queued
// response (or the fallback when the queue is empty), and records every
// request.
class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();

    quint16 port() const;
    QString baseUrl() const;
    void enqueue(ScriptedResponse response);
    // Every request for `target` (path and query) gets `response`, however
    // often it comes. A client may send a request again by itself: Qt 6.4
    // sometimes sends a redirected request once more on the kept-alive
    // connection and may read that answer; from the queue the copy would take
    // the response meant for the next request.
    void route(const QByteArray& target, ScriptedResponse response);
    void setFallback(ScriptedResponse response);
    const QList<RecordedRequest>& requests() const { return m_requests; }

private:
    struct Connection;
    void accept();
    void read(Connection* connection);
    void respond(Connection* connection, const QByteArray& target);
    void writeNext(Connection* connection, std::shared_ptr<ScriptedResponse> response, qsizetype piece);

    std::unique_ptr<QTcpServer> m_server;
    QList<ScriptedResponse> m_queue;
    QHash<QByteArray, ScriptedResponse> m_routes;
    std::unique_ptr<ScriptedResponse> m_fallback;
    QList<RecordedRequest> m_requests;
    std::vector<std::unique_ptr<Connection>> m_connections;
};
