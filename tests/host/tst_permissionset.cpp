#include <QTest>

#include "host/permissionset.h"
#include "testsupport.h"

class TestPermissionSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paths_data();
    void paths();
    void httpAllowlist_data();
    void httpAllowlist();
    void linkScope_data();
    void linkScope();
    void commands();
};

void TestPermissionSet::paths_data()
{
    const AppFolders f = testFolders(QStringLiteral("/home/u"));
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error"); // empty: allowed
    QTest::newRow("book on any drive") << "D:/Books/长夜/第1章.md"
                                       << "";
    QTest::newRow("unix book") << "/srv/books/a.md"
                               << "";
    QTest::newRow("file address") << "file:///srv/books/a.md"
                                  << "";
    QTest::newRow("data folder itself") << f.data << "";
    QTest::newRow("settings below data") << f.data + "/zentora/library.json"
                                         << "";
    QTest::newRow("cache") << f.cache + "/x"
                           << "";
    QTest::newRow("storage folder contents") << f.storage() + "/localstorage.json"
                                             << "forbidden path: " + f.storage() + "/localstorage.json";
    QTest::newRow("storage folder itself") << f.storage() << "forbidden path: " + f.storage();
    QTest::newRow("storage with backslashes")
        << QString(f.storage() + "/x").replace('/', '\\')
        << "forbidden path: " + QString(f.storage() + "/x").replace('/', '\\');
    QTest::newRow("browser address") << "browser://长夜/a.md"
                                     << "URL is not a valid path";
    QTest::newRow("https address") << "https://example.com/a.md"
                                   << "URL is not a valid path";
    QTest::newRow("parent step")
        << "/srv/books/../etc/passwd"
        << "unsafe path: /srv/books/../etc/passwd (write the path without the parent-folder "
           "step \"..\")";
    QTest::newRow("parent step into storage") << f.storage() + "/../storage/x"
                                              << "unsafe";
    QTest::newRow("relative path") << "books/a.md"
                                   << "forbidden path: books/a.md";
}

void TestPermissionSet::paths()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    const auto set = PermissionSet::standard(testFolders(QStringLiteral("/home/u")));
    const auto checked = set.checkPath(path);
    if (error.isEmpty()) {
        QVERIFY2(checked.ok(), qPrintable(checked.error()));
    } else {
        QVERIFY(!checked.ok());
        QVERIFY2(checked.error().startsWith(error), qPrintable(checked.error()));
    }
}

void TestPermissionSet::httpAllowlist_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("deepseek endpoint") << "https://api.deepseek.com/v1/chat/completions" << true;
    QTest::newRow("qwen endpoint") << "https://dashscope.aliyuncs.com/compatible-mode/v1/chat/completions"
                                   << true;
    QTest::newRow("explicit default port") << "https://api.deepseek.com:443/v1" << true;
    QTest::newRow("plain http") << "http://api.deepseek.com/v1/chat/completions" << false;
    QTest::newRow("other port") << "https://api.deepseek.com:8443/v1" << false;
    QTest::newRow("other host") << "https://evil.example/v1" << false;
    QTest::newRow("subdomain") << "https://x.api.deepseek.com/v1" << false;
    QTest::newRow("suffix trick") << "https://api.deepseek.com.evil.example/v1" << false;
    QTest::newRow("loopback") << "http://127.0.0.1:8080/v1" << false;
}

void TestPermissionSet::httpAllowlist()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const auto set = PermissionSet::standard(testFolders(QStringLiteral("/home/u")));
    const auto checked = set.checkHttpUrl(QUrl(url));
    QCOMPARE(checked.ok(), allowed);
    if (!allowed)
        QCOMPARE(checked.error(), QStringLiteral("url not allowed on the configured scope: ") + url);
}

void TestPermissionSet::linkScope_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://zentora.app" << true;
    QTest::newRow("http") << "http://example.com" << true;
    QTest::newRow("mailto") << "mailto:a@b.c" << true;
    QTest::newRow("tel") << "tel:+8610" << true;
    QTest::newRow("custom scheme") << "zentora://open" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
}

void TestPermissionSet::linkScope()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const auto set = PermissionSet::standard(testFolders(QStringLiteral("/home/u")));
    const auto checked = set.checkLink(QUrl(url));
    QCOMPARE(checked.ok(), allowed);
    if (!allowed)
        QCOMPARE(checked.error(), QStringLiteral("Not allowed to open url ") + url);
}

void TestPermissionSet::commands()
{
    const auto set = PermissionSet::standard(testFolders(QStringLiteral("/home/u")));
    QVERIFY(set.checkCommand(QStringLiteral("fs"), QStringLiteral("write_text_file")).ok());
    QVERIFY(set.checkCommand(QStringLiteral("dialog"), QStringLiteral("save")).ok());
    QVERIFY(set.checkCommand(QStringLiteral("process"), QStringLiteral("restart")).ok());
    const QStringList refused{"fs:write_file", "fs:truncate", "fs:watch", "dialog:ask", "process:exit"};
    for (const auto& c : refused) {
        const auto parts = c.split(':');
        const auto checked = set.checkCommand(parts[0], parts[1]);
        QVERIFY(!checked.ok());
        QCOMPARE(checked.error(), QStringLiteral("Command %1 not allowed by ACL").arg(parts[1]));
    }
}

QTEST_GUILESS_MAIN(TestPermissionSet)
#include "tst_permissionset.moc"
