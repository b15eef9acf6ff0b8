#include "legacyencoding.h"

#include <QByteArray>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// The detector's confidence (0 to 100) from which a guess is taken. Texts of
// a dozen characters or more in GB18030, Big5, Shift_JIS or EUC-KR score 90
// to 100; ten characters or fewer score 10.
constexpr int confidentFrom = 50;

// The detector reads this much; a chapter's first 64 KiB say as much about its
// encoding as the whole of it.
constexpr qsizetype detectLimit = 64 * 1024;

struct DetectorClose
{
    void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};
struct ConverterClose
{
    void operator()(UConverter* c) const { ucnv_close(c); }
};

bool isUnicodeForm(const char* name)
{
    // UTF-8 was ruled out before, and UTF-16/32 text holds NUL bytes.
    return qstrncmp(name, "UTF-", 4) == 0;
}

// The multi-byte encodings of Chinese, Japanese and Korean text, whose
// detectors count the characters they recognise, so that a short text scores
// low. The single-byte detectors (Latin, Cyrillic, Greek …) guess from letter
// pairs and give two Big5 characters 60 as Norwegian Latin-1: a guess of
// theirs is never taken.
bool isCjkEncoding(const char* name)
{
    for (const char* cjk : {"GB18030", "Big5", "Shift_JIS", "EUC-JP", "EUC-KR"})
        if (qstrcmp(name, cjk) == 0)
            return true;
    return false;
}

} // namespace

std::optional<QString> decodeFrom(QByteArrayView bytes, const char* encoding)
{
    if (bytes.size() > std::numeric_limits<int32_t>::max() / 2)
        return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterClose> converter(ucnv_open(encoding, &error));
    if (U_FAILURE(error))
        return std::nullopt;
    // Stop at the first invalid or unmapped sequence instead of substituting:
    // text with substitutes must never be written back.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    // A byte gives at most one UTF-16 unit in these encodings (GB18030's four
    // bytes give two at most); twice the bytes is room to spare.
    QString text(bytes.size() * 2 + 1, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                         int32_t(text.size()), bytes.data(), int32_t(bytes.size()), &error);
    if (U_FAILURE(error))
        return std::nullopt;
    text.truncate(length);
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

LegacyReading readLegacyEncoding(QByteArrayView bytes)
{
    LegacyReading reading;
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorClose> detector(ucsdet_open(&error));
    if (U_FAILURE(error))
        return reading;
    const QByteArrayView sample = bytes.first(std::min(bytes.size(), detectLimit));
    ucsdet_setText(detector.get(), sample.data(), int32_t(sample.size()), &error);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &error);
    if (U_FAILURE(error))
        return reading;
    // Matches come best first.
    int best = -1;
    bool cjk = false;
    int runnerUp = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &error);
        const int confidence = ucsdet_getConfidence(matches[i], &error);
        if (U_FAILURE(error))
            return LegacyReading{};
        if (isUnicodeForm(name))
            continue;
        if (best < 0) {
            best = confidence;
            cjk = isCjkEncoding(name);
            reading.encoding = QString::fromLatin1(name);
        } else {
            runnerUp = confidence;
            break;
        }
    }
    if (best < 0)
        return reading;
    reading.confident = cjk && best >= confidentFrom && best > runnerUp;
    reading.text = decodeFrom(bytes, reading.encoding.toLatin1().constData());
    return reading;
}
