/*
 * Drives ProposalReviewView, which splits an assistant's proposal for a chapter into hunks and
 * lets the author keep or revert each. On apply it writes the chosen text to the chapter and
 * stores the outcome in the proposal's status. Each test writes the chapter with the proposal's
 * new text and a chats.json holding a pending proposal on message a1. It loads the workspace and
 * the chat store, then opens the view over a shown window. Results are read back from the file on
 * disk and from the AiChatStore message.
 */
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "assistant/aichatstore.h"
#include "bookfixture.h"
#include "testsupport.h"
#include "ui/history/hunktext.h"
#include "ui/history/proposalreviewview.h"
#include "ui/shared/theme.h"
#include "waitresult.h"

namespace {

// Reads the file as UTF-8, or gives an empty string when it cannot be opened.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Lines one and three differ and line two is shared, so the proposal has two hunks. Hunk 0 turns
// 春天来了 into 春天终于来了, and hunk 1 turns 秋天凉爽 into 秋天很凉爽！.
const QString oldText = u"春天来了。\n夏天很热。\n秋天凉爽。"_qs;
const QString newText = u"春天终于来了。\n夏天很热。\n秋天很凉爽！"_qs;

} // namespace

class TestProposalReviewView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void choicesReachTheFile_data();
    void choicesReachTheFile();
    void reviewedProposalShowsNoChoices();
    void windowsLineBreaksAreNoChange();

    void changedSinceIsNotApplied();
    void longHunkIsFolded_data();
    void longHunkIsFolded();

private:
    ProposalReviewView* open();
    // The chapter holds `after`, written by the assistant over `before`.
    void load(const QString& before, const QString& after);

    std::unique_ptr<BookFixture> m_f;
    QString m_chapter;
    // Built over the fixture's store and files, so cleanup destroys it before the fixture.
    std::unique_ptr<AiChatStore> m_chats;
    std::unique_ptr<QWidget> m_window;
};

void TestProposalReviewView::initTestCase()
{
    Theme::apply(*qApp);
}

void TestProposalReviewView::init()
{
    m_f = std::make_unique<BookFixture>();
    m_chapter = m_f->abs(u"第1章.md"_qs);
    m_chats = std::make_unique<AiChatStore>(*m_f->store, *m_f->files, m_f->ui);
    // Every test starts with the two-hunk proposal; longHunkIsFolded calls load again to replace
    // it.
    load(oldText, newText);
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestProposalReviewView::cleanup()
{
    m_window.reset();
    m_chats.reset();
    m_f.reset();
}

void TestProposalReviewView::load(const QString& before, const QString& after)
{
    // The chapter on disk holds the after text, as it would once the assistant had written it.
    m_f->put(u"第1章.md"_qs, after.toUtf8());
    // Only newlines are escaped for the JSON string, so texts given to load must not contain
    // quotes or backslashes.
    const auto json = [](QString text) { return text.replace(u"\n"_qs, u"\\n"_qs); };
    // Message u1 is the user's request and a1 the reply carrying the proposal, so messages()[1] is
    // the proposal wherever load built the chats.
    const QString chats = QStringLiteral(R"({"sessions": [{"id": "s1", "title": "改写", "messages": [
      {"id": "u1", "role": "user", "text": "润色", "context": []},
      {"id": "a1", "role": "ai", "text": "", "model": "M", "thinking": false,
       "proposal": {"path": "%1", "name": "第1章.md", "newText": "%2", "oldText": "%3", "delta": 3, "status": "pending"}}
    ], "createdAt": 1, "updatedAt": 2}]})")
                              .arg(m_chapter, json(after), json(before));
    m_f->put(u".zentora/chats.json"_qs, chats.toUtf8());
    QVERIFY(waitResult(m_f->store->loadWorkspace(m_f->book)).ok());
    m_chats->loadBook(m_f->book);
}

ProposalReviewView* TestProposalReviewView::open()
{
    // The view is bound to message a1 and parented to the window, so it closes with the window at
    // cleanup.
    auto* view = new ProposalReviewView(*m_chats, u"a1"_qs, m_window.get());
    view->show();
    return view;
}

void TestProposalReviewView::choicesReachTheFile_data()
{
    QTest::addColumn<QStringList>("clicks"); // "keep N", "revert N", "keep all", "revert all"
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("status");

    // Worked case: revert 1 puts line three back to 秋天凉爽 and leaves line one as 春天终于来了, which
    // gives a partial status.
    QTest::newRow("second reverted") << QStringList{u"revert 1"_qs}
                                     << u"春天终于来了。\n夏天很热。\n秋天凉爽。"_qs << u"partial"_qs;
    // Only the last choice made for a hunk counts, so hunk 0 ends kept.
    QTest::newRow("first reverted, changed mind, second reverted")
        << QStringList{u"revert 0"_qs, u"keep 0"_qs, u"revert 1"_qs}
        << u"春天终于来了。\n夏天很热。\n秋天凉爽。"_qs << u"partial"_qs;
    QTest::newRow("all reverted, first kept")
        << QStringList{u"revert all"_qs, u"keep 0"_qs} << u"春天终于来了。\n夏天很热。\n秋天凉爽。"_qs
        << u"partial"_qs;
    // Applying without any click keeps every hunk, so the file stays newText and the status is
    // kept.
    QTest::newRow("nothing changed keeps all") << QStringList{} << newText << u"kept"_qs;
    QTest::newRow("all reverted") << QStringList{u"revert all"_qs} << oldText << u"reverted"_qs;
}

