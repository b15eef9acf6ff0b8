#include "ui/explorer/explorerformat.h"

#include "ui/shared/numberformat.h"

namespace ExplorerFormat {

namespace {

// `value` / `unit` with one decimal, the tenths rounded half up.
QString oneDecimal(qint64 value, qint64 unit)
{
    const qint64 tenths = (value * 10 + unit / 2) / unit;
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

// Above this the store clamps anyway; it keeps the parse from overflowing.
constexpr qint64 largestTarget = 9'000'000'000'000'000;

} // namespace

QString rowWords(qint64 words)
{
    if (words < 1000)
        return QString::number(words);
    return oneDecimal(words, 1000) + QLatin1Char('k');
}

QString progressFigures(qint64 total, qint64 target)
{
    QString text = oneDecimal(std::max<qint64>(total, 0), 10000) + QStringLiteral("w ");
    if (target > 0)
        text += QStringLiteral("/ ") + NumberFormat::tenThousands(target);
    return text;
}

qint64 targetFromAnswer(const QString& answer)
{
    qint64 value = 0;
    for (const QChar c : answer) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        const int digit = c.unicode() - '0';
        if (value > (largestTarget - digit) / 10)
            return largestTarget;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace ExplorerFormat
