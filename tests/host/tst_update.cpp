/*
 * Tests Updater's check and download, the runUpdate flow and ProcessService restart against a
 * local HttpsServer whose manifest and payload responses each test sets. Fixtures are signed by
 * the minisign command with keys made once in initTestCase. Helpers build manifests, install a
 * fake image and create an Updater pinned to the server's certificate with current version 1.4.0.
 * runUpdate chains check, download, signature and format checks and image replacement, then
 * restarts through ProcessService, whose start and quit callbacks are replaced so no real process
 * is launched or ended. The server's request log shows which steps reached the network.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "host/processservice.h"
#include "host/update/installerformat.h"
#include "host/update/minisign.h"
#include "host/update/runupdate.h"
#include "host/update/updater.h"
#include "support/httpsserver.h"
#include "support/minisigntool.h"
#include "waitresult.h"

// The update service against a real HTTPS server on 127.0.0.1, with fixtures
// signed by the minisign command.
class TestUpdate : public QObject
{
    Q_OBJECT

private:
    // Holds the keys, signed fixtures and installed images for the whole test case; QTemporaryDir
    // removes it when the object is destroyed.
    QTemporaryDir m_dir;
    // Created and started in initTestCase and parented to this object, which deletes it.
    HttpsServer* m_server = nullptr;
    MinisignKeys m_keys, m_otherKeys;
    QByteArray m_image; // an AppImage-like payload
    // Counter that gives every fixture file and installed image a fresh name, so rows never reuse
    // a path.
    int m_fixture = 0;

    // Signs `bytes` with `keys` and answers the manifest form of the signature.
    QString sign(const QByteArray& bytes, const MinisignKeys& keys, bool legacy = false)
    {
        // Each call writes to a new file because minisignSign signs a path rather than bytes in
        // memory.
        const QString path = m_dir.filePath(QStringLiteral("fixture-%1.bin").arg(++m_fixture));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
        f.close();
        // `legacy` selects the minisign command's legacy signing mode instead of the prehashed
        // one. The signature bytes are base64-encoded so they fit in a JSON string.
        return QString::fromLatin1(minisignSign(keys, path, legacy).toBase64());
    }

    static QByteArray manifest(const QString& version, const QJsonObject& platforms,
                               const QJsonObject& extra = {})
    {
        // Starts from `extra` so callers can add notes, pub_date or top-level url and signature
        // fields. version is always set and platforms only when non-empty, so passing no platforms
        // gives the flat form.
        QJsonObject m = extra;
        m.insert(QStringLiteral("version"), version);
        if (!platforms.isEmpty())
            m.insert(QStringLiteral("platforms"), platforms);
        return QJsonDocument(m).toJson(QJsonDocument::Compact);
    }

    static QJsonObject entry(const QString& url, const QString& signature)
    {
        return QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("signature"), signature}};
    }

    // Builds an Updater that reads the server's manifest unless endpoints are given, and trusts
    // the server's certificate unless trustServer is false. The current version is fixed at 1.4.0,
    // the baseline for every version comparison here.
    std::unique_ptr<Updater> updater(QStringList endpoints = {}, bool trustServer = true)
    {
        UpdateSettings settings;
        settings.endpoints = endpoints.isEmpty()
                                 ? QStringList{m_server->url(QStringLiteral("/latest.json")).toString()}
                                 : endpoints;
        settings.pubkey = m_keys.publicKeyBase64();
        auto u = std::make_unique<Updater>(settings, nullptr,
                                           trustServer ? QList<QSslCertificate>{m_server->certificate()}
                                                       : QList<QSslCertificate>{});
        u->setCurrentVersion(QStringLiteral("1.4.0"));
        // The exit hook fails the test if anything tries to end the process.
        u->setExitHook([](int) { QFAIL("nothing may end the process on this system"); });
        return u;
    }

    // Serves `payload` at /download.bin and a manifest offering 1.5.0 for
    // this system that points at it.
    void offer(const QByteArray& payload, const QString& signature,
               HttpsServer::Framing framing = HttpsServer::Framing::Length)
    {
        // framing selects how the server sends the body: with a length, chunked, or cut off
        // partway (BreakOff).
        m_server->setResponse(QStringLiteral("/download.bin"), {200, payload, framing});
        // Only the linux-x86_64 key is offered, one of the fallback keys named for the linux
        // appimage target.
        const QJsonObject platforms{
            {QStringLiteral("linux-x86_64"),
             entry(m_server->url(QStringLiteral("/download.bin")).toString(), signature)}};
        m_server->setResponse(QStringLiteral("/latest.json"),
                              {200, manifest(QStringLiteral("1.5.0"), platforms,
                                             {{QStringLiteral("notes"), QStringLiteral("新版本 notes")}})});
    }

    // Writes `old` as an owner-executable file alone in a fresh apps-N folder. Tests count that
    // folder's files to prove that no temporary copies are left behind.
    QString installedImage(const QByteArray& old)
    {
        const QString path = m_dir.filePath(QStringLiteral("apps-%1/Zentora.AppImage").arg(++m_fixture));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(old);
        f.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_server = new HttpsServer(m_dir.path(), this);
        const QString error = m_server->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_keys = makeMinisignKeys(m_dir.filePath(QStringLiteral("keys")));
        QVERIFY2(m_keys.error.isEmpty(), qPrintable(m_keys.error));
        m_otherKeys = makeMinisignKeys(m_dir.filePath(QStringLiteral("other")));
        QVERIFY2(m_otherKeys.error.isEmpty(), qPrintable(m_otherKeys.error));
        // The payload is a fixed byte header followed by counting text, appended until it reaches
        // at least 200000 bytes.
        m_image = QByteArray("\x7f"
                             "ELF\x02\x01\x01\x00",
                             8) +
                  QByteArray("AI\x02", 3);
        for (int i = 0; m_image.size() < 200000; ++i)
            m_image += QByteArray::number(i) + ' ';
    }

    // runUpdate tests set APPIMAGE to mark an image install; unsetting it after each test stops
    // one row's value leaking into the next.
    void cleanup() { qunsetenv("APPIMAGE"); }

    void check_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("expected"); // "update", "none" or the error text (a fragment)
        // These entries point at a placeholder URL; check only parses them and never downloads.
        const QJsonObject linux{
            {QStringLiteral("linux-x86_64"), entry(QStringLiteral("https://x/a"), QStringLiteral("s"))}};
        const QJsonObject nsis{{QStringLiteral("windows-x86_64-nsis"),
                                entry(QStringLiteral("https://x/a"), QStringLiteral("s"))}};
        const QJsonObject darwin{
            {QStringLiteral("darwin-aarch64"), entry(QStringLiteral("https://x/a"), QStringLiteral("s"))}};
        // flat puts url and signature at the manifest's top level instead of under platforms.
        const QJsonObject flat{{QStringLiteral("url"), QStringLiteral("https://x/a")},
                               {QStringLiteral("signature"), QStringLiteral("s")}};
        const QString linuxOs = QStringLiteral("linux"), windowsOs = QStringLiteral("windows");

        // Against 1.4.0: 1.4.1 is newer, 1.4.0-rc.1 ranks below 1.4.0 and is no update, while
        // 1.4.1-beta ranks above 1.4.0 and is one.
        QTest::newRow("newer") << 200 << manifest("1.5.0", linux) << linuxOs << "update";
        QTest::newRow("newer patch") << 200 << manifest("1.4.1", linux) << linuxOs << "update";
        QTest::newRow("equal") << 200 << manifest("1.4.0", linux) << linuxOs << "none";
        QTest::newRow("older") << 200 << manifest("1.3.9", linux) << linuxOs << "none";
        QTest::newRow("pre-release of current") << 200 << manifest("1.4.0-rc.1", linux) << linuxOs << "none";
        QTest::newRow("pre-release of next") << 200 << manifest("1.4.1-beta", linux) << linuxOs << "update";
        QTest::newRow("flat form") << 200 << manifest("2.0.0", {}, flat) << linuxOs << "update";
        // A 204 with no body means no update, not an error; 500 and 404 are errors.
        QTest::newRow("no content") << 204 << QByteArray() << linuxOs << "none";
        QTest::newRow("server error")
            << 500 << QByteArray("oops") << linuxOs << "Could not fetch a valid release JSON from the remote";
        QTest::newRow("not found") << 404 << QByteArray() << linuxOs
                                   << "Could not fetch a valid release JSON from the remote";
        // On windows the nsis entry is found through the fallback list windows-x86_64-nsis, then
        // windows-x86_64.
        QTest::newRow("nsis only") << 200 << manifest("1.5.0", nsis) << windowsOs << "update";
        QTest::newRow("darwin only")
            << 200 << manifest("1.5.0", darwin) << windowsOs
            << "None of the fallback platforms `windows-x86_64-nsis`, `windows-x86_64` were "
               "found in the response `platforms` object";
        // A missing platform is an error only when the version is newer; an equal version ends
        // with none before any platform lookup.
        QTest::newRow("darwin only, not newer") << 200 << manifest("1.4.0", darwin) << windowsOs << "none";
        QTest::newRow("linux key missing")
            << 200 << manifest("1.5.0", nsis) << linuxOs
            << "None of the fallback platforms `linux-x86_64-appimage`, `linux-x86_64`";
        QTest::newRow("not json") << 200 << QByteArray("<html>maintenance</html>") << linuxOs
                                  << "Invalid release JSON";
        QTest::newRow("no version") << 200 << QJsonDocument(QJsonObject{{"platforms", linux}}).toJson()
                                    << linuxOs << "missing field `version`";
        QTest::newRow("version not semver")
            << 200 << manifest("1.5", linux) << linuxOs << "not a semantic version";
        QTest::newRow("pub_date not rfc 3339")
            << 200 << manifest("1.5.0", linux, {{QStringLiteral("pub_date"), QStringLiteral("2024/05/01")}})
            << linuxOs << "`pub_date` is not an RFC 3339 date-time";
        QTest::newRow("flat without url")
            << 200 << manifest("1.5.0", {}, {{QStringLiteral("signature"), QStringLiteral("s")}}) << linuxOs
            << "missing field `url`";
        QTest::newRow("flat without signature")
            << 200 << manifest("1.5.0", {}, {{QStringLiteral("url"), QStringLiteral("https://x/a")}})
            << linuxOs << "missing field `signature`";
    }
    void check()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, os);
        QFETCH(QString, expected);
        m_server->setResponse(QStringLiteral("/latest.json"), {status, body});
        auto u = updater();
        // Windows rows use the nsis installer kind and the others appimage, matching the fallback
        // keys named in the expected errors.
        u->setTarget({os, QStringLiteral("x86_64"),
                      os == QLatin1String("windows") ? QStringLiteral("nsis") : QStringLiteral("appimage")});
        const auto result = waitResult(u->check());
        if (expected == QLatin1String("update")) {
            QVERIFY2(result.ok(), qPrintable(result.error()));
            QVERIFY(result.value().has_value());
            QCOMPARE(result.value()->currentVersion, QStringLiteral("1.4.0"));
            QCOMPARE(result.value()->downloadUrl, QUrl(QStringLiteral("https://x/a")));
            // rawJson must hold the whole manifest object exactly as served.
            QCOMPARE(result.value()->rawJson, QJsonDocument::fromJson(body).object());
        } else if (expected == QLatin1String("none")) {
            QVERIFY2(result.ok(), qPrintable(result.error()));
            QVERIFY(!result.value().has_value());
        } else {
            QVERIFY(!result.ok());
            QVERIFY2(result.error().contains(expected), qPrintable(result.error()));
        }
    }

    void checkRecord()
    {
        const QJsonObject linux{
            {QStringLiteral("linux-x86_64"), entry(QStringLiteral("https://x/a"), QStringLiteral("s"))}};
        m_server->setResponse(
            QStringLiteral("/latest.json"),
            {200, manifest(QStringLiteral("1.5.0-rc.2+b7"), linux,
                           {{QStringLiteral("notes"), QStringLiteral("修复 fixes")},
                            {QStringLiteral("pub_date"), QStringLiteral("2026-01-02T08:00:00+08:00")}})});
        const auto result = waitResult(updater()->check());
        QVERIFY2(result.ok() && result.value(), qPrintable(result.error()));
        const UpdateInfo& info = *result.value();
        // The pre-release tag and build suffix are kept verbatim in version.
        QCOMPARE(info.version, QStringLiteral("1.5.0-rc.2+b7"));
        QCOMPARE(info.body, QStringLiteral("修复 fixes"));
        QVERIFY(info.date.has_value());
        // The +08:00 offset is normalized to UTC, so 08:00 local becomes 00:00Z.
        QCOMPARE(info.date->toString(Qt::ISODate), QStringLiteral("2026-01-02T00:00:00Z"));
        QCOMPARE(info.signature, QStringLiteral("s"));
    }

    void checkEndpoints_data()
    {
        QTest::addColumn<QStringList>("endpoints");
        QTest::addColumn<bool>("trust");
        QTest::addColumn<QString>("error");
        // Empty strings in a row are replaced with the real server URL below; the none row instead
        // passes no endpoints at all.
        QTest::newRow("none") << QStringList{QString()} << true << Updater::noEndpoints;
        QTest::newRow("plain http") << QStringList{"http://127.0.0.1:1/latest.json"} << true
                                    << "must use the secure https protocol";
        QTest::newRow("http among https") << QStringList{QString(), "http://127.0.0.1:1/latest.json"} << true
                                          << "must use the secure https protocol";
        // Without trusting the server's certificate the TLS handshake fails, and the error must
        // mention certificate.
        QTest::newRow("untrusted certificate") << QStringList{QString()} << false << "certificate";
    }
    void checkEndpoints()
    {
        QFETCH(QStringList, endpoints);
        QFETCH(bool, trust);
        QFETCH(QString, error);
        const QString real = m_server->url(QStringLiteral("/latest.json")).toString();
        for (QString& e : endpoints)
            if (e.isEmpty())
                e = real;
        // The noEndpoints row is recognized by its expected error text and gets an empty list.
        const QStringList list = error == Updater::noEndpoints ? QStringList() : endpoints;
        m_server->setResponse(
            QStringLiteral("/latest.json"),
            {200, manifest(QStringLiteral("9.0.0"), {}, {{"url", "https://x/a"}, {"signature", "s"}})});
        UpdateSettings settings;
        settings.endpoints = list;
        settings.pubkey = m_keys.publicKeyBase64();
        Updater u(settings, nullptr,
                  trust ? QList<QSslCertificate>{m_server->certificate()} : QList<QSslCertificate>{});
        // For every row except the certificate one, the refusal must come before any request, so
        // the server's log length stays the same. A certificate failure involves a connection, so
        // its count is not checked.
        const qsizetype before = m_server->requests().size();
        const auto result = waitResult(u.check());
        QVERIFY(!result.ok());
        QVERIFY2(result.error().contains(error, Qt::CaseInsensitive), qPrintable(result.error()));
        if (error != QLatin1String("certificate"))
            QCOMPARE(m_server->requests().size(), before); // nothing was contacted
    }

    void download_data()
    {
        QTest::addColumn<int>("framing");
        QTest::addColumn<bool>("legacy");
        // Covers every pairing of prehashed or legacy signature with length or chunked framing.
        QTest::newRow("prehashed, with length") << int(HttpsServer::Framing::Length) << false;
        QTest::newRow("legacy, with length") << int(HttpsServer::Framing::Length) << true;
        QTest::newRow("prehashed, chunked") << int(HttpsServer::Framing::Chunked) << false;
        QTest::newRow("legacy, chunked") << int(HttpsServer::Framing::Chunked) << true;
    }
    void download()
    {
        QFETCH(int, framing);
        QFETCH(bool, legacy);
        offer(m_image, sign(m_image, m_keys, legacy), HttpsServer::Framing(framing));
        auto u = updater();
        const auto found = waitResult(u->check());
        QVERIFY2(found.ok() && found.value(), qPrintable(found.error()));
        QList<DownloadEvent> events;
        const auto bytes =
            waitResult(u->download(*found.value(), [&](const DownloadEvent& e) { events.append(e); }));
        QVERIFY2(bytes.ok(), qPrintable(bytes.error()));
        QCOMPARE(bytes.value(), m_image);

        // At least Started, one Progress and Finished.
        QVERIFY(events.size() >= 3);
        QCOMPARE(events.first().kind, DownloadEvent::Kind::Started);
        QCOMPARE(events.last().kind, DownloadEvent::Kind::Finished);
        // Started carries the content length only when the server sent one; a chunked response
        // leaves it empty.
        if (HttpsServer::Framing(framing) == HttpsServer::Framing::Length)
            QCOMPARE(events.first().contentLength, std::optional<qint64>(m_image.size()));
        else
            QCOMPARE(events.first().contentLength, std::optional<qint64>());
        // Every event between the first and last must be Progress, and their chunk lengths must
        // add up to the payload size.
        qint64 sum = 0;
        for (qsizetype i = 1; i + 1 < events.size(); ++i) {
            QCOMPARE(events[i].kind, DownloadEvent::Kind::Progress);
            sum += events[i].chunkLength;
        }
        QCOMPARE(sum, m_image.size());
    }

    void runUpdateReplacesImage_data()
    {
        QTest::addColumn<int>("framing");
        QTest::addColumn<bool>("legacy");
        QTest::newRow("with length, prehashed") << int(HttpsServer::Framing::Length) << false;
        QTest::newRow("chunked, legacy") << int(HttpsServer::Framing::Chunked) << true;
    }
    void runUpdateReplacesImage()
    {
        QFETCH(int, framing);
        QFETCH(bool, legacy);
        const QString image = installedImage("old image");
        // APPIMAGE tells runUpdate which installed image to replace.
        qputenv("APPIMAGE", image.toLocal8Bit());
        offer(m_image, sign(m_image, m_keys, legacy), HttpsServer::Framing(framing));

        QString startedProgram;
        bool quit = false;
        // The start callback records the program instead of launching it and reports success; the
        // quit callback only sets a flag.
        ProcessService process(
            [&](const QString& program, const QStringList&) {
                startedProgram = program;
                return true;
            },
            [&] { quit = true; });
        QList<qint64> totals;
        auto u = updater();
        // The progress callback receives running byte totals, not chunk sizes.
        const UpdateResult result =
            waitResult(runUpdate(u.get(), &process, [&](qint64 total) { totals.append(total); }));
        QVERIFY2(!result.error, qPrintable(result.error.value_or(QString())));
        QVERIFY(result.available);
        QCOMPARE(result.version, QStringLiteral("1.5.0"));
        QCOMPARE(result.notes, QStringLiteral("新版本 notes"));

        // The image now holds the new bytes, stays executable, is the only file in its folder, and
        // is the program started again.
        QCOMPARE(readFile(image), m_image);
        QVERIFY(QFileInfo(image).permissions() & QFileDevice::ExeOwner);
        QCOMPARE(QDir(QFileInfo(image).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QCOMPARE(startedProgram, image); // the new image is what starts again
        QVERIFY(quit);

        QVERIFY(!totals.isEmpty());
        // Totals must grow strictly and end at the payload size.
        for (qsizetype i = 1; i < totals.size(); ++i)
            QVERIFY(totals[i] > totals[i - 1]);
        QCOMPARE(totals.last(), m_image.size());
    }

    void runUpdateRefuses_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("tampered") << "tampered" << Minisign::verificationFailed;
        QTest::newRow("other key") << "other key" << Minisign::differentKey;
        QTest::newRow("signature not base64") << "not base64"
                                              << "Invalid minisign signature: not base64";
        QTest::newRow("signature not minisign") << "not minisign"
                                                << "Invalid minisign signature";
        QTest::newRow("not an image") << "not an image" << InstallerFormat::invalidFormat;
        QTest::newRow("download missing") << "404"
                                          << "Download request failed with status: 404";
        QTest::newRow("download breaks off") << "break off"
                                             << "The download broke off";
        QTest::newRow("plain http download") << "http"
                                             << "must use the secure https protocol";
        QTest::newRow("not an image install") << "no image"
                                              << "package manager";
    }
    void runUpdateRefuses()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        const QByteArray old = "old image";
        const QString image = installedImage(old);
        // The no image row leaves APPIMAGE unset, so the install is treated as package-managed and
        // refused.
        if (fault != QLatin1String("no image"))
            qputenv("APPIMAGE", image.toLocal8Bit());

        QByteArray payload = m_image;
        QString signature = sign(m_image, m_keys);
        HttpsServer::Framing framing = HttpsServer::Framing::Length;
        // Each fault breaks one step. Changing a byte after signing keeps a well-formed signature
        // that no longer matches. The other-key signature is valid but was made by a key the
        // Updater does not hold. The not-an-image payload is correctly signed but lacks the image
        // header, so only the format check can reject it.
        if (fault == QLatin1String("tampered"))
            payload[5000] = '!';
        else if (fault == QLatin1String("other key"))
            signature = sign(m_image, m_otherKeys);
        else if (fault == QLatin1String("not base64"))
            signature = QStringLiteral("this is not base64!");
        else if (fault == QLatin1String("not minisign"))
            signature = QString::fromLatin1(QByteArray("just some text\n").toBase64());
        else if (fault == QLatin1String("not an image"))
            signature = sign(payload = QByteArray("MZ a windows setup program"), m_keys);
        else if (fault == QLatin1String("break off"))
            framing = HttpsServer::Framing::BreakOff;
        offer(payload, signature, framing);
        // The 404 row overrides the download response after offer has set it.
        if (fault == QLatin1String("404"))
            m_server->setResponse(QStringLiteral("/download.bin"), {404, "gone"});
        // The http row replaces the manifest so that the download URL uses plain http.
        if (fault == QLatin1String("http")) {
            const QJsonObject platforms{
                {QStringLiteral("linux-x86_64"),
                 entry(QStringLiteral("http://127.0.0.1:1/download.bin"), signature)}};
            m_server->setResponse(QStringLiteral("/latest.json"),
                                  {200, manifest(QStringLiteral("1.5.0"), platforms)});
        }

        bool restarted = false;
        // restarted becomes true only if runUpdate tries to start a program.
        ProcessService process([&](const QString&, const QStringList&) { return restarted = true; }, [] {});
        const qsizetype before = m_server->requests().size();
        auto u = updater();
        const UpdateResult result = waitResult(runUpdate(u.get(), &process, {}));
        QVERIFY(!result.available);
        QVERIFY(result.error.has_value());
        QVERIFY2(!result.error->isEmpty() && result.error->contains(error), qPrintable(*result.error));
        QVERIFY(!restarted);
        // On every refusal the old image is untouched and no leftover file sits beside it.
        QCOMPARE(readFile(image), old);
        QCOMPARE(QDir(QFileInfo(image).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // A signature that cannot be read costs no download.
        if (fault == QLatin1String("not base64") || fault == QLatin1String("not minisign"))
            QCOMPARE(m_server->requests().mid(before), QStringList{"/latest.json"});
    }

    void runUpdateWithoutDownload()
    {
        // No update: nothing is downloaded and nothing restarts.
        const QJsonObject platforms{
            {QStringLiteral("linux-x86_64"),
             entry(m_server->url(QStringLiteral("/download.bin")).toString(), QStringLiteral("s"))}};
        // 1.4.0 equals the current version, so runUpdate must stop after fetching the manifest.
        m_server->setResponse(QStringLiteral("/latest.json"),
                              {200, manifest(QStringLiteral("1.4.0"), platforms)});
        bool restarted = false;
        ProcessService process([&](const QString&, const QStringList&) { return restarted = true; }, [] {});
        const qsizetype before = m_server->requests().size();
        auto u = updater();
        const UpdateResult result = waitResult(runUpdate(u.get(), &process, {}));
        QVERIFY(!result.available);
        QVERIFY(!result.error.has_value());
        QVERIFY(!restarted);
        QCOMPARE(m_server->requests().mid(before), QStringList{"/latest.json"});

        // Outside the desktop host there is no update service at all.
        const UpdateResult outside = waitResult(runUpdate(nullptr, nullptr, {}));
        // With no Updater and no ProcessService, runUpdate returns this fixed error text instead
        // of attempting anything.
        QCOMPARE(outside.error, std::optional<QString>(QStringLiteral("仅在桌面客户端中支持自动更新")));
    }

    void packageManagedInstallDownloadsNothing()
    {
        // APPIMAGE is unset by cleanup, so even a valid signed offer must be refused after the
        // manifest, without requesting the download.
        offer(m_image, sign(m_image, m_keys));
        ProcessService process([](const QString&, const QStringList&) { return true; }, [] {});
        const qsizetype before = m_server->requests().size();
        auto u = updater();
        const UpdateResult result = waitResult(runUpdate(u.get(), &process, {}));
        QVERIFY(result.error.has_value());
        QCOMPARE(m_server->requests().mid(before), QStringList{"/latest.json"});
    }

    void restartFailure()
    {
        bool quit = false;
        QStringList seen;
        ProcessService process(
            [&](const QString& program, const QStringList& arguments) {
                seen = QStringList{program} + arguments;
                return false;
            },
            [&] { quit = true; });
        // restart passes the application's own path to the start callback; when that callback
        // fails, restart returns false and quit is never called.
        QVERIFY(!process.restart());
        QVERIFY(!quit);
        QCOMPARE(seen.first(), QCoreApplication::applicationFilePath());
    }
};

QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
