/*
 * Puts each state older than a day into a bucket, its UTC day when under 30 days old and its week
 * otherwise, and keeps only the first state met in each bucket, which is the newest since the
 * input runs newest first.
 */
#include "historyprune.h"

#include <QSet>

namespace {

constexpr qint64 hourMs = 3600 * 1000;
constexpr qint64 dayMs = 24 * hourMs;
constexpr qint64 weekMs = 7 * dayMs;

qint64 floorDiv(qint64 a, qint64 b)
{
    // Rounds towards negative infinity: floorDiv(-1, 10) is -1 where -1 / 10 gives 0, so times
    // before 1970 still fall in their own day or week.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

QList<bool> statesToKeep(const QList<qint64>& timesNewestFirst, qint64 nowMs)
{
    QList<bool> keep;
    keep.reserve(timesNewestFirst.size());
    // Buckets already holding a newer state; days and weeks are told apart by sign.
    QSet<qint64> taken;
    for (const qint64 t : timesNewestFirst) {
        const qint64 age = nowMs - t;
        if (age < dayMs) {
            keep.append(true);
            continue;
        }
        // Days become even numbers and weeks odd ones, so day 5 (bucket 10) and week 5 (bucket 11)
        // never collide in one set.
        const qint64 bucket = age < 30 * dayMs ? floorDiv(t, dayMs) * 2 : floorDiv(t, weekMs) * 2 + 1;
        // A bucket's first state is kept, and every later, older state in it is dropped.
        keep.append(!taken.contains(bucket));
        taken.insert(bucket);
    }
    return keep;
}
