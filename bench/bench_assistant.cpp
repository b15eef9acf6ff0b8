// The assistant panel: a long Markdown reply streamed through the real panel
// must cost in proportion to its length; rendering a finished reply against
// parsing it alone; switching to a long conversation against a short one.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include "assistant/aisettingsstore.h"
#include "assistant/chatmodel.h"
#include "chatstores.h"
#include "host/credentialstore.h"
#include "host/linkopener.h"
#include "host/localstorage.h"
#include "ratios.h"
#include "ui/assistant/assistantpanel.h"
#include "ui/assistant/markdownview.h"

namespace {

// The conversation stores with the real panel over them.
struct Stores : ChatStores
{
    QTemporaryDir dir;
    LocalStorage storage{dir.path() + QStringLiteral("/storage.json")};
    AiSettingsStore settings{storage, CredentialStore(QStringLiteral("zentora-bench-assistant"))};
    LinkOpener links{permissions, [](const QUrl&) { return true; }};
    std::unique_ptr<AssistantPanel> panel;

    Stores()
    {
        panel = std::make_unique<AssistantPanel>(chats, settings, book, links);
        panel->resize(320, 800);
    }
};

// A reply of about `chars` characters: headings, paragraphs, lists, a table
// and code blocks, as a model writes them.
QString markdownReply(int chars)
{
    const QString unit =
        QStringLiteral("## 第%1节 节奏与冲突\n\n"
                       "第一章前半段**铺垫偏长**，建议把*回忆*压缩到三段以内，让林夜在第二页就遇到苏白。"
                       "冲突要早，`伏笔`要轻，读者的耐心比作者想的少。\n\n"
                       "1. 开头：雨夜，城门口。\n2. 发展：苏白出手，林夜旁观。\n3. 转折：剑断了。\n\n"
                       "- [x] 人物出场\n- [ ] 中段冲突\n\n"
                       "| 人物 | 年龄 | 身份 |\n|:--|--:|:--|\n| 林夜 | 17 | 学生 |\n| 苏白 | 18 | 剑客 |\n\n"
                       "```python\nfor chapter in book:\n    print(chapter.title, chapter.words)\n\n    "
                       "check(chapter)\n```\n\n"
                       "> 节奏是呼吸，不是奔跑。详见 https://example.com/guide\n\n");
    QString out;
    for (int i = 1; out.size() < chars; ++i)
        out += unit.arg(i);
    out.truncate(chars);
    return out;
}

// The reply arrives in 2-character pieces; the panel shows a frame after every
// 8 pieces (a stream of about 1,000 characters a second at 60 frames a second).
void BM_StreamThroughPanel(benchmark::State& state)
{
    const QString reply = markdownReply(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto stores = std::make_unique<Stores>();
        const QString id = stores->startReply();
        const QString session = stores->chats.state().activeSessionId;
        stores->panel->syncNow();
        state.ResumeTiming();
        int pieces = 0;
        for (qsizetype i = 0; i < reply.size(); i += 2) {
            stores->chats.applyReplyDelta(session, id, false, reply.mid(i, 2));
            if (++pieces % 8 == 0) {
                stores->panel->syncNow();
                QCoreApplication::processEvents();
            }
        }
        stores->panel->syncNow();
        QCoreApplication::processEvents();
        state.PauseTiming();
        stores.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StreamThroughPanel)->Arg(20000)->Arg(40000)->Repetitions(3)->Unit(benchmark::kMillisecond);

// A finished reply opened in a panel-sized scroll area: from setting the text
// until its first screen is painted, as an author opening the conversation
// waits for it. Pages off screen wait for the background, measured apart.
void BM_RenderFinished(benchmark::State& state)
{
    const QString reply = markdownReply(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto area = std::make_unique<QScrollArea>();
        area->setWidgetResizable(true);
        area->resize(320, 800);
        auto* view = new MarkdownView(nullptr);
        area->setWidget(view);
        area->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        view->setText(reply);
        const int waiting = view->pendingPages();
        // Lays out and paints the spacers on screen, renders their pages and
        // paints them, as the event loop does in its next few turns.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
        state.PauseTiming();
        if (view->pendingPages() >= waiting)
            state.SkipWithError("the first screen was not rendered");
        area.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RenderFinished)->Arg(40000)->Unit(benchmark::kMillisecond);

// The same reply rendered to its last page, the background's whole work.
void BM_RenderFinishedAll(benchmark::State& state)
{
    const QString reply = markdownReply(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<MarkdownView>(nullptr);
        view->resize(300, 800);
        state.ResumeTiming();
        view->setText(reply);
        view->finishRendering();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RenderFinishedAll)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_CmarkParse(benchmark::State& state)
{
    const QByteArray utf8 = markdownReply(int(state.range(0))).toUtf8();
    cmark_gfm_core_extensions_ensure_registered();
    for (auto _ : state) {
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
        for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
        cmark_node* root = cmark_parser_finish(parser);
        benchmark::DoNotOptimize(root);
        cmark_node_free(root);
        cmark_parser_free(parser);
    }
}
BENCHMARK(BM_CmarkParse)->Arg(40000)->Unit(benchmark::kMillisecond);

// Switching to a conversation of `n` messages, from an empty one.
void BM_SwitchConversation(benchmark::State& state)
{
    const int n = int(state.range(0));
    Stores stores;
    const QString book = stores.dir.path() + QStringLiteral("/书");
    QList<Conversation> sessions(2);
    sessions[0].id = QStringLiteral("empty");
    sessions[1].id = QStringLiteral("long");
    for (int i = 0; i < n; ++i) {
        ChatMessage m;
        m.id = QStringLiteral("m%1").arg(i);
        m.role = i % 2 ? QStringLiteral("ai") : QStringLiteral("user");
        m.text = i % 2 ? QStringLiteral("第%1条回复：**加粗**与`代码`。\n\n- 一\n- 二\n\n结尾。").arg(i)
                       : QStringLiteral("第%1个问题").arg(i);
        sessions[1].messages.append(m);
    }
    QDir().mkpath(book + QStringLiteral("/.zentora"));
    QFile f(book + QStringLiteral("/.zentora/chats.json"));
    if (!f.open(QIODevice::WriteOnly) || f.write(serializeChats(sessions).toUtf8()) < 0)
        state.SkipWithError("cannot write the conversations");
    f.close();
    stores.chats.loadBook(book);
    for (auto _ : state) {
        state.PauseTiming();
        stores.chats.switchSession(QStringLiteral("empty"));
        stores.panel->syncNow();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        stores.chats.switchSession(QStringLiteral("long"));
        stores.panel->syncNow();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SwitchConversation)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runWithRatios(argc, argv,
                         {{"40k / 20k reply streamed through the panel", "BM_StreamThroughPanel/40000",
                           "BM_StreamThroughPanel/20000", "", 2.2},
                          {"40k reply rendered / parsed by cmark-gfm alone", "BM_RenderFinished/40000",
                           "BM_CmarkParse/40000", "", 3.0},
                          {"40k reply rendered to its end (background) / parsed",
                           "BM_RenderFinishedAll/40000", "BM_CmarkParse/40000", "", 0},
                          {"switch to 1,000 / 10 messages", "BM_SwitchConversation/1000",
                           "BM_SwitchConversation/10", "", 3.0}});
}