void TestProposalReviewView::choicesReachTheFile()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, expected);
    QFETCH(QString, status);

    QPointer<ProposalReviewView> view = open();
    QCOMPARE(view->hunks().size(), 2);
    QSignalSpy applied(view.data(), &ProposalReviewView::applied);
    for (const QString& click : clicks) {
        const QStringList parts = click.split(u' ');
        // For keep all and revert all, parts[1] is "all", which toInt turns into 0; hunk then goes
        // unused.
        const int hunk = parts[1].toInt();
        if (click == u"keep all" || click == u"revert all") {
            // The all-buttons have no accessor here, so they are found by their bilingual labels
            // among the view's child buttons.
            const auto buttons = view->findChildren<QPushButton*>();
            const QString label = click == u"keep all" ? u"全部保留 Keep All"_qs : u"全部撤销 Revert All"_qs;
            for (QPushButton* b : buttons)
                if (b->text() == label)
                    QTest::mouseClick(b, Qt::LeftButton);
        } else {
            QTest::mouseClick(parts[0] == u"keep" ? view->keepButton(hunk) : view->revertButton(hunk),
                              Qt::LeftButton);
        }
    }
    // Keeps a picture of one row's view for a person to look at; no check reads it.
    if (clicks.size() == 1 && clicks[0] == u"revert 1")
        view->grab().save(u"/tmp/review-view.png"_qs);
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    // applied fires once, then the view deletes itself, as the null QPointer shows.
    QTRY_COMPARE(applied.count(), 1);
    QTRY_VERIFY(!view);
    QCOMPARE(fileText(m_chapter), expected);
    QCOMPARE(m_chats->messages()[1].proposal->status, status);
}

void TestProposalReviewView::reviewedProposalShowsNoChoices()
{
    // Marks the proposal reviewed with only hunk 0 kept, before any view opens, and waits for the
    // coroutine to end.
    waitResult([&]() -> QCoro::Task<bool> {
        const QList<int> kept{0};
        co_await m_chats->reviewProposal(u"a1"_qs, kept);
        co_return true;
    }());
    ProposalReviewView* view = open();
    // The view reads the stored outcome back, hunk 0 kept and hunk 1 reverted, and hides apply and
    // the per-hunk buttons.
    QCOMPARE(view->choices(), (QList<bool>{true, false}));
    QVERIFY(!view->applyButton()->isVisible());
    QVERIFY(!view->keepButton(0)->isVisible());
    QCOMPARE(view->statusLabel()->text(), u"部分保留 Partly kept"_qs);
}

void TestProposalReviewView::windowsLineBreaksAreNoChange()
{
    // The file keeps its "\r\n" breaks, and a proposal made by an earlier
    // version kept them in its old text: only the two real changes are hunks.
    const auto crlf = [](QString t) { return t.replace(u"\n"_qs, u"\r\n"_qs); };
    // The file holds the new text with CRLF, while the proposal's new text uses LF and its old
    // text CRLF, written into the JSON as escaped \r\n.
    m_f->put(u"第1章.md"_qs, crlf(newText).toUtf8());
    // Only the a1 message is present here, so the proposal is messages()[0].
    const QString chats = QStringLiteral(R"({"sessions": [{"id": "s1", "title": "改写", "messages": [
      {"id": "a1", "role": "ai", "text": "", "model": "M", "thinking": false,
       "proposal": {"path": "%1", "name": "第1章.md", "newText": "%2", "oldText": "%3", "delta": 3, "status": "pending"}}
    ], "createdAt": 1, "updatedAt": 2}]})")
                              .arg(m_chapter, QString(newText).replace(u"\n"_qs, u"\\n"_qs),
                                   QString(oldText).replace(u"\n"_qs, u"\\r\\n"_qs));
    m_f->put(u".zentora/chats.json"_qs, chats.toUtf8());
    QVERIFY(waitResult(m_f->store->loadWorkspace(m_f->book)).ok());
    m_chats->loadBook(m_f->book);

    QPointer<ProposalReviewView> view = open();
    QCOMPARE(view->hunks().size(), 2);
    QSignalSpy applied(view.data(), &ProposalReviewView::applied);
    // Reverting hunk 1 should bring back 秋天凉爽 inside the CRLF file.
    QTest::mouseClick(view->revertButton(1), Qt::LeftButton);
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    // Not taken for an edit by hand (which would ask first), and the file keeps its breaks.
    QTRY_COMPARE(applied.count(), 1);
    // No dialog went through the fixture's dialogs, so the differing breaks were not taken for a
    // hand edit.
    QVERIFY(m_f->dialogs->seen().isEmpty());
    QCOMPARE(fileText(m_chapter), crlf(u"春天终于来了。\n夏天很热。\n秋天凉爽。"_qs));
    QCOMPARE(m_chats->messages()[0].proposal->status, u"partial"_qs);
}

