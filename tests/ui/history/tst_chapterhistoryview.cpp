/*
 * Drives ChapterHistoryView, the overlay that lists a chapter's recorded states newest first,
 * shows the chosen state beside the chapter's current text with the differences marked, and
 * restores a state on request. init builds a book with two chapters, wires a ChapterHistory into
 * the fixture's store and loads the workspace. Tests then make states through store edits or
 * direct records, wait for the history to go idle, and open the view as a child of a shown window.
 * Checks on anything the view loads asynchronously wait through QTRY_ macros and isBusy().
 */
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <git2.h>

#include "bookfixture.h"
#include "testsupport.h"
#include "ui/history/chapterhistoryview.h"
#include "ui/history/diffmarks.h"
#include "ui/shared/theme.h"
#include "waitresult.h"
#include "workspace/chapterhistory.h"

namespace {

// Reads the whole file as UTF-8 so tests can check what reached disk; a file that cannot be opened
// reads as an empty string.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Overwrites the loose object git keeps `text` in with junk.
void damageBlob(const QString& gitDir, const QString& text)
{
    // Hashes the UTF-8 bytes as a blob, which gives the same id git gives that stored text, so the
    // object's file can be found without opening the repository. A loose object lives under
    // objects/ in a folder named by the first two hex digits, with the file named by the rest.
    const QByteArray bytes = text.toUtf8();
    git_oid id;
    git_odb_hash(&id, bytes.constData(), size_t(bytes.size()), GIT_OBJECT_BLOB);
    const QString hex = QString::fromLatin1(git_oid_tostr_s(&id));
    const QString file = gitDir + u"/objects/"_qs + hex.left(2) + u'/' + hex.mid(2);
    QVERIFY(QFile::exists(file));
    // Loose object files are usually written read-only, so the owner gets write permission before
    // the junk goes in.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    writeFixture(file, "junk");
}

} // namespace

// Each slot is one test; init and cleanup run around every one, so each test gets a fresh book,
// history and window.
class TestChapterHistoryView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listsStatesBesideCurrentText();
    void restoreRecordsCurrentTextFirst();
    void emptyHistory();
    void unreadableStateCannotBeRestored();
    void closing_data();
    void closing();
    void lineBreaksAreNoChange_data();
    void lineBreaksAreNoChange();

private:
    ChapterHistoryView* open(const QString& path);
    void clickRow(ChapterHistoryView* view, int row);
    // Stores new text for the first chapter and waits for the result. With the history wired in,
    // the text each call replaces becomes a state, so two calls give two states.
    void edit(const QString& text) { QVERIFY(waitResult(m_f->store->applyDocEdit(m_chapter, text)).ok()); }

    std::unique_ptr<BookFixture> m_f;
    // Owned here, not by the fixture: the store only gets a raw pointer through setHistory, which
    // is why cleanup destroys the fixture before this.
    std::unique_ptr<ChapterHistory> m_history;
    QString m_chapter;
    std::unique_ptr<QWidget> m_window;
};

void TestChapterHistoryView::initTestCase()
{
    Theme::apply(*qApp);
}

