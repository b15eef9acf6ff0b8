/*
 * Checks how AiChatStore reviews a change the assistant proposed to a chapter, hunk by hunk: which
 * hunks reach the file, the status and keptHunks written to the conversations file, how a review
 * merges into a chapter changed since, how proposals follow renames, and the question asked before
 * a deleted file is written again. Each test builds a BookFixture with a ChapterHistory, writes
 * the chapter and .zentora/chats.json, loads the workspace, then loads the chats. The review and
 * revert helpers run reviewProposal and revertProposal to completion. cleanup destroys the chat
 * store first and waits for the history before the fixture goes.
 */
#include <QTest>

#include "assistant/aichatstore.h"
#include "bookfixture.h"
#include "testsupport.h"
#include "waitresult.h"
#include "workspace/chapterhistory.h"
#include "workspace/textdiff.h"

namespace {

// Builds the conversations JSON by hand, so extra can add raw fields; it is pasted right after
// "status", so it must begin with a comma.
QByteArray chatsWith(const QString& path, const QString& oldText, const QString& newText,
                     const char* extra = "")
{
    // The backslash is escaped first, so the backslashes added for newlines and quotes are not
    // doubled again; a"b becomes a\"b.
    const auto js = [](const QString& s) {
        return QString(s)
            .replace(u"\\"_qs, u"\\\\"_qs)
            .replace(u"\n"_qs, u"\\n"_qs)
            .replace(u"\""_qs, u"\\\""_qs);
    };
    // %2 takes the new text and %3 the old one, matching the argument order below.
    return QStringLiteral(R"({
  "sessions": [
    {"id": "s1", "title": "改写", "messages": [
      {"id": "u1", "role": "user", "text": "改", "context": []},
      {"id": "a1", "role": "ai", "text": "", "model": "M", "thinking": false,
       "proposal": {"path": "%1", "name": "第1章.md", "newText": "%2", "oldText": "%3", "delta": 0, "status": "pending"%4}}
    ], "createdAt": 1, "updatedAt": 2}
  ]
})")
        .arg(path, js(newText), js(oldText), QString::fromUtf8(extra))
        .toUtf8();
}

// A conversation with a proposal per entry: message id, path, old and new text.
struct Written
{
    QString id;
    QString path;
    QString name;
    QString oldText;
    QString newText;
};

// Goes through serializeChats, so the file is in the store's own format; every message is from the
// assistant and carries a proposal, and there is no user message.
QByteArray chatsOf(const QList<Written>& writes)
{
    Conversation c;
    c.id = u"s1"_qs;
    c.title = u"改写"_qs;
    c.createdAt = 1;
    c.updatedAt = 2;
    for (const Written& w : writes) {
        ChatMessage m;
        m.id = w.id;
        m.role = u"ai"_qs;
        m.model = u"M"_qs;
        ChangeProposal p;
        p.path = w.path;
        p.name = w.name;
        p.oldText = w.oldText;
        p.newText = w.newText;
        m.proposal = p;
        c.messages.append(m);
    }
    return serializeChats({c}).toUtf8();
}

// Four seasons, and the assistant's first rewrite of them: two hunks, the
// first paragraph and the third.
const QString seasons = u"春天来了。\n夏天很热。\n秋天凉爽。\n冬天下雪。"_qs;
// Differs from seasons in the first and third lines only, which gives two hunks: 0 for spring and
// 1 for autumn.
const QString seasonsRewritten = u"春天终于来了。\n夏天很热。\n秋天很凉爽！\n冬天下雪。"_qs;

} // namespace

// A proposal reviewed hunk by hunk: the file holds exactly the kept hunks
// applied to the old text, and the conversations file says which were kept.
class TestProposalReview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void keptHunksReachTheFile_data();
    void keptHunksReachTheFile();
    void reviewGoesIntoTheCurrentText_data();
    void reviewGoesIntoTheCurrentText();
    void proposalsFollowRenames_data();
    void proposalsFollowRenames();
    void goneFileAsksBeforeRecreating_data();
    void goneFileAsksBeforeRecreating();
    void olderFilesLoadUnchanged();

