#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QUrl>

class QSslServer;
class QSslSocket;

// A small HTTPS server on 127.0.0.1 for update tests. Its certificate is made
// by the openssl command at start; clients trust it by adding certificate()
// to their CA list.
class HttpsServer : public QObject
{
    Q_OBJECT
public:
    enum class Framing
    {
        Length,   // Content-Length and the whole body
        Chunked,  // chunked transfer coding, no length
        BreakOff, // announces the full length, sends half and closes
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        Framing framing = Framing::Length;
    };

    explicit HttpsServer(const QString& workDir, QObject* parent = nullptr);
    ~HttpsServer() override;

    // Empty on success, else what went wrong.
    QString start();
    QUrl url(const QString& path) const;
    void setResponse(const QString& path, Response response)
    {
        m_responses.insert(path, std::move(response));
    }
    QSslCertificate certificate() const { return m_certificate; }
    // Paths requested so far, in order.
    QStringList requests() const { return m_requests; }

private:
    void accept();
    void serve(QSslSocket* socket);

    QString m_workDir;
    QSslServer* m_server = nullptr;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QString, Response> m_responses;
    QStringList m_requests;
};
