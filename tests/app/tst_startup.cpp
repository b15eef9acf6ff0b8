/*
 * Runs the built executable as a child process, with HOME and the XDG data, config and cache
 * folders pointed into a temporary directory, so each run sees only what the test writes there.
 * The screenshot rows check the saved image's size for the default size, a given size, a size
 * below the minimum and other options. A malformed --size must exit with status 2 and name the
 * option on stderr. A theme stored in the local storage file must make the screenshot light.
 */
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "testsupport.h"
#include "ui/shared/theme.h"

// Starts the real executable.
class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void screenshot_data();
    void screenshot();
    void badOption();
    void rememberedLightPalette();

private:
    int run(const QStringList& args, QByteArray* err = nullptr);
    // One directory for the whole run, so files one test writes there are seen by the runs that
    // follow.
    QTemporaryDir m_home;
};

// Returns the exit code, or −1 when the process does not finish within 60 s or does not exit
// normally; stderr is read only when err is given.
int TestStartup::run(const QStringList& args, QByteArray* err)
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/cache"));
    // Removed so the child chooses its own platform plugin instead of inheriting the one set for
    // the test process.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZENTORA_EXECUTABLE), args);
    if (!p.waitForFinished(60000))
        return -1;
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void TestStartup::screenshot_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QSize>("size");
    QTest::newRow("default size") << QStringList{} << QSize(1280, 800);
    QTest::newRow("given size") << QStringList{"--size", "1440x900"} << QSize(1440, 900);
    // A requested 500x300 comes out at 960x600.
    QTest::newRow("below the minimum") << QStringList{"--size", "500x300"} << QSize(960, 600);
    // An unknown view name still exits with 0.
    QTest::newRow("unknown view accepted") << QStringList{"--view", "nowhere"} << QSize(1280, 800);
    QTest::newRow("with a book and a view")
        << QStringList{"--book", "BOOK", "--view", "settings"} << QSize(1280, 800);
}

void TestStartup::screenshot()
{
    QFETCH(QStringList, extra);
    QFETCH(QSize, size);
    extra.replaceInStrings(QStringLiteral("BOOK"), m_home.filePath(QStringLiteral("书")));
    const QString out = m_home.filePath(QStringLiteral("shot.png"));
    // An image left by an earlier row is removed, so a failed run cannot pass on an old file.
    QFile::remove(out);
    QCOMPARE(run(QStringList{QStringLiteral("--screenshot"), out} + extra), 0);
    const QImage image(out);
    QCOMPARE(image.size(), size);
}

void TestStartup::badOption()
{
    QByteArray err;
    QCOMPARE(run({QStringLiteral("--size"), QStringLiteral("big"), QStringLiteral("--screenshot"),
                  m_home.filePath(QStringLiteral("x.png"))},
                 &err),
             2);
    QVERIFY(err.contains("--size"));
}

void TestStartup::rememberedLightPalette()
{
    // The appearance chosen in an earlier run, where the program keeps it.
    const QString storage =
        m_home.path() + QStringLiteral("/data/app.zentora.desktop/storage/localstorage.json");
    // The settings entry is itself a JSON string whose state sets the theme to light.
    writeFixture(storage, R"({"zentora-ai-settings": "{\"state\":{\"theme\":\"light\"},\"version\":3}"})");
    const QString out = m_home.filePath(QStringLiteral("light.png"));
    QCOMPARE(run({QStringLiteral("--screenshot"), out}), 0);
    // Removed straight away so later runs that share m_home start without the light theme.
    QFile::remove(storage);
    const QImage image(out);
    QCOMPARE(image.size(), QSize(1280, 800));
    // The bars and the body are drawn in the light palette.
    QCOMPARE(image.pixelColor(image.width() / 2, 6), Theme::lightPalette.inkPanel);
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 3), Theme::lightPalette.inkPanel);
    QVERIFY(image.pixelColor(image.width() / 2, image.height() / 3).lightness() > 200);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
