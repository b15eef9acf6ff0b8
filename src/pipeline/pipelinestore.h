#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

#include <functional>

// One stage of the writing pipeline.
struct PipelineStage
{
    QString id;
    QString name;
    QString status = QStringLiteral("pending"); // pending, running, done, failed
    QString duration;                           // "6.0s" once a run completed

    bool operator==(const PipelineStage&) const = default;
};

// One line of the run log.
struct PipelineLogEntry
{
    QString time; // HH:MM:SS, local wall-clock time
    QString stage;
    QString status;
    QString text;

    bool operator==(const PipelineLogEntry&) const = default;
};

// A proofreading suggestion on the review list.
struct ReviewComment
{
    QString id;
    QString text;
    QString status = QStringLiteral("pending"); // pending, accepted, ignored, modified
    bool edited = false;

    bool operator==(const ReviewComment&) const = default;
};

// The five-stage writing pipeline: a run steps through the stages on a
// 1,200 ms timer and writes a run log. Kept in memory only, one per program,
// independent of the open book.
class PipelineStore : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        QList<PipelineStage> stages = initialStages();
        QList<PipelineLogEntry> logs;
        QString selectedStage; // empty: none
        bool running = false;
        QList<ReviewComment> comments;
    };

    // Milliseconds on a steady clock, for the run's duration.
    using SteadyClock = std::function<qint64()>;
    // The wall-clock time written into the log.
    using WallClock = std::function<QTime()>;

    static constexpr int tickMs = 1200;
    static QList<PipelineStage> initialStages();

    explicit PipelineStore(QObject* parent = nullptr);

    const State& state() const { return m_state; }
    // Tests replace both clocks and drive the run with advance().
    void setClocks(SteadyClock steady, WallClock wall);
    bool timerActive() const { return m_timer.isActive(); }

    void selectStage(const QString& id);
    void runPipeline();
    void abortPipeline();
    void acceptComment(const QString& id);
    void ignoreComment(const QString& id);
    void modifyComment(const QString& id, const QString& text);
    // Replaces the review list (nothing in the program produces comments yet).
    void setComments(QList<ReviewComment> comments);
    // One step of a run; the run timer calls it every 1,200 ms.
    void advance();

Q_SIGNALS:
    void changed();

private:
    void log(const QString& stage, const QString& status, const QString& text);
    ReviewComment* findComment(const QString& id);

    State m_state;
    QTimer m_timer;
    SteadyClock m_steady;
    WallClock m_wall;
    qint64 m_startedAt = 0;
    int m_step = 0;
};
