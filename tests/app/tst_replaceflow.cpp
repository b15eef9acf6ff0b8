/*
 * Drives find and replace through the real main window. Before each test a two-chapter fixture
 * book is written to a temporary directory, an Application is started on it and chapter 1 is
 * opened. One test reaches the chapter's find bar through shortcuts and the Edit menu and replaces
 * within that chapter. The other replaces across the whole book from the bottom panel's search
 * view, confirms in the program's dialog, reads the chapter's history and undoes. Both rely on
 * init having shown chapter 1, and cleanup must destroy the Application before the config it
 * references and before the directory.
 */
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "application.h"
#include "options.h"
#include "testsupport.h"
#include "ui/bottompanel/bottompanel.h"
#include "ui/bottompanel/replacepane.h"
#include "ui/bottompanel/searchview.h"
#include "ui/editor/editorarea.h"
#include "ui/editor/findbar.h"
#include "ui/frame/dialogview.h"
#include "ui/frame/mainwindow.h"
#include "ui/frame/titlebar.h"
#include "ui/shared/optiontoggle.h"
#include "ui/shared/popupmenu.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"
#include "widgetinput.h"
#include "workspace/bookstore.h"
#include "workspace/chapterhistory.h"

using namespace Qt::StringLiterals;
using WidgetInput::choose;
using WidgetInput::type;