void TestChapterHistoryView::init()
{
    m_f = std::make_unique<BookFixture>();
    // Chapter 1 gets states in most tests; chapter 2 is never edited and serves the empty-history
    // case.
    m_f->put(u"正文/第1章.md"_qs, "第一版。");
    m_f->put(u"正文/第2章.md"_qs, "没动过。");
    m_chapter = m_f->abs(u"正文/第1章.md"_qs);
    m_history = std::make_unique<ChapterHistory>();
    // Wired in before the workspace loads, so every edit made after the load reaches the history.
    m_f->store->setHistory(m_history.get());
    QVERIFY(waitResult(m_f->store->loadWorkspace(m_f->book)).ok());
    m_window = std::make_unique<QWidget>();
    // The view opens as a child of this large, shown window; waiting for exposure lets mouse
    // clicks land on mapped widgets.
    m_window->resize(1280, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestChapterHistoryView::cleanup()
{
    // The window goes first, which deletes any open view while the store and history still exist.
    // The history then finishes its background work before the fixture is destroyed.
    m_window.reset();
    m_history->waitForIdle();
    m_f.reset();
    m_history.reset();
}

ChapterHistoryView* TestChapterHistoryView::open(const QString& path)
{
    // Parented to the window, so cleanup's reset of the window deletes the view; focus is set so
    // key presses such as Escape reach it.
    auto* view = new ChapterHistoryView(*m_f->store, *m_history, path, m_window.get());
    view->show();
    view->setFocus();
    return view;
}

void TestChapterHistoryView::clickRow(ChapterHistoryView* view, int row)
{
    // Clicks the centre of the row's rectangle on the viewport, as a user would, instead of
    // setting the current row, so the view's own click handling runs.
    QListWidget* list = view->list();
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

void TestChapterHistoryView::listsStatesBesideCurrentText()
{
    edit(u"第二版。"_qs);
    edit(u"第三版，多了几个字。"_qs);
    // Recording runs in the background; waiting for idle makes sure both states exist before the
    // view reads them.
    m_history->waitForIdle();
    ChapterHistoryView* view = open(m_chapter);
    // Two edits over the initial text give two states, 第一版 and 第二版; 第三版 is only the current text,
    // not a row.
    QTRY_VERIFY(!view->isBusy() && view->list()->count() == 2);
    // Newest first; each row names its time, cause and word change.
    QVERIFY(view->list()->item(0)->text().endsWith(u" · AI 写入"_qs));
    QCOMPARE(view->list()->item(0)->data(Qt::ToolTipRole).toString(), u"0 字"_qs);
    QCOMPARE(view->list()->item(1)->data(Qt::ToolTipRole).toString(), u"4 字"_qs);
    // With no click made, the view shows the newest state.
    QTRY_COMPARE(view->shownState(), view->states()[0].id);
    QCOMPARE(view->statePane()->toPlainText(), u"第二版。"_qs);
    QCOMPARE(view->currentPane()->toPlainText(), u"第三版，多了几个字。"_qs);
    // The two sides differ, so both panes carry marks.
    QVERIFY(!view->statePane()->marked().isEmpty());
    QVERIFY(!view->currentPane()->marked().isEmpty());

    clickRow(view, 1);
    QTRY_COMPARE(view->shownState(), view->states()[1].id);
    QCOMPARE(view->statePane()->toPlainText(), u"第一版。"_qs);
    // The older state differs from the current text, so it can be restored.
    QVERIFY(view->restoreButton()->isEnabled());
    // Only the changed characters are marked: "第" is common to both.
    for (DiffPane* pane : {view->statePane(), view->currentPane()}) {
        // charFormat reports the format of the character before the cursor. Position 1 therefore
        // checks 第, and position 2 checks the next character: 一 on the state side and 三 on the
        // current side.
        QTextCursor first(pane->document());
        first.setPosition(1);
        QCOMPARE(first.charFormat().background().style(), Qt::NoBrush);
        first.setPosition(2);
        QCOMPARE_NE(first.charFormat().background().style(), Qt::NoBrush);
    }

    // The author types on: the current side follows.
    m_f->store->openDoc(m_chapter);
    // Opens the chapter and changes its content in the store without saving; the view's current
    // side follows the store, not the file.
    m_f->store->updateContent(u"第三版，多了几个字。再加一句。"_qs);
    QTRY_COMPARE(view->currentPane()->toPlainText(), u"第三版，多了几个字。再加一句。"_qs);

    // Keeps a picture of the view for a person to look at; no check reads it.
    view->grab().save(u"/tmp/history-view.png"_qs);
}

void TestChapterHistoryView::restoreRecordsCurrentTextFirst()
{
    edit(u"第二版。"_qs);
    m_history->waitForIdle();
    ChapterHistoryView* view = open(m_chapter);
    // One edit gives one state, the initial text 第一版.
    QTRY_VERIFY(!view->isBusy() && view->list()->count() == 1);
    QTRY_COMPARE(view->statePane()->toPlainText(), u"第一版。"_qs);
    // Restores 第一版 over the current 第二版; the file on disk is what gets checked.
    QTest::mouseClick(view->restoreButton(), Qt::LeftButton);
    QTRY_COMPARE(fileText(m_chapter), u"第一版。"_qs);
    // The text restored over is the newest state: the restore can be undone.
    QTRY_VERIFY(!view->isBusy() && view->list()->count() == 2);
    QVERIFY(view->list()->item(0)->text().endsWith(u" · 恢复"_qs));
    QTRY_COMPARE(view->statePane()->toPlainText(), u"第二版。"_qs);
    QCOMPARE(view->currentPane()->toPlainText(), u"第一版。"_qs);
    // Restoring the newest state brings 第二版 back; this time the store's cached text is checked.
    QTest::mouseClick(view->restoreButton(), Qt::LeftButton);
    QTRY_COMPARE(m_f->store->cachedText(m_chapter), u"第二版。"_qs);
}

void TestChapterHistoryView::emptyHistory()
{
    // Chapter 2 has never been edited, so it has no states.
    ChapterHistoryView* view = open(m_f->abs(u"正文/第2章.md"_qs));
    QTRY_VERIFY(!view->isBusy());
    // With nothing to list, the list is hidden and restore is off, while the current side still
    // shows the file's text.
    QVERIFY(!view->list()->isVisible());
    QVERIFY(!view->restoreButton()->isEnabled());
    QCOMPARE(view->currentPane()->toPlainText(), u"没动过。"_qs);
}

void TestChapterHistoryView::unreadableStateCannotBeRestored()
{
    edit(u"第二版。"_qs);
    edit(u"第三版。"_qs);
    m_history->waitForIdle();
    // The two edits make 第一版 the older state (row 1) and 第二版 the newer (row 0); junking the blob
    // of 第一版 breaks only row 1.
    damageBlob(m_f->abs(u".zentora/history.git"_qs), u"第一版。"_qs);
    ChapterHistoryView* view = open(m_chapter);
    QTRY_VERIFY(!view->isBusy() && view->list()->count() == 2);
    QTRY_COMPARE(view->shownState(), view->states()[0].id);
    QVERIFY(view->restoreButton()->isEnabled());

    clickRow(view, 1);
    QTRY_COMPARE(view->shownState(), view->states()[1].id);
    QTRY_VERIFY(!view->isBusy());
    // The state says it cannot be read, and there is nothing to restore.
    QCOMPARE(view->statePane()->toPlainText(), QString());
    QCOMPARE(view->statePane()->placeholderText(), u"无法读取此版本 This version cannot be read"_qs);
    QVERIFY(!view->restoreButton()->isEnabled());
    // A click on the disabled button does nothing; the checks after it show that neither the pane
    // nor the file changed.
    QTest::mouseClick(view->restoreButton(), Qt::LeftButton);
    QCOMPARE(view->currentPane()->toPlainText(), u"第三版。"_qs);
    QCOMPARE(fileText(m_chapter), u"第三版。"_qs);

    // A state that reads is shown and restorable again.
    clickRow(view, 0);
    // Going back to row 0 shows that the broken row left the view able to read and restore other
    // states.
    QTRY_COMPARE(view->statePane()->toPlainText(), u"第二版。"_qs);
    QVERIFY(view->restoreButton()->isEnabled());
}

void TestChapterHistoryView::closing_data()
{
    // Each row names one way of dismissing the view, plus one click that must leave it open.
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << u"escape"_qs;
    QTest::newRow("close button") << u"button"_qs;
    QTest::newRow("backdrop") << u"backdrop"_qs;
    QTest::newRow("inside the box stays") << u"box"_qs;
}

void TestChapterHistoryView::closing()
{
    QFETCH(QString, how);
    // A QPointer turns null once the view is deleted, so the closing rows can see that closing
    // destroys the view rather than hiding it.
    QPointer<ChapterHistoryView> view = open(m_chapter);
    QTRY_VERIFY(!view->isBusy());
    // (5, 5) on the view lies outside the box, on the backdrop; (30, 5) on the box lies inside it.
    if (how == u"escape")
        QTest::keyClick(view, Qt::Key_Escape);
    else if (how == u"button")
        QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    else if (how == u"backdrop")
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
    else
        QTest::mouseClick(view->box(), Qt::LeftButton, {}, QPoint(30, 5));
    // Only a click inside the box keeps the view; every other row waits for the QPointer to go
    // null.
    if (how == u"box")
        QVERIFY(view && view->isVisible());
    else
        QTRY_VERIFY(!view);
}

void TestChapterHistoryView::lineBreaksAreNoChange_data()
{
    QTest::addColumn<QString>("state");   // as recorded
    QTest::addColumn<QByteArray>("file"); // the chapter on disk now
    // Only the second line differs, by the inserted 改; every other difference between the rows is
    // line-break style.
    const QString before = u"第一行。\n第二行。\n第三行。"_qs;
    const QString after = u"第一行。\n第二行改。\n第三行。"_qs;
    const auto crlf = [](QString t) { return t.replace(u"\n"_qs, u"\r\n"_qs); };
    QTest::newRow("both CRLF") << crlf(before) << crlf(after).toUtf8();
    // Recorded with the file's breaks, then saved with "\n" by an earlier version.
    QTest::newRow("state CRLF, file LF") << crlf(before) << after.toUtf8();
    QTest::newRow("state LF, file CRLF") << before << crlf(after).toUtf8();
}

void TestChapterHistoryView::lineBreaksAreNoChange()
{
    QFETCH(QString, state);
    QFETCH(QByteArray, file);
    // The file's bytes go in as given, CRLF or LF, and the workspace is reloaded so the store
    // reads them.
    m_f->put(u"正文/第1章.md"_qs, file);
    QVERIFY(waitResult(m_f->store->loadWorkspace(m_f->book)).ok());
    // Records the state directly, with its own line breaks, rather than through an edit, so the
    // state and the file can disagree on breaks.
    m_history->record(m_chapter, state, HistoryCause::AiWrite);
    m_history->waitForIdle();
    ChapterHistoryView* view = open(m_chapter);
    QTRY_VERIFY(!view->isBusy() && view->list()->count() == 1);
    QTRY_COMPARE(view->shownState(), view->states()[0].id);
    // Only the inserted character is marked, and where the pane shows it.
    QCOMPARE(view->statePane()->markedTexts(), QStringList());
    QCOMPARE(view->currentPane()->markedTexts(), QStringList{u"改"_qs});
}

QTEST_MAIN(TestChapterHistoryView)
#include "tst_chapterhistoryview.moc"
