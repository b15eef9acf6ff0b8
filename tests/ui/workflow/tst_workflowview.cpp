/*
 * Drives the workflow canvas over a pipeline store whose clocks read a counter the test moves, so
 * a run step happens only when tick() is called. init() gives each test a fresh store and view,
 * and cleanup() tears them down again. The tests cover status lines and pulsing dots through a
 * run, aborting at two points, and running again. They also cover stage selection with its detail
 * panel, and the review cards' accept, ignore and edit flows.
 */
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "pipeline/pipelinestore.h"
#include "ui/shared/statusdot.h"
#include "ui/shared/theme.h"
#include "ui/workflow/outlinebutton.h"
#include "ui/workflow/reviewlist.h"
#include "ui/workflow/stagenode.h"
#include "ui/workflow/workflowview.h"

// The workflow canvas over a real pipeline store whose run is stepped on a
// test clock: each tick() is one 1,200 ms step of the run timer.
class TestWorkflowView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void runStepsThroughTheStages();
    void abort_data();
    void abort();
    void runningAgainResetsTheNodes();
    void selectingAStage();
    void reviewCards();
    void editingOneCardAtATime();

private:
    void tick(int times = 1);
    QStringList statusLines() const;
    void click(QWidget* widget) const { QTest::mouseClick(widget, Qt::LeftButton); }

    // The view is built over this store, so the store must outlive it. cleanup() resets the view
    // first for that reason.
    std::unique_ptr<PipelineStore> m_pipeline;
    std::unique_ptr<WorkflowView> m_view;
    // This is the test clock in milliseconds, read by both clock functions given to the store.
    qint64 m_now = 0;
};

void TestWorkflowView::initTestCase()
{
    // The theme is applied once for the whole run, since it goes on the application rather than on
    // each view.
    Theme::apply(*qApp);
}

void TestWorkflowView::init()
{
    m_now = 0;
    m_pipeline = std::make_unique<PipelineStore>();
    // The first function gives elapsed milliseconds and the second a wall-clock time starting at
    // 08:00. For example, after two ticks m_now is 2,400 and the time reads 08:00:02.400.
    m_pipeline->setClocks([this] { return m_now; }, [this] { return QTime(8, 0).addMSecs(int(m_now)); });
    m_view = std::make_unique<WorkflowView>(*m_pipeline);
    m_view->resize(1000, 640);
    m_view->show();
    // Waiting for exposure makes the widgets really visible, which the isVisible() checks and the
    // mouse clicks below rely on.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestWorkflowView::cleanup()
{
    m_view.reset();
    m_pipeline.reset();
}

void TestWorkflowView::tick(int times)
{
    for (int i = 0; i < times; ++i) {
        // Time is moved before advance(), so the step sees the new moment when it records
        // durations.
        m_now += PipelineStore::tickMs;
        m_pipeline->advance();
    }
}

QStringList TestWorkflowView::statusLines() const
{
    QStringList lines;
    for (const StageNode* node : m_view->nodes())
        lines << node->statusLine();
    return lines;
}

void TestWorkflowView::runStepsThroughTheStages()
{
    // All five stages are pending before any run.
    QCOMPARE(statusLines(), QStringList(5, QStringLiteral("等待 Pending")));
    QVERIFY(m_view->runButton()->isEnabled());
    QVERIFY(!m_view->abortButton()->isEnabled());

    click(m_view->runButton());
    QVERIFY(!m_view->runButton()->isEnabled());
    QVERIFY(m_view->abortButton()->isEnabled());
    // After two steps, the first stage has finished and the second is running.
    tick(2);
    QCOMPARE(statusLines(),
             (QStringList{"完成 Done", "运行中 Running", "等待 Pending", "等待 Pending", "等待 Pending"}));
    // Only the running stage's dot pulses.
    QVERIFY(m_view->node(QStringLiteral("outline"))->dot()->isPulsing());
    QVERIFY(!m_view->node(QStringLiteral("topic"))->dot()->isPulsing());

    tick(3);
    // Five steps finish all five stages. Every line shows 6.0s, which is five steps of 1,200 ms.
    QCOMPARE(statusLines(), QStringList(5, QStringLiteral("完成 Done · 6.0s")));
    for (const StageNode* node : m_view->nodes())
        QVERIFY(!node->dot()->isPulsing());
    QVERIFY(m_view->runButton()->isEnabled());
    QVERIFY(!m_view->abortButton()->isEnabled());
}

void TestWorkflowView::abort_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QStringList>("lines");
    // Aborting before any step leaves every stage pending. After two steps, the stage that was
    // running is marked failed while the finished one stays done.
    QTest::newRow("before the first tick") << 0 << QStringList(5, QStringLiteral("等待 Pending"));
    QTest::newRow("after the second tick")
        << 2 << QStringList{"完成 Done", "失败 Failed", "等待 Pending", "等待 Pending", "等待 Pending"};
}

