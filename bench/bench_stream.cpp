// Streamed replies: SSE decoding with chunk parsing against a plain newline
// scan of the same bytes, and the live edit preview at 20k against 40k
// characters of edit_file arguments.
#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include "assistant/chatstream.h"
#include "assistant/jsonfield.h"
#include "ratios.h"

namespace {

// About 5 MB of a typical reply: short Chinese text deltas in full chunks,
// delivered in network-sized pieces.
const QList<QByteArray>& replyStream()
{
    // Built once, on the first call, which each benchmark makes before its timing loop, so
    // building it is never timed.
    static const QList<QByteArray> pieces = [] {
        const QString sample =
            QStringLiteral("夜色渐深，林黛玉独自倚在窗前，听着雨打芭蕉的声音。\n她想起白日里宝玉说的话，");
        QByteArray all;
        qsizetype at = 0;
        int n = 0;
        while (all.size() < 5 * 1024 * 1024) {
            // Each delta is six characters of the sample, wrapping round it; near the sample's end
            // mid returns fewer.
            const QString delta = sample.mid(at % sample.size(), 6);
            at += 6;
            // A full chunk as a service sends it, with created rising by one per chunk.
            nlohmann::ordered_json chunk = {{"id", "chatcmpl-8f3a"},
                                            {"object", "chat.completion.chunk"},
                                            {"created", 1718000000 + n++},
                                            {"model", "qwen-plus"},
                                            {"choices",
                                             {{{"index", 0},
                                               {"delta", {{"content", delta.toStdString()}}},
                                               {"finish_reason", nullptr}}}}};
            // SSE framing: each event is one data line ended by a blank line.
            all += "data: " + QByteArray::fromStdString(chunk.dump()) + "\n\n";
        }
        // Ends like a real reply: an empty delta with finish_reason stop, then the [DONE] marker.
        all += R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
               "\n\ndata: [DONE]\n\n";
        QList<QByteArray> out;
        // The 1400-byte pieces cut through events and through multi-byte UTF-8 characters, so the
        // decoders must carry partial input from one feed to the next.
        for (qsizetype i = 0; i < all.size(); i += 1400)
            out.append(all.mid(i, 1400));
        return out;
    }();
    return pieces;
}

// Baseline: the least work over the same bytes, one pass counting newline bytes.
void BM_NewlineScan(benchmark::State& state)
{
    const auto& pieces = replyStream();
    for (auto _ : state) {
        qsizetype lines = 0;
        for (const QByteArray& piece : pieces) {
            for (const char c : piece)
                lines += c == '\n';
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_NewlineScan)->Unit(benchmark::kMillisecond);

void BM_SseDecodeOnly(benchmark::State& state)
{
    const auto& pieces = replyStream();
    for (auto _ : state) {
        SseDecoder decoder;
        QList<QByteArray> events;
        qsizetype total = 0;
        for (const QByteArray& piece : pieces) {
            // Cleared per piece, so events holds only what this feed completed; total sums those
            // counts.
            events.clear();
            decoder.feed(piece, events);
            total += events.size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_SseDecodeOnly)->Unit(benchmark::kMillisecond);

void BM_SseDecodeAndParse(benchmark::State& state)
{
    const auto& pieces = replyStream();
    for (auto _ : state) {
        qsizetype chars = 0;
        // The callback sums each event's delta; feed's result is ignored, and only finish decides
        // failure.
        ChatStreamReader reader([&](const AgentEvent& e) { chars += e.delta.size(); });
        for (const QByteArray& piece : pieces)
            (void)reader.feed(piece);
        if (!reader.finish())
            state.SkipWithError("stream failed");
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_SseDecodeAndParse)->Unit(benchmark::kMillisecond);

// edit_file arguments of `size` content characters, as 5-character deltas.
QStringList editDeltas(int size)
{
    QString content;
    const QString line = QStringLiteral("雨打芭蕉，声声入耳。\"她说\"\n");
    // The 15-character line repeats until size is reached, then the text is cut to exactly size
    // characters.
    while (content.size() < size)
        content += line;
    content.truncate(size);
    const nlohmann::ordered_json args = {{"path", "正文/第1章.md"}, {"content", content.toStdString()}};
    // dump escapes the two quotes and the newline, so each full line takes 18 characters in raw:
    // 20,000 content characters give about 24,000 raw ones, plus the path field.
    const QString raw = QString::fromStdString(args.dump());
    QStringList deltas;
    // Five-character slices ignore escape boundaries, so a delta can end between a backslash and
    // the character it escapes.
    for (qsizetype i = 0; i < raw.size(); i += 5)
        deltas.append(raw.mid(i, 5));
    return deltas;
}

// The preview as the stream reader runs it: grow the raw text, update both
// readers, deliver an event with the whole content so far.
void BM_PreviewIncremental(benchmark::State& state)
{
    const QStringList deltas = editDeltas(int(state.range(0)));
    for (auto _ : state) {
        QString raw;
        // path precedes content in the ordered JSON, so path is complete long before content ends.
        JsonStringFieldReader path(QStringLiteral("path")), content(QStringLiteral("content"));
        qsizetype seen = 0;
        for (const QString& d : deltas) {
            raw += d;
            path.update(raw);
            content.update(raw);
            const auto p = path.value();
            const auto c = content.value();
            // An event is built only once both fields have started and path is non-empty.
            if (p && c && !p->isEmpty()) {
                AgentEvent event;
                event.kind = AgentEvent::ToolInput;
                event.path = *p;
                event.content = *c;
                seen += event.content.size();
            }
        }
        benchmark::DoNotOptimize(seen);
    }
}
// The target of 2.2 in main asks that doubling the content should at most about double the time.
BENCHMARK(BM_PreviewIncremental)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The same through the whole stream: one SSE event per 5-character delta.
void BM_PreviewStream(benchmark::State& state)
{
    const QStringList deltas = editDeltas(int(state.range(0)));
    // Built before timing: an opening tool call naming edit_file with empty arguments, one chunk
    // per delta, then finish_reason tool_calls; unlike replyStream, each event is fed whole.
    QList<QByteArray> events;
    events.append(
        R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"id":"e1","function":{"name":"edit_file","arguments":""}}]}}]})"
        "\n\n");
    for (const QString& d : deltas) {
        nlohmann::ordered_json chunk = {
            {"choices",
             {{{"delta",
                {{"tool_calls", {{{"index", 0}, {"function", {{"arguments", d.toStdString()}}}}}}}}}}}};
        events.append("data: " + QByteArray::fromStdString(chunk.dump()) + "\n\n");
    }
    events.append(R"(data: {"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"
                  "\n\n");
    for (auto _ : state) {
        qsizetype seen = 0;
        // seen sums the content of every event the reader delivers.
        ChatStreamReader reader([&](const AgentEvent& e) { seen += e.content.size(); });
        for (const QByteArray& e : events)
            (void)reader.feed(e);
        if (!reader.finish())
            state.SkipWithError("stream failed");
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_PreviewStream)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// For comparison: re-reading the whole text on every delta.
void BM_PreviewWholeText(benchmark::State& state)
{
    const QStringList deltas = editDeltas(int(state.range(0)));
    for (auto _ : state) {
        QString raw;
        qsizetype seen = 0;
        for (const QString& d : deltas) {
            raw += d;
            // Both fields are extracted afresh from the whole raw text on each delta; no state
            // carries between calls.
            const auto p = extractJsonStringField(raw, u"path");
            const auto c = extractJsonStringField(raw, u"content");
            if (p && c && !p->isEmpty())
                seen += c->size();
        }
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_PreviewWholeText)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

// Both preview ratios carry a target of 2.2; the whole-text reference is shown without one.
int main(int argc, char** argv)
{
    // The decoding figures are reported without a target: at about a
    // microsecond per event they lie orders of magnitude below the rate any
    // service streams at.
    return runWithRatios(
        argc, argv,
        {{"SSE decode + chunk parse / newline scan", "BM_SseDecodeAndParse", "BM_NewlineScan", "", 0},
         {"SSE decode only / newline scan", "BM_SseDecodeOnly", "BM_NewlineScan", "", 0},
         {"live preview 40k / 20k", "BM_PreviewIncremental/40000", "BM_PreviewIncremental/20000", "", 2.2},
         {"live preview through the stream 40k / 20k", "BM_PreviewStream/40000", "BM_PreviewStream/20000", "",
          2.2},
         {"whole-text re-extraction 40k / 20k (reference)", "BM_PreviewWholeText/40000",
          "BM_PreviewWholeText/20000", "", 0}});
}
