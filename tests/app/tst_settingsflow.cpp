#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "application.h"
#include "host/credentialstore.h"
#include "options.h"
#include "testsupport.h"
#include "ui/frame/statusbar.h"
#include "ui/market/marketview.h"
#include "ui/market/skillcard.h"
#include "ui/settings/datapage.h"
#include "ui/settings/modelservicepage.h"
#include "ui/settings/providercard.h"
#include "ui/settings/settingsnav.h"
#include "ui/settings/settingsview.h"
#include "waitresult.h"

// The settings and the market in the assembled program, as an author meets
// them: Ctrl+, opens the settings, a key and a model reach the status bar, the
// reset writes what is pending and starts the program again. Keys go to the
// Secret Service of the test session.
class TestSettingsFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void keyModelAndResetInTheRunningProgram();
    void marketInstallsAndFollowsTheWindowWidth();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    HostConfig m_config;
    std::unique_ptr<Application> m_app;
    QString m_book;
};

void TestSettingsFlow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_config.folders = testFolders(m_dir->path() + QStringLiteral("/home"));
    m_config.permissions = testPermissions(m_dir->path() + QStringLiteral("/home"));
    // The program's own credential service: no key may be left from an earlier run.
    QVERIFY(waitResult(CredentialStore().remove(QStringLiteral("deepseek"))).ok());
    m_book = m_dir->path() + QStringLiteral("/夜航");
    QVERIFY(QDir().mkpath(m_book));
    writeFixture(m_book + QStringLiteral("/第1章.md"), "开头。");
    m_app = std::make_unique<Application>(m_config);
    m_app->window().resize(1280, 800);
    m_app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
    StartOptions options;
    options.book = m_book;
    QCoro::waitFor(m_app->start(options));
}

void TestSettingsFlow::cleanup()
{
    m_app.reset();
    // Gone after a reset; removed here too when a check failed before it.
    QVERIFY(waitResult(CredentialStore().remove(QStringLiteral("deepseek"))).ok());
    m_dir.reset();
}

void TestSettingsFlow::keyModelAndResetInTheRunningProgram()
{
    BookStore& book = m_app->book();
    book.openDoc(m_book + QStringLiteral("/第1章.md"));
    QTRY_COMPARE(book.state().content, QStringLiteral("开头。"));

    QTest::keyClick(&m_app->window(), Qt::Key_Comma, Qt::ControlModifier);
    SettingsView* settings = nullptr;
    QTRY_VERIFY((settings = m_app->window().findChild<SettingsView*>()) && settings->isVisible());
    auto* page = qobject_cast<ModelServicePage*>(settings->page());
    QVERIFY(page);

    ProviderCard* deepseek = page->card(QStringLiteral("deepseek"));
    QTest::mouseClick(deepseek->configureButton(), Qt::LeftButton);
    QTest::keyClicks(deepseek->keyField(), QStringLiteral("sk-flow"));
    QTest::mouseClick(deepseek->checkBox(QStringLiteral("deepseek-reasoner")), Qt::LeftButton);
    QCOMPARE(settings->nav()->badgeText(), QStringLiteral("1"));
    QVERIFY2(m_app->window().statusBar()->modelText().contains(QStringLiteral("DeepSeek Reasoner (R1)")),
             qPrintable(m_app->window().statusBar()->modelText()));

    // Text typed but not yet saved is on disk before the program starts again.
    book.updateContent(QStringLiteral("开头。又写了一句。"));
    QStringList restartedWith;
    bool quit = false;
    m_app->process() = ProcessService(
        [&](const QString& program, const QStringList& arguments) {
            restartedWith = QStringList{program} + arguments;
            return true;
        },
        [&] { quit = true; });
    QTest::mouseClick(settings->nav()->entry(QStringLiteral("data")), Qt::LeftButton);
    auto* data = qobject_cast<DataPage*>(settings->page());
    QVERIFY(data);
    QTest::mouseClick(data->clearButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(quit, 30000);
    QCOMPARE(restartedWith.value(0), ProcessService::program());
    QFile chapter(m_book + QStringLiteral("/第1章.md"));
    QVERIFY(chapter.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(chapter.readAll()), QStringLiteral("开头。又写了一句。"));
    QCOMPARE(settings->nav()->badgeText(), QString());
    QVERIFY(!m_app->window().statusBar()->modelText().contains(QStringLiteral("DeepSeek")));
    // The book itself is untouched.
    QVERIFY(QFile::exists(m_book + QStringLiteral("/.zentora/project.json")));
}

void TestSettingsFlow::marketInstallsAndFollowsTheWindowWidth()
{
    m_app->book().setView(QStringLiteral("extensions"));
    MarketView* market = nullptr;
    QTRY_VERIFY((market = m_app->window().findChild<MarketView*>()) && market->isVisible());
    // The window is 1280 px wide: two columns.
    QCOMPARE(market->columns(), 2);
    QTest::mouseClick(market->card(QStringLiteral("character"))->actionButton(), Qt::LeftButton);
    QCOMPARE(market->card(QStringLiteral("character"))->actionButton()->text(), QStringLiteral("停用"));
    QCOMPARE(market->modeButton(MarketMode::Installed)->text(), QStringLiteral("已安装 (1)"));
    m_app->window().resize(1100, 800);
    QTRY_COMPARE(market->columns(), 1);
}

QTEST_MAIN(TestSettingsFlow)
#include "tst_settingsflow.moc"