private:
    void load(const QString& oldText, const QString& newText, const char* extra = "");
    QList<int> review(const QList<int>& kept, const QString& id = u"a1"_qs)
    {
        return waitResult(m_chats->reviewProposal(id, kept));
    }
    void revert(const QString& id)
    {
        // Wraps the revert in a task yielding true so that waitResult has a result to wait on and
        // the revert is done before the test goes on.
        waitResult([&]() -> QCoro::Task<bool> {
            co_await m_chats->revertProposal(id);
            co_return true;
        }());
    }
    // Index 1 is the assistant message in the layout from chatsWith, so this is only meaningful
    // after load.
    ChangeProposal proposal() const { return *m_chats->messages()[1].proposal; }
    ChangeProposal proposalOf(const QString& id) const
    {
        // Returns an empty proposal when no message has this id.
        for (const ChatMessage& m : m_chats->messages())
            if (m.id == id)
                return *m.proposal;
        return {};
    }
    // Opens the book with these proposals in its conversations.
    void loadWrites(const QList<Written>& writes)
    {
        // The chats file is written before the workspace loads, and the chats are loaded only
        // after the workspace load succeeds.
        m_f->put(u".zentora/chats.json"_qs, chatsOf(writes));
        QVERIFY(waitResult(m_f->store->loadWorkspace(m_f->book)).ok());
        m_chats->loadBook(m_f->book);
    }

    std::unique_ptr<BookFixture> m_f;
    QString m_chapter;
    std::unique_ptr<ChapterHistory> m_history;
    std::unique_ptr<AiChatStore> m_chats;
};

void TestProposalReview::init()
{
    m_f = std::make_unique<BookFixture>();
    m_chapter = m_f->abs(u"第1章.md"_qs);
    m_history = std::make_unique<ChapterHistory>();
    // The history is attached to the workspace store before the chat store is built over it.
    m_f->store->setHistory(m_history.get());
    m_chats = std::make_unique<AiChatStore>(*m_f->store, *m_f->files, m_f->ui);
}

void TestProposalReview::cleanup()
{
    // The chat store goes first; the history then finishes its pending writes before the fixture's
    // files are dropped.
    m_chats.reset();
    if (m_history)
        m_history->waitForIdle();
    m_f.reset();
    m_history.reset();
}

void TestProposalReview::load(const QString& oldText, const QString& newText, const char* extra)
{
    // The chapter already holds the new text, as if the proposal had been applied.
    writeFixture(m_chapter, newText.toUtf8());
    m_f->put(u".zentora/chats.json"_qs, chatsWith(m_chapter, oldText, newText, extra));
    QVERIFY(waitResult(m_f->store->loadWorkspace(m_f->book)).ok());
    m_chats->loadBook(m_f->book);
}

void TestProposalReview::keptHunksReachTheFile_data()
{
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("status");

    const QString oldText = u"春天来了。\n夏天很热。\n秋天凉爽。\n冬天下雪。"_qs;
    // Against oldText this gives three hunks: 0 for the first line, 1 for the third, and 2 for the
    // last line replaced by two.
    const QString newText = u"春天终于来了。\n夏天很热。\n秋天很凉爽！\n冬天下大雪，\n年关将至。"_qs;
    QTest::newRow("first kept") << oldText << newText << QList<int>{0}
                                << u"春天终于来了。\n夏天很热。\n秋天凉爽。\n冬天下雪。"_qs << u"partial"_qs;
    QTest::newRow("last two kept") << oldText << newText << QList<int>{1, 2}
                                   << u"春天来了。\n夏天很热。\n秋天很凉爽！\n冬天下大雪，\n年关将至。"_qs
                                   << u"partial"_qs;
    // All hunks kept gives status kept, none gives reverted, and any other choice gives partial.
    QTest::newRow("all kept") << oldText << newText << QList<int>{0, 1, 2} << newText << u"kept"_qs;
    QTest::newRow("none kept") << oldText << newText << QList<int>{} << oldText << u"reverted"_qs;
    // 7 and -1 are out of range and ignored, so only hunk 1 is applied.
    QTest::newRow("indexes out of range ignored")
        << oldText << newText << QList<int>{7, -1, 1}
        << u"春天来了。\n夏天很热。\n秋天很凉爽！\n冬天下雪。"_qs << u"partial"_qs;
    QTest::newRow("dialogue punctuation")
        << u"“走吧。”他说。\n“不。”\n她摇头。"_qs << u"“走吧！”他低声说。\n“不……”\n她摇头。"_qs
        << QList<int>{1} << u"“走吧。”他说。\n“不……”\n她摇头。"_qs << u"partial"_qs;
    // Hunk 0 deletes the middle paragraph and hunk 1 appends one; keeping 0 alone gives two lines.
    QTest::newRow("deletion and insertion") << u"甲。\n多余的一段。\n乙。"_qs << u"甲。\n乙。\n新的一段。"_qs
                                            << QList<int>{0} << u"甲。\n乙。"_qs << u"partial"_qs;
}

