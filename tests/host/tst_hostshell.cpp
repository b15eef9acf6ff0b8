/*
 * Tests host shell pieces that need no window or network: window commands dispatched through
 * CommandRegistry to a recording WindowControl, building the host configuration on a separate
 * startup thread and its failure modes, the rules deciding which link clicks open externally, the
 * URL scope of LinkOpener, and LocalStorage persisting across reopening and over a damaged file.
 * Each test builds its own objects, so tests share no state.
 */
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif
#include <QTest>

#include "host/commandregistry.h"
#include "host/hostconfig.h"
#include "host/linkopener.h"
#include "host/localstorage.h"
#include "host/windowcommands.h"
#include "testsupport.h"

namespace {

// Records what the window commands asked of the window.
class RecordingWindow : public WindowControl
{
public:
    // Starts as not maximized; an empty optional stands for a window that cannot report its state.
    std::optional<bool> maximized = false;
    QStringList calls;
    std::optional<bool> isMaximized() const override { return maximized; }
    void minimize() override { calls << QStringLiteral("minimize"); }
    void maximize() override
    {
        calls << QStringLiteral("maximize");
        maximized = true;
    }
    void restore() override
    {
        calls << QStringLiteral("restore");
        maximized = false;
    }
    void close() override { calls << QStringLiteral("close"); }
};

} // namespace

class TestHostShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowCommands();
    void unknownCommand();
    void startupThreadBuildsConfig();
    void startupFailures();
    void threadUnavailable();
    void linkClickRules_data();
    void linkClickRules();
    void linkOpenerScope();
    void localStorageSurvivesRestart();
};

void TestHostShell::windowCommands()
{
    CommandRegistry registry;
    RecordingWindow window;
    registerWindowCommands(registry, window);
    // win_maximize toggles: the first call maximizes because the window reports false, the second
    // restores because maximize set it true.
    QVERIFY(registry.invoke(QStringLiteral("win_maximize")).ok());
    QVERIFY(registry.invoke(QStringLiteral("win_maximize")).ok());
    QCOMPARE(window.calls, (QStringList{"maximize", "restore"}));
    // With the state unknown, the next win_maximize maximizes rather than restores.
    window.maximized.reset(); // the window cannot tell: counts as not maximised
    QVERIFY(registry.invoke(QStringLiteral("win_maximize")).ok());
    QVERIFY(registry.invoke(QStringLiteral("win_minimize")).ok());
    QVERIFY(registry.invoke(QStringLiteral("win_close")).ok());
    QCOMPARE(window.calls, (QStringList{"maximize", "restore", "maximize", "minimize", "close"}));
}

void TestHostShell::unknownCommand()
{
    CommandRegistry registry;
    const auto result = registry.invoke(QStringLiteral("win_fullscreen"));
    // An unregistered name comes back as a failed result naming the command.
    QCOMPARE(result.error(), QStringLiteral("Command win_fullscreen not found"));
}

void TestHostShell::startupThreadBuildsConfig()
{
    HostConfig config;
    QString message;
    bool ranElsewhere = false;
    const auto build = [&]() -> Result<HostConfig> {
        // Records whether the builder ran off the application's main thread, which the test
        // requires.
        ranElsewhere = QThread::currentThread() != qApp->thread();
        HostConfig c;
        c.window.title = QStringLiteral("built");
        return c;
    };
    QCOMPARE(buildOnStartupThread(build, config, message), StartupFailure::None);
    QVERIFY(ranElsewhere);
    QCOMPARE(config.window.title, QStringLiteral("built"));
    // The builder set only the title, so 1280x800 and 960x600 are HostConfig's own defaults
    // carried through.
    QCOMPARE(config.window.initialSize, QSize(1280, 800));
    QCOMPARE(config.window.minimumSize, QSize(960, 600));
}

void TestHostShell::startupFailures()
{
    HostConfig config;
    QString message;
    const auto failing = []() { return Result<HostConfig>::failure(QStringLiteral("no icon")); };
    QCOMPARE(buildOnStartupThread(failing, config, message), StartupFailure::ConfigFailed);
    // The builder's error text is carried into the message, which stays on one line.
    QVERIFY(message.contains(QStringLiteral("no icon")));
    QVERIFY(!message.contains('\n'));
}

