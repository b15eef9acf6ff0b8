/*
 * Writes the stats document as literal JSON text so tests start from exact bytes.
 */
#include "statsyear.h"

#include <QStringList>

QByteArray yearOfWritingJson(const QDate& today)
{
    QStringList days;
    for (int back = 364; back >= 0; --back) {
        // Skips back = 0, 7, …, 364, which is 53 days, leaving 365 − 53 = 312.
        if (back % 7 == 0)
            continue;
        days.append(QStringLiteral("    \"%1\": {\"author\": 1000, \"ai\": 200, \"minutes\": 60}")
                        .arg(today.addDays(-back).toString(Qt::ISODate)));
    }
    return QStringLiteral("{\n  \"dailyTarget\": 0,\n  \"days\": {\n%1\n  },\n"
                          "  \"chapters\": {\n"
                          "    \"第1章.md\": {\"words\": 10, \"ai\": 5, \"edited\": 1773460800000},\n"
                          "    \"第2章.md\": {\"words\": 99, \"ai\": 10, \"edited\": 1773460800000}\n"
                          "  }\n}")
        .arg(days.join(QStringLiteral(",\n")))
        .toUtf8();
}
