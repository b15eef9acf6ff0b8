/*
 * Tests the about page's update check end to end: an HttpsServer on local host serves a JSON
 * manifest and a release file signed with freshly made minisign keys, and each Updater trusts only
 * that server's certificate. initTestCase starts the server, makes the keys and writes and signs
 * the release once for every test. Each test then sets the server's responses, writes an installed
 * image named by the APPIMAGE variable and builds an Updater at version 1.4.0 that may not end the
 * process. ProcessService gets a lambda that records a restart instead of starting a process, and
 * cleanup unsets APPIMAGE.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "host/processservice.h"
#include "host/update/updater.h"
#include "httpsserver.h"
#include "minisigntool.h"
#include "ui/settings/aboutpage.h"

// The about page's update check against a real HTTPS server on 127.0.0.1,
// with a release signed by the minisign command.
class TestAboutPage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    HttpsServer* m_server = nullptr;
    MinisignKeys m_keys;
    QByteArray m_release; // 1,572,864 bytes: 1.5 MB
    QString m_signature;
    int m_images = 0;

    // Each call builds a fresh updater with the local manifest as its only endpoint and the test
    // key as its public key.
    std::unique_ptr<Updater> updater() const
    {
        UpdateSettings settings;
        settings.endpoints = {m_server->url(QStringLiteral("/latest.json")).toString()};
        settings.pubkey = m_keys.publicKeyBase64();
        auto u =
            std::make_unique<Updater>(settings, nullptr, QList<QSslCertificate>{m_server->certificate()});
        u->setCurrentVersion(QStringLiteral("1.4.0"));
        // Any call of the exit hook fails the test instead of ending the test process.
        u->setExitHook([](int) { QFAIL("nothing may end the process on this system"); });
        return u;
    }

    void offer(const QString& version)
    {
        const QJsonObject entry{
            {QStringLiteral("url"), m_server->url(QStringLiteral("/release.bin")).toString()},
            {QStringLiteral("signature"), m_signature}};
        // The manifest offers the release only under the linux-x86_64 platform key.
        const QJsonObject manifest{
            {QStringLiteral("version"), version},
            {QStringLiteral("platforms"), QJsonObject{{QStringLiteral("linux-x86_64"), entry}}}};
        m_server->setResponse(QStringLiteral("/latest.json"), {200, QJsonDocument(manifest).toJson()});
        // Served chunked, so the response carries no Content-Length and progress can only count
        // bytes as they arrive.
        m_server->setResponse(QStringLiteral("/release.bin"),
                              {200, m_release, HttpsServer::Framing::Chunked});
    }

    // An installed program image for the update to replace.
    void installedImage()
    {
        // The prefix increment gives each call its own folder, apps-1, apps-2 and so on, so one
        // test's update never touches another's image.
        const QString path = m_dir.filePath(QStringLiteral("apps-%1/Zentora.AppImage").arg(++m_images));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old image");
        f.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("APPIMAGE", path.toLocal8Bit());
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
        // Lengths are passed explicitly because the literals contain a zero byte, where a plain C
        // string would stop; the prefix is 8 + 3 = 11 bytes.
        m_release = QByteArray("\x7f"
                               "ELF\x02\x01\x01\x00",
                               8) +
                    QByteArray("AI\x02", 3);
        // Adds 1572853 bytes of 'z' to reach 1572864, which is 1.5 times 1048576, the size the
        // progress row expects as 1.5 MB.
        m_release += QByteArray(1572864 - m_release.size(), 'z');
        const QString file = m_dir.filePath(QStringLiteral("release.bin"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_release);
        f.close();
        // The signature covers the file just written, so the served bytes and the signature match.
        m_signature = QString::fromLatin1(minisignSign(m_keys, file, false).toBase64());
        QVERIFY(!m_signature.isEmpty());
    }
    void cleanup() { qunsetenv("APPIMAGE"); }

    void check_data()
    {
        QTest::addColumn<QString>("offered");  // a version, or "" for a failing server
        QTest::addColumn<QString>("progress"); // a status seen on the way, or ""
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("up to date") << QStringLiteral("1.4.0") << QString()
                                    << QStringLiteral("已是最新版本 Up to date") << false;
        QTest::newRow("failure") << QString() << QString()
                                 << QStringLiteral(
                                        "检查失败：Could not fetch a valid release JSON from the remote")
                                 << false;
        QTest::newRow("update") << QStringLiteral("1.5.0") << QStringLiteral("正在下载更新，已下载 1.5 MB…")
                                << QStringLiteral("已安装 v1.5.0，应用即将重启…") << true;
    }
    void check()
    {
        QFETCH(QString, offered);
        QFETCH(QString, progress);
        QFETCH(QString, last);
        QFETCH(bool, restarts);
        // An empty version makes the manifest request fail with a 500 status.
        if (offered.isEmpty())
            m_server->setResponse(QStringLiteral("/latest.json"), {500, "broken"});
        else
            offer(offered);
        installedImage();
        bool restarted = false;
        // The first callback records a restart request instead of starting anything and reports
        // success.
        ProcessService process([&](const QString&, const QStringList&) { return restarted = true; }, [] {});
        auto u = updater();
        AboutPage page(*u, process);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QStringList seen;
        // Collects every status as it is emitted, so a progress text replaced by the final status
        // can still be checked.
        connect(&page, &AboutPage::statusChanged, this, [&seen](const QString& s) { seen.append(s); });

        QTest::mouseClick(page.checkButton(), Qt::LeftButton);
        // While the check runs, the button is disabled and relabelled.
        QVERIFY(!page.checkButton()->isEnabled());
        QCOMPARE(page.checkButton()->text(), QStringLiteral("检查中…"));
        QCOMPARE(page.status(), QStringLiteral("正在检查更新…"));

        // Up to 30 seconds for fetching, downloading and verifying over the local server.
        QTRY_VERIFY_WITH_TIMEOUT(page.checkButton()->isEnabled(), 30000);
        QCOMPARE(page.checkButton()->text(), QStringLiteral("检查更新 Check for Updates"));
        QCOMPARE(page.status(), last);
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("updateStatus"))->text(), last);
        if (!progress.isEmpty())
            QVERIFY2(seen.contains(progress), qPrintable(seen.join(QLatin1Char('|'))));
        QCOMPARE(restarted, restarts);
    }

    void leavingThePageLetsTheCheckRunOn()
    {
        offer(QStringLiteral("1.5.0"));
        installedImage();
        bool restarted = false;
        ProcessService process([&](const QString&, const QStringList&) { return restarted = true; }, [] {});
        auto u = updater();
        // QPointer tracks the page while the updater, owned by this test, outlives it.
        QPointer<AboutPage> page = new AboutPage(*u, process);
        page->show();
        QTest::mouseClick(page->checkButton(), Qt::LeftButton);
        delete page;
        // The check finishes without its page; a new page starts idle.
        QTRY_VERIFY_WITH_TIMEOUT(restarted, 30000);
        // A new page on the same updater is expected to show an enabled button and no status.
        AboutPage again(*u, process);
        QVERIFY(again.checkButton()->isEnabled());
        QCOMPARE(again.status(), QString());
    }
};

QTEST_MAIN(TestAboutPage)
#include "tst_aboutpage.moc"
