#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

// One streamed chat-completions chunk: a choice with `delta` and, when given,
// its finish reason, as a service writes it in a server-sent event.
inline QByteArray streamChunk(nlohmann::ordered_json delta, const char* finish = nullptr)
{
    nlohmann::ordered_json choice;
    choice["index"] = 0;
    choice["delta"] = std::move(delta);
    choice["finish_reason"] = finish ? nlohmann::ordered_json(finish) : nlohmann::ordered_json(nullptr);
    nlohmann::ordered_json chunk;
    chunk["choices"] = nlohmann::ordered_json::array({choice});
    return QByteArray::fromStdString(chunk.dump());
}
