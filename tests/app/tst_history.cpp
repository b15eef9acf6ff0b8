/*
 * Qt Test cases for the chapter history and the hunk-by-hunk review of an assistant proposal, run
 * in a whole Application. init writes one chapter with starting text into a temporary book and
 * points the home folders there, but builds no application. Each test may first write more
 * fixtures and then calls start, which builds the window, opens the book and so reads what is on
 * disk at that moment. The tests act through the editor, the breadcrumb's history button and the
 * proposal card, then check the bytes on disk, the recorded history states and the marks in the
 * overlays' panes.
 */
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "application.h"
#include "options.h"
#include "testsupport.h"
#include "ui/assistant/panelbutton.h"
#include "ui/assistant/proposalcard.h"
#include "ui/editor/breadcrumbbar.h"
#include "ui/editor/editorarea.h"
#include "ui/editor/editorsurface.h"
#include "ui/history/chapterhistoryview.h"
#include "ui/history/diffmarks.h"
#include "ui/history/proposalreviewview.h"
#include "ui/shared/theme.h"
#include "waitresult.h"

namespace {

QString fileText(const QString& path)
{
    // A file that cannot be opened reads as an empty string, so a missing file fails the
    // comparison instead of stopping the test.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Lists each state's cause in the order the history returns them, so a test can check both the
// causes and their order in one comparison.
QStringList causesOf(const QList<HistoryState>& states)
{
    QStringList causes;
    for (const HistoryState& s : states)
        causes.append(s.cause);
    return causes;
}

} // namespace

// The chapter history and the hunk review in the assembled program.
class TestHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void authorsWorkIsRecordedWhenTheProgramEnds();
    void historyRestoresOverTheWindow();
    void proposalReviewedHunkByHunk();
    void typingKeepsWindowsLineBreaks();

private:
    void start();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_book;
    QString m_chapter;
    HostConfig m_config;
    std::unique_ptr<Application> m_app;
};

void TestHistory::init()
{
    // The look the program starts with, for the screenshots.
    Theme::apply(*qApp);
    m_dir = std::make_unique<QTemporaryDir>();
    m_book = m_dir->path() + u"/长夜"_qs;
    m_chapter = m_book + u"/正文/第1章.md"_qs;
    // The chapter sits in a subfolder of the book; the writeFixture helper is given a path whose
    // folders do not exist yet.
    writeFixture(m_chapter, "旧的开头");
    m_config.folders = testFolders(m_dir->path() + u"/home"_qs);
    m_config.permissions = testPermissions(m_dir->path() + u"/home"_qs);
}

void TestHistory::cleanup()
{
    m_app.reset();
    m_dir.reset();
}

void TestHistory::start()
{
    // Built here rather than in init, so a test can first write fixtures that the application
    // reads when it starts.
    m_app = std::make_unique<Application>(m_config);
    m_app->window().resize(1280, 800);
    m_app->window().show();
    StartOptions options;
    options.book = m_book;
    QCoro::waitFor(m_app->start(options));
    QVERIFY(m_app->book().hasBook());
}

void TestHistory::authorsWorkIsRecordedWhenTheProgramEnds()
{
    start();
    m_app->book().openDoc(m_chapter);
    QTRY_COMPARE(m_app->book().state().content, u"旧的开头"_qs);
    // The content changes in the store only; nothing is written before the window closes.
    m_app->book().updateContent(u"旧的开头，新写的一句。"_qs);
    // Closing the window saves the chapter and records history, and the checks right after it do
    // not wait.
    m_app->window().close();
    // Closing wrote the text and recorded both the text the author started
    // from and the one they ended with.
    QCOMPARE(fileText(m_chapter), u"旧的开头，新写的一句。"_qs);
    const QList<HistoryState> states = m_app->history().states(m_chapter).result();
    // The exit state comes first and the start-of-editing state second; states[0] holds the final
    // text and states[1] the text the author began with.
    QCOMPARE(causesOf(states), (QStringList{u"退出程序"_qs, u"开始编辑"_qs}));
    QCOMPARE(m_app->history().text(m_chapter, states[0].id).result(),
             std::optional(u"旧的开头，新写的一句。"_qs));
    QCOMPARE(m_app->history().text(m_chapter, states[1].id).result(), std::optional(u"旧的开头"_qs));
}

void TestHistory::historyRestoresOverTheWindow()
{
    start();
    m_app->book().openDoc(m_chapter);
    // The edit replaces the chapter text on disk, leaving the replaced text as the single history
    // state the view lists below.
    QVERIFY(waitResult(m_app->book().applyDocEdit(m_chapter, u"AI 改过的开头"_qs)).ok());
    // The breadcrumb's button opens the chapter's history over the window.
    auto* editor = m_app->window().findChild<EditorArea*>();
    QAbstractButton* historyButton = editor->breadcrumb()->historyButton();
    QTRY_VERIFY(historyButton->isVisible());
    QTest::mouseClick(historyButton, Qt::LeftButton);
    QPointer<ChapterHistoryView> view = m_app->window().findChild<ChapterHistoryView*>();
    QVERIFY(view);
    QCOMPARE(view->parentWidget(), &m_app->window());
    // The view is a child of the main window covering its whole rectangle, not a separate window.
    QCOMPARE(view->geometry(), m_app->window().rect());
    QTRY_VERIFY(!view->isBusy() && view->list()->count() == 1);
    QTRY_COMPARE(view->statePane()->toPlainText(), u"旧的开头"_qs);
    // Restoring writes the old text back; the list then grows to two, because the text it replaced
    // is kept as a new state.
    QTest::mouseClick(view->restoreButton(), Qt::LeftButton);
    QTRY_COMPARE(fileText(m_chapter), u"旧的开头"_qs);
    // The editor shows the restored text, and the text it replaced is kept.
    QCOMPARE(m_app->book().state().content, u"旧的开头"_qs);
    QTRY_VERIFY(!view->isBusy() && view->list()->count() == 2);
    m_app->window().grab().save(u"/tmp/history-in-window.png"_qs);
    // Escape closes the view and deletes it, which the QPointer shows by becoming null.
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(!view);
}

