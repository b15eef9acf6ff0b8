/*
 * Derives the statistics view's figures from the per-day map: streaks, totals over a chosen range,
 * rates and a seven-day pace. It also produces a text estimating when the book reaches its word
 * target. The functions keep no state; the caller supplies the map, today's date and the target.
 */
#include "writingsummary.h"

#include <QLocale>

#include <cmath>

namespace {

// A fixed English locale gives comma grouping whatever the system locale, so 12345 becomes
// "12,345".
QString grouped(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

} // namespace

// With a target, a day counts when author plus assistant words reach it; without one, any activity
// counts.
bool meetsTarget(const DayStats& day, qint64 dailyTarget)
{
    return dailyTarget > 0 ? day.words() >= dailyTarget : day.active();
}

WritingSummary summarize(const QMap<QDate, DayStats>& days, const QDate& today, int rangeDays,
                         qint64 dailyTarget)
{
    WritingSummary s;
    // Longest: runs of consecutive days in the record.
    int run = 0;
    QDate previous;
    // Days absent from the map are never visited, so the adjacency check restarts the run: meeting
    // days on the 1st, 2nd and 4th give runs of 1, 2 and 1.
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        if (!meetsTarget(*it, dailyTarget)) {
            run = 0;
            continue;
        }
        run = previous.isValid() && previous.addDays(1) == it.key() && run > 0 ? run + 1 : 1;
        previous = it.key();
        s.longestStreak = std::max(s.longestStreak, run);
    }
    // Current: back from today; a today not yet met does not break it.
    QDate d = today;
    // A day missing from the map reads as a default DayStats, which never meets the target.
    if (!meetsTarget(days.value(d), dailyTarget))
        d = d.addDays(-1);
    while (meetsTarget(days.value(d), dailyTarget)) {
        ++s.currentStreak;
        d = d.addDays(-1);
    }
    // The range ends today and spans rangeDays days, so 7 covers today-6 through today.
    const QDate first = today.addDays(1 - rangeDays);
    for (auto it = days.lowerBound(first); it != days.cend() && it.key() <= today; ++it) {
        s.author += it->author;
        s.ai += it->ai;
        s.minutes += it->minutes;
        if (it->active())
            ++s.activeDays;
    }
    const qint64 words = s.author + s.ai;
    s.perActiveDay = s.activeDays > 0 ? double(words) / s.activeDays : 0;
    // Example: 1200 words over 90 minutes give 800 words an hour.
    s.perActiveHour = s.minutes > 0 ? double(words) * 60.0 / double(s.minutes) : 0;
    qint64 week = 0;
    for (auto it = days.lowerBound(today.addDays(-6)); it != days.cend() && it.key() <= today; ++it)
        week += it->words();
    s.weekPace = double(week) / 7.0;
    return s;
}

QString projectionText(const WritingSummary& summary, qint64 totalWords, qint64 targetWords)
{
    if (targetWords <= 0)
        return QStringLiteral("未设置目标字数 No target set");
    if (totalWords >= targetWords)
        return QStringLiteral("已达到目标 %1 字 Target reached").arg(grouped(targetWords));
    if (summary.weekPace <= 0)
        return QStringLiteral("近 7 天没有新增字数，无法估算 No new words in the last 7 days");
    // Example: 10000 words left at 300 a day give ceil(33.3) = 34 days.
    const qint64 n = qint64(std::ceil(double(targetWords - totalWords) / summary.weekPace));
    return QStringLiteral("按近 7 天速度，约 %1 天后达到目标 %2 字").arg(grouped(n), grouped(targetWords));
}
