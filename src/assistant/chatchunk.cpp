/*
 * Turns one data payload of a streamed chat-completions response into a ChatChunk. It also pulls a
 * readable message out of the error bodies of several services. parseChatChunk treats "[DONE]" as
 * the end, validates every choice with checkChoice, and then reads only the first choice's delta
 * into text, reasoning and tool-call pieces. Problems come back as an Error chunk whose message
 * begins "JSON parsing failed" or "Type validation failed", and the helpers treat an absent field
 * and a null field alike.
 */
#include "chatchunk.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// The value must be a string, since get_ref throws on any other type. The callers check the type
// first, or rely on checkChoice having done so.
QString qstr(const json& j)
{
    const auto& s = j.get_ref<const json::string_t&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

ChatChunk failed(QString error)
{
    ChatChunk c;
    c.kind = ChatChunk::Error;
    c.error = std::move(error);
    return c;
}

// Absent and null are alike, as a nullish field of the protocol.
const json* member(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool optionalString(const json& object, const char* name)
{
    // True when the field is absent, null or a string.
    const json* m = member(object, name);
    return !m || m->is_string();
}

// Whether a choice has the shape of the protocol; returns the reason when not.
const char* checkChoice(const json& choice)
{
    if (!choice.is_object())
        return "choices[0] is not an object";
    if (!optionalString(choice, "finish_reason"))
        return "finish_reason is not a string";
    const json* delta = member(choice, "delta");
    if (!delta)
        return nullptr;
    if (!delta->is_object())
        return "delta is not an object";
    // The role may be "assistant" or an empty string; any other value rejects the whole chunk.
    if (const json* role = member(*delta, "role");
        role && (!role->is_string() || (*role != "assistant" && *role != "")))
        return "delta.role must be 'assistant'";
    // An array content passes without checking its parts; readContentParts later skips the
    // malformed ones.
    if (const json* content = member(*delta, "content");
        content && !content->is_string() && !content->is_array())
        return "delta.content is not a string";
    if (!optionalString(*delta, "reasoning_content") || !optionalString(*delta, "reasoning"))
        return "delta.reasoning_content is not a string";
    const json* calls = member(*delta, "tool_calls");
    if (!calls)
        return nullptr;
    if (!calls->is_array())
        return "delta.tool_calls is not an array";
    // Only shapes are checked: any number is accepted as an index, and missing fields are allowed.
    for (const json& entry : *calls) {
        if (!entry.is_object())
            return "tool call is not an object";
        if (const json* index = member(entry, "index"); index && !index->is_number())
            return "tool call index is not a number";
        if (!optionalString(entry, "id"))
            return "tool call id is not a string";
        const json* function = member(entry, "function");
        if (function && (!function->is_object() || !optionalString(*function, "name") ||
                         !optionalString(*function, "arguments")))
            return "tool call function is not an object of strings";
    }
    return nullptr;
}

void readContentParts(const json& parts, QList<StreamPiece>& pieces)
{
    // A "text" part with non-empty text becomes a text piece. A "thinking" part joins the texts of
    // its "text"-typed entries into one reasoning piece, so entries "a" and "b" give "ab". Other
    // types and malformed parts are skipped.
    for (const json& part : parts) {
        if (!part.is_object())
            continue;
        const json* type = member(part, "type");
        if (!type || !type->is_string())
            continue;
        if (*type == "text") {
            const json* text = member(part, "text");
            if (text && text->is_string() && !text->get_ref<const json::string_t&>().empty())
                pieces.append({StreamPiece::Text, qstr(*text)});
        } else if (*type == "thinking") {
            const json* thinking = member(part, "thinking");
            QString joined;
            if (thinking && thinking->is_array()) {
                for (const json& entry : *thinking) {
                    const json* entryType = entry.is_object() ? member(entry, "type") : nullptr;
                    const json* text = entry.is_object() ? member(entry, "text") : nullptr;
                    if (entryType && *entryType == "text" && text && text->is_string())
                        joined += qstr(*text);
                }
            }
            if (!joined.isEmpty())
                pieces.append({StreamPiece::Reasoning, joined});
        }
    }
}

qint64 indexKey(const json& index)
{
    // Integers are taken as they are. A fraction is truncated toward zero and clamped to ±9e18 so
    // the cast cannot overflow: 2.7 gives 2, 1e30 gives 9e18, and NaN fails both comparisons and
    // also gives 9e18.
    if (index.is_number_integer())
        return index.get<qint64>();
    const double d = index.get<double>();
    constexpr double limit = 9.0e18;
    return d > -limit && d < limit ? qint64(d) : (d < 0 ? -qint64(limit) : qint64(limit));
}

void readDelta(const json& delta, ChatChunk& chunk)
{
    // Even an empty reasoning_content blocks the fallback to "reasoning", because only absent or
    // null fields count as missing. In that case no reasoning piece is added.
    const json* reasoning = member(delta, "reasoning_content");
    if (!reasoning)
        reasoning = member(delta, "reasoning");
    if (reasoning && !reasoning->get_ref<const json::string_t&>().empty())
        chunk.pieces.append({StreamPiece::Reasoning, qstr(*reasoning)});

    if (const json* content = member(delta, "content")) {
        if (content->is_string()) {
            if (!content->get_ref<const json::string_t&>().empty())
                chunk.pieces.append({StreamPiece::Text, qstr(*content)});
        } else {
            readContentParts(*content, chunk.pieces);
        }
    }

    const json* calls = member(delta, "tool_calls");
    if (!calls)
        return;
    // Each entry becomes one delta, in the stream's order, with absent fields left at their
    // defaults.
    for (const json& entry : *calls) {
        ToolCallDelta call;
        if (const json* index = member(entry, "index"))
            call.index = indexKey(*index);
        if (const json* id = member(entry, "id"))
            call.id = qstr(*id);
        if (const json* function = member(entry, "function")) {
            if (const json* name = member(*function, "name"))
                call.name = qstr(*name);
            if (const json* arguments = member(*function, "arguments"))
                call.arguments = qstr(*arguments);
        }
        chunk.toolCalls.append(std::move(call));
    }
}

QString shown(QByteArrayView data)
{
    // Converts the raw payload for display inside error messages.
    return QString::fromUtf8(data);
}

} // namespace

namespace {

std::optional<QString> nonEmptyText(const json* value)
{
    if (!value || !value->is_string() || value->get_ref<const json::string_t&>().empty())
        return std::nullopt;
    return qstr(*value);
}

// Services that answer with a code in every body use 0 (or 200) for success.
bool successCode(const json& code)
{
    // Only the numbers 0 and 200 count as success. Strings count after trimming when they are "0",
    // "200", or "success" or "ok" in any case. Booleans and all other types count as failure.
    if (code.is_number())
        return code == 0 || code == 200;
    if (code.is_string()) {
        const QString text = qstr(code).trimmed();
        return text == u"0" || text == u"200" || text.compare(u"success", Qt::CaseInsensitive) == 0 ||
               text.compare(u"ok", Qt::CaseInsensitive) == 0;
    }
    return false;
}

} // namespace

// The first non-empty message found wins, in this order: error.message or a string error, then
// error_msg, then base_resp.status_msg when status_code is not a success code, then message or msg
// when the top-level code is not a success code. For example, {"code":401,"msg":"bad key"} gives
// "bad key", while {"code":0,"message":"ok"} gives nothing.
std::optional<QString> serviceErrorMessage(QByteArrayView body)
{
    // This parse does not throw. Invalid text yields a discarded value, which is not an object.
    const json value = json::parse(body.begin(), body.end(), nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    if (const json* error = member(value, "error")) {
        if (error->is_object()) {
            if (auto message = nonEmptyText(member(*error, "message")))
                return message;
        } else if (auto message = nonEmptyText(error)) {
            return message;
        }
    }
    if (auto message = nonEmptyText(member(value, "error_msg")))
        return message;
    if (const json* base = member(value, "base_resp"); base && base->is_object()) {
        // A base_resp without a status_code yields no message.
        const json* code = member(*base, "status_code");
        if (code && !successCode(*code)) {
            if (auto message = nonEmptyText(member(*base, "status_msg")))
                return message;
        }
    }
    if (const json* code = member(value, "code"); code && !successCode(*code)) {
        if (auto message = nonEmptyText(member(value, "message")))
            return message;
        if (auto message = nonEmptyText(member(value, "msg")))
            return message;
    }
    return std::nullopt;
}

QString jsonParseFailure(QByteArrayView text)
{
    // The text is parsed again with exceptions enabled, only to obtain the library's reason. If
    // the text does parse, the reason stays empty.
    QString reason;
    try {
        [[maybe_unused]] const json ignored = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    return QStringLiteral("JSON parsing failed: Text: %1.\nError message: %2").arg(shown(text), reason);
}

ChatChunk parseChatChunk(QByteArrayView data)
{
    // The match is exact, so surrounding whitespace makes "[DONE]" fail as JSON.
    if (data == "[DONE]") {
        ChatChunk done;
        done.kind = ChatChunk::Done;
        return done;
    }
    const json value = json::parse(data.begin(), data.end(), nullptr, false);
    if (value.is_discarded())
        return failed(jsonParseFailure(data));
    const auto invalid = [&](const char* why) {
        return failed(QStringLiteral("Type validation failed: Value: %1.\nError message: %2")
                          .arg(shown(data), QString::fromUtf8(why)));
    };
    // Valid JSON that is not an object, such as an array or a number, is rejected.
    if (!value.is_object())
        return invalid("expected an object");

    const json* choices = member(value, "choices");
    // Every choice is validated although only the first is read, so one malformed choice rejects
    // the whole chunk. An empty array gives a chunk with no pieces and the default kind.
    if (choices && choices->is_array()) {
        for (const json& choice : *choices) {
            if (const char* why = checkChoice(choice))
                return invalid(why);
        }
        ChatChunk chunk;
        if (choices->empty())
            return chunk;
        const json& choice = choices->front();
        // The finish reason is taken even when the choice has no delta.
        if (const json* finish = member(choice, "finish_reason"))
            chunk.finishReason = qstr(*finish);
        if (const json* delta = member(choice, "delta"))
            readDelta(*delta, chunk);
        return chunk;
    }
    // Without a choices array, an error object carrying a string message becomes that message; a
    // choices field that is not an array also ends up here. Anything else is reported as an
    // invalid chunk.
    if (const json* error = member(value, "error"); error && error->is_object()) {
        if (const json* message = member(*error, "message"); message && message->is_string())
            return failed(qstr(*message));
    }
    return invalid("expected a chunk with a choices array or an error object with a message");
}