void TestProposalReviewView::changedSinceIsNotApplied()
{
    // The third line was changed again after the assistant wrote it.
    const QByteArray changed = u"春天终于来了。\n夏天很热。\n秋天很凉快！"_qs.toUtf8();
    m_f->put(u"第1章.md"_qs, changed);
    QPointer<ProposalReviewView> view = open();
    // A one-line hunk is too short to fold.
    QVERIFY(!view->hunkText(1)->isFoldable());
    // Reverting hunk 1 needs line three to still match the proposal's new text; here it does not,
    // so the apply is refused.
    QTest::mouseClick(view->revertButton(1), Qt::LeftButton);
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    // The label counts hunks from 1, so hunk 1 is 第 2 处. The view stays open, the bytes are
    // untouched and the status stays pending.
    QTRY_VERIFY(view->statusLabel()->text().startsWith(u"第 2 处在 AI 写入后又被改过"_qs));
    QVERIFY(view->isVisible());
    QCOMPARE(m_f->bytes(u"第1章.md"_qs), changed);
    QCOMPARE(m_chats->messages()[1].proposal->status, u"pending"_qs);
    // The first line still can be.
    QTest::mouseClick(view->keepButton(1), Qt::LeftButton);
    QTest::mouseClick(view->revertButton(0), Qt::LeftButton);
    // Before applying, the label sums up the choices: one kept, one reverted.
    QCOMPARE(view->statusLabel()->text(), u"保留 1 处，撤销 1 处"_qs);
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    QTRY_VERIFY(!view);
    // Line one is back to the old text, and line three keeps the hand edit.
    QCOMPARE(m_f->bytes(u"第1章.md"_qs), u"春天来了。\n夏天很热。\n秋天很凉快！"_qs.toUtf8());
}

void TestProposalReviewView::longHunkIsFolded_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("first");  // shown folded
    QTest::addColumn<QString>("middle"); // shown only unfolded
    QTest::addColumn<QString>("last");   // shown folded

    QStringList lines;
    for (int i = 1; i <= 400; ++i)
        lines.append(QStringLiteral("第%1行，夜色很深，风从北边来。").arg(i));
    QTest::newRow("many lines") << lines.join(u'\n') + u'\n' << u"第1行，"_qs << u"第200行，"_qs
                                << u"第400行，"_qs;
    QString paragraph;
    // 600 short sentences on one line, giving a hunk that is long without many line breaks; 句300
    // is its middle.
    for (int i = 1; i <= 600; ++i)
        paragraph += QStringLiteral("句%1。").arg(i);
    QTest::newRow("one long paragraph") << paragraph + u'\n' << u"句1。"_qs << u"句300。"_qs << u"句600。"_qs;
}

void TestProposalReviewView::longHunkIsFolded()
{
    QFETCH(QString, removed);
    QFETCH(QString, first);
    QFETCH(QString, middle);
    QFETCH(QString, last);

    // The assistant took out everything between the first and the last line.
    load(u"开头。\n"_qs + removed + u"结尾。"_qs, u"开头。\n结尾。"_qs);
    QPointer<ProposalReviewView> view = open();
    // The whole removal is a single hunk.
    QCOMPARE(view->hunks().size(), 1);
    HunkText* text = view->hunkText(0);
    QVERIFY(text->isFoldable());
    QVERIFY(text->isFolded());
    QVERIFY(text->foldNote()->isVisible());
    QVERIFY(text->shownText().contains(first));
    QVERIFY(text->shownText().contains(last));
    QVERIFY(!text->shownText().contains(middle));
    // Folded, only the head and tail edges show, each at most edgeChars long, plus one more
    // character.
    QVERIFY(text->shownText().size() <= 2 * HunkText::edgeChars + 1);

    QTest::mouseClick(text->foldButton(), Qt::LeftButton);
    QVERIFY(!text->isFolded());
    QVERIFY(text->unfoldedView()->isVisible());
    QVERIFY(!text->headLabel()->isVisible());
    // Unfolded, the whole old side shows, running on through the last line 结尾。.
    QCOMPARE(text->shownText(), removed + u"结尾。"_qs);
    // However long the text, the unfolded view stays within unfoldedMaxHeight.
    QVERIFY(text->unfoldedView()->height() <= HunkText::unfoldedMaxHeight);

    QTest::mouseClick(text->foldButton(), Qt::LeftButton);
    QVERIFY(text->isFolded());
    QVERIFY(!text->unfoldedView()->isVisible());
    QVERIFY(!text->shownText().contains(middle));

    // Reverting the folded hunk puts the whole text back.
    QTest::mouseClick(view->revertButton(0), Qt::LeftButton);
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    QTRY_VERIFY(!view);
    QCOMPARE(fileText(m_chapter), u"开头。\n"_qs + removed + u"结尾。"_qs);
}

QTEST_MAIN(TestProposalReviewView)
#include "tst_proposalreviewview.moc"