void TestProposalReview::keptHunksReachTheFile()
{
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QList<int>, kept);
    QFETCH(QString, expected);
    QFETCH(QString, status);

    load(oldText, newText);
    review(kept);
    QCOMPARE(fileBytes(m_chapter), expected.toUtf8());
    QCOMPARE(proposal().status, status);
    m_chats->flushChatsSave();
    const QByteArray saved = m_f->bytes(u".zentora/chats.json"_qs);
    // The saved file writes a space after each colon, which this match relies on.
    QVERIFY(saved.contains(QByteArray("\"status\": \"") + status.toUtf8() + '"'));
    // keptHunks is written only for a partial review.
    QCOMPARE(saved.contains("keptHunks"), status == u"partial");
    // Reopened, the proposal says which hunks were kept.
    m_chats->loadBook(m_f->book);
    QCOMPARE(proposal().status, status);
    if (status == u"partial") {
        QList<int> expectedKept;
        // The expected list is the in-range indexes, sorted: {7, -1, 1} gives {1}.
        for (const int i : kept)
            if (i >= 0 && i < diffHunks(oldText, newText).size())
                expectedKept.append(i);
        std::sort(expectedKept.begin(), expectedKept.end());
        QCOMPARE(proposal().keptHunks.value_or(QList<int>{}), expectedKept);
    }
    // The text the review replaced is in the chapter's history.
    if (status != u"kept") {
        m_history->waitForIdle();
        const QList<HistoryState> states = m_history->states(m_chapter).result();
        QCOMPARE(states.size(), 1);
        QCOMPARE(m_history->text(m_chapter, states[0].id).result(), std::optional<QString>(newText));
    }
}

void TestProposalReview::reviewGoesIntoTheCurrentText_data()
{
    QTest::addColumn<QString>("fileNow");    // the chapter when it is reviewed
    QTest::addColumn<bool>("laterProposal"); // the assistant wrote fileNow, a proposal of its own
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QList<int>>("conflicts");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("laterReverted"); // the chapter after reverting the later proposal

    const QString summerLonger = u"春天终于来了。\n夏天很热，蝉鸣不止。\n秋天很凉爽！\n冬天下雪。"_qs;
    // The later proposal changed the summer line; keeping hunk 0 reverts only autumn, and the
    // summer change stays.
    QTest::newRow("later write elsewhere stays")
        << summerLonger << true << QList<int>{0}
        << u"春天终于来了。\n夏天很热，蝉鸣不止。\n秋天凉爽。\n冬天下雪。"_qs << QList<int>{} << u"partial"_qs
        << u"春天终于来了。\n夏天很热。\n秋天凉爽。\n冬天下雪。"_qs;
    QTest::newRow("later write elsewhere stays, all reverted")
        << summerLonger << true << QList<int>{}
        << u"春天来了。\n夏天很热，蝉鸣不止。\n秋天凉爽。\n冬天下雪。"_qs << QList<int>{} << u"reverted"_qs
        << seasons;
    // The later write changed the first line, but hunk 0 is kept, so that line is left as the file
    // has it.
    QTest::newRow("later write over a kept hunk")
        << u"春天终于来了，燕子回来了。\n夏天很热。\n秋天很凉爽！\n冬天下雪。"_qs << true << QList<int>{0}
        << u"春天终于来了，燕子回来了。\n夏天很热。\n秋天凉爽。\n冬天下雪。"_qs << QList<int>{}
        << u"partial"_qs << u"春天终于来了。\n夏天很热。\n秋天凉爽。\n冬天下雪。"_qs;
    const QString autumnAgain = u"春天终于来了。\n夏天很热。\n秋天很凉爽，落叶满地！\n冬天下雪。"_qs;
    // The later write changed the autumn line that hunk 1 would revert, so hunk 1 is reported as a
    // conflict, the file is untouched and the status stays pending.
    QTest::newRow("later write over a reverted hunk") << autumnAgain << true << QList<int>{0} << autumnAgain
                                                      << QList<int>{1} << u"pending"_qs << seasonsRewritten;
    QTest::newRow("hand edit elsewhere stays")
        << u"春天终于来了。\n夏天很热。\n秋天很凉爽！\n冬天下大雪。"_qs << false << QList<int>{0}
        << u"春天终于来了。\n夏天很热。\n秋天凉爽。\n冬天下大雪。"_qs << QList<int>{} << u"partial"_qs
        << QString();
    const QString autumnByHand = u"春天终于来了。\n夏天很热。\n秋天很凉快！\n冬天下雪。"_qs;
    // A hand edit inside the hunk to be reverted is a conflict as well, and the proposal stays
    // pending.
    QTest::newRow("hand edit inside a reverted hunk") << autumnByHand << false << QList<int>{} << autumnByHand
                                                      << QList<int>{1} << u"pending"_qs << QString();
}