void TestHistory::proposalReviewedHunkByHunk()
{
    // Only the first and third lines differ, so the diff has two hunks with the unchanged middle
    // line between them.
    const QString oldText = u"旧的开头。\n中间。\n结尾。"_qs;
    const QString newText = u"新的开头。\n中间。\n新的结尾。"_qs;
    // The chapter already holds the proposed text, while the saved proposal below is still
    // pending.
    writeFixture(m_chapter, newText.toUtf8());
    writeFixture(m_book + u"/.zentora/chats.json"_qs,
                 QStringLiteral(R"({"sessions": [{"id": "s1", "title": "改写", "messages": [
      {"id": "u1", "role": "user", "text": "改", "context": []},
      {"id": "a1", "role": "ai", "text": "", "model": "M", "thinking": false,
       "proposal": {"path": "%1", "name": "正文/第1章.md", "newText": "%2", "oldText": "%3", "delta": 2, "status": "pending"}}
    ], "createdAt": 1, "updatedAt": 2}]})")
                     .arg(m_chapter, QString(newText).replace(u"\n"_qs, u"\\n"_qs),
                          QString(oldText).replace(u"\n"_qs, u"\\n"_qs))
                     .toUtf8());
    start();
    // The proposal card's Diff button opens the review over the window.
    ProposalCard* card = nullptr;
    // QTRY waits for the chats to load and the card to be built; the assignment inside keeps the
    // found card.
    QTRY_VERIFY((card = m_app->window().findChild<ProposalCard*>()));
    QVERIFY(card->diffButton()->isVisibleTo(card));
    QVERIFY(!card->partlyKeptBadge()->isVisibleTo(card));
    QTest::mouseClick(card->diffButton(), Qt::LeftButton);
    QPointer<ProposalReviewView> view = m_app->window().findChild<ProposalReviewView*>();
    QVERIFY(view);
    QCOMPARE(view->hunks().size(), 2);
    // Reverting hunk 0 brings back the old first line; applying keeps the second hunk, giving the
    // old opening, the middle and the new ending.
    QTest::mouseClick(view->revertButton(0), Qt::LeftButton);
    m_app->window().grab().save(u"/tmp/review-in-window.png"_qs);
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    QTRY_VERIFY(!view);
    QCOMPARE(fileText(m_chapter), u"旧的开头。\n中间。\n新的结尾。"_qs);
    // Message index 1 is the assistant's message; keeping only some hunks marks its proposal
    // partial, which shows the badge and hides the keep button.
    QCOMPARE(m_app->chats().messages()[1].proposal->status, u"partial"_qs);
    QTRY_VERIFY(card->partlyKeptBadge()->isVisibleTo(card));
    QVERIFY(!card->keepButton()->isVisibleTo(card));
    m_app->window().close();
    // The chats file written on close records which hunks were kept.
    QVERIFY(fileText(m_book + u"/.zentora/chats.json"_qs).contains(u"\"keptHunks\": [\n"_qs));
}

void TestHistory::typingKeepsWindowsLineBreaks()
{
    // Windows line breaks, CRLF, end each line of this chapter.
    writeFixture(m_chapter, "第一行。\r\n第二行。\r\n第三行。\r\n");
    start();
    m_app->book().openDoc(m_chapter);
    auto* editor = m_app->window().findChild<EditorArea*>();
    EditorSurface* surface = editor->surface();
    // The editor shows the text with plain newlines only.
    QTRY_COMPARE(surface->toPlainText(), u"第一行。\n第二行。\n第三行。\n"_qs);
    // The author types one character after 第二行, as an input method delivers it.
    surface->setFocus(Qt::OtherFocusReason);
    QTextCursor caret = surface->textCursor();
    // Position 8: the first line's four characters plus its newline make 5, then the three
    // characters of the second line bring it to 8, just before the full stop.
    caret.setPosition(8);
    surface->setTextCursor(caret);
    // Key_unknown carrying text delivers a character the way an input method commit does, with no
    // real key code.
    QTest::sendKeyEvent(QTest::Click, surface, Qt::Key_unknown, u"改"_qs, Qt::NoModifier);
    // Saved with the file's own line breaks.
    QTRY_COMPARE(fileText(m_chapter), u"第一行。\r\n第二行改。\r\n第三行。\r\n"_qs);

    // The history marks the one character typed, where its panes show it.
    QTest::mouseClick(editor->breadcrumb()->historyButton(), Qt::LeftButton);
    QPointer<ChapterHistoryView> view = m_app->window().findChild<ChapterHistoryView*>();
    QVERIFY(view);
    QTRY_VERIFY(!view->isBusy() && view->list()->count() == 1);
    QTRY_COMPARE(view->statePane()->toPlainText(), u"第一行。\n第二行。\n第三行。\n"_qs);
    // The old state's pane has no marks; the current pane marks only the one inserted character.
    QCOMPARE(view->statePane()->markedTexts(), QStringList());
    QCOMPARE(view->currentPane()->markedTexts(), QStringList{u"改"_qs});
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
