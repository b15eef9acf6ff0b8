/*
 * Two end-to-end checks on the bottom panel of a running Application whose folders live in a
 * temporary home. The first writes a three-chapter book, types a two-character query into the
 * search field, checks the grouped result lines and clicks the hit to open its chapter. The second
 * drags the bottom resize handle, then collapses the panel and reopens it from a tab, and checks
 * that the dragged height is kept.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "application.h"
#include "options.h"
#include "testsupport.h"
#include "ui/bottompanel/bottompanel.h"
#include "ui/bottompanel/resultlist.h"
#include "ui/bottompanel/searchview.h"
#include "ui/bottompanel/tabbutton.h"
#include "ui/frame/framebody.h"
#include "ui/shared/resizehandle.h"
#include "ui/shared/textfield.h"

// The bottom panel in the assembled program: Ctrl+Shift+F, typing a query
// and clicking a hit opens that chapter; the frame's handle sizes the panel.
class TestSearchFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void searchAndOpenAChapter();
    void handleResizesThePanel();
};

void TestSearchFlow::searchAndOpenAChapter()
{
    QTemporaryDir dir;
    const QString book = dir.path() + QStringLiteral("/长夜");
    writeFixture(book + QStringLiteral("/第一卷/第1章.md"), "林远推开门。");
    // Only this chapter contains the query, so the result is one folder group with one hit.
    writeFixture(book + QStringLiteral("/第一卷/第2章.md"), "门外，雪下了一整夜。");
    writeFixture(book + QStringLiteral("/序章.md"), "很多年以后。");
    HostConfig config;
    config.folders = testFolders(dir.path() + QStringLiteral("/home"));
    config.permissions = testPermissions(dir.path() + QStringLiteral("/home"));
    Application app(config);
    app.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    // The window is made active so the Ctrl+Shift+F click below can act as its shortcut.
    QApplication::setActiveWindow(&app.window());
    StartOptions options;
    options.book = book;
    QCoro::waitFor(app.start(options));
    QTRY_VERIFY(app.book().hasBook());

    QTest::keyClick(&app.window(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    auto* panel = app.window().findChild<BottomPanel*>();
    QVERIFY(panel);
    TextField* field = panel->searchView()->field();
    QTRY_VERIFY(field->hasFocus());
    // Key events go to whichever widget actually holds focus, which can be an inner editor of the
    // TextField rather than the field itself.
    QWidget* focused = QApplication::focusWidget();
    for (const QString c : {QStringLiteral("雪"), QStringLiteral("下")})
        QTest::sendKeyEvent(QTest::Click, focused, Qt::Key_unknown, c, Qt::NoModifier);
    // The query reaches the store at once; the result list is awaited.
    QCOMPARE(app.book().state().searchQuery, QStringLiteral("雪下"));
    ResultList* results = panel->searchView()->results();
    // A folder header line with its match count, then one line per hit: the path within the book
    // and the matched line.
    QTRY_COMPARE(results->lineTexts(),
                 (QStringList{"第一卷 — 1 处匹配 matches", "第一卷/第2章.md  门外，雪下了一整夜。…"}));

    // An empty rect means the hit is not laid out, so the click at its centre would miss.
    const QRect hit = results->hitRect(QStringLiteral("第一卷/第2章.md"));
    QVERIFY(results->isVisible() && !hit.isEmpty());
    QTest::mouseClick(results, Qt::LeftButton, Qt::NoModifier, hit.center());
    const QString chapter = book + QStringLiteral("/第一卷/第2章.md");
    // activeDoc changes on the click itself, while the chapter's content loads later.
    QCOMPARE(app.book().state().activeDoc, chapter);
    QTRY_COMPARE(app.book().state().content, QStringLiteral("门外，雪下了一整夜。"));
    QCOMPARE(app.book().state().openTabs, QStringList{chapter});
}

void TestSearchFlow::handleResizesThePanel()
{
    QTemporaryDir dir;
    HostConfig config;
    config.folders = testFolders(dir.path() + QStringLiteral("/home"));
    config.permissions = testPermissions(dir.path() + QStringLiteral("/home"));
    Application app(config);
    app.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    StartOptions options;
    // No fixture is written for this path, yet the book is still expected to be open once start
    // has run.
    options.book = dir.path() + QStringLiteral("/书");
    QCoro::waitFor(app.start(options));
    QTRY_VERIFY(app.book().hasBook());
    auto* panel = app.window().findChild<BottomPanel*>();
    ResizeHandle* handle = app.frame().body()->handle(QStringLiteral("bottom"));
    QVERIFY(panel && handle && handle->isVisible());

    // The panel lies below its handle: dragging up makes it taller.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 1));
    // A 60 px drag upward, from y 1 to y −59, leaves the stored bottom size at 200 and the panel
    // that tall plus its tab row.
    QTest::mouseMove(handle, QPoint(10, -59));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(10, -59));
    QCOMPARE(app.book().state().layout.bottom, 200);
    QCOMPARE(panel->height(), BottomPanel::tabRowHeight + 200);

    // Collapsed, the handle lets the pointer through and the panel keeps its size.
    QTest::mouseClick(panel->collapseButton(), Qt::LeftButton);
    // Collapsed, only the tab row remains.
    QCOMPARE(panel->height(), BottomPanel::tabRowHeight);
    QVERIFY(handle->isCollapsed());
    // Being transparent for mouse events lets clicks reach the widgets beneath the handle.
    QVERIFY(handle->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Clicking a tab on the collapsed panel reopens it at the 200 stored before.
    QTest::mouseClick(panel->tab(QStringLiteral("problems")), Qt::LeftButton);
    QCOMPARE(panel->height(), BottomPanel::tabRowHeight + 200);
    QVERIFY(!handle->isCollapsed());
}

QTEST_MAIN(TestSearchFlow)
#include "tst_searchflow.moc"
