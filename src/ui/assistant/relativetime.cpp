/*
 * Picks the first unit whose limit the gap falls under and truncates by integer division: 119 999
 * ms shows 1 minute and 7 199 999 ms shows 1 hour. A negative gap counts as just now.
 */
#include "ui/assistant/relativetime.h"

QString relativeTime(qint64 nowMs, qint64 thenMs)
{
    const qint64 ago = nowMs - thenMs;
    if (ago < 60000)
        return QStringLiteral("刚刚 just now");
    if (ago < 3600000)
        return QString::number(ago / 60000) + QStringLiteral(" 分钟前");
    if (ago < 86400000)
        return QString::number(ago / 3600000) + QStringLiteral(" 小时前");
    return QString::number(ago / 86400000) + QStringLiteral(" 天前");
}
