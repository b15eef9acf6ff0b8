#pragma once

#include <QList>

// Which states of one chapter survive pruning at `nowMs`, given their times
// (ms since 1970) newest first: every state of the last 24 hours, the newest
// of each UTC day for 30 days, and the newest of each week before that.
QList<bool> statesToKeep(const QList<qint64>& timesNewestFirst, qint64 nowMs);
