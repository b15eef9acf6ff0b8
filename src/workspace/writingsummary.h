#pragma once

#include <QDate>
#include <QMap>
#include <QString>

#include "writingstats.h"

// The figures the statistics view shows, worked out from the days.
struct WritingSummary
{
    // Days in a row meeting the daily target (any writing without one):
    // ending today, or yesterday while today does not meet it yet.
    int currentStreak = 0;
    int longestStreak = 0;
    // Over the chosen range: words of author and assistant, active days and minutes.
    qint64 author = 0;
    qint64 ai = 0;
    int activeDays = 0;
    qint64 minutes = 0;
    double perActiveDay = 0;  // words
    double perActiveHour = 0; // words
    // Words a day over the last seven days, today included.
    double weekPace = 0;
};

// Whether `day` counts for a streak.
bool meetsTarget(const DayStats& day, qint64 dailyTarget);
WritingSummary summarize(const QMap<QDate, DayStats>& days, const QDate& today, int rangeDays,
                         qint64 dailyTarget);
// When the book reaches its target at the pace of the last seven days:
// "按近 7 天速度，约 {n} 天后达到目标 {target} 字", or why it cannot be told.
QString projectionText(const WritingSummary& summary, qint64 totalWords, qint64 targetWords);
