#include "doctext.h"

#include <QStringDecoder>

#include <optional>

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

} // namespace

DecodedText decodeBookText(QByteArrayView bytes)
{
    if (bytes.contains('\0'))
        return {QString(), TextForm::Binary};
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // The mark is dropped above, once; a second one is text.
    const auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    if (auto utf8 = decodeClean(QStringDecoder(QStringConverter::Utf8, flags), bytes)) {
        if (utf8->isNull())
            *utf8 = QLatin1String(""); // an empty file is empty text, not "no text"
        return {std::move(*utf8), TextForm::Utf8};
    }
    // GB18030 comes from ICU; without it such files stay read-only.
    if (auto gb = decodeClean(QStringDecoder("GB18030", flags), bytes))
        return {std::move(*gb), TextForm::Gb18030};
    return {QString::fromUtf8(bytes), TextForm::Malformed};
}