void TestHostShell::threadUnavailable()
{
#ifdef Q_OS_LINUX
    // glibc reuses cached thread stacks, so this runs in a fresh process.
    if (qEnvironmentVariableIsEmpty("ZENTORA_THREAD_CHILD")) {
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZENTORA_THREAD_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("threadUnavailable")});
        QVERIFY(child.waitForFinished(60000));
        // On failure the child's standard output, holding its test report, becomes the failure
        // message.
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
        return;
    }
    HostConfig config;
    QString message;
    // With the address space nearly exhausted the 8 MiB stack cannot be mapped
    // and the thread never starts.
    QFile status(QStringLiteral("/proc/self/status"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    // VmSize is the current virtual size in kB; a line such as "VmSize:   123456 kB" gives 123456,
    // times 1024 for bytes.
    const auto line =
        QString::fromLatin1(status.readAll()).section(QStringLiteral("VmSize:"), 1).section('\n', 0, 0);
    const rlim_t used = line.trimmed().section(' ', 0, 0).toULongLong() * 1024;
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    // Allows only 2 MiB beyond what is mapped now, less than the 8 MiB thread stack, so the thread
    // cannot be created.
    tight.rlim_cur = used + 2 * 1024 * 1024;
    const auto never = []() { return Result<HostConfig>(HostConfig{}); };
    // QThread::start logs a critical message when it fails; declaring it expected keeps that
    // message from failing the test.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("QThread::start.*")));
    QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
    const auto failure = buildOnStartupThread(never, config, message);
    // The old limit is restored before any comparison, so a failed check does not leave the
    // process short of address space.
    setrlimit(RLIMIT_AS, &saved);
    QCOMPARE(failure, StartupFailure::ThreadUnavailable);
    QCOMPARE(message, QStringLiteral("unable to create thread with 8MiB stack"));
#endif
}

void TestHostShell::linkClickRules_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("newWindow");
    QTest::addColumn<bool>("external");
    // A new-window left click opens externally, as does a left click with Ctrl or Shift on any
    // link; Alt, Meta or the middle button do not open externally even for a new-window link.
    QTest::newRow("new-window link") << int(Qt::LeftButton) << 0 << true << true;
    QTest::newRow("plain link") << int(Qt::LeftButton) << 0 << false << false;
    QTest::newRow("ctrl click") << int(Qt::LeftButton) << int(Qt::ControlModifier) << false << true;
    QTest::newRow("shift click") << int(Qt::LeftButton) << int(Qt::ShiftModifier) << false << true;
    QTest::newRow("alt click") << int(Qt::LeftButton) << int(Qt::AltModifier) << true << false;
    QTest::newRow("meta click") << int(Qt::LeftButton) << int(Qt::MetaModifier) << true << false;
    QTest::newRow("middle button") << int(Qt::MiddleButton) << 0 << true << false;
}

void TestHostShell::linkClickRules()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(bool, newWindow);
    QFETCH(bool, external);
    QCOMPARE(
        LinkOpener::opensExternally(Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers), newWindow),
        external);
}

void TestHostShell::linkOpenerScope()
{
    const auto permissions = testPermissions(QStringLiteral("/home/u"));
    QList<QUrl> opened;
    // The callback replaces the system opener and collects what was actually opened; returning
    // true reports success.
    LinkOpener opener(*permissions, [&](const QUrl& u) {
        opened << u;
        return true;
    });
    QVERIFY(opener.open(QUrl(QStringLiteral("https://platform.deepseek.com/api_keys"))).ok());
    QVERIFY(opener.open(QUrl(QStringLiteral("mailto:author@example.com"))).ok());
    const auto refused = opener.open(QUrl(QStringLiteral("zentora://x")));
    // The zentora scheme is refused with an error naming the URL, and the callback is not called,
    // leaving two openings.
    QCOMPARE(refused.error(), QStringLiteral("Not allowed to open url zentora://x"));
    QCOMPARE(opened.size(), 2);
}

void TestHostShell::localStorageSurvivesRestart()
{
    QTemporaryDir dir;
    // The storage subdirectory is not created by the test, so LocalStorage has to make it when
    // writing.
    const QString file = dir.path() + QStringLiteral("/storage/localstorage.json");
    {
        // The inner scope destroys the first instance, so the reopened one can only see what
        // reached the file.
        LocalStorage storage(file);
        QVERIFY(!storage.getItem(QStringLiteral("zentora-skills")));
        QVERIFY(storage.setItem(QStringLiteral("zentora-skills"), QStringLiteral("{\"v\":\"技能\"}")).ok());
        QVERIFY(storage.setItem(QStringLiteral("gone"), QStringLiteral("x")).ok());
        QVERIFY(storage.removeItem(QStringLiteral("gone")).ok());
    }
    LocalStorage reopened(file);
    QCOMPARE(reopened.getItem(QStringLiteral("zentora-skills")).value_or(QString()),
             QStringLiteral("{\"v\":\"技能\"}"));
    // A removed key stays absent after reopening, so removal is persisted too.
    QVERIFY(!reopened.getItem(QStringLiteral("gone")));

    // Overwrites the file with bytes that are not JSON; the damaged file then reads as empty, and
    // the next setItem replaces it so a fresh instance reads the new value.
    writeFixture(file, "\x00\x01not json");
    LocalStorage damaged(file);
    QVERIFY(!damaged.getItem(QStringLiteral("zentora-skills")));
    QVERIFY(damaged.setItem(QStringLiteral("a"), QStringLiteral("b")).ok());
    QCOMPARE(LocalStorage(file).getItem(QStringLiteral("a")).value_or(QString()), QStringLiteral("b"));
}

QTEST_GUILESS_MAIN(TestHostShell)
#include "tst_hostshell.moc"
