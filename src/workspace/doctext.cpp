#include "doctext.h"

#include <QStringDecoder>

#include <array>
#include <optional>

#include "legacyencoding.h"

namespace {

// A stateless decoder reports a sequence cut off at the end as an error.
std::optional<QString> decodeClean(QStringDecoder decoder, QByteArrayView bytes)
{
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

DecodedText withEndings(QString text, TextForm form, QString encoding = {})
{
    LineEnding ending = LineEnding::Lf;
    if (text.contains(u'\r')) { // most files have none: nothing to look at twice
        ending = lineEndingOf(text);
        text = normalizeLineEndings(std::move(text));
    }
    // Decoding reserves room for one character per byte: Chinese text uses a
    // third of it. A whole book's texts are kept, so give the rest back (a
    // shrink in place, no copy).
    text.squeeze();
    return {std::move(text), form, std::move(encoding), ending};
}

} // namespace

DecodedText decodeBookText(QByteArrayView bytes)
{
    if (bytes.contains('\0'))
        return {QString(), TextForm::Binary, QString(), LineEnding::Lf};
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Most files are clean UTF-8: the plain decoding is the fastest, and it
    // proves the bytes clean when it put no replacement character in.
    if (QString text = QString::fromUtf8(bytes); !text.contains(QChar::ReplacementCharacter))
        return withEndings(text.isNull() ? QString(QLatin1String("")) : std::move(text), TextForm::Utf8);
    // The mark is dropped above, once; a second one is text.
    const auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    if (auto utf8 = decodeClean(QStringDecoder(QStringConverter::Utf8, flags), bytes)) {
        if (utf8->isNull())
            *utf8 = QLatin1String(""); // an empty file is empty text, not "no text"
        return withEndings(std::move(*utf8), TextForm::Utf8);
    }
    // A short text fits several encodings: without a confident answer it is
    // not taken as any of them.
    LegacyReading legacy = readLegacyEncoding(bytes);
    if (legacy.confident && legacy.text)
        return withEndings(std::move(*legacy.text), TextForm::Legacy, std::move(legacy.encoding));
    return withEndings(QString::fromUtf8(bytes), TextForm::Malformed);
}

LineEnding lineEndingOf(QStringView text)
{
    std::array<qsizetype, 3> counts{}; // by LineEnding
    std::optional<LineEnding> first;
    for (qsizetype i = 0; i < text.size(); ++i) {
        LineEnding found;
        if (text[i] == u'\n') {
            found = LineEnding::Lf;
        } else if (text[i] == u'\r') {
            const bool pair = i + 1 < text.size() && text[i + 1] == u'\n';
            found = pair ? LineEnding::CrLf : LineEnding::Cr;
            i += pair ? 1 : 0;
        } else {
            continue;
        }
        ++counts[std::size_t(found)];
        if (!first)
            first = found;
    }
    if (!first)
        return LineEnding::Lf;
    LineEnding most = *first;
    for (const LineEnding e : {LineEnding::Lf, LineEnding::CrLf, LineEnding::Cr})
        if (counts[std::size_t(e)] > counts[std::size_t(most)])
            most = e;
    return most;
}

QString normalizeLineEndings(QString text)
{
    if (!text.contains(u'\r'))
        return text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString withLineEnding(QString text, LineEnding ending)
{
    text = normalizeLineEndings(std::move(text));
    switch (ending) {
    case LineEnding::Lf:
        break;
    case LineEnding::CrLf:
        text.replace(u'\n', QLatin1String("\r\n"));
        break;
    case LineEnding::Cr:
        text.replace(u'\n', u'\r');
        break;
    }
    return text;
}
