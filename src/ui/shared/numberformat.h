#pragma once

#include <QString>
#include <QtGlobal>

// Number texts of the status bar.
namespace NumberFormat {

// 12345 → "12,345".
QString grouped(qint64 value);
// A word target in units of ten thousand (万), rounded half up: 300000 → "30w", 15000 → "2w".
QString tenThousands(qint64 value);
// min(100, total / target × 100), or 0 without a target.
double progress(qint64 total, qint64 target);
// One decimal and "%", halves rounded up: 41.152 → "41.2%".
QString percent(double value);

} // namespace NumberFormat
