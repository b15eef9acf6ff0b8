#include <QTemporaryDir>
#include <QTest>

#include "application.h"
#include "options.h"
#include "testsupport.h"

// The frame over the real stores: which body shows, and the global shortcuts.
class TestWorkbench : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void welcomeScreenUntilABookOpens();
    void shortcuts_data();
    void shortcuts();
    void shortcutsWaitWhileADialogIsOpen();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    HostConfig m_config;
    std::unique_ptr<Application> m_app;
};

void TestWorkbench::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_config.folders = testFolders(m_dir->path() + QStringLiteral("/home"));
    m_config.permissions = testPermissions(m_dir->path() + QStringLiteral("/home"));
    m_app = std::make_unique<Application>(m_config);
    m_app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
}

void TestWorkbench::cleanup()
{
    m_app.reset();
    m_dir.reset();
}

void TestWorkbench::welcomeScreenUntilABookOpens()
{
    QCoro::waitFor(m_app->start(StartOptions{}));
    auto* workbench = m_app->window().findChild<Workbench*>();
    QVERIFY(workbench);
    QVERIFY(workbench->welcomeScreen()->isVisible());
    QVERIFY(!workbench->workbenchBody()->isVisible());

    StartOptions withBook;
    withBook.book = m_dir->path() + QStringLiteral("/长夜");
    QCoro::waitFor(m_app->start(withBook));
    QTRY_VERIFY(workbench->workbenchBody()->isVisible());
    QVERIFY(!workbench->welcomeScreen()->isVisible());

    const Status closed = [&] {
        std::optional<Status> out;
        QCoro::waitFor([&]() -> QCoro::Task<> { out.emplace(co_await m_app->library().closeWorkspace()); }());
        return *out;
    }();
    QVERIFY(closed.ok());
    QTRY_VERIFY(workbench->welcomeScreen()->isVisible());
}

void TestWorkbench::shortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("palette");
    QTest::addColumn<QString>("bottomTab");
    const int ctrl = int(Qt::ControlModifier);
    const int shift = int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+K") << int(Qt::Key_K) << ctrl << "workbench" << true << "log";
    QTest::newRow("Ctrl+Shift+K") << int(Qt::Key_K) << (ctrl | shift) << "workbench" << true << "log";
    QTest::newRow("Ctrl+2") << int(Qt::Key_2) << ctrl << "workflow" << false << "log";
    QTest::newRow("Ctrl+,") << int(Qt::Key_Comma) << ctrl << "settings" << false << "log";
    QTest::newRow("Ctrl+Shift+F") << int(Qt::Key_F) << (ctrl | shift) << "workbench" << false << "search";
    QTest::newRow("Ctrl+F is not bound") << int(Qt::Key_F) << ctrl << "workbench" << false << "log";
    QTest::newRow("Ctrl+N is only a hint") << int(Qt::Key_N) << ctrl << "workbench" << false << "log";
    QTest::newRow("K without Ctrl") << int(Qt::Key_K) << 0 << "workbench" << false << "log";
}

void TestWorkbench::shortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, view);
    QFETCH(bool, palette);
    QFETCH(QString, bottomTab);
    QTest::keyClick(&m_app->window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_app->book().state().activeView, view);
    QCOMPARE(m_app->ui().state().paletteOpen, palette);
    QCOMPARE(m_app->book().state().bottomTab, bottomTab);
    QTest::keyClick(&m_app->window(), Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(m_app->book().state().activeView, QStringLiteral("workbench"));
}

void TestWorkbench::shortcutsWaitWhileADialogIsOpen()
{
    auto pending = m_app->ui().confirm({QStringLiteral("确定？"), QString(), QString(), false});
    QVERIFY(m_app->ui().state().dialog);
    QTest::keyClick(&m_app->window(), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(m_app->book().state().activeView, QStringLiteral("workbench"));
    m_app->ui().resolve(std::nullopt);
    QTest::keyClick(&m_app->window(), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(m_app->book().state().activeView, QStringLiteral("workflow"));
}

QTEST_MAIN(TestWorkbench)
#include "tst_workbench.moc"