void TestProposalReview::reviewGoesIntoTheCurrentText()
{
    QFETCH(QString, fileNow);
    QFETCH(bool, laterProposal);
    QFETCH(QList<int>, kept);
    QFETCH(QString, expected);
    QFETCH(QList<int>, conflicts);
    QFETCH(QString, status);
    QFETCH(QString, laterReverted);

    m_f->put(u"第1章.md"_qs, fileNow.toUtf8());
    // a1 goes from seasons to seasonsRewritten; a2, when present, goes on from there to the text
    // now in the file.
    QList<Written> writes{{u"a1"_qs, m_chapter, u"第1章.md"_qs, seasons, seasonsRewritten}};
    if (laterProposal)
        writes.append({u"a2"_qs, m_chapter, u"第1章.md"_qs, seasonsRewritten, fileNow});
    loadWrites(writes);

    // The review returns the indexes of the hunks it could not apply.
    QCOMPARE(review(kept), conflicts);
    QCOMPARE(fileBytes(m_chapter), expected.toUtf8());
    QCOMPARE(proposalOf(u"a1"_qs).status, status);
    // Nothing of the later text is lost, so there is nothing to ask.
    QCOMPARE(m_f->dialogs->seen().size(), 0);
    if (!laterProposal)
        return;
    // Reverting the later write goes back to the reviewed text, not to the
    // hunks reverted above.
    revert(u"a2"_qs);
    QCOMPARE(m_f->dialogs->seen().size(), 0);
    QCOMPARE(fileBytes(m_chapter), laterReverted.toUtf8());
    QCOMPARE(proposalOf(u"a2"_qs).status, u"reverted"_qs);
}

void TestProposalReview::proposalsFollowRenames_data()
{
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<QStringList>("renames"); // "entry|new name", in turn
    QTest::addColumn<QList<int>>("kept");     // empty: reverted with its button
    QTest::addColumn<QString>("lands");
    QTest::addColumn<QString>("expected");

    const QStringList renamed{u"第1章.md|序章"_qs};
    QTest::newRow("chapter renamed, reverted")
        << u"第1章.md"_qs << renamed << QList<int>{} << u"序章.md"_qs << u"一。\n二。"_qs;
    QTest::newRow("chapter renamed, partly applied")
        << u"第1章.md"_qs << renamed << QList<int>{0} << u"序章.md"_qs << u"一！\n二。"_qs;
    QTest::newRow("folder renamed") << u"正文/第1章.md"_qs << QStringList{u"正文|卷一"_qs} << QList<int>{}
                                    << u"卷一/第1章.md"_qs << u"一。\n二。"_qs;
    // 第1章.md becomes 序章.md and then 第2章.md takes the old name; the proposal has to stay with
    // 序章.md.
    QTest::newRow("another chapter took the old name")
        << u"第1章.md"_qs << QStringList{u"第1章.md|序章"_qs, u"第2章.md|第1章"_qs} << QList<int>{1}
        << u"序章.md"_qs << u"一。\n二！"_qs;
}

