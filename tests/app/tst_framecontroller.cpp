/*
 * Qt Test cases that drive a whole Application window whose folders and permissions point at a
 * home folder inside a temporary directory. Qt Test runs init before each test function and
 * cleanup after it, so each case gets a newly built, shown and exposed window. The cases change
 * the book and UI stores directly or press keys on the window, then read the frame's widgets:
 * which body shows, panel sizes and visibility, status bar texts and store state. A plain QCOMPARE
 * right after a store call means the frame updated synchronously, while QTRY marks steps that
 * finish on later event loop turns. openBook starts the application on a book folder under the
 * temporary directory.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>

#include "application.h"
#include "options.h"
#include "testsupport.h"
#include "ui/assistant/assistantpanel.h"
#include "ui/bottompanel/bottompanel.h"
#include "ui/editor/editorarea.h"
#include "ui/explorer/explorerpanel.h"
#include "ui/frame/framebody.h"
#include "ui/frame/statusbar.h"
#include "ui/frame/welcomescreen.h"
#include "ui/market/marketview.h"
#include "ui/settings/settingsview.h"
#include "ui/shared/resizehandle.h"
#include "ui/workflow/workflowview.h"
#include "waitresult.h"

// The frame over the real stores: which body shows, where the views sit, the
// status bar, and the global shortcuts.
class TestFrameController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void welcomeScreenUntilABookOpens();
    void viewsFollowTheViewState();
    void statusBarShowsTheStoresCounts();
    void statusBarCountsAnyOpenDocument_data();
    void statusBarCountsAnyOpenDocument();
    void shortcuts_data();
    void shortcuts();
    void shortcutsWaitWhileADialogIsOpen();

private:
    QCoro::Task<> openBook(const QString& name);

    // Holds both the home folder and the books; it must outlive m_app, which cleanup ensures by
    // resetting it second.
    std::unique_ptr<QTemporaryDir> m_dir;
    HostConfig m_config;
    std::unique_ptr<Application> m_app;
};

void TestFrameController::init()
{
    // A new temporary directory for each test function keeps one test's books and settings out of
    // the next.
    m_dir = std::make_unique<QTemporaryDir>();
    m_config.folders = testFolders(m_dir->path() + QStringLiteral("/home"));
    m_config.permissions = testPermissions(m_dir->path() + QStringLiteral("/home"));
    m_app = std::make_unique<Application>(m_config);
    m_app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
}

void TestFrameController::cleanup()
{
    // The application is destroyed first, so it is gone before the folders it was given are
    // deleted.
    m_app.reset();
    m_dir.reset();
}

void TestFrameController::welcomeScreenUntilABookOpens()
{
    // The body pointer is taken before start and stays the same object through the later starts
    // and the workspace close.
    FrameBody* body = m_app->frame().body();
    // Not built for the first frame: the book list is not read yet.
    QVERIFY(!body->welcomeScreen());
    // Starting without a book builds the welcome screen and shows it in place of the workbench.
    QCoro::waitFor(m_app->start(StartOptions{}));
    QVERIFY(body->welcomeScreen()->isVisible());
    QVERIFY(!body->workbench()->isVisible());

    StartOptions withBook;
    withBook.book = m_dir->path() + QStringLiteral("/长夜");
    // A second start, this time with a book path, swaps the workbench in; QTRY waits because the
    // swap may come on a later event loop turn.
    QCoro::waitFor(m_app->start(withBook));
    QTRY_VERIFY(body->workbench()->isVisible());
    QVERIFY(!body->welcomeScreen()->isVisible());

    // Closing the workspace shows the welcome screen again, in the same body.
    QVERIFY(waitResult(m_app->library().closeWorkspace()).ok());
    QTRY_VERIFY(body->welcomeScreen()->isVisible());
}

void TestFrameController::viewsFollowTheViewState()
{
    MainWindow& window = m_app->window();
    auto* explorer = window.findChild<ExplorerPanel*>();
    auto* editor = window.findChild<EditorArea*>();
    auto* bottom = window.findChild<BottomPanel*>();
    auto* assistant = window.findChild<AssistantPanel*>();
    QVERIFY(explorer && editor && bottom && assistant);
    // The other views are built when first shown, not at start-up.
    QVERIFY(!window.findChild<WorkflowView*>() && !window.findChild<MarketView*>() &&
            !window.findChild<SettingsView*>());

    // The default view state: every panel shown at its default size.
    QCOMPARE(explorer->width(), 236);
    // The assistant is 320 wide by default, beside the explorer's 236.
    QCOMPARE(assistant->width(), 320);
    // The bottom panel's default height is its tab row plus 140.
    QCOMPARE(bottom->height(), BottomPanel::tabRowHeight + 140);
    QVERIFY(editor->isVisible());

    BookStore& book = m_app->book();
    // The new sizes are checked with plain QCOMPARE, so the frame must apply store changes before
    // setPanelSize returns.
    book.setPanelSize(QStringLiteral("sidebar"), 300);
    book.setPanelSize(QStringLiteral("aiPanel"), 400);
    // Toggling the open bottom panel collapses it to just its tab row, and its resize handle
    // reports collapsed.
    book.toggleBottom();
    QCOMPARE(explorer->width(), 300);
    QCOMPARE(assistant->width(), 400);
    QCOMPARE(bottom->height(), BottomPanel::tabRowHeight);
    QVERIFY(m_app->frame().body()->handle(QStringLiteral("bottom"))->isCollapsed());

    // Hiding the sidebar also hides its resize handle; the assistant is hidden by its own toggle.
    book.toggleSidebar();
    book.toggleAiPanel();
    QVERIFY(!explorer->isVisible());
    QVERIFY(!m_app->frame().body()->handle(QStringLiteral("sidebar"))->isVisible());
    QVERIFY(!assistant->isVisible());

    // The explorer stands beside every view; the others show one at a time.
    book.setSidebarOpen(true);
    // Reopening the sidebar and switching to extensions: the explorer stays beside the market,
    // which replaces the editor and is only now built; settings is still not built.
    book.setView(QStringLiteral("extensions"));
    QVERIFY(explorer->isVisible());
    QPointer<MarketView> market = window.findChild<MarketView*>();
    QVERIFY(market && market->isVisible());
    QVERIFY(!editor->isVisible());
    QVERIFY(!window.findChild<SettingsView*>());
    // A view name the frame does not know brings the editor back and hides the market.
    book.setView(QStringLiteral("nowhere"));
    QVERIFY(editor->isVisible());
    QVERIFY(!market->isVisible());
    // Shown again, a view is the one built before, with what the author left in it.
    book.setView(QStringLiteral("extensions"));
    QCOMPARE(window.findChildren<MarketView*>().size(), 1);
    QVERIFY(market && market->isVisible());
    book.setView(QStringLiteral("settings"));
    QVERIFY(window.findChild<SettingsView*>()->isVisible());
}

QCoro::Task<> TestFrameController::openBook(const QString& name)
{
    StartOptions withBook;
    // The name is joined to the temporary directory, so every book a test opens lies inside it.
    withBook.book = m_dir->path() + QLatin1Char('/') + name;
    co_await m_app->start(withBook);
}

void TestFrameController::statusBarShowsTheStoresCounts()
{
    const QString folder = m_dir->path() + QStringLiteral("/书");
    QVERIFY(QDir().mkpath(folder));
    QFile chapter(folder + QStringLiteral("/第1章.md"));
    QVERIFY(chapter.open(QIODevice::WriteOnly));
    // Sixteen characters: seven, a full-width comma, seven, a full-width full stop; the counts
    // that follow include the punctuation.
    chapter.write("十四个字的一章，就是这样写成的。");
    chapter.close();
    QCoro::waitFor(openBook(QStringLiteral("书")));
    BookStore& book = m_app->book();
    // QTRY waits for the asynchronous read of the book before the total reaches 16.
    QTRY_COMPARE(book.state().totalWords, qint64(16));
    book.openDoc(folder + QStringLiteral("/第1章.md"));
    QTRY_COMPARE(book.state().content, QStringLiteral("十四个字的一章，就是这样写成的。"));

    StatusBar* status = m_app->window().statusBar();
    QCOMPARE(status->documentWordsText(), QStringLiteral("16 字 Words"));
    QCOMPARE(status->totalText(), QStringLiteral("16"));
    // Appending three characters makes 16 + 3 = 19 in both the document count and the book total
    // before any save, and the save field shows the text as unsaved.
    book.updateContent(book.state().content + QStringLiteral("又一句"));
    QCOMPARE(status->documentWordsText(), QStringLiteral("19 字 Words"));
    QCOMPARE(status->totalText(), QStringLiteral("19"));
    QCOMPARE(status->saveText(), QStringLiteral("未保存 Unsaved"));
}

void TestFrameController::statusBarCountsAnyOpenDocument_data()
{
    QTest::addColumn<QString>("rel");
    QTest::newRow("a note") << QStringLiteral("笔记.txt");
    // A file inside the program's own folder, below the book root.
    QTest::newRow("a file of the program's folder") << QStringLiteral(".zentora/rules.md");
}

void TestFrameController::statusBarCountsAnyOpenDocument()
{
    // Not chapters, so not in the book's total; the status bar still counts them.
    QFETCH(QString, rel);
    const QString folder = m_dir->path() + QStringLiteral("/书");
    const QString path = folder + QLatin1Char('/') + rel;
    // The parent folder is created first, since the second row's file lies one level down.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("七个字的一段话");
    file.close();
    QCoro::waitFor(openBook(QStringLiteral("书")));
    BookStore& book = m_app->book();
    // Waiting for the tree means the book has been read before the document is opened.
    QTRY_VERIFY(!book.state().tree.isEmpty());
    book.openDoc(path);
    QTRY_COMPARE(book.state().content, QStringLiteral("七个字的一段话"));

    StatusBar* status = m_app->window().statusBar();
    QCOMPARE(status->documentWordsText(), QStringLiteral("7 字 Words"));
    // One appended character: 7 + 1 = 8.
    book.updateContent(book.state().content + QStringLiteral("又"));
    QCOMPARE(status->documentWordsText(), QStringLiteral("8 字 Words"));
    // Refreshing rereads the book from disk, where the file still has 7 characters, yet the count
    // stays 8 because it follows the unsaved content.
    QCoro::waitFor(book.refresh());
    QCOMPARE(status->documentWordsText(), QStringLiteral("8 字 Words"));
}

void TestFrameController::shortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("palette");
    QTest::addColumn<QString>("bottomTab");
    QTest::addColumn<bool>("leftAlone"); // the key goes on to the focused field and to Qt's shortcuts
    const int ctrl = int(Qt::ControlModifier);
    const int shift = int(Qt::ShiftModifier);
    const int alt = int(Qt::AltModifier);
    // Each row gives one key press and the view, palette state and bottom tab expected after it;
    // both K rows open the palette without leaving the workbench.
    QTest::newRow("Ctrl+K") << int(Qt::Key_K) << ctrl << "workbench" << true << "log" << false;
    QTest::newRow("Ctrl+Shift+K") << int(Qt::Key_K) << (ctrl | shift) << "workbench" << true << "log"
                                  << false;
    QTest::newRow("Ctrl+2") << int(Qt::Key_2) << ctrl << "workflow" << false << "log" << false;
    QTest::newRow("Ctrl+,") << int(Qt::Key_Comma) << ctrl << "settings" << false << "log" << false;
    // Ctrl+Shift+F opens the search tab of the bottom panel without changing the view.
    QTest::newRow("Ctrl+Shift+F") << int(Qt::Key_F) << (ctrl | shift) << "workbench" << false << "search"
                                  << false;
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << "workbench" << false << "log" << false;
    // The last four rows are keys the frame does not claim: the field's own shortcut or its text
    // then shows that the key reached them.
    QTest::newRow("Ctrl+F is not bound") << int(Qt::Key_F) << ctrl << "workbench" << false << "log" << true;
    QTest::newRow("Ctrl+Alt+K is not bound")
        << int(Qt::Key_K) << (ctrl | alt) << "workbench" << false << "log" << true;
    QTest::newRow("Ctrl+N is only a hint") << int(Qt::Key_N) << ctrl << "workbench" << false << "log" << true;
    // Without Ctrl the key types a letter into the field, which makes leftAlone true.
    QTest::newRow("K without Ctrl") << int(Qt::Key_K) << 0 << "workbench" << false << "log" << true;
}

void TestFrameController::shortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, view);
    QFETCH(bool, palette);
    QFETCH(QString, bottomTab);
    QFETCH(bool, leftAlone);
    MainWindow& window = m_app->window();
    // A field has the focus, and Qt's own shortcut mechanism listens for the same key.
    auto* field = new QLineEdit(window.body());
    field->show();
    // Focus only goes to a widget in the active window, so the window is made active before
    // setFocus.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // A competing QShortcut on the same sequence fires only if the frame lets the key through.
    auto* other = new QShortcut(QKeySequence(key | modifiers), &window);
    QSignalSpy fired(other, &QShortcut::activated);

    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_app->book().state().activeView, view);
    QCOMPARE(m_app->ui().state().paletteOpen, palette);
    QCOMPARE(m_app->book().state().bottomTab, bottomTab);
    // A key the frame handles is claimed before the field or another shortcut can act on it.
    QCOMPARE(fired.count() > 0 || !field->text().isEmpty(), leftAlone);
    // Ctrl+1 goes back to the workbench after every row, so the key handling still works after the
    // row's key.
    QTest::keyClick(field, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(m_app->book().state().activeView, QStringLiteral("workbench"));
}

void TestFrameController::shortcutsWaitWhileADialogIsOpen()
{
    // Asking the UI store for a confirmation opens a dialog in its state; the pending result is
    // kept until resolve below.
    auto pending = m_app->ui().confirm({QStringLiteral("确定？"), QString(), QString(), false});
    QVERIFY(m_app->ui().state().dialog);
    // Ctrl+2 leaves the view unchanged while the dialog is open.
    QTest::keyClick(&m_app->window(), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(m_app->book().state().activeView, QStringLiteral("workbench"));
    m_app->ui().resolve(std::nullopt);
    // Once the dialog is resolved with no choice, the same key switches to the workflow view.
    QTest::keyClick(&m_app->window(), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(m_app->book().state().activeView, QStringLiteral("workflow"));
}

QTEST_MAIN(TestFrameController)
#include "tst_framecontroller.moc"
