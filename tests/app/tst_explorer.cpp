/*
 * Runs the explorer sidebar inside the assembled program on a book of two chapters. Clicking a row
 * opens a chapter. The root row's context menu sets a word target through the window's dialog, and
 * a row's menu moves the open chapter to the trash. The sidebar's resize handle drags and resets
 * its width. chooseFromMenu presses a menu entry by its id and also checks that the menu panel is
 * parented to the main window.
 */
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "application.h"
#include "options.h"
#include "testsupport.h"
#include "ui/explorer/explorermodel.h"
#include "ui/explorer/explorerpanel.h"
#include "ui/explorer/explorertree.h"
#include "ui/frame/dialogview.h"
#include "ui/frame/framebody.h"
#include "ui/shared/popupmenu.h"
#include "ui/shared/resizehandle.h"

// The explorer inside the whole program: rows open chapters in the editor, its
// menus open over the window and ask through the window's dialog, and its
// edge resizes it.
class TestExplorerInProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void runTheBookFromTheSidebar();
    void resizeHandle();

private:
    void chooseFromMenu(const QString& id);

    std::unique_ptr<QTemporaryDir> m_dir;
    HostConfig m_config;
    std::unique_ptr<Application> m_app;
    QString m_book;
    ExplorerPanel* m_explorer = nullptr;
};

void TestExplorerInProgram::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_config.folders = testFolders(m_dir->path() + QStringLiteral("/home"));
    m_config.permissions = testPermissions(m_dir->path() + QStringLiteral("/home"));
    m_app = std::make_unique<Application>(m_config);
    m_app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
    // The book is written after Application is built but before start() opens it.
    m_book = m_dir->path() + QStringLiteral("/长夜");
    writeFixture(m_book + QStringLiteral("/第1章.md"), "夜色很深。");
    writeFixture(m_book + QStringLiteral("/第2章.md"), "天亮了。");
    StartOptions withBook;
    withBook.book = m_book;
    QCoro::waitFor(m_app->start(withBook));
    m_explorer = m_app->window().findChild<ExplorerPanel*>();
    QVERIFY(m_explorer);
    // Row 0 is the book's root, so a row above 0 for 第2章.md shows the chapters have been listed.
    QTRY_VERIFY(m_explorer->model()->rowOfPath(m_book + QStringLiteral("/第2章.md")) > 0);
}

void TestExplorerInProgram::cleanup()
{
    m_app.reset();
    m_dir.reset();
}

void TestExplorerInProgram::chooseFromMenu(const QString& id)
{
    MenuPanel* panel = m_explorer->menu()->panel();
    QVERIFY(panel);
    // The panel must belong to the main window, so the menu opens over the whole window rather
    // than inside the sidebar.
    QCOMPARE(panel->parentWidget(), &m_app->window());
    for (int i = 0; i < int(panel->entries().size()); ++i) {
        if (panel->entries()[std::size_t(i)].id == id) {
            QTest::mouseClick(panel, Qt::LeftButton, {}, panel->entryRect(i).center());
            return;
        }
    }
    // Reached only when no entry has the id; the id becomes the failure message.
    QFAIL(qPrintable(id));
}

void TestExplorerInProgram::runTheBookFromTheSidebar()
{
    ExplorerTree* tree = m_explorer->tree();
    const int second = m_explorer->model()->rowOfPath(m_book + QStringLiteral("/第2章.md"));
    // Clicks inside the second chapter's row, 40 px left of its centre, then waits for its text to
    // load into the book state.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->rowRect(second).center() - QPoint(40, 0));
    QTRY_COMPARE(m_app->book().state().content, QStringLiteral("天亮了。"));

    // The root menu's target goes through the window's own dialog.
    const QPoint root = tree->rowRect(0).center();
    // A context menu event at the root row's centre opens the root's menu, which offers the target
    // entry.
    QContextMenuEvent event(QContextMenuEvent::Mouse, root, tree->viewport()->mapToGlobal(root));
    QApplication::sendEvent(tree->viewport(), &event);
    chooseFromMenu(QStringLiteral("target"));
    auto* dialog = m_app->window().findChild<DialogView*>();
    QTRY_VERIFY(dialog->isOpen());
    // The field gets 300,000 with a thousands separator, and the store ends with 300000, so the
    // comma is dropped when the value is parsed.
    QTest::keyClicks(dialog->field(), "300,000");
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QTRY_COMPARE(m_app->book().state().targetWords, qint64(300000));

    // Moving the open chapter to the trash asks nothing and closes it.
    const QPoint row = tree->rowRect(second).center();
    QContextMenuEvent onRow(QContextMenuEvent::Mouse, row, tree->viewport()->mapToGlobal(row));
    QApplication::sendEvent(tree->viewport(), &onRow);
    chooseFromMenu(QStringLiteral("trash"));
    // Trashing goes through without the dialog: the file is gone, the dialog stays closed and the
    // row leaves the model.
    QTRY_VERIFY(!QFile::exists(m_book + QStringLiteral("/第2章.md")));
    QVERIFY(!dialog->isOpen());
    QTRY_COMPARE(m_explorer->model()->rowOfPath(m_book + QStringLiteral("/第2章.md")), -1);
    QVERIFY(m_app->book().state().activeDoc != m_book + QStringLiteral("/第2章.md"));
}

void TestExplorerInProgram::resizeHandle()
{
    ResizeHandle* handle = m_app->frame().body()->handle(QStringLiteral("sidebar"));
    QCOMPARE(handle->toolTip(), QStringLiteral("拖动调整侧边栏宽度 Resize Sidebar"));
    QCOMPARE(m_explorer->width(), 236);
    // x = 1 is inside the handle; press, a 400 px move and release make one drag.
    const QPoint mid(1, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, mid);
    QTest::mouseMove(handle, mid + QPoint(400, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, mid + QPoint(400, 0));
    // 236 plus 400 would be 636, yet the width is expected to stop at 480.
    QTRY_COMPARE(m_explorer->width(), 480);
    // A double-click on the handle brings back the starting width of 236.
    QTest::mouseDClick(handle, Qt::LeftButton, {}, mid);
    QTRY_COMPARE(m_explorer->width(), 236);
}

QTEST_MAIN(TestExplorerInProgram)
#include "tst_explorer.moc"