void TestWorkflowView::abort()
{
    QFETCH(int, ticks);
    QFETCH(QStringList, lines);
    click(m_view->runButton());
    tick(ticks);
    click(m_view->abortButton());
    QCOMPARE(statusLines(), lines);
    QVERIFY(m_view->runButton()->isEnabled());
    QVERIFY(!m_view->abortButton()->isEnabled());
    QCOMPARE(m_pipeline->state().logs.last().text, QStringLiteral("用户中止执行。"));
    // The timer stopped: no later tick changes anything.
    QVERIFY(!m_pipeline->timerActive());
}

void TestWorkflowView::runningAgainResetsTheNodes()
{
    click(m_view->runButton());
    tick(5);
    // After five steps the run has ended, so the button is enabled again. This click starts a new
    // run, which resets every node and clears the log.
    click(m_view->runButton());
    QCOMPARE(statusLines(), QStringList(5, QStringLiteral("等待 Pending")));
    QVERIFY(m_pipeline->state().logs.isEmpty());
    // A click on the disabled button while running starts nothing.
    tick();
    // One step into the new run, the log holds exactly one entry, and this click must not add
    // another.
    click(m_view->runButton());
    QCOMPARE(m_pipeline->state().logs.size(), 1);
}

void TestWorkflowView::selectingAStage()
{
    // With no stage selected, the detail area is a hint label, recognised by its object name.
    QCOMPARE(m_view->detail()->objectName(), QStringLiteral("stageHint"));
    QCOMPARE(static_cast<QLabel*>(m_view->detail())->text(),
             QStringLiteral("点击上方管线节点查看阶段详情 — Select a stage node above to view details"));

    // Selecting the draft stage shows the review list and diff area with their empty notes, since
    // no comments or edits exist yet.
    click(m_view->node(QStringLiteral("draft")));
    QCOMPARE(m_pipeline->state().selectedStage, QStringLiteral("draft"));
    QVERIFY(m_view->node(QStringLiteral("draft"))->isSelected());
    QVERIFY(m_view->reviewList()->isVisible());
    QCOMPARE(m_view->reviewList()->emptyNote()->text(),
             QStringLiteral("暂无审校意见 — 运行管线并由 AI 审校后显示"));
    QVERIFY(m_view->diffText()->isVisible());
    QCOMPARE(m_view->diffText()->text(),
             QStringLiteral("暂无修订对比 — 采纳 AI 审校意见后在此显示原文与修订稿的差异"));

    click(m_view->node(QStringLiteral("topic")));
    QCOMPARE(m_pipeline->state().selectedStage, QStringLiteral("topic"));
    QVERIFY(!m_view->node(QStringLiteral("draft"))->isSelected());
    // Clicking the selected node clears the selection.
    click(m_view->node(QStringLiteral("topic")));
    QVERIFY(m_pipeline->state().selectedStage.isEmpty());
    QCOMPARE(m_view->detail()->objectName(), QStringLiteral("stageHint"));
}

