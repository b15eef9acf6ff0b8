/*
 * Tests ChatStreamReader, which takes a chat-completion response body in chunks through feed and
 * reports text, reasoning and tool-call progress to a callback as AgentEvent values. After finish,
 * it exposes the completed tool calls and the finish reason. feed and finish each return a Status;
 * the test stops feeding at the first failure and calls finish only if every feed succeeded.
 * describe flattens each event into one string so a row can list the expected event sequence, and
 * each completed call is flattened to id|name|arguments. finishReasons checks how finish-reason
 * strings map onto the FinishReason enum.
 */
#include <QTest>

#include "assistant/chatstream.h"

using Bytes = QList<QByteArray>;

// Declared first: moc does not read past the raw-string tables below.
class TestSseStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
    void finishReasons_data();
    void finishReasons();
};

namespace {

// Only tool-input events carry a path and content, written after the name as name:path|content.
// Tool calls and tool results show the name only. The final return covers a kind value outside the
// listed cases.
QString describe(const AgentEvent& e)
{
    switch (e.kind) {
    case AgentEvent::Text:
        return QStringLiteral("text:") + e.delta;
    case AgentEvent::Reasoning:
        return QStringLiteral("reasoning:") + e.delta;
    case AgentEvent::ToolInput:
        return QStringLiteral("tool-input:") + e.name + u':' + e.path + u'|' + e.content;
    case AgentEvent::ToolCall:
        return QStringLiteral("tool-call:") + e.name;
    case AgentEvent::ToolResult:
        return QStringLiteral("tool-result:") + e.name;
    }
    return {};
}

// Each item is one SSE event written as "data: …\n\n".
Bytes sse(std::initializer_list<const char*> data)
{
    Bytes out;
    for (const char* d : data)
        out.append(QByteArray("data: ") + d + "\n\n");
    return out;
}

// Error texts the reader must produce verbatim; the rows compare against them exactly.
const QString noFinish = QStringLiteral("Response stream ended without a finish reason.");
const QString idMissing = QStringLiteral("Expected 'id' to be a string.");
const QString nameMissing = QStringLiteral("Expected 'function.name' to be a string.");

} // namespace

