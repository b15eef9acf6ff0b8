// extractJsonStringField on arbitrary text, and the incremental reader of the
// live edit preview against it: after every delta both must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "assistant/jsonfield.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QString field = data[0] % 2 ? QStringLiteral("path") : QStringLiteral("content");
    const size_t step = 1 + data[1] % 16;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    JsonStringFieldReader reader(field);
    for (qsizetype at = 0; at < text.size();) {
        at = std::min<qsizetype>(text.size(), at + qsizetype(step));
        reader.update(QStringView(text).left(at));
        if (reader.value() != extractJsonStringField(QStringView(text).left(at), field))
            std::abort();
    }
    (void)extractJsonStringField(text, QStringLiteral("\"x"));
    return 0;
}