namespace {

// With ZENTORA_SCREENSHOT_DIR set, the window is saved there under `name` (for the README).
void screenshot(QWidget& window, const QString& name)
{
    // An unset or empty variable skips the grab, so ordinary runs write no files.
    const QString dir = qEnvironmentVariable("ZENTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Widgets made since the last turn of the event loop show, and layouts settle, there.
    QApplication::processEvents();
    // The image goes straight into the given folder under the given file name.
    window.grab().save(dir + QLatin1Char('/') + name);
}

// Reads what is on disk rather than the editor's buffer; a file that cannot be opened yields an
// empty array, which then fails any comparison with expected text.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Find and replace in the assembled program: the chapter's bar from the
// keyboard and the Edit menu, and the book-wide replace from the search tab,
// confirmed in the program's dialog, recorded in the history and undone.
class TestReplaceFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void findBarFromKeysAndMenu();
    void bookWideReplaceConfirmedAndUndone();

private:
    // Looked up again on every call among the window's children, so it always finds the EditorArea
    // of the Application that exists now.
    EditorArea* editor() const { return m_app->window().findChild<EditorArea*>(); }

    // Holds the book and the home folders; it is reset last in cleanup so the files outlive the
    // Application.
    std::unique_ptr<QTemporaryDir> m_dir;
    HostConfig m_config; // the program keeps references into it
    // Declared after m_config, so on destruction it goes first; cleanup also resets it first
    // explicitly.
    std::unique_ptr<Application> m_app;
    QString m_book;
};

void TestReplaceFlow::init()
{
    // The look the program starts with, for the screenshots.
    Theme::apply(*qApp);
    m_dir = std::make_unique<QTemporaryDir>();
    m_book = m_dir->path() + u"/长夜"_s;
    // Chapter 1 holds the term twice and chapter 2 once; the second test types it once more, which
    // makes four hits.
    writeFixture(m_book + u"/正文/第1章.md"_s, u"林深推门。林深坐下。"_s.toUtf8());
    writeFixture(m_book + u"/正文/第2章.md"_s, u"雨中的林深。"_s.toUtf8());
    m_config.folders = testFolders(m_dir->path() + u"/home"_s);
    m_config.permissions = testPermissions(m_dir->path() + u"/home"_s);
    // Built only after folders and permissions are filled in, because it keeps references into
    // m_config.
    m_app = std::make_unique<Application>(m_config);
    m_app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
    // The window is made active so the key clicks below can act as its shortcuts.
    QApplication::setActiveWindow(&m_app->window());
    StartOptions options;
    options.book = m_book;
    QCoro::waitFor(m_app->start(options));
    QTRY_VERIFY(m_app->book().hasBook());
    m_app->book().openDoc(m_book + u"/正文/第1章.md"_s);
    // Waiting for the surface's text ensures every test begins with chapter 1 on screen.
    QTRY_COMPARE(editor()->surface()->plainText(), u"林深推门。林深坐下。"_s);
}

void TestReplaceFlow::cleanup()
{
    // The Application goes before the config it references, and the directory goes last.
    m_app.reset();
    m_config = HostConfig();
    m_dir.reset();
}

void TestReplaceFlow::findBarFromKeysAndMenu()
{
    EditorSurface* surface = editor()->surface();
    FindBar* bar = editor()->findBar();
    // Outside the editor Ctrl+F keeps its meaning: nothing.
    auto* panel = m_app->window().findChild<BottomPanel*>();
    // Ctrl+Shift+F moves focus into the bottom panel's search field.
    QTest::keyClick(&m_app->window(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(panel->searchView()->field()->hasFocus());
    // Ctrl+F is sent to the search field, and the chapter bar must stay hidden.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isHidden());

    surface->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(surface->hasFocus());
    // Ctrl+H in the editor opens the bar with its replace row showing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(bar->isVisible() && bar->replaceShown());
    QTRY_VERIFY(bar->findField()->hasFocus());
    type(QApplication::focusWidget(), u"林深"_s);
    // There are two occurrences in chapter 1 with the first one current, which gives 1/2.
    QCOMPARE(bar->countText(), u"1/2"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(bar->replaceField()->hasFocus());
    type(QApplication::focusWidget(), u"沈墨"_s);
    screenshot(m_app->window(), u"editor-find.png"_s);
    // Ctrl+Alt+Return replaces every occurrence in the chapter. The store's content changes at
    // once, while the file is only awaited, for up to 10 s.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(m_app->book().state().content, u"沈墨推门。沈墨坐下。"_s);
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_book + u"/正文/第1章.md"_s), u"沈墨推门。沈墨坐下。"_s.toUtf8(),
                              10000);
    // Escape closes the bar and hands focus back to the surface.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QVERIFY(surface->hasFocus());

    // The Edit menu's entry opens the bar without the replace row.
    TitleBar* titleBar = m_app->window().titleBar();
    QTest::mouseClick(titleBar->menuButton(u"edit"_s), Qt::LeftButton);
    QVERIFY(titleBar->popup() && titleBar->popup()->isOpen());
    // choose activates the popup entry with this id.
    QVERIFY(choose(titleBar->popup()->panel(), u"find-chapter"_s));
    QVERIFY(bar->isVisible());
    QVERIFY(!bar->replaceShown());
    QTRY_VERIFY(bar->findField()->hasFocus());
    QTest::mouseClick(titleBar->menuButton(u"edit"_s), Qt::LeftButton);
    // Choosing replace on a bar that is already open adds the replace row.
    QVERIFY(choose(titleBar->popup()->panel(), u"replace"_s));
    QVERIFY(bar->replaceShown());
}

void TestReplaceFlow::bookWideReplaceConfirmedAndUndone()
{
    // An unsaved edit in the open chapter is part of what is replaced.
    EditorSurface* surface = editor()->surface();
    surface->setFocus(Qt::OtherFocusReason);
    // The term is appended at the end without saving; the store's content shows it immediately.
    surface->moveCursor(QTextCursor::End);
    type(surface, u"林深"_s);
    QCOMPARE(m_app->book().state().content, u"林深推门。林深坐下。林深"_s);

    QTest::keyClick(&m_app->window(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    auto* panel = m_app->window().findChild<BottomPanel*>();
    SearchView* view = panel->searchView();
    QTRY_VERIFY(view->field()->hasFocus());
    type(view->field(), u"林深"_s);
    // The toggle shows the replace pane below the search field.
    QTest::mouseClick(view->replaceToggle(), Qt::LeftButton);
    ReplacePane* pane = view->replacePane();
    QVERIFY(pane->isVisible());
    type(pane->replaceField(), u"沈墨"_s);
    // Two hits in chapter 1 on disk, one in chapter 2 and one in the unsaved typing make four.
    QTRY_COMPARE(pane->engine().hitCount(), 4);
    QTRY_VERIFY(pane->replaceAllButton()->isEnabled());
    screenshot(m_app->window(), u"bottom-replace.png"_s);
    QTest::mouseClick(pane->replaceAllButton(), Qt::LeftButton);

    // The confirmation is the program's own DialogView among the window's children, and it can
    // appear later, hence the wait.
    auto* dialog = m_app->window().findChild<DialogView*>();
    QTRY_VERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->okButton()->text(), u"全部替换 Replace All"_s);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    // The undo button appearing marks that the replace has finished.
    QTRY_VERIFY(pane->undoButton()->isVisible());
    const QString first = m_book + u"/正文/第1章.md"_s;
    // Chapter 1's file now holds the replaced unsaved text and the store is not dirty, so the
    // pending edit was written together with the replace.
    QCOMPARE(fileBytes(first), u"沈墨推门。沈墨坐下。沈墨"_s.toUtf8());
    QCOMPARE(fileBytes(m_book + u"/正文/第2章.md"_s), u"雨中的沈墨。"_s.toUtf8());
    QTRY_COMPARE(surface->plainText(), u"沈墨推门。沈墨坐下。沈墨"_s);
    QVERIFY(!m_app->book().state().dirty);

    // The text before the replace, unsaved typing included, is in the chapter's history.
    m_app->history().waitForIdle();
    const QList<HistoryState> states = m_app->history().states(first).result();
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.first().cause, u"替换"_s);
    QCOMPARE(m_app->history().text(first, states.first().id).result(),
             std::optional<QString>(u"林深推门。林深坐下。林深"_s));

    // Undo must restore both files and the open surface, including the typing that was never
    // saved.
    QTest::mouseClick(pane->undoButton(), Qt::LeftButton);
    QTRY_VERIFY(pane->noteText().startsWith(u"已撤销替换"_s));
    QCOMPARE(fileBytes(first), u"林深推门。林深坐下。林深"_s.toUtf8());
    QCOMPARE(fileBytes(m_book + u"/正文/第2章.md"_s), u"雨中的林深。"_s.toUtf8());
    QTRY_COMPARE(surface->plainText(), u"林深推门。林深坐下。林深"_s);
}

QTEST_MAIN(TestReplaceFlow)
#include "tst_replaceflow.moc"
