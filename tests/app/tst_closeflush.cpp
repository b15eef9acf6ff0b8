/*
 * Checks that delayed writes are flushed when the program ends. One test closes the window in
 * process; the other sends a termination signal to the real executable. Each test works in a
 * temporary folder and inspects the files afterwards.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "application.h"
#include "options.h"
#include "testsupport.h"

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Nothing typed is lost when the program ends: closing the window or a
// termination signal writes what the delayed saves still hold.
class TestCloseFlush : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void closingTheWindowWritesPendingText();
    void terminationSignalWritesPendingSettings();
};

void TestCloseFlush::closingTheWindowWritesPendingText()
{
    QTemporaryDir dir;
    const QString book = dir.path() + QStringLiteral("/长夜");
    const QString chapter = book + QStringLiteral("/正文/第1章.md");
    writeFixture(chapter, "旧的开头");
    HostConfig config;
    config.folders = testFolders(dir.path() + QStringLiteral("/home"));
    config.permissions = testPermissions(dir.path() + QStringLiteral("/home"));

    Application application(config);
    application.window().show();
    StartOptions options;
    options.book = book;
    QCoro::waitFor(application.start(options));
    QVERIFY(application.book().hasBook());
    application.book().openDoc(chapter);
    QTRY_COMPARE(application.book().state().content, QStringLiteral("旧的开头"));
    application.book().updateContent(QStringLiteral("旧的开头，新写的一句。"));
    // Closing the window must flush the chapter, the project record with the active chapter, and
    // the library document with the book.
    application.window().close();

    // Written at once, not 800 ms later.
    QCOMPARE(QString::fromUtf8(bytesOf(chapter)), QStringLiteral("旧的开头，新写的一句。"));
    // The project record stores the active chapter relative to the book.
    QVERIFY(bytesOf(book + QStringLiteral("/.zentora/project.json"))
                .contains("\"activeRel\": \"正文/第1章.md\""));
    // The library document lives in the configured data folder and must name the book.
    QVERIFY(bytesOf(config.folders.data + QStringLiteral("/zentora/library.json")).contains(book.toUtf8()));
}

void TestCloseFlush::terminationSignalWritesPendingSettings()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString book = dir.path() + QStringLiteral("/书");
    QProcess p;
    // HOME and the XDG folders point into the temporary folder, so the child's data and settings
    // stay there. The offscreen platform lets it run without a display.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZENTORA_EXECUTABLE), {QStringLiteral("--book"), book});
    QVERIFY(p.waitForStarted());
    // The book is open once its rules file is seeded; the library document is
    // then still waiting for its delayed write.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(book + QStringLiteral("/.zentora/rules.md")), 20000);
    // On Unix terminate sends SIGTERM, and the normal exit with code 0 checked below shows the
    // signal led to an orderly shutdown rather than a kill.
    p.terminate();
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QByteArray library =
        bytesOf(dir.path() + QStringLiteral("/data/app.zentora.desktop/zentora/library.json"));
    // On failure the library contents are printed.
    QVERIFY2(library.contains(book.toUtf8()), library.constData());
#else
    QSKIP("needs POSIX signals");
#endif
}

QTEST_MAIN(TestCloseFlush)
#include "tst_closeflush.moc"
