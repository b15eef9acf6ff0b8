// Feeds arbitrary bytes, cut into chunks chosen by the input, through the SSE
// decoder, the chunk parser and the tool-call assembly of a chat stream.
#include <cstddef>
#include <cstdint>

#include <QByteArrayView>

#include "assistant/chatstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the chunk length, so boundaries land everywhere.
    const size_t step = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    qsizetype events = 0;
    ChatStreamReader reader([&](const AgentEvent& e) { events += e.delta.size() + e.content.size() + 1; });
    Status status;
    for (size_t at = 0; at < length && status.ok(); at += step)
        status = reader.feed(QByteArrayView(bytes + at, qsizetype(std::min(step, length - at))));
    if (status.ok())
        (void)reader.finish();
    return 0;
}
