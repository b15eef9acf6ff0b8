/*
 * Joins the prefix, the current time in base 36 and four random characters from a 36-character
 * table.
 */
#include "ids.h"

#include <QDateTime>
#include <QRandomGenerator>

QString makeId(const QString& prefix)
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString id = prefix + QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
    for (int i = 0; i < 4; ++i)
        id.append(QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]));
    return id;
}
