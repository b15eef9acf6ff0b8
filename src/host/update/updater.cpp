/*
 * Finds and fetches updates over HTTPS with Qt networking inside QCoro coroutines. check validates
 * every endpoint, then asks them in turn; checkEndpoint reads a size-capped manifest, compares its
 * version with the running one and picks the entry for this platform. download decodes the key and
 * signature, streams the installer with progress events, size and length checks, and returns the
 * bytes only after minisign verification. downloadAndInstall runs preflight, download and the
 * platform install in that order. Each reply is held by a ReplyPtr because its signal handlers
 * capture coroutine locals by reference.
 */
#include "updater.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <QCoro/QCoroNetworkReply>

#include <cstdlib>
#include <memory>

#include "host/identity.h"
#include "minisign.h"
#include "releasemanifest.h"

namespace {

// Passed to setTransferTimeout, so a transfer fails only after 30 seconds with no data, not after
// 30 seconds in total.
constexpr int inactivityTimeoutMs = 30000;
constexpr qint64 maxManifestBytes = 1024 * 1024;
// 1 GiB, or 1073741824 bytes.
constexpr qint64 maxDownloadBytes = qint64(1024) * 1024 * 1024;

struct ReplyDeleter
{
    // The handlers point into the coroutine that owns the reply: cut them
    // before the frame goes away.
    void operator()(QNetworkReply* r) const
    {
        // Disconnecting first means the signals that abort may emit reach no handler that points
        // into the coroutine frame; deleteLater defers destruction to the event loop.
        QObject::disconnect(r, nullptr, nullptr, nullptr);
        r->abort();
        r->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

QString insecureEndpoint(const QUrl& url)
{
    return QStringLiteral("The update endpoint must use the secure https protocol: %1")
        .arg(url.toString(QUrl::RemoveUserInfo));
}

int httpStatus(const QNetworkReply* reply)
{
    // Without an HTTP response, the attribute is absent and this returns 0, which the callers
    // treat as "no status" before falling back to reply->error().
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

Updater::Updater(UpdateSettings settings, QNetworkAccessManager* network,
                 QList<QSslCertificate> extraCaCertificates)
    : m_settings(std::move(settings)), m_network(network), m_extraCa(std::move(extraCaCertificates)),
      m_currentVersion(Identity::version), m_exit([](int code) { std::exit(code); })
{
    // Without a supplied network manager, the updater creates its own and deletes it in the
    // destructor.
    if (!m_network) {
        m_network = new QNetworkAccessManager();
        m_ownsNetwork = true;
    }
}

Updater::~Updater()
{
    if (m_ownsNetwork)
        delete m_network;
}

QNetworkReply* Updater::get(const QUrl& url, const QByteArray& accept)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", accept);
    request.setTransferTimeout(inactivityTimeoutMs);
    // Redirects may not leave https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The extra certificates are added on top of the default authorities, per request.
    if (!m_extraCa.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_extraCa);
        request.setSslConfiguration(tls);
    }
    return m_network->get(request);
}

QCoro::Task<Result<std::optional<UpdateInfo>>> Updater::check()
{
    using R = Result<std::optional<UpdateInfo>>;
    if (m_settings.endpoints.isEmpty())
        co_return R::failure(noEndpoints);
    // Every address must be secure before any is contacted.
    for (const QString& endpoint : m_settings.endpoints) {
        const QUrl url(endpoint);
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            co_return R::failure(insecureEndpoint(url));
    }
    // The first address that answers decides; otherwise the last failure is reported.
    R last = R::failure(noEndpoints);
    for (const QString& endpoint : m_settings.endpoints) {
        // A 204 answer or a version that is not newer also counts as success and stops the loop.
        last = co_await checkEndpoint(QUrl(endpoint));
        if (last.ok())
            co_return last;
    }
    co_return last;
}

QCoro::Task<Result<std::optional<UpdateInfo>>> Updater::checkEndpoint(QUrl endpoint)
{
    using R = Result<std::optional<UpdateInfo>>;
    ReplyPtr reply(get(endpoint, "application/json"));
    QByteArray body;
    bool tooLarge = false;
    // The reply is the context object, so the connection ends with the reply. The body is aborted
    // once it passes 1 MiB, and tooLarge keeps abort from being repeated.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                     [&body, &tooLarge, r = reply.get()] {
                         body += r->readAll();
                         if (body.size() > maxManifestBytes && !tooLarge) {
                             tooLarge = true;
                             r->abort();
                         }
                     });
    co_await qCoro(reply.get()).waitForFinished();
    // Collects bytes that arrived without a final readyRead.
    body += reply->readAll();
    QObject::disconnect(reply.get(), nullptr, nullptr, nullptr);

    const int status = httpStatus(reply.get());
    // This is checked before the status because the abort also leaves an error on the reply.
    if (tooLarge)
        co_return R::failure(QStringLiteral("the release JSON is larger than 1 MiB"));
    if (status == 204)
        co_return std::optional<UpdateInfo>();
    // Any non-2xx status fails without looking at the body; status 0 falls through to the network
    // error check.
    if (status != 0 && (status < 200 || status > 299))
        co_return R::failure(invalidReleaseJson);
    if (reply->error() != QNetworkReply::NoError)
        co_return R::failure(reply->errorString());

    auto manifest = parseReleaseManifest(body);
    if (!manifest)
        co_return R::failure(manifest.error());
    const auto current = SemVer::parse(m_currentVersion);
    if (!current)
        co_return R::failure(
            QStringLiteral("the running version %1 is not a semantic version").arg(m_currentVersion));
    // An equal or older version means no update; for example, a running 1.2.0 and a manifest
    // 1.2.0-rc.1 give none.
    if (!(manifest.value().version > *current))
        co_return std::optional<UpdateInfo>();