void TestProposalReview::proposalsFollowRenames()
{
    QFETCH(QString, chapter);
    QFETCH(QStringList, renames);
    QFETCH(QList<int>, kept);
    QFETCH(QString, lands);
    QFETCH(QString, expected);

    const QByteArray other = "第二章，别动。";
    m_f->put(chapter, "一！\n二！");
    m_f->put(u"第2章.md"_qs, other);
    // The proposal records the chapter's path before any rename.
    loadWrites({{u"a1"_qs, m_f->abs(chapter), chapter, u"一。\n二。"_qs, u"一！\n二！"_qs}});
    // Renames run in the listed order; each entry is "old relative path|new name", and the new
    // name has no extension.
    for (const QString& rename : renames) {
        const QStringList parts = rename.split(u'|');
        waitResult([&]() -> QCoro::Task<bool> {
            co_await m_f->store->renameNode(m_f->abs(parts[0]), parts[1]);
            co_return true;
        }());
    }
    QCOMPARE(proposalOf(u"a1"_qs).path, m_f->abs(lands));
    QCOMPARE(proposalOf(u"a1"_qs).name, lands);

    if (kept.isEmpty())
        revert(u"a1"_qs);
    else
        QCOMPARE(review(kept), QList<int>{});
    QCOMPARE(m_f->dialogs->seen().size(), 0);
    QCOMPARE(m_f->bytes(lands), expected.toUtf8());
    // The old path exists again only in the row where the other chapter took its name.
    QCOMPARE(m_f->exists(chapter), chapter == u"第1章.md" && renames.size() > 1);
    // The chapter now bearing the old name is not touched.
    const QString otherNow = renames.size() > 1 ? u"第1章.md"_qs : u"第2章.md"_qs;
    QCOMPARE(m_f->bytes(otherNow), other);

    // Saved and opened again, the proposal names the file where it is.
    m_chats->flushChatsSave();
    // Reloading from the saved file shows the new path and name were saved, not only held in
    // memory.
    m_chats->loadBook(m_f->book);
    QCOMPARE(proposalOf(u"a1"_qs).path, m_f->abs(lands));
    QCOMPARE(proposalOf(u"a1"_qs).name, lands);
}

void TestProposalReview::goneFileAsksBeforeRecreating_data()
{
    QTest::addColumn<bool>("whole"); // reverted with its button, else one hunk reverted in the review
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("status");

    // Declining leaves no file and the proposal pending, whether the whole proposal or one hunk
    // was reverted.
    QTest::newRow("revert, declined") << true << false << QString() << u"pending"_qs;
    QTest::newRow("revert, confirmed") << true << true << u"一。\n二。"_qs << u"reverted"_qs;
    QTest::newRow("review, declined") << false << false << QString() << u"pending"_qs;
    // The review keeps hunk 0, so only the second line goes back to its old text.
    QTest::newRow("review, confirmed") << false << true << u"一！\n二。"_qs << u"partial"_qs;
}

void TestProposalReview::goneFileAsksBeforeRecreating()
{
    QFETCH(bool, whole);
    QFETCH(bool, confirm);
    QFETCH(QString, expected);
    QFETCH(QString, status);

    m_f->put(u"第1章.md"_qs, "一！\n二！");
    loadWrites({{u"a1"_qs, m_chapter, u"第1章.md"_qs, u"一。\n二。"_qs, u"一！\n二！"_qs}});
    waitResult([&]() -> QCoro::Task<bool> {
        co_await m_f->store->deleteNode(m_chapter);
        co_return true;
    }());
    QVERIFY(!m_f->exists(u"第1章.md"_qs));

    // Queues the answer to the next dialog: a value to confirm, nullopt to decline.
    m_f->dialogs->queue(confirm ? std::optional<QString>(QString()) : std::nullopt);
    if (whole)
        revert(u"a1"_qs);
    else
        QCOMPARE(review({0}), QList<int>{});
    // Exactly one question is asked, in the case that confirms as well as in the one that
    // declines.
    QCOMPARE(m_f->dialogs->seen().size(), 1);
    QCOMPARE(m_f->dialogs->seen()[0].title, u"文件已不在原处"_qs);
    QCOMPARE(m_f->exists(u"第1章.md"_qs), confirm);
    if (confirm)
        QCOMPARE(fileBytes(m_chapter), expected.toUtf8());
    QCOMPARE(proposalOf(u"a1"_qs).status, status);
}

void TestProposalReview::olderFilesLoadUnchanged()
{
    // A file written before hunk reviews existed, and one that has a status
    // this version does not know, load as they always did.
    load(u"旧"_qs, u"新"_qs);
    QCOMPARE(proposal().status, u"pending"_qs);
    QVERIFY(!proposal().keptHunks);
    m_chats->flushChatsSave();
    // A keptHunks value that is not a list is read as absent.
    load(u"旧"_qs, u"新"_qs, R"(, "keptHunks": "nonsense")");
    QVERIFY(!proposal().keptHunks);
    // Keeping the whole proposal saves no keptHunks field, even after loading a file that had one.
    m_chats->keepProposal(u"a1"_qs);
    m_chats->flushChatsSave();
    QVERIFY(!m_f->bytes(u".zentora/chats.json"_qs).contains("keptHunks"));
}

QTEST_GUILESS_MAIN(TestProposalReview)
#include "tst_proposalreview.moc"