void TestWorkflowView::reviewCards()
{
    // Comments are set straight on the store with no run needed. Only the third is marked edited,
    // which the badge shows.
    m_pipeline->selectStage(QStringLiteral("proofread"));
    m_pipeline->setComments(
        {{QStringLiteral("a"), QStringLiteral("删去重复的形容词")},
         {QStringLiteral("b"), QStringLiteral("第二段节奏偏慢")},
         {QStringLiteral("c"), QStringLiteral("对白加引号"), QStringLiteral("pending"), true}});
    ReviewList* list = m_view->reviewList();
    QVERIFY(!list->emptyNote()->isVisible());
    QCOMPARE(list->cards().size(), 3);
    QVERIFY(list->cards()[2]->findChild<QLabel*>(QStringLiteral("editedBadge")));
    QVERIFY(!list->cards()[0]->findChild<QLabel*>(QStringLiteral("editedBadge")));

    click(list->cards()[0]->button(QStringLiteral("accept")));
    click(list->cards()[1]->button(QStringLiteral("ignore")));
    // The store records each decision, and afterwards both cards have all three buttons disabled.
    QCOMPARE(m_pipeline->state().comments[0].status, QStringLiteral("accepted"));
    QCOMPARE(m_pipeline->state().comments[1].status, QStringLiteral("ignored"));
    QCOMPARE(list->cards()[0]->stateText(), QStringLiteral("已采纳 Accepted"));
    // An ignored card has no state text and is dimmed through a graphics effect instead.
    QCOMPARE(list->cards()[1]->stateText(), QString());
    QVERIFY(list->cards()[1]->graphicsEffect()); // drawn at half opacity
    for (ReviewCard* card : list->cards().mid(0, 2))
        for (const char* name : {"accept", "ignore", "edit"})
            QVERIFY(!card->button(QString::fromLatin1(name))->isEnabled());

    // Edit & Accept: the text area holds the text; Save & Accept stores the edit.
    click(list->cards()[2]->button(QStringLiteral("edit")));
    QPlainTextEdit* editor = list->cards()[2]->editor();
    QVERIFY(editor);
    QCOMPARE(editor->toPlainText(), QStringLiteral("对白加引号"));
    editor->selectAll();
    // A key event with Key_unknown and text types the string, replacing the selected text.
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QStringLiteral("对白统一用直角引号"),
                        Qt::NoModifier);
    click(list->cards()[2]->button(QStringLiteral("save")));
    // Saving stores the edited text with status modified and closes the editor.
    QCOMPARE(m_pipeline->state().comments[2], (ReviewComment{"c", "对白统一用直角引号", "modified", true}));
    QVERIFY(!list->cards()[2]->editor());
    QCOMPARE(list->cards()[2]->stateText(), QStringLiteral("已修改采纳 Edited"));
}

void TestWorkflowView::editingOneCardAtATime()
{
    m_pipeline->selectStage(QStringLiteral("proofread"));
    m_pipeline->setComments(
        {{QStringLiteral("a"), QStringLiteral("甲")}, {QStringLiteral("b"), QStringLiteral("乙")}});
    ReviewList* list = m_view->reviewList();
    click(list->cards()[0]->button(QStringLiteral("edit")));
    QTest::sendKeyEvent(QTest::Click, list->cards()[0]->editor(), Qt::Key_unknown, QStringLiteral("改"),
                        Qt::NoModifier);
    // Starting on the second card drops the first one's unsaved text.
    click(list->cards()[1]->button(QStringLiteral("edit")));
    // Only one card edits at a time, so opening the second editor closes the first.
    QVERIFY(!list->cards()[0]->editor());
    QVERIFY(list->cards()[1]->editor());
    click(list->cards()[1]->button(QStringLiteral("cancel")));
    QVERIFY(!list->cards()[1]->editor());
    click(list->cards()[0]->button(QStringLiteral("edit")));
    // The first card's typed text was dropped, so its editor starts again from the stored text,
    // and neither comment has changed status.
    QCOMPARE(list->cards()[0]->editor()->toPlainText(), QStringLiteral("甲"));
    QCOMPARE(m_pipeline->state().comments[0].status, QStringLiteral("pending"));
    QCOMPARE(m_pipeline->state().comments[1].status, QStringLiteral("pending"));
}

QTEST_MAIN(TestWorkflowView)
#include "tst_workflowview.moc"
