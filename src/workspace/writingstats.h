#pragma once

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class FileOps;

// What one local calendar day of writing holds.
struct DayStats
{
    qint64 author = 0; // net words the author typed (deleting subtracts)
    qint64 ai = 0;     // net words of the assistant's writes the author kept
    int minutes = 0;   // minutes with at least one keystroke or kept write

    qint64 words() const { return author + ai; }
    bool active() const { return minutes > 0 || author != 0 || ai != 0; }
    bool operator==(const DayStats&) const = default;
};

// What is known of one chapter's current text.
struct ChapterStats
{
    qint64 words = 0;  // the count when the program last saw the text change
    double ai = 0;     // of those, the words that came from kept assistant writes
    qint64 edited = 0; // last change by the program, ms since 1970; 0: never seen
};

// The assistant's words a proposal brought into the book, as the author
// settled it: all of them when kept, those of the kept hunks when partly
// kept, none when reverted.
struct AiCredit
{
    qint64 delta = 0;       // words of the kept new text minus those it replaced
    qint64 added = 0;       // words of the kept new text
    qint64 removed = 0;     // words of the old text it replaced
    qint64 wordsBefore = 0; // the chapter's words before the write

    bool isEmpty() const { return delta == 0 && added == 0 && removed == 0; }
};

// The book's writing statistics, kept in `.zentora/stats.json`: per local
// day the author's and the assistant's words and the active minutes, per
// chapter the share of its text the assistant wrote, and the daily target.
// Written 500 ms after the last change, like the project record, and at once
// when the book is left or the program ends.
class WritingStats : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit WritingStats(const FileOps& files, QObject* parent = nullptr);
    ~WritingStats() override;

    // Tests replace the clock; days are the clock's local calendar days.
    void setClock(Clock clock);
    QDate today() const;

    // Switches to the book at `folder` (empty: none), writing what is pending
    // for the previous one first. A damaged file is set aside, never fatal.
    void loadBook(const QString& folder);
    const QString& book() const { return m_book; }
    // Writes a pending change now.
    void flushNow();

    // The author's edit of the chapter at `path`: `removed` words went, `added`
    // came, and the chapter now counts `wordsAfter`. On the keystroke path.
    void recordTyping(const QString& path, qsizetype removed, qsizetype added, qsizetype wordsAfter);
    // A write other than the author's typing (the assistant's, a revert, a
    // restore) left the chapter at `words`; it counts for no one until kept.
    void recordRewrite(const QString& path, qsizetype words);
    // Proposal `id` of the chapter `path`, which now counts `chapterWords`,
    // brings `credit` into the book; what it brought before is taken back
    // from the day it was counted on.
    void setProposalCredit(const QString& id, const QString& path, const AiCredit& credit,
                           qsizetype chapterWords);
    // `from` and everything below it now lie at `to` (a new name, the trash).
    void entryMoved(const QString& from, const QString& to);

    // Words a day the author means to write; 0: none.
    qint64 dailyTarget() const { return m_dailyTarget; }
    void setDailyTarget(qint64 words);

    const QMap<QDate, DayStats>& days() const { return m_days; }
    DayStats day(const QDate& date) const { return m_days.value(date); }
    // By absolute path.
    const QHash<QString, ChapterStats>& chapters() const { return m_chapters; }
    std::optional<ChapterStats> chapter(const QString& path) const;

Q_SIGNALS:
    // Any figure changed; views showing them redraw.
    void changed();

private:
    struct ProposalCredit
    {
        QDate day;
        QString path;
        AiCredit credit;
    };

    // The day `ms` falls on; cached, since the keystroke path asks every time.
    QDate dayOf(qint64 ms);
    void markActive(qint64 ms, DayStats& day);
    // Something changed: written once the delay has passed without a change.
    void touch();
    void write();
    void clear();
    QString statsFile() const;
    void read();

    const FileOps& m_files;
    Clock m_clock;
    QString m_book;
    QString m_ownFolder; // the book's `.zentora/`
    QMap<QDate, DayStats> m_days;
    QHash<QString, ChapterStats> m_chapters;
    QHash<QString, ProposalCredit> m_proposals;
    qint64 m_dailyTarget = 0;
    qint64 m_lastMinute = -1; // the last minute counted active, minutes since 1970
    QDate m_cachedDay;
    qint64 m_dayStart = 0;
    qint64 m_dayEnd = 0;
    QTimer m_writeTimer;
    QElapsedTimer m_sinceChange; // since the last change (a steady clock, not the day's)
};