    // A preset target takes priority over the detected system.
    auto target = m_target ? Result<PlatformTarget>(*m_target) : PlatformTarget::current();
    if (!target)
        co_return R::failure(target.error());
    auto entry = manifest.value().entryFor(target.value().keys());
    if (!entry)
        co_return R::failure(entry.error());

    UpdateInfo info;
    info.currentVersion = m_currentVersion;
    info.version = manifest.value().versionText;
    info.date = manifest.value().pubDate;
    info.body = manifest.value().notes;
    info.rawJson = manifest.value().raw;
    info.downloadUrl = QUrl(entry.value().url);
    info.signature = entry.value().signature;
    co_return std::optional<UpdateInfo>(std::move(info));
}

QCoro::Task<Result<QByteArray>> Updater::download(UpdateInfo update,
                                                  std::function<void(const DownloadEvent&)> onEvent)
{
    using R = Result<QByteArray>;
    // The signature and the key are read before anything is fetched, so a
    // malformed one costs no download.
    auto key = Minisign::decodePublicKey(m_settings.pubkey);
    if (!key)
        co_return R::failure(key.error());
    auto signature = Minisign::decodeSignature(update.signature);
    if (!signature)
        co_return R::failure(signature.error());
    if (!update.downloadUrl.isValid() || update.downloadUrl.scheme() != QLatin1String("https"))
        co_return R::failure(QStringLiteral("The download address must use the secure https protocol: %1")
                                 .arg(update.downloadUrl.toString(QUrl::RemoveUserInfo)));

    // Reached only after the key, signature and https checks passed.
    ReplyPtr reply(get(update.downloadUrl, "application/octet-stream"));
    QByteArray body;
    QString failure;
    bool started = false;
    std::optional<qint64> announced;
    const auto emitEvent = [&onEvent](const DownloadEvent& e) {
        if (onEvent)
            onEvent(e);
    };
    // Status and length are known once the first bytes arrive; a body that
    // belongs to a failed status is never collected.
    const auto receive = [&] {
        QNetworkReply* r = reply.get();
        if (!failure.isEmpty()) {
            r->readAll(); // a refused body is dropped, never collected
            return;
        }
        if (!started) {
            const int status = httpStatus(r);
            // The status is judged on the first arrival of data; from then on, failure being set
            // makes every later call discard its data.
            if (status != 0 && (status < 200 || status > 299)) {
                failure = QStringLiteral("Download request failed with status: %1").arg(status);
                r->readAll();
                return;
            }
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                announced = length.toLongLong();
            started = true;
            // Started carries the announced length when Content-Length was sent, and nothing
            // otherwise.
            emitEvent({DownloadEvent::Kind::Started, announced, 0});
        }
        const QByteArray chunk = r->readAll();
        if (chunk.isEmpty())
            return;
        body += chunk;
        if (body.size() > maxDownloadBytes) {
            failure = QStringLiteral("the download is larger than 1 GiB");
            r->abort();
            return;
        }
        // Progress carries only this chunk's size; callers such as runUpdate keep the running
        // total.
        emitEvent({DownloadEvent::Kind::Progress, std::nullopt, chunk.size()});
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), receive);
    co_await qCoro(reply.get()).waitForFinished();
    // The final call collects the remaining bytes and, for an empty 2xx body that never raised
    // readyRead, still emits Started.
    if (reply->error() == QNetworkReply::NoError)
        receive();
    QObject::disconnect(reply.get(), nullptr, nullptr, nullptr);

    // A failure recorded while receiving takes precedence, including the size cap, whose abort
    // also sets a network error.
    if (!failure.isEmpty())
        co_return R::failure(failure);
    const int status = httpStatus(reply.get());
    if (status != 0 && (status < 200 || status > 299))
        co_return R::failure(QStringLiteral("Download request failed with status: %1").arg(status));
    // The message tells whether the connection broke after bytes arrived or before.
    if (reply->error() != QNetworkReply::NoError)
        co_return R::failure(started ? QStringLiteral("The download broke off: %1").arg(reply->errorString())
                                     : reply->errorString());
    // A Content-Length of 1000 with 600 bytes received gives "after 600 of 1000 bytes".
    if (announced && body.size() != *announced)
        co_return R::failure(
            QStringLiteral("The download broke off after %1 of %2 bytes").arg(body.size()).arg(*announced));
    // Finished is emitted after the transfer checks but before the signature check, so it does not
    // mean the bytes passed verification.
    emitEvent({DownloadEvent::Kind::Finished, std::nullopt, 0});

    if (Status verified = Minisign::verify(key.value(), signature.value(), body); !verified)
        co_return R::failure(verified.error());
    co_return body;
}

QCoro::Task<Status> Updater::downloadAndInstall(UpdateInfo update,
                                                std::function<void(const DownloadEvent&)> onEvent)
{
    // preflight runs first, so an installation that cannot update itself downloads nothing.
    if (Status ready = PlatformInstall::preflight(); !ready)
        co_return ready;
    auto verified = co_await download(std::move(update), std::move(onEvent));
    if (!verified)
        co_return verified.status();
    // Only bytes that passed verification reach the platform install, together with the configured
    // mode and the exit hook.
    co_return PlatformInstall::install(verified.value(), m_settings.installMode, m_exit);
}
