#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "host/status.h"
#include "platforminstall.h"
#include "platformtarget.h"
#include "updatesettings.h"

class QNetworkAccessManager;
class QNetworkReply;

// A newer release found by a check.
struct UpdateInfo
{
    QString currentVersion;
    QString version;
    std::optional<QDateTime> date;
    QString body; // the release notes
    QJsonObject rawJson;
    QUrl downloadUrl;
    QString signature;
};

struct DownloadEvent
{
    enum class Kind
    {
        Started,
        Progress,
        Finished
    };
    Kind kind = Kind::Started;
    std::optional<qint64> contentLength; // Started, when the server announces it
    qint64 chunkLength = 0;              // Progress
};

// The host's update service: checks the update address, downloads the
// release, verifies its minisign signature and hands it to the platform's
// installer. It talks only to its own update address and only over https.
class Updater
{
public:
    static inline const QString noEndpoints = QStringLiteral("Updater does not have any endpoints set.");
    static inline const QString invalidReleaseJson =
        QStringLiteral("Could not fetch a valid release JSON from the remote");

    // `network` may be shared; without one the updater makes its own.
    // `extraCaCertificates` are trusted in addition to the system's (tests
    // trust their loopback server's certificate this way).
    explicit Updater(UpdateSettings settings, QNetworkAccessManager* network = nullptr,
                     QList<QSslCertificate> extraCaCertificates = {});
    ~Updater();

    void setCurrentVersion(const QString& version) { m_currentVersion = version; }
    void setTarget(const PlatformTarget& target) { m_target = target; }
    void setExitHook(PlatformInstall::ExitHook hook) { m_exit = std::move(hook); }

    // Answers the newer release, or nothing when there is none.
    QCoro::Task<Result<std::optional<UpdateInfo>>> check();

    // Downloads, verifies and installs `update`. On Windows a successful
    // install ends the program; elsewhere it returns and the caller restarts.
    QCoro::Task<Status> downloadAndInstall(UpdateInfo update,
                                           std::function<void(const DownloadEvent&)> onEvent);

    // The download and the verification alone; answers the verified bytes.
    QCoro::Task<Result<QByteArray>> download(UpdateInfo update,
                                             std::function<void(const DownloadEvent&)> onEvent);

private:
    QCoro::Task<Result<std::optional<UpdateInfo>>> checkEndpoint(QUrl endpoint);
    QNetworkReply* get(const QUrl& url, const QByteArray& accept);

    UpdateSettings m_settings;
    QNetworkAccessManager* m_network = nullptr;
    bool m_ownsNetwork = false;
    QList<QSslCertificate> m_extraCa;
    QString m_currentVersion;
    std::optional<PlatformTarget> m_target;
    PlatformInstall::ExitHook m_exit;
};
