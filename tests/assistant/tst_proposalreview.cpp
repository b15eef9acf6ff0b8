#include <QTest>

#include "assistant/aichatstore.h"
#include "bookfixture.h"
#include "testsupport.h"
#include "waitresult.h"
#include "workspace/chapterhistory.h"
#include "workspace/textdiff.h"

namespace {

QByteArray chatsWith(const QString& path, const QString& oldText, const QString& newText,
                     const char* extra = "")
{
    const auto js = [](const QString& s) {
        return QString(s)
            .replace(u"\\"_qs, u"\\\\"_qs)
            .replace(u"\n"_qs, u"\\n"_qs)
            .replace(u"\""_qs, u"\\\""_qs);
    };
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
    void handEditAsksFirst_data();
    void handEditAsksFirst();
    void olderFilesLoadUnchanged();

private:
    void load(const QString& oldText, const QString& newText, const char* extra = "");
    void review(const QList<int>& kept)
    {
        waitResult([&]() -> QCoro::Task<bool> {
            co_await m_chats->reviewProposal(u"a1"_qs, kept);
            co_return true;
        }());
    }
    ChangeProposal proposal() const { return *m_chats->messages()[1].proposal; }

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
    m_f->store->setHistory(m_history.get());
    m_chats = std::make_unique<AiChatStore>(*m_f->store, *m_f->files, m_f->ui);
}

void TestProposalReview::cleanup()
{
    m_chats.reset();
    if (m_history)
        m_history->waitForIdle();
    m_f.reset();
    m_history.reset();
}

void TestProposalReview::load(const QString& oldText, const QString& newText, const char* extra)
{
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
    const QString newText = u"春天终于来了。\n夏天很热。\n秋天很凉爽！\n冬天下大雪，\n年关将至。"_qs;
    QTest::newRow("first kept") << oldText << newText << QList<int>{0}
                                << u"春天终于来了。\n夏天很热。\n秋天凉爽。\n冬天下雪。"_qs << u"partial"_qs;
    QTest::newRow("last two kept") << oldText << newText << QList<int>{1, 2}
                                   << u"春天来了。\n夏天很热。\n秋天很凉爽！\n冬天下大雪，\n年关将至。"_qs
                                   << u"partial"_qs;
    QTest::newRow("all kept") << oldText << newText << QList<int>{0, 1, 2} << newText << u"kept"_qs;
    QTest::newRow("none kept") << oldText << newText << QList<int>{} << oldText << u"reverted"_qs;
    QTest::newRow("indexes out of range ignored")
        << oldText << newText << QList<int>{7, -1, 1}
        << u"春天来了。\n夏天很热。\n秋天很凉爽！\n冬天下雪。"_qs << u"partial"_qs;
    QTest::newRow("dialogue punctuation")
        << u"“走吧。”他说。\n“不。”\n她摇头。"_qs << u"“走吧！”他低声说。\n“不……”\n她摇头。"_qs
        << QList<int>{1} << u"“走吧。”他说。\n“不……”\n她摇头。"_qs << u"partial"_qs;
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
    QVERIFY(saved.contains(QByteArray("\"status\": \"") + status.toUtf8() + '"'));
    QCOMPARE(saved.contains("keptHunks"), status == u"partial");
    // Reopened, the proposal says which hunks were kept.
    m_chats->loadBook(m_f->book);
    QCOMPARE(proposal().status, status);
    if (status == u"partial") {
        QList<int> expectedKept;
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

void TestProposalReview::handEditAsksFirst_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("declined") << false;
    QTest::newRow("confirmed") << true;
}

void TestProposalReview::handEditAsksFirst()
{
    QFETCH(bool, confirm);
    load(u"一。\n二。"_qs, u"一！\n二！"_qs);
    writeFixture(m_chapter, "一！\n二！手改");
    m_f->dialogs->queue(confirm ? std::optional<QString>(QString()) : std::nullopt);
    review({1});
    QCOMPARE(m_f->dialogs->seen().size(), 1);
    QCOMPARE(fileBytes(m_chapter), confirm ? u"一。\n二！"_qs.toUtf8() : u"一！\n二！手改"_qs.toUtf8());
    QCOMPARE(proposal().status, confirm ? u"partial"_qs : u"pending"_qs);
}

void TestProposalReview::olderFilesLoadUnchanged()
{
    // A file written before hunk reviews existed, and one that has a status
    // this version does not know, load as they always did.
    load(u"旧"_qs, u"新"_qs);
    QCOMPARE(proposal().status, u"pending"_qs);
    QVERIFY(!proposal().keptHunks);
    m_chats->flushChatsSave();
    load(u"旧"_qs, u"新"_qs, R"(, "keptHunks": "nonsense")");
    QVERIFY(!proposal().keptHunks);
    m_chats->keepProposal(u"a1"_qs);
    m_chats->flushChatsSave();
    QVERIFY(!m_f->bytes(u".zentora/chats.json"_qs).contains("keptHunks"));
}

QTEST_GUILESS_MAIN(TestProposalReview)
#include "tst_proposalreview.moc"
