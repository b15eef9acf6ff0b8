/*
 * Runs the five-stage writing pipeline as a timed simulation. runPipeline resets the stages, log
 * and comments, then starts a timer whose every tick calls advance, which marks earlier stages
 * done, marks the current one running and logs it. After the last tick every stage gets the run's
 * total elapsed time, a summary line is logged and running is cleared. Every change emits
 * changed() so views re-read state(). Durations and log timestamps come from the replaceable
 * m_steady and m_wall function objects, not from the system clocks directly.
 */
#include "pipelinestore.h"

#include <QElapsedTimer>

namespace {

// Stage name for the whole-run log lines written on completion and on abort.
const QString pipelineName = QStringLiteral("管线 Pipeline");

} // namespace

// A fresh list, every stage pending with no duration; this order is the run order that advance
// walks by index.
QList<PipelineStage> PipelineStore::initialStages()
{
    return {
        {QStringLiteral("topic"), QStringLiteral("选题 (Topic)"), QStringLiteral("pending"), QString()},
        {QStringLiteral("outline"), QStringLiteral("大纲 (Outline)"), QStringLiteral("pending"), QString()},
        {QStringLiteral("draft"), QStringLiteral("撰写 (Draft)"), QStringLiteral("pending"), QString()},
        {QStringLiteral("proofread"), QStringLiteral("审校 (Proofread)"), QStringLiteral("pending"),
         QString()},
        {QStringLiteral("publish"), QStringLiteral("终稿 (Publish)"), QStringLiteral("pending"), QString()},
    };
}

PipelineStore::PipelineStore(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(tickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PipelineStore::advance);
    // shared_ptr so the lambda, which std::function copies, keeps one QElapsedTimer started at
    // construction.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_steady = [started] { return started->elapsed(); };
    m_wall = [] { return QTime::currentTime(); };
}

void PipelineStore::setClocks(SteadyClock steady, WallClock wall)
{
    m_steady = std::move(steady);
    m_wall = std::move(wall);
}

void PipelineStore::selectStage(const QString& id)
{
    // Selecting the stage that is already selected emits nothing.
    if (m_state.selectedStage == id)
        return;
    m_state.selectedStage = id;
    Q_EMIT changed();
}

void PipelineStore::runPipeline()
{
    // A second run while one is active is ignored, so m_step is never reset mid-run.
    if (m_state.running)
        return;
    m_state.stages = initialStages();
    m_state.logs.clear();
    m_state.comments.clear();
    m_state.running = true;
    // With m_step 0 the first tick, after tickMs, marks stage 0 running; until then every stage
    // stays pending.
    m_startedAt = m_steady();
    m_step = 0;
    m_timer.start();
    Q_EMIT changed();
}

void PipelineStore::advance()
{
    // Ignores a timeout already queued when an abort came, or a manual call with no run active.
    if (!m_state.running)
        return;
    const int count = int(m_state.stages.size());
    // E.g. with five stages, the third tick (m_step 2) marks stages 0 and 1 done, stage 2 running,
    // and logs "3/5".
    for (int i = 0; i < m_step; ++i)
        m_state.stages[i].status = QStringLiteral("done");
    m_state.stages[m_step].status = QStringLiteral("running");
    log(m_state.stages[m_step].name, QStringLiteral("running"),
        QStringLiteral("开始执行阶段 %1/%2…").arg(m_step + 1).arg(count));
    ++m_step;
    // On the fifth tick the last stage is running only briefly: all stages become done with the
    // same duration, the whole run's elapsed time, e.g. 6012 ms gives "6.0s".
    if (m_step == count) {
        m_timer.stop();
        const QString seconds = QString::number(double(m_steady() - m_startedAt) / 1000.0, 'f', 1);
        for (PipelineStage& stage : m_state.stages) {
            stage.status = QStringLiteral("done");
            stage.duration = seconds + QStringLiteral("s");
        }
        log(pipelineName, QStringLiteral("done"),
            QStringLiteral("全部阶段执行完成，用时 %1s。").arg(seconds));
        m_state.running = false;
    }
    Q_EMIT changed();
}

void PipelineStore::abortPipeline()
{
    // There is no running check: when idle this still appends the abort log line and emits
    // changed(); only a running stage becomes failed.
    m_timer.stop();
    m_state.running = false;
    for (PipelineStage& stage : m_state.stages)
        if (stage.status == QLatin1String("running"))
            stage.status = QStringLiteral("failed");
    log(pipelineName, QStringLiteral("failed"), QStringLiteral("用户中止执行。"));
    Q_EMIT changed();
}

void PipelineStore::log(const QString& stage, const QString& status, const QString& text)
{
    m_state.logs.append({m_wall().toString(QStringLiteral("HH:mm:ss")), stage, status, text});
}

// Returns a pointer into m_state.comments, the first match for duplicate ids, valid until that
// list changes.
ReviewComment* PipelineStore::findComment(const QString& id)
{
    for (ReviewComment& c : m_state.comments)
        if (c.id == id)
            return &c;
    return nullptr;
}

// An unknown id changes nothing and emits nothing, as in ignoreComment and modifyComment.
void PipelineStore::acceptComment(const QString& id)
{
    if (ReviewComment* c = findComment(id)) {
        c->status = QStringLiteral("accepted");
        Q_EMIT changed();
    }
}

void PipelineStore::ignoreComment(const QString& id)
{
    if (ReviewComment* c = findComment(id)) {
        c->status = QStringLiteral("ignored");
        Q_EMIT changed();
    }
}

void PipelineStore::modifyComment(const QString& id, const QString& text)
{
    if (ReviewComment* c = findComment(id)) {
        c->text = text;
        c->status = QStringLiteral("modified");
        Q_EMIT changed();
    }
}

void PipelineStore::setComments(QList<ReviewComment> comments)
{
    m_state.comments = std::move(comments);
    Q_EMIT changed();
}
