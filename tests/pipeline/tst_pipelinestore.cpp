/*
 * Drives PipelineStore through complete and aborted runs on an injected clock: each tick() moves
 * the millisecond clock on by PipelineStore::tickMs and calls advance() by hand, without waiting
 * for the timer. init runs before every test and builds a fresh store whose wall-clock time is
 * 09:05:07 plus the injected milliseconds, which makes the log timestamps exact. Only
 * realTimerTicks leaves the clocks alone and waits for the store's own timer.
 */
#include <QTest>

#include "pipeline/pipelinestore.h"

// The pipeline run on a test clock: each advance() is one 1,200 ms tick.
class TestPipelineStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void completeRun();
    void abort_data();
    void abort();
    void runningAgainIsIgnoredAndANewRunStartsAfresh();
    void commentActions();
    void realTimerTicks();

private:
    QStringList statuses() const;
    void tick(int times = 1);

    std::unique_ptr<PipelineStore> m_store;
    // Both injected clocks read this value, so tests move time only by changing it.
    qint64 m_now = 0;
};

void TestPipelineStore::init()
{
    m_now = 5000;
    m_store = std::make_unique<PipelineStore>();
    // With m_now at 5000 the wall clock reads 09:05:12; after the first tick (6200 ms) it reads
    // 09:05:13, as the first log entry expects.
    m_store->setClocks([this] { return m_now; }, [this] { return QTime(9, 5, 7).addMSecs(int(m_now)); });
}

QStringList TestPipelineStore::statuses() const
{
    QStringList out;
    for (const PipelineStage& s : m_store->state().stages)
        out << s.status;
    return out;
}

void TestPipelineStore::tick(int times)
{
    for (int i = 0; i < times; ++i) {
        // The clock moves before advance(), so entries written in a tick carry that tick's end
        // time.
        m_now += PipelineStore::tickMs;
        m_store->advance();
    }
}

void TestPipelineStore::completeRun()
{
    m_store->selectStage(QStringLiteral("draft"));
    m_store->runPipeline();
    QVERIFY(m_store->state().running);
    QVERIFY(m_store->timerActive());

    // Statuses after each of the first four ticks: one stage runs per tick, and the one before it
    // turns done.
    const QList<QStringList> expected{
        {"running", "pending", "pending", "pending", "pending"},
        {"done", "running", "pending", "pending", "pending"},
        {"done", "done", "running", "pending", "pending"},
        {"done", "done", "done", "running", "pending"},
    };
    for (const QStringList& want : expected) {
        tick();
        QCOMPARE(statuses(), want);
    }
    tick(); // the last stage is marked running and done in the same tick
    QCOMPARE(statuses(), QStringList(5, QStringLiteral("done")));
    QVERIFY(!m_store->state().running);
    QVERIFY(!m_store->timerActive());
    for (const PipelineStage& s : m_store->state().stages)
        QCOMPARE(s.duration, QStringLiteral("6.0s"));
    QCOMPARE(m_store->state().selectedStage, QStringLiteral("draft"));

    const auto& logs = m_store->state().logs;
    // Five stage-start entries plus one completion entry; the last start and the completion share
    // 09:05:18 because m_now is then 11000.
    QCOMPARE(logs.size(), 6);
    QCOMPARE(logs[0], (PipelineLogEntry{"09:05:13", "选题 (Topic)", "running", "开始执行阶段 1/5…"}));
    QCOMPARE(logs[4], (PipelineLogEntry{"09:05:18", "终稿 (Publish)", "running", "开始执行阶段 5/5…"}));
    QCOMPARE(logs[5],
             (PipelineLogEntry{"09:05:18", "管线 Pipeline", "done", "全部阶段执行完成，用时 6.0s。"}));
}

void TestPipelineStore::abort_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QStringList>("stages");
    QTest::addColumn<QStringList>("logTexts");
    QTest::newRow("before the first tick")
        << 0 << QStringList(5, QStringLiteral("pending")) << QStringList{"用户中止执行。"};
    QTest::newRow("after the second tick")
        << 2 << QStringList{"done", "failed", "pending", "pending", "pending"}
        << QStringList{"开始执行阶段 1/5…", "开始执行阶段 2/5…", "用户中止执行。"};
}

void TestPipelineStore::abort()
{
    QFETCH(int, ticks);
    QFETCH(QStringList, stages);
    QFETCH(QStringList, logTexts);
    m_store->runPipeline();
    tick(ticks);
    // Half a tick passes first, so the abort falls mid-stage; after two ticks the stage then
    // running is marked failed, and no stage gets a duration.
    m_now += 600;
    m_store->abortPipeline();
    QVERIFY(!m_store->state().running);
    QVERIFY(!m_store->timerActive());
    QCOMPARE(statuses(), stages);
    QStringList texts;
    for (const PipelineLogEntry& e : m_store->state().logs)
        texts << e.text;
    QCOMPARE(texts, logTexts);
    QCOMPARE(m_store->state().logs.last().stage, QStringLiteral("管线 Pipeline"));
    QCOMPARE(m_store->state().logs.last().status, QStringLiteral("failed"));
    for (const PipelineStage& s : m_store->state().stages)
        QVERIFY(s.duration.isEmpty());
}

void TestPipelineStore::runningAgainIsIgnoredAndANewRunStartsAfresh()
{
    m_store->runPipeline();
    tick(2);
    // The log still has two entries and stage 2 is still running, so this call changed nothing.
    m_store->runPipeline(); // ignored while running
    QCOMPARE(m_store->state().logs.size(), 2);
    QCOMPARE(statuses()[1], QStringLiteral("running"));
    tick(3);
    QVERIFY(!m_store->state().running);

    // A run started after completion clears logs and comments and restores initialStages().
    m_store->setComments({{QStringLiteral("c1"), QStringLiteral("建议")}});
    m_store->runPipeline();
    QVERIFY(m_store->state().logs.isEmpty());
    QVERIFY(m_store->state().comments.isEmpty());
    QCOMPARE(m_store->state().stages, PipelineStore::initialStages());
}

void TestPipelineStore::commentActions()
{
    m_store->setComments({{QStringLiteral("a"), QStringLiteral("删去重复的形容词")},
                          {QStringLiteral("b"), QStringLiteral("第二段节奏偏慢")},
                          {QStringLiteral("c"), QStringLiteral("对白加引号")}});
    m_store->acceptComment(QStringLiteral("a"));
    m_store->ignoreComment(QStringLiteral("b"));
    m_store->modifyComment(QStringLiteral("c"), QStringLiteral("对白统一用直角引号"));
    // An unknown id leaves every comment unchanged.
    m_store->acceptComment(QStringLiteral("missing"));
    const auto& c = m_store->state().comments;
    QCOMPARE(c[0].status, QStringLiteral("accepted"));
    QCOMPARE(c[1].status, QStringLiteral("ignored"));
    QCOMPARE(c[2], (ReviewComment{"c", "对白统一用直角引号", "modified", false}));
}

void TestPipelineStore::realTimerTicks()
{
    // The store's own timer drives a run without help (one tick is enough to see it).
    PipelineStore store;
    store.runPipeline();
    // Waits up to ten seconds of real time for the first timer tick to log the start of stage 1.
    QTRY_COMPARE_WITH_TIMEOUT(store.state().logs.size(), 1, 10000);
    QCOMPARE(store.state().stages[0].status, QStringLiteral("running"));
    // Stops the timer so nothing fires after the test ends.
    store.abortPipeline();
}

QTEST_GUILESS_MAIN(TestPipelineStore)
#include "tst_pipelinestore.moc"
