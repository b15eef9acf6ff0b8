#include "importtext.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <algorithm>

#include "workspace/doctext.h"
#include "workspace/legacyencoding.h"

namespace {

constexpr qsizetype detectLimit = 64 * 1024;

bool isUtf8(QByteArrayView bytes)
{
    // A decoder reports errors only once the text is actually decoded.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// How much of `sample` read in one byte order looks like text: characters of
// Chinese, Japanese and Korean, their punctuation, ASCII and line breaks.
int plausibleUnits(QByteArrayView sample, bool littleEndian)
{
    int score = 0;
    for (qsizetype i = 0; i + 1 < sample.size(); i += 2) {
        const uchar a = uchar(sample[i]), b = uchar(sample[i + 1]);
        const char16_t unit = littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
        if ((unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3000 && unit <= 0x30FF) ||
            (unit >= 0xFF00 && unit <= 0xFFEF) || (unit >= 0xAC00 && unit <= 0xD7A3) ||
            (unit >= 0x20 && unit < 0x7F) || unit == u'\n' || unit == u'\r' || unit == u'\t')
            ++score;
    }
    return score;
}

// Text of UTF-16 without a byte-order mark: the byte order in which more of it reads as text.
QString utf16Order(QByteArrayView bytes)
{
    const QByteArrayView sample = bytes.first(std::min(bytes.size(), detectLimit));
    return plausibleUnits(sample, true) >= plausibleUnits(sample, false) ? QStringLiteral("UTF-16LE")
                                                                         : QStringLiteral("UTF-16BE");
}

} // namespace

QString detectImportEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    if (bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("UTF-16LE");
    if (bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16BE");
    if (bytes.contains('\0'))
        return utf16Order(bytes);
    if (isUtf8(bytes))
        return QStringLiteral("UTF-8");
    const LegacyReading legacy = readLegacyEncoding(bytes);
    if (!legacy.encoding.isEmpty() && legacy.text)
        return legacy.encoding;
    // Chinese web fiction not in Unicode is almost always GBK, which GB18030 covers.
    return QStringLiteral("GB18030");
}

ImportText readImportText(QByteArrayView bytes, const QString& encoding)
{
    ImportText out;
    out.encoding = encoding.isEmpty() ? detectImportEncoding(bytes) : encoding;
    std::optional<QString> text;
    if (out.encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0) {
        // Qt's decoder is the fastest for the common case.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString decoded = decoder.decode(bytes);
        if (!decoder.hasError())
            text = std::move(decoded);
    } else {
        text = decodeFrom(bytes, out.encoding.toLatin1().constData());
    }
    if (text) {
        if (text->startsWith(QChar(0xFEFF)))
            text->remove(0, 1);
        *text = normalizeLineEndings(std::move(*text));
        if (text->isNull())
            *text = QLatin1String("");
    }
    out.text = std::move(text);
    return out;
}

QStringList importEncodings()
{
    return {QStringLiteral("UTF-8"), QStringLiteral("GB18030"), QStringLiteral("Big5"),
            QStringLiteral("UTF-16LE"), QStringLiteral("UTF-16BE")};
}

bool isKnownEncoding(const QString& name)
{
    if (name.isEmpty())
        return false;
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.toLatin1().constData(), &error);
    if (converter)
        ucnv_close(converter);
    return U_SUCCESS(error) && converter;
}
