/*
 * Starts an Application on a two-chapter book whose stats file is seeded with a year of writing
 * that ends on a fixed day, with the stats clock pinned to that day in the evening. The test opens
 * the statistics view from the explorer's progress footer, picks the 365-day range and checks the
 * totals and the current streak. It then types into chapter 1 and expects the streak to grow by
 * one and today's author count to be written to the book's stats file.
 */
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "application.h"
#include "bookfixture.h"
#include "options.h"
#include "statsyear.h"
#include "testsupport.h"
#include "ui/explorer/explorerpanel.h"
#include "ui/explorer/progressfooter.h"
#include "ui/frame/framebody.h"
#include "ui/stats/dailychart.h"
#include "ui/stats/statsview.h"

namespace {

// Both the clock and the seeded history use this day, so the figures do not depend on when the
// test runs.
const QDate today(2026, 3, 14);

} // namespace

// The statistics in the whole program: a click on the explorer's progress
// footer opens the view over the book's year of writing, and the author's typing reaches the figures and the
// book's
// `.zentora/stats.json`.
class TestStatsFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void footerOpensTheYear();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    HostConfig m_config;
    std::unique_ptr<Application> m_app;
    QString m_book;
};

void TestStatsFlow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_config.folders = testFolders(m_dir->path() + QStringLiteral("/home"));
    m_config.permissions = testPermissions(m_dir->path() + QStringLiteral("/home"));
    m_app = std::make_unique<Application>(m_config);
    // Set before start, so every reading the stats make uses the fixed day.
    m_app->stats().setClock([] { return QDateTime(today, QTime(21, 30)); });
    m_app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
    m_book = m_dir->path() + QStringLiteral("/长夜");
    writeFixture(m_book + QStringLiteral("/第1章.md"), "一二三四五六七八九十");
    writeFixture(m_book + QStringLiteral("/第2章.md"), "甲乙丙丁戊己庚辛壬癸");
    // The totals and streak expected below come from the history this helper writes for the given
    // day.
    writeFixture(m_book + QStringLiteral("/.zentora/stats.json"), yearOfWritingJson(today));
    StartOptions withBook;
    withBook.book = m_book;
    QCoro::waitFor(m_app->start(withBook));
    // Each chapter holds ten characters and each one counts, so 10 + 10 = 20.
    QTRY_COMPARE(m_app->book().state().totalWords, qint64(20));
}

void TestStatsFlow::cleanup()
{
    m_app.reset();
    m_dir.reset();
}

void TestStatsFlow::footerOpensTheYear()
{
    // The statistics view does not exist until something opens it.
    QVERIFY(!m_app->frame().body()->view(QStringLiteral("statistics")));

    auto* explorer = m_app->window().findChild<ExplorerPanel*>();
    QVERIFY(explorer);
    QTest::mouseClick(explorer->footer(), Qt::LeftButton);
    QTRY_COMPARE(m_app->book().state().activeView, QStringLiteral("statistics"));
    auto* view = qobject_cast<StatsView*>(m_app->frame().body()->view(QStringLiteral("statistics")));
    QVERIFY(view);
    QTRY_VERIFY(view->isVisible());
    QTRY_VERIFY(view->chart()->isVisible());

    // The range button is found by its label and clicked.
    for (auto* button : view->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("365 天"))
            QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(view->figure(QStringLiteral("totals")),
             QStringLiteral(
                 "近 365 天：作者 Author 312,000 · AI 62,400 · 活跃 312 天 active days · 312.0 小时 hours"));
    // The streak stands at 6 before anything is written today.
    QCOMPARE(view->figure(QStringLiteral("current")), QStringLiteral("6 天"));

    // Back to the chapter: today's words reach the view and the book's file.
    m_app->book().openDoc(m_book + QStringLiteral("/第1章.md"));
    QTRY_COMPARE(m_app->book().state().activeView, QStringLiteral("workbench"));
    // Five characters are appended, which gives today an author count of 5 and lengthens the
    // streak from 6 to 7.
    m_app->book().updateContent(m_app->book().state().content + QStringLiteral("今天也写了"));
    m_app->book().setView(QStringLiteral("statistics"));
    QTRY_COMPARE(view->figure(QStringLiteral("current")), QStringLiteral("7 天"));
    // The file is waited for until it can be opened, then until it holds today's entry.
    QTRY_VERIFY(QFile(m_book + QStringLiteral("/.zentora/stats.json")).open(QIODevice::ReadOnly));
    QTRY_VERIFY(fileBytes(m_book + QStringLiteral("/.zentora/stats.json"))
                    .contains("\"2026-03-14\": {\n      \"author\": 5,"));
}

QTEST_MAIN(TestStatsFlow)
#include "tst_statsflow.moc"