// Rows list the raw chunks, the events in order, the completed calls, the finish reason as sent
// (empty when there is none) and the expected error (empty for success). Besides streamed chunks,
// the rows cover bodies that are a bare JSON error object, and the messages produced for malformed
// input.
void TestSseStream::reads_data()
{
    QTest::addColumn<Bytes>("chunks");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("calls"); // id|name|arguments
    QTest::addColumn<QString>("finish");
    QTest::addColumn<QString>("error"); // a trailing "…" compares the beginning only

    QTest::newRow("plain answer")
        << sse({R"({"id":"c1","object":"chat.completion.chunk","created":1,"model":"m","choices":[{"index":0,"delta":{"role":"assistant","content":""},"finish_reason":null}]})",
                R"({"choices":[{"index":0,"delta":{"content":"你好"},"finish_reason":null}]})",
                R"({"choices":[{"index":0,"delta":{"content":"，世界"},"finish_reason":"stop"}]})", "[DONE]"})
        << QStringList{"text:你好", "text:，世界"} << QStringList{} << "stop"
        << "";

    // A chunk with an empty choices array, such as the usage totals, is skipped. A null
    // reasoning_content next to content yields only the text event.
    QTest::newRow("reasoning then answer, usage chunk with empty choices")
        << sse({R"({"choices":[{"index":0,"delta":{"role":"assistant","reasoning_content":"想一想"}}]})",
                R"({"choices":[{"index":0,"delta":{"reasoning_content":null,"content":"好"}}]})",
                R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})",
                R"({"choices":[],"usage":{"prompt_tokens":3,"completion_tokens":2,"total_tokens":5}})",
                "[DONE]"})
        << QStringList{"reasoning:想一想", "text:好"} << QStringList{} << "stop"
        << "";

    // reasoning is read only when reasoning_content is absent. The second chunk has both, and only
    // its reasoning_content is reported.
    QTest::newRow("reasoning member as fallback")
        << sse({R"({"choices":[{"delta":{"reasoning":"甲"}}]})",
                R"({"choices":[{"delta":{"reasoning_content":"乙","reasoning":"丙"},"finish_reason":"length"}]})"})
        << QStringList{"reasoning:甲", "reasoning:乙"} << QStringList{} << "length"
        << "";

    // When content is an array, text parts become text events. The text items inside a thinking
    // part are joined into one reasoning event. Empty texts, other part types and an empty
    // thinking list add nothing.
    QTest::newRow("content as a list of parts")
        << sse({R"({"choices":[{"delta":{"content":[{"type":"thinking","thinking":[{"type":"text","text":"思"},{"type":"image"},{"type":"text","text":"考"}]},{"type":"text","text":"答"},{"type":"text","text":""},{"type":"image_url"},{"type":"thinking","thinking":[]}]},"finish_reason":"stop"}]})"})
        << QStringList{"reasoning:思考", "text:答"} << QStringList{} << "stop"
        << "";

    // Unknown top-level members and a usage member inside the choice are ignored. A code of 0 next
    // to choices is not taken as an error.
    QTest::newRow("extra top-level members, usage inside the choice")
        << sse({R"({"code":0,"message":"Success","sid":"cha000b","choices":[{"delta":{"role":"assistant","content":"嗨"},"index":0}]})",
                R"({"code":0,"message":"Success","sid":"cha000b","choices":[{"delta":{"content":""},"index":0,"finish_reason":"stop","usage":{"total_tokens":9}}]})"})
        << QStringList{"text:嗨"} << QStringList{} << "stop"
        << "";

    // Comment events and "data:" without a space reach the reader through the same SSE rules the
    // decoder follows.
    QTest::newRow("comment lines and data without a space")
        << Bytes{": keep-alive\n\n", "data:{\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n",
                 ": "
                 "keep-alive\n\ndata:{\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\ndata:[DONE]"
                 "\n\n"}
        << QStringList{"text:a"} << QStringList{} << "stop"
        << "";

    // A character cut between two chunks must still arrive whole in a single text event.
    QTest::newRow("text split inside a UTF-8 character")
        << Bytes{"data: {\"choices\":[{\"delta\":{\"content\":\"\xE4\xBD",
                 "\xA0\"},\"finish_reason\":\"stop\"}]}\n\n"}
        << QStringList{"text:你"} << QStringList{} << "stop"
        << "";

    // A call given complete in one entry is reported once as tool-call and kept in calls, with its
    // arguments as the raw JSON text that was sent.
    QTest::newRow("one tool call in one entry")
        << sse({R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"call_1","type":"function","function":{"name":"read_file","arguments":"{\"path\":\"a.md\"}"}}]}}]})",
                R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"})
        << QStringList{"tool-call:read_file"} << QStringList{"call_1|read_file|{\"path\":\"a.md\"}"}
        << "tool_calls"
        << "";

    // Entries for the same index are merged. An empty id or name in a later entry doesn't
    // overwrite the earlier value, an empty function object adds nothing, and argument pieces are
    // appended in order.
    QTest::newRow("later entries repeat an empty id and an empty function")
        << sse({R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"call_q","type":"function","function":{"name":"search_files","arguments":""}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"","type":"function","function":{"arguments":"{\"keyword\":"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"","function":{}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"","function":{"name":"","arguments":"\"林\"}"}}]}}]})",
                R"({"choices":[{"delta":{"content":null},"finish_reason":"tool_calls"}]})"})
        << QStringList{"tool-call:search_files"} << QStringList{"call_q|search_files|{\"keyword\":\"林\"}"}
        << "tool_calls"
        << "";

    // Arguments may arrive before the name and are kept. The first non-empty id sticks, so
    // "call_other" is ignored. Once the call is named edit_file, a tool-input event previews the
    // path and content parsed from the partial arguments. It is sent again for the next piece even
    // though the preview is unchanged.
    QTest::newRow("arguments before the name, id filled later")
        << sse({R"({"choices":[{"delta":{"tool_calls":[{"index":3,"function":{"arguments":"{\"path\":"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":3,"id":"","function":{"arguments":"\"x.md\","}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":3,"id":"call_9","function":{"arguments":"\"content\":\"a"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":3,"id":"call_other","function":{"name":"edit_file","arguments":"b"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":3,"function":{"arguments":"\"}"}}]}}]})",
                R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"})
        << QStringList{"tool-input:edit_file:x.md|ab", "tool-input:edit_file:x.md|ab", "tool-call:edit_file"}
        << QStringList{"call_9|edit_file|{\"path\":\"x.md\",\"content\":\"ab\"}"} << "tool_calls"
        << "";

    QTest::newRow("live edit preview")
        << sse({R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"e1","function":{"name":"edit_file","arguments":""}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"{\"content\":\"x"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"\",\"path\":\"\""}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"}"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"e2","function":{"name":"edit_file","arguments":"{\"path\":\"b"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":1,"id":"e2","function":{"name":"edit_file","arguments":"{\"path\":\"b"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"arguments":".md\",\"content\":\"第一行\\n第"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"arguments":"二行\\u00"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"arguments":"41\"}"}}]}}]})",
                R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"})
        << QStringList{"tool-input:edit_file:b.md|第一行\n第", "tool-input:edit_file:b.md|第一行\n第二行",
                       "tool-input:edit_file:b.md|第一行\n第二行A", "tool-call:edit_file",
                       "tool-call:edit_file"}
        << QStringList{"e1|edit_file|{\"content\":\"x\",\"path\":\"\"}{\"path\":\"b",
                       "e2|edit_file|{\"path\":\"b.md\",\"content\":\"第一行\\n第二行\\u0041\"}"}
        << "tool_calls"
        << "";

    // Entries are assembled by index whatever order they arrive in, and are completed in ascending
    // index order. A call that never gets arguments completes with empty arguments.
    QTest::newRow("two calls assembled by index, completed in index order")
        << sse({R"({"choices":[{"delta":{"tool_calls":[{"index":1,"id":"b","function":{"name":"read_file","arguments":"{\"path\""}},{"index":0,"id":"a","function":{"name":"list_files","arguments":""}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"arguments":":\"2.md\"}"}}]}}]})",
                R"({"choices":[{"delta":{},"finish_reason":"function_call"}]})"})
        << QStringList{"tool-call:list_files", "tool-call:read_file"}
        << QStringList{"a|list_files|", "b|read_file|{\"path\":\"2.md\"}"} << "function_call"
        << "";

    // Without an index, each entry starts a new call keyed by its position count, so two
    // index-less entries make two calls instead of one merged call.
    QTest::newRow("entries without index are keyed by count")
        << sse({R"({"choices":[{"delta":{"tool_calls":[{"id":"x1","function":{"name":"list_files"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"id":"x2","function":{"name":"read_file","arguments":"{}"}}]}}]})",
                R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"})
        << QStringList{"tool-call:list_files", "tool-call:read_file"}
        << QStringList{"x1|list_files|", "x2|read_file|{}"} << "tool_calls"
        << "";

    // An empty role passes validation; only a non-empty role other than "assistant" fails, as the
    // bad-role row shows.
    QTest::newRow("an empty role is accepted")
        << sse({R"({"choices":[{"delta":{"role":"","content":"a"},"finish_reason":"stop"}]})"})
        << QStringList{"text:a"} << QStringList{} << "stop"
        << "";

    // finish dispatches the final event even though it lacks its blank line, so its text and
    // finish reason still count.
    QTest::newRow("last event without its blank line")
        << Bytes{"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n",
                 "data: {\"choices\":[{\"delta\":{\"content\":\"b\"},\"finish_reason\":\"stop\"}]}"}
        << QStringList{"text:a", "text:b"} << QStringList{} << "stop"
        << "";
    // The tool call and the finish reason arrive in the same chunk, and the call is still
    // completed and reported.
    QTest::newRow("last event ended by one line feed")
        << Bytes{"data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"c\",\"function\":{"
                 "\"name\":\"list_files\"}}]},\"finish_reason\":\"tool_calls\"}]}\n"}
        << QStringList{"tool-call:list_files"} << QStringList{"c|list_files|"} << "tool_calls"
        << "";

    // A 200 answer whose whole body is the service's JSON error object.
    QTest::newRow("error object instead of a stream")
        << Bytes{R"({"error":{"message":"You exceeded your current quota","type":"insufficient_quota","param":null,"code":"insufficient_quota"}})"}
        << QStringList{} << QStringList{} << ""
        << "You exceeded your current quota";
    // The error body is recognised even when it is pretty-printed over several lines and a
    // multi-byte character is cut between chunks.
    QTest::newRow("error object over several chunks and lines")
        << Bytes{"{\n  \"error\": {\n    \"message\": \"\xE9\xA2", "\x9D度已用尽\",\n",
                 "    \"code\": \"1113\"\n  }\n}\n"}
        << QStringList{} << QStringList{} << ""
        << "额度已用尽";
    QTest::newRow("error object after a byte-order mark")
        << Bytes{"\xEF\xBB\xBF{\"error\":{\"message\":\"key revoked\"}}\r\n"} << QStringList{}
        << QStringList{} << ""
        << "key revoked";
    QTest::newRow("error as a text") << Bytes{R"({"error":"invalid token"})"} << QStringList{}
                                     << QStringList{} << ""
                                     << "invalid token";
    // A top-level message is taken as the error only when it comes with a failing code. The rows
    // below read msg, error_msg and base_resp.status_msg the same way. A code of 0 or a
    // status_code of 0 counts as success, and the run then fails only for lacking a finish reason.
    QTest::newRow("code and message")
        << Bytes{R"({"code":"InvalidApiKey","message":"Invalid API-key provided.","request_id":"9f2c"})"}
        << QStringList{} << QStringList{} << ""
        << "Invalid API-key provided.";
    QTest::newRow("numeric code and msg") << Bytes{R"({"code":10013,"msg":"输入内容审核不通过","sid":"x"})"}
                                          << QStringList{} << QStringList{} << ""
                                          << "输入内容审核不通过";
    QTest::newRow("error_msg")
        << Bytes{R"({"error_code":17,"error_msg":"Open api daily request limit reached"})"} << QStringList{}
        << QStringList{} << ""
        << "Open api daily request limit reached";
    QTest::newRow("base_resp")
        << Bytes{R"({"base_resp":{"status_code":1008,"status_msg":"insufficient balance"}})"} << QStringList{}
        << QStringList{} << ""
        << "insufficient balance";
    QTest::newRow("success code is no error")
        << Bytes{R"({"code":0,"message":"Success"})"} << QStringList{} << QStringList{} << "" << noFinish;
    QTest::newRow("success base_resp is no error")
        << Bytes{R"({"base_resp":{"status_code":0,"status_msg":"success"}})"} << QStringList{}
        << QStringList{} << "" << noFinish;
    // A complete non-streaming answer uses message instead of delta. The reader emits nothing from
    // it and reports the missing finish reason.
    QTest::newRow("answer that is not a stream")
        << Bytes{R"({"id":"x","choices":[{"message":{"content":"hi"},"finish_reason":"stop"}]})"}
        << QStringList{} << QStringList{} << "" << noFinish;
    // Once stream events have been seen, a bare error object is not treated as the error body. Its
    // message is not reported, and the run ends with the missing finish reason.
    QTest::newRow("error object after the stream began")
        << Bytes{"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n",
                 "{\"error\":{\"message\":\"x\"}}\n"}
        << QStringList{"text:a"} << QStringList{} << "" << noFinish;

    // Failures.
    QTest::newRow("no finish reason, text kept")
        << sse({R"({"choices":[{"delta":{"content":"半"}}]})", "[DONE]"}) << QStringList{"text:半"}
        << QStringList{} << "" << noFinish;
    // Chunks whose choices are all empty never set a finish reason, so the run fails at finish.
    QTest::newRow("only empty choices") << sse({R"({"choices":[]})", R"({"choices":[]})", "[DONE]"})
                                        << QStringList{} << QStringList{} << "" << noFinish;
    QTest::newRow("empty body") << Bytes{} << QStringList{} << QStringList{} << "" << noFinish;
    // Text that fails to parse ends the run, and the message quotes it. The parser's own wording
    // after "Error message:" is matched by prefix only.
    QTest::newRow("invalid JSON") << sse({R"({"choices":[{"delta":{"content":"a"}}]})", "{oops"})
                                  << QStringList{"text:a"} << QStringList{} << ""
                                  << "JSON parsing failed: Text: {oops.\nError message: …";
    // "data" with no value gives empty data, which is reported as failed JSON rather than skipped.
    QTest::newRow("empty data is not JSON") << Bytes{"data\n\n"} << QStringList{} << QStringList{} << ""
                                            << "JSON parsing failed: Text: .\nError message: …";
    // Valid JSON that is neither a chunk with choices nor an error object fails type validation,
    // and the message quotes the value.
    QTest::newRow("neither chunk nor error")
        << sse({R"({"object":"x"})"}) << QStringList{} << QStringList{} << ""
        << "Type validation failed: Value: {\"object\":\"x\"}.\nError message: expected a chunk with a "
           "choices "
           "array or an error object with a message";
    QTest::newRow("not an object")
        << sse({"[1,2]"}) << QStringList{} << QStringList{} << ""
        << "Type validation failed: Value: [1,2].\nError message: expected an object";
    QTest::newRow("error chunk")
        << sse({R"({"choices":[{"delta":{"content":"a"}}]})",
                R"({"error":{"message":"余额不足","type":"insufficient_quota","param":null,"code":"1113"}})"})
        << QStringList{"text:a"} << QStringList{} << ""
        << "余额不足";
    // An error member without a message is not taken as an error object, so the body fails type
    // validation instead.
    QTest::newRow("error member without message")
        << sse({R"({"error":{"code":1}})"}) << QStringList{} << QStringList{} << ""
        << "Type validation failed: Value: {\"error\":{\"code\":1}}.\nError message: …";
    QTest::newRow("bad role") << sse({R"({"choices":[{"delta":{"role":"user","content":"a"}}]})"})
                              << QStringList{} << QStringList{} << ""
                              << "Type validation failed: Value: "
                                 "{\"choices\":[{\"delta\":{\"role\":\"user\",\"content\":\"a\"}}]}.\nError "
                                 "message: delta.role must be 'assistant'";
    // finish_reason must be a string or null; null passes in the plain-answer row.
    QTest::newRow("finish reason of the wrong type")
        << sse({R"({"choices":[{"delta":{},"finish_reason":1}]})"}) << QStringList{} << QStringList{} << ""
        << "Type validation failed: …";
    // An index-less entry must carry both an id and a name, and each missing member has its own
    // message.
    QTest::newRow("call without index and id")
        << sse({R"({"choices":[{"delta":{"tool_calls":[{"function":{"name":"list_files"}}]}}]})"})
        << QStringList{} << QStringList{} << "" << idMissing;
    QTest::newRow("call without index and name")
        << sse({R"({"choices":[{"delta":{"tool_calls":[{"id":"c","function":{"arguments":"{}"}}]}}]})"})
        << QStringList{} << QStringList{} << "" << nameMissing;
    // With an index the id may come late, but a call that gets its name and never an id fails with
    // the same message.
    QTest::newRow("named call without id")
        << sse({R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"{"}}]}}]})",
                R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"name":"read_file"}}]}}]})"})
        << QStringList{} << QStringList{} << "" << idMissing;
    // The finish reason is recorded even though the unnamed call then fails.
    QTest::newRow("call never named")
        << sse({R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"c","function":{"arguments":"{}"}}]},"finish_reason":"tool_calls"}]})"})
        << QStringList{} << QStringList{} << "tool_calls" << nameMissing;
    // A completed call is kept and reported even when the stream then fails for lacking a finish
    // reason.
    QTest::newRow("calls completed, then no finish reason")
        << sse({R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"c","function":{"name":"list_files"}}]}}]})"})
        << QStringList{"tool-call:list_files"} << QStringList{"c|list_files|"} << "" << noFinish;
}
// Because the loop stops at the first failing feed and finish runs only after all feeds succeed, a
// failure from feed is never overwritten by finish.
void TestSseStream::reads()
{
    QFETCH(Bytes, chunks);
    QFETCH(QStringList, events);
    QFETCH(QStringList, calls);
    QFETCH(QString, finish);
    QFETCH(QString, error);

    QStringList seen;
    ChatStreamReader reader([&](const AgentEvent& e) { seen.append(describe(e)); });
    Status status;
    for (const QByteArray& chunk : chunks) {
        status = reader.feed(chunk);
        if (!status)
            break;
    }
    if (status)
        status = reader.finish();

    QCOMPARE(seen, events);
    if (error.isEmpty()) {
        QVERIFY2(status.ok(), qPrintable(status.error()));
    } else {
        QVERIFY(!status.ok());
        // An expected error ending in "…" is a prefix: the ellipsis is chopped off, and the actual
        // message must start with what remains.
        if (error.endsWith(u'…'))
            QVERIFY2(status.error().startsWith(error.chopped(1)), qPrintable(status.error()));
        else
            QCOMPARE(status.error(), error);
    }
    // Calls and the finish reason are compared in failed runs too, which pins down what the reader
    // kept before failing.
    QStringList completed;
    for (const CompletedToolCall& c : reader.calls())
        completed.append(c.id + u'|' + c.name + u'|' + c.arguments);
    QCOMPARE(completed, calls);
    // A missing finish reason reads as an empty string, matching the empty column value.
    QCOMPARE(reader.finishReason().value_or(QString()), finish);
}

// "function_call" maps to the same value as "tool_calls", and any unlisted reason, such as "eos",
// maps to Other.
void TestSseStream::finishReasons_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("expected");
    QTest::newRow("stop") << "stop" << int(FinishReason::Stop);
    QTest::newRow("length") << "length" << int(FinishReason::Length);
    QTest::newRow("content_filter") << "content_filter" << int(FinishReason::ContentFilter);
    QTest::newRow("tool_calls") << "tool_calls" << int(FinishReason::ToolCalls);
    QTest::newRow("function_call") << "function_call" << int(FinishReason::ToolCalls);
    QTest::newRow("other") << "eos" << int(FinishReason::Other);
}
void TestSseStream::finishReasons()
{
    QFETCH(QString, reason);
    QFETCH(int, expected);
    QCOMPARE(int(finishReasonOf(reason)), expected);
}

QTEST_GUILESS_MAIN(TestSseStream)
#include "tst_ssestream.moc"
