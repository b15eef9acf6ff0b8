// A streamed reply through the conversation store: the cost of each piece must
// not grow with the reply's length. Loading and saving a large conversations file.

#include <QCoreApplication>
#include <QTemporaryDir>

#include "assistant/chatmodel.h"
#include "chatstores.h"
#include "ratios.h"

namespace {

// A reply of `chars` characters arriving in pieces of `piece` characters, both
// as reasoning and as answer text.
void streamReply(benchmark::State& state, int piece)
{
    const int chars = int(state.range(0));
    // Every piece is the same string, so each turn sends `piece` characters as reasoning and
    // `piece` as answer; at 40000 with pieces of 2 that is 20,000 turns and 40,000 delta calls.
    const QString delta = QString(QStringLiteral("字")).repeated(piece);
    for (auto _ : state) {
        // Building the stores and starting the reply are left out of the timing, so only the
        // deltas are measured.
        state.PauseTiming();
        auto stores = std::make_unique<ChatStores>();
        const QString reply = stores->startReply();
        const QString session = stores->chats.state().activeSessionId;
        state.ResumeTiming();
        for (int i = 0; i < chars; i += piece) {
            stores->chats.applyReplyDelta(session, reply, true, delta);
            stores->chats.applyReplyDelta(session, reply, false, delta);
        }
        // Destroying the stores, with the whole reply they hold, is kept out of the timing too.
        state.PauseTiming();
        stores.reset();
        state.ResumeTiming();
    }
}

void BM_Reply2(benchmark::State& state)
{
    streamReply(state, 2);
}
BENCHMARK(BM_Reply2)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

QList<Conversation> bigConversations()
{
    QList<Conversation> sessions;
    // 200 conversations of 100 messages, 20,000 in all; odd-numbered messages are the model's and
    // carry a model name, and each text is a 9-character sentence repeated 20 times, 180
    // characters.
    for (int s = 0; s < 200; ++s) {
        Conversation c;
        c.id = QStringLiteral("s%1").arg(s);
        c.title = QStringLiteral("第%1次讨论").arg(s);
        for (int m = 0; m < 100; ++m) {
            ChatMessage msg;
            msg.id = QStringLiteral("m%1_%2").arg(s).arg(m);
            msg.role = m % 2 ? QStringLiteral("ai") : QStringLiteral("user");
            msg.text = QString(QStringLiteral("这是一段对话内容。")).repeated(20);
            if (m % 2)
                msg.model = QStringLiteral("DeepSeek Chat (V3) · 深度求索");
            c.messages.append(msg);
        }
        sessions.append(c);
    }
    return sessions;
}

void BM_SaveChats200x100(benchmark::State& state)
{
    const auto sessions = bigConversations();
    QTemporaryDir dir;
    ChatStores stores;
    // Each turn serializes all conversations again and overwrites the same file, so both costs
    // fall inside the timing.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            stores.files.writeText(dir.path() + QStringLiteral("/chats.json"), serializeChats(sessions)));
}
BENCHMARK(BM_SaveChats200x100)->Unit(benchmark::kMillisecond);

void BM_LoadChats200x100(benchmark::State& state)
{
    // The text is serialized once, outside the loop, so only parsing is timed; the counter gives
    // its UTF-8 size in millions of bytes.
    const QByteArray text = serializeChats(bigConversations()).toUtf8();
    state.counters["MB"] = double(text.size()) / 1e6;
    for (auto _ : state)
        benchmark::DoNotOptimize(parseChats(text));
}
BENCHMARK(BM_LoadChats200x100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // If each piece costs the same whatever the reply's length, the 40k reply takes about twice
    // the 20k one.
    return runWithRatios(
        argc, argv,
        {{"reply of 40k / 20k characters in 2-character pieces", "BM_Reply2/40000", "BM_Reply2/20000"}});
}
