#pragma once

#include <QString>
#include <QtGlobal>

// How long ago `thenMs` was at `nowMs`: "刚刚 just now", "N 分钟前", "N 小时前"
// or "N 天前", in whole units.
QString relativeTime(qint64 nowMs, qint64 thenMs);
