/*
 * Runs a local HTTPS server for tests, answering each request with a canned response picked by the
 * request path. start() makes a short-lived self-signed certificate with the openssl command line,
 * loads it and listens on the loopback address. It returns an empty string on success or a message
 * on failure, and url() then builds addresses on the chosen port. accept() gathers each request's
 * header, records its target in m_requests and passes the socket to serve(), which writes the
 * response in the chosen framing and closes the connection.
 */
#include "httpsserver.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

namespace {

// Unlisted codes still get a reason phrase, so the status line always has its three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

HttpsServer::HttpsServer(const QString& workDir, QObject* parent) : QObject(parent), m_workDir(workDir) {}

HttpsServer::~HttpsServer() = default;

QString HttpsServer::start()
{
    const QString certPath = m_workDir + QStringLiteral("/server-cert.pem");
    const QString keyPath = m_workDir + QStringLiteral("/server-key.pem");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"),
                   keyPath, QStringLiteral("-out"), certPath});
    // Closing stdin means any prompt from openssl meets end of input instead of waiting out the
    // timeout.
    openssl.closeWriteChannel();
    // Waits a minute at most; with merged channels the error text carries openssl's own output.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll());
    QFile cert(certPath), key(keyPath);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return QStringLiteral("openssl wrote no certificate");
    m_certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    m_key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull())
        return QStringLiteral("could not load the test certificate");

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(m_certificate);
    tls.setPrivateKey(m_key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    m_server = new QSslServer(this);
    m_server->setSslConfiguration(tls);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpsServer::accept);
    if (!m_server->listen(QHostAddress::LocalHost))
        return m_server->errorString();
    return {};
}

QUrl HttpsServer::url(const QString& path) const
{
    // Valid only after a successful start(), since m_server is built there.
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

void HttpsServer::accept()
{
    while (m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        // Each connection gets its own buffer, freed when the socket object is destroyed; the
        // socket itself is deleted after it disconnects.
        auto* buffer = new QByteArray;
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Once the blank line ending the header arrives, the request line's second field (the
            // target) is recorded and answered; a line without one records an empty path, which
            // then gets the 404.
            if (buffer->contains("\r\n\r\n")) {
                const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                m_requests.append(requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString());
                serve(socket);
            }
        });
    }
}

void HttpsServer::serve(QSslSocket* socket)
{
    // The path that accept() just recorded selects the response; unknown paths get a 404.
    const QString path = m_requests.last();
    const auto it = m_responses.constFind(path);
    const Response response =
        it != m_responses.constEnd() ? *it : Response{404, "not found", Framing::Length};

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) +
                      "\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n";
    // A 204 carries no body, so the empty line after the header ends the reply.
    if (response.status == 204) {
        socket->write(head + "\r\n");
    } else if (response.framing == Framing::Chunked) {
        socket->write(head + "Transfer-Encoding: chunked\r\n\r\n");
        // About a third of the body goes in each chunk: 10 bytes give a step of 4 and chunks of 4,
        // 4 and 2, each prefixed by its size in hex. An empty body sends only the final zero
        // chunk.
        const qsizetype step = std::max<qsizetype>(1, response.body.size() / 3 + 1);
        for (qsizetype at = 0; at < response.body.size(); at += step) {
            const QByteArray chunk = response.body.mid(at, step);
            socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        }
        socket->write("0\r\n\r\n");
    } else {
        socket->write(head + "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n");
        // BreakOff announces the full Content-Length but sends only half, so the client sees the
        // connection close in the middle of the body.
        socket->write(response.framing == Framing::BreakOff ? response.body.left(response.body.size() / 2)
                                                            : response.body);
    }
    // Every reply sends Connection: close and ends the connection, so each request needs a fresh
    // one.
    socket->disconnectFromHost();
}
