/*
 * Turns the bytes of one streamed chat-completions response into AgentEvents and a final list of
 * tool calls. feed passes the bytes to the SSE decoder, and dispatch parses each event into a
 * ChatChunk and applies it. Text and reasoning pieces are emitted and accumulated, and tool-call
 * deltas are merged into m_pending by key. finish must come after the last feed: it flushes the
 * decoder, checks a body that never produced an event for a service error object, and only then
 * emits the completed calls. The first failure is kept in m_error, and every later feed or finish
 * returns it again.
 */
#include "chatstream.h"

namespace {

const QString idMissing = QStringLiteral("Expected 'id' to be a string.");
const QString nameMissing = QStringLiteral("Expected 'function.name' to be a string.");
const QString noFinishReason = QStringLiteral("Response stream ended without a finish reason.");
const QString editFileName = QStringLiteral("edit_file");
// Error objects are short; a longer body without events is not read as one.
constexpr qsizetype maxErrorBody = 64 * 1024;

} // namespace

FinishReason finishReasonOf(const QString& reason)
{
    if (reason == u"stop")
        return FinishReason::Stop;
    if (reason == u"length")
        return FinishReason::Length;
    if (reason == u"content_filter")
        return FinishReason::ContentFilter;
    // function_call also counts as a tool-call finish; any unknown reason maps to Other.
    if (reason == u"tool_calls" || reason == u"function_call")
        return FinishReason::ToolCalls;
    return FinishReason::Other;
}

ChatStreamReader::ChatStreamReader(std::function<void(const AgentEvent&)> emit) : m_emit(std::move(emit)) {}

ChatStreamReader::~ChatStreamReader() = default;

Status ChatStreamReader::feed(QByteArrayView bytes)
{
    if (m_error)
        return Status::failure(*m_error);
    if (m_keepRaw) {
        // Raw bytes are kept only while the total stays within 64 KiB. For example, 60 KiB then 8
        // KiB makes 68 KiB, so the buffer is dropped and keeping stops for the rest of the body.
        m_keepRaw = m_raw.size() + bytes.size() <= maxErrorBody;
        if (m_keepRaw)
            m_raw.append(bytes);
        else
            m_raw.clear();
    }
    m_events.clear();
    m_decoder.feed(bytes, m_events);
    return dispatch();
}

Status ChatStreamReader::dispatch()
{
    // Any decoded event shows the body is a real stream, so the raw copy is no longer needed.
    if (!m_events.isEmpty()) {
        m_keepRaw = false;
        m_raw.clear();
    }
    for (const QByteArray& data : std::as_const(m_events)) {
        const ChatChunk chunk = parseChatChunk(data);
        // An Error chunk fails the run in the same way as a failing apply.
        Status applied = chunk.kind == ChatChunk::Error ? Status::failure(chunk.error) : apply(chunk);
        if (!applied) {
            m_error = applied.error();
            return applied;
        }
    }
    return {};
}

Status ChatStreamReader::apply(const ChatChunk& chunk)
{
    if (chunk.kind == ChatChunk::Done)
        return {};
    // A later finish reason overrides an earlier one; chunks without one keep the stored value.
    if (chunk.finishReason)
        m_finishReason = chunk.finishReason;
    for (const StreamPiece& piece : chunk.pieces) {
        AgentEvent event;
        event.kind = piece.kind == StreamPiece::Text ? AgentEvent::Text : AgentEvent::Reasoning;
        event.delta = piece.text;
        (piece.kind == StreamPiece::Text ? m_text : m_reasoning).append(piece.text);
        m_emit(event);
    }
    for (const ToolCallDelta& delta : chunk.toolCalls) {
        if (Status s = applyToolDelta(delta); !s)
            return s;
    }
    return {};
}

Status ChatStreamReader::applyToolDelta(const ToolCallDelta& delta)
{
    // A delta without an index is keyed by the number of calls so far; for example, after calls 0
    // and 1 it opens key 2.
    const qint64 key = delta.index ? *delta.index : qint64(m_pending.size());
    auto it = m_pending.find(key);
    if (it == m_pending.end()) {
        // An unindexed delta that opens a call must carry both the id and the name, since a later
        // unindexed delta gets a new key.
        if (!delta.index) {
            if (!delta.id)
                return Status::failure(idMissing);
            if (!delta.name)
                return Status::failure(nameMissing);
        }
        Call& call = m_pending[key];
        call.id = delta.id;
        call.arguments = delta.arguments;
        // An indexed call may open before its name arrives; its arguments wait in the call until
        // start runs.
        if (delta.name)
            return start(call, *delta.name);
        return {};
    }
    Call& call = it->second;
    // Once a call has started, only arguments are taken; a later id or name in the delta is
    // ignored.
    if (call.started) {
        call.arguments.append(delta.arguments);
        argumentsGrew(call);
        return {};
    }
    // An empty id never replaces one already stored.
    if (delta.id && (!call.id || (call.id->isEmpty() && !delta.id->isEmpty())))
        call.id = delta.id;
    call.arguments.append(delta.arguments);
    if (delta.name)
        return start(call, *delta.name);
    return {};
}

Status ChatStreamReader::start(Call& call, const QString& name)
{
    // A call cannot start without an id, whichever delta supplies the name.
    if (!call.id)
        return Status::failure(idMissing);
    call.name = name;
    call.started = true;
    if (name == editFileName) {
        call.path = std::make_unique<JsonStringFieldReader>(QStringLiteral("path"));
        call.content = std::make_unique<JsonStringFieldReader>(QStringLiteral("content"));
    }
    // Arguments buffered before the name arrived are fed to the field readers now.
    if (!call.arguments.isEmpty())
        argumentsGrew(call);
    return {};
}

void ChatStreamReader::argumentsGrew(Call& call)
{
    if (!call.path)
        return;
    // Each update gets the whole arguments text so far, and each growth re-emits the current path
    // and content in full.
    call.path->update(call.arguments);
    call.content->update(call.arguments);
    auto path = call.path->value();
    auto content = call.content->value();
    // No preview is sent until both fields read and the path is non-empty.
    if (!content || !path || path->isEmpty())
        return;
    AgentEvent event;
    event.kind = AgentEvent::ToolInput;
    event.name = call.name;
    event.path = *path;
    event.content = *content;
    m_emit(event);
}

Status ChatStreamReader::finish()
{
    if (m_error)
        return Status::failure(*m_error);
    m_events.clear();
    m_decoder.finish(m_events);
    if (Status s = dispatch(); !s)
        return s;
    // If the body gave no event and stayed small, it may be a JSON error object sent in place of a
    // stream.
    if (m_keepRaw) {
        if (auto message = serviceErrorMessage(m_raw)) {
            m_error = *message;
            return Status::failure(*message);
        }
    }
    // Every pending call must have been named; a call that never started fails the run.
    for (const auto& [key, call] : m_pending) {
        if (!call.started)
            return Status::failure(nameMissing);
    }
    // std::map yields the calls in key order, so tool calls are completed and announced by index.
    for (auto& [key, call] : m_pending) {
        m_calls.append({*call.id, call.name, call.arguments});
        AgentEvent event;
        event.kind = AgentEvent::ToolCall;
        event.name = call.name;
        m_emit(event);
    }
    // This check comes last, so a stream that ends without a finish reason still delivers its
    // calls before failing.
    if (!m_finishReason)
        return Status::failure(noFinishReason);
    return {};
}
