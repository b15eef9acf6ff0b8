/*
 * Tests FileOps on top of a FileService whose permissions are rooted in a fresh temporary
 * directory. Reads must decode UTF-8 leniently, and failed reads must answer with empty values.
 * Writes must produce UTF-8 without a mark, create missing folders, refuse paths under the test
 * storage folder and URLs, and leave the old file intact when they fail part-way. Each test gets
 * its own directory and objects from init, and the objects are built in dependency order.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "host/fileservice.h"
#include "testsupport.h"
#include "workspace/fileops.h"

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// Gives an empty array when the file can't be opened, so a missing file compares like an empty
// one.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this before every test function. Replacing m_dir deletes the previous temporary
    // directory. The permissions must exist before the FileService that takes them, and the
    // service before the FileOps that takes it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = m_dir->path();
        // The same home path is later passed to testFolders, whose storage folder serves as the
        // forbidden location.
        m_permissions = testPermissions(m_root + QStringLiteral("/home"));
        m_service = std::make_unique<FileService>(*m_permissions);
        m_files = std::make_unique<FileOps>(*m_service);
    }
    void readsDecodeUtf8_data();
    void readsDecodeUtf8();
    void writesUtf8WithoutMarkAndCreatesFolders();
    void readFailuresAnswerEmptyValues();
    void writeFailuresReportErrors();
    void failedWriteKeepsOldFile();
    void renameAndRemove();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    std::shared_ptr<PermissionSet> m_permissions;
    std::unique_ptr<FileService> m_service;
    // Members are destroyed in reverse declaration order, so FileOps goes before the service and
    // permissions it was built from.
    std::unique_ptr<FileOps> m_files;
};

void TestFileOps::readsDecodeUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("第一章") << QStringLiteral("第一章");
    QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBFhi") << QStringLiteral("hi");
    // Only the first mark is stripped, and the second stays in the text as a U+FEFF character.
    QTest::newRow("only the first mark")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QString::fromUtf16(u"\uFEFFx");
    QTest::newRow("malformed byte") << QByteArray("a\xFFz") << QString::fromUtf16(u"a\uFFFDz");
    // The two bytes of an unfinished three-byte sequence each become a U+FFFD replacement
    // character.
    QTest::newRow("truncated sequence") << QByteArray("ab\xE4\xB8") << QString::fromUtf16(u"ab\uFFFD\uFFFD");
    // Unlike decodeBookText, this reader leaves CRLF and CR untouched.
    QTest::newRow("line endings kept") << QByteArray("a\r\nb\rc\n") << QStringLiteral("a\r\nb\rc\n");
    QTest::newRow("empty") << QByteArray() << QString(QLatin1String(""));
}

void TestFileOps::readsDecodeUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString path = m_root + QStringLiteral("/book/a.md");
    writeFixture(path, bytes);
    const auto read = m_files->readText(path);
    QVERIFY(read.has_value());
    QCOMPARE(*read, text);
    // An existing empty file must read as an empty, non-null string, distinct from a failed read.
    QVERIFY(!read->isNull());
}

void TestFileOps::writesUtf8WithoutMarkAndCreatesFolders()
{
    // None of these nested folders exist yet, so writeText has to create them all.
    const QString path = m_root + QStringLiteral("/book/正文/卷一/第1章.md");
    QVERIFY(m_files->writeText(path, QStringLiteral("他来了。\r\n")).ok());
    // The file holds exactly the UTF-8 bytes, with no mark, and the CRLF is kept.
    QCOMPARE(bytesOf(path), QStringLiteral("他来了。\r\n").toUtf8());
    // The same path written with backslashes reaches the same file and overwrites it.
    QVERIFY(m_files->writeText(QString(path).replace('/', '\\'), QStringLiteral("x")).ok());
    QCOMPARE(bytesOf(path), QByteArray("x"));
    QVERIFY(m_files->makeDir(m_root + QStringLiteral("/book/正文")).ok()); // existing folder is fine
    QVERIFY(m_files->pathExists(path));
}

void TestFileOps::readFailuresAnswerEmptyValues()
{
    const QString storage = testFolders(m_root + QStringLiteral("/home")).storage();
    // The file is put in place directly, bypassing FileOps. FileOps must still refuse to read it
    // and report it as absent.
    writeFixture(storage + QStringLiteral("/secret.json"), "{}");
    QVERIFY(!m_files->readText(m_root + QStringLiteral("/missing.md")).has_value());
    QVERIFY(!m_files->readText(m_root).has_value()); // a folder
    QVERIFY(!m_files->readText(storage + QStringLiteral("/secret.json")).has_value());
    QVERIFY(!m_files->pathExists(storage + QStringLiteral("/secret.json")));
    QVERIFY(!m_files->pathExists(QStringLiteral("browser://长夜/a.md")));
    QVERIFY(m_files->readDirEntries(m_root + QStringLiteral("/missing")).isEmpty());
    QVERIFY(m_files->readDirEntries(storage).isEmpty());
    // No result is checked here. Removing a missing path must simply return.
    m_files->removePath(m_root + QStringLiteral("/missing/too"));
}

void TestFileOps::writeFailuresReportErrors()
{
    const QString storage = testFolders(m_root + QStringLiteral("/home")).storage();
    // A refused write must name the storage folder in its error and create nothing.
    auto fenced = m_files->writeText(storage + QStringLiteral("/x.json"), QStringLiteral("x"));
    QVERIFY(!fenced.ok());
    QVERIFY(fenced.error().startsWith(QStringLiteral("forbidden path: %1").arg(storage)));
    QVERIFY(!QFile::exists(storage + QStringLiteral("/x.json")));
    auto browser = m_files->writeText(QStringLiteral("browser://长夜/a.md"), QStringLiteral("x"));
    QCOMPARE(browser.error(), QStringLiteral("URL is not a valid path"));
    // A regular file can't serve as a parent folder, so writing beneath it fails.
    writeFixture(m_root + QStringLiteral("/plain"), "file");
    QVERIFY(!m_files->writeText(m_root + QStringLiteral("/plain/a.md"), QStringLiteral("x")).ok());
    QVERIFY(!m_files->renamePath(m_root + QStringLiteral("/nothing"), m_root + QStringLiteral("/else")).ok());
}

void TestFileOps::failedWriteKeepsOldFile()
{
#ifdef Q_OS_UNIX
    // A file-size limit makes the write fail part-way, as a full disk would.
    const QString path = m_root + QStringLiteral("/book/第1章.md");
    const QByteArray old = QByteArray("旧的正文").repeated(10);
    writeFixture(path, old);
    // Ignoring SIGXFSZ makes an over-limit write return an error instead of killing the test
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Each copy of that character takes three bytes in UTF-8, so 100000 copies make 300000 bytes,
    // far past the 4096-byte limit.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto written = m_files->writeText(path, QString(QStringLiteral("新")).repeated(100000));
    // The limit is restored before any assertion, since a failed QVERIFY returns early and would
    // otherwise leave it lowered.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    QVERIFY(!written.ok());
    QVERIFY(!written.error().isEmpty());
    QCOMPARE(bytesOf(path), old);
    // Counting hidden files too, exactly one file must remain, so no partial or temporary file is
    // left behind.
    QCOMPARE(QDir(m_root + QStringLiteral("/book")).entryList(QDir::Files | QDir::Hidden).size(), 1);
#else
    QSKIP("needs POSIX resource limits");
#endif
}

void TestFileOps::renameAndRemove()
{
    writeFixture(m_root + QStringLiteral("/book/卷一/第1章.md"), "a");
    // Renaming a folder carries its files along to the new name.
    QVERIFY(m_files->renamePath(m_root + QStringLiteral("/book/卷一"), m_root + QStringLiteral("/book/卷二"))
                .ok());
    QCOMPARE(bytesOf(m_root + QStringLiteral("/book/卷二/第1章.md")), QByteArray("a"));
    const QString storage = testFolders(m_root + QStringLiteral("/home")).storage();
    QVERIFY(
        !m_files->renamePath(m_root + QStringLiteral("/book/卷二"), storage + QStringLiteral("/卷二")).ok());
    QVERIFY(!m_files->renamePath(m_root + QStringLiteral("/book/卷二"), storage).ok());
    // Removing the book folder also removes everything inside it.
    m_files->removePath(m_root + QStringLiteral("/book"));
    QVERIFY(!m_files->pathExists(m_root + QStringLiteral("/book")));
}

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
