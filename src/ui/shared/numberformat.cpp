#include "ui/shared/numberformat.h"

#include <algorithm>
#include <cmath>

namespace NumberFormat {

QString grouped(qint64 value)
{
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString tenThousands(qint64 value)
{
    const qint64 units = value >= 0 ? (value + 5000) / 10000 : -((-value + 5000) / 10000);
    return QString::number(units) + QLatin1Char('w');
}

double progress(qint64 total, qint64 target)
{
    if (target <= 0)
        return 0;
    return std::min(100.0, double(total) / double(target) * 100.0);
}

QString percent(double value)
{
    // Round half up on the tenths (as a browser's toFixed does for exact halves); the
    // small bias absorbs binary representation error of values such as 0.25.
    const double tenths = std::floor(value * 10.0 + 0.5 + 1e-9);
    return QString::number(tenths / 10.0, 'f', 1) + QLatin1Char('%');
}

} // namespace NumberFormat
