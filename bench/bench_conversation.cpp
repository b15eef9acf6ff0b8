// Memory over a long conversation: an author sends message after message to
// the assistant through the real panel, against a loopback model server that
// streams Markdown replies and, every fourth time, an edit of a chapter that
// the author keeps. The resident memory after the last reply is compared with
// a fresh start of the program showing the same conversation.
//
// The program runs in child processes (the server and the measuring stay in
// this one, so neither weighs on the figures). It needs a credential store for
// the model key: without a session bus the benchmark starts one with
// gnome-keyring, as the tests do.
//
//   bench_conversation [exchanges=200]
//   BENCH_CHILD_PREFIX="heaptrack" bench_conversation 100   (where the memory goes)

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>

#include "application.h"
#include "chatchunks.h"
#include "loopbackserver.h"
#include "options.h"
#include "testsupport.h"
#include "ui/assistant/assistantpanel.h"
#include "ui/assistant/inputarea.h"
#include "ui/assistant/messagelist.h"
#include "ui/assistant/panelbutton.h"
#include "ui/assistant/promptedit.h"
#include "ui/assistant/proposalcard.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int editEvery = 4;
constexpr int chapters = 6;
constexpr double allowanceMb = 5.0;

QString chapterPath(const QString& book, int i)
{
    return book + QStringLiteral("/正文/第%1章.md").arg(i + 1);
}

QByteArray chunk(Json delta, const char* finish = nullptr)
{
    return streamChunk(std::move(delta), finish);
}

// A reply of about 1,500 characters of Markdown, in 40 pieces.
ScriptedResponse markdownReply(int n)
{
    QString text = QStringLiteral("## 第%1次建议\n\n").arg(n);
    for (int p = 0; text.size() < 1500; ++p)
        text +=
            QStringLiteral("第%1段：林夜在**雨夜**走进城门，`伏笔`要轻，冲突要早。\n\n- 一\n- 二\n\n").arg(p);
    QList<QByteArray> events;
    const qsizetype piece = text.size() / 40 + 1;
    for (qsizetype i = 0; i < text.size(); i += piece)
        events.append(chunk({{"content", text.mid(i, piece).toStdString()}}));
    events.append(chunk(Json::object(), "stop"));
    ScriptedResponse r = ScriptedResponse::sse(events);
    r.pauseMs = 1;
    return r;
}

// A turn that thinks and rewrites a chapter, then the turn after the tool's answer.
QList<ScriptedResponse> editReply(int n, const QString& relPath)
{
    Json args;
    args["path"] = relPath.toStdString();
    args["content"] = QStringLiteral("第%1稿。夜色如墨，风从城外来。").arg(n).repeated(20).toStdString();
    Json call;
    call["index"] = 0;
    call["id"] = "call_" + std::to_string(n);
    call["type"] = "function";
    call["function"] = {{"name", "edit_file"}, {"arguments", args.dump()}};
    ScriptedResponse first = ScriptedResponse::sse({chunk({{"reasoning_content", "先读这一章。"}}),
                                                    chunk({{"tool_calls", Json::array({call})}}),
                                                    chunk(Json::object(), "tool_calls")});
    ScriptedResponse second =
        ScriptedResponse::sse({chunk({{"content", "改好了。"}}), chunk(Json::object(), "stop")});
    first.pauseMs = second.pauseMs = 1;
    return {first, second};
}

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Lets the program finish what it started (renders, delayed writes) before a measure.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QTest::qWait(100);
}

// The program in this process, as the author starts it.
class Program
{
public:
    Program(const QString& home, const QString& book, quint16 port)
    {
        m_config.folders = testFolders(home);
        auto permissions = testPermissions(home);
        permissions->allowHttpOrigin({QStringLiteral("http"), QStringLiteral("127.0.0.1"), int(port)});
        m_config.permissions = permissions;
        m_app = std::make_unique<Application>(m_config);
        const QString endpoint = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
        m_app->setModelEndpoint([endpoint](const QString&) { return endpoint; });
        m_app->window().resize(1400, 900);
        m_app->window().show();
        m_exposed = QTest::qWaitForWindowExposed(&m_app->window());
        StartOptions options;
        options.book = book;
        QCoro::waitFor(m_app->start(options));
        m_app->aiSettings().setProviderKey(QStringLiteral("deepseek"), QStringLiteral("sk-bench"));
        m_app->aiSettings().setDefaultModel(QStringLiteral("deepseek/deepseek-chat"));
        m_panel = m_app->window().findChild<AssistantPanel*>();
    }

    ~Program()
    {
        m_app->flushPendingWrites();
        m_app.reset();
    }

    bool ready() const { return m_exposed && m_panel && m_panel->isVisible(); }
    Application& app() { return *m_app; }

    // Types the message into the panel and waits for the whole run to end.
    bool say(const QString& text)
    {
        PromptEdit* edit = m_panel->input()->edit();
        edit->setFocus();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(edit, &commit);
        QTest::keyClick(edit, Qt::Key_Return);
        return QTest::qWaitFor([this] { return m_app->chats().state().streaming; }, 5000) &&
               QTest::qWaitFor([this] { return !m_app->chats().state().streaming; }, 20000);
    }

    // Keeps the newest proposal with its button, as the author does.
    bool keepLastProposal()
    {
        ProposalCard* card = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    const auto& views = m_panel->messages()->views();
                    card = views.empty() ? nullptr : qobject_cast<ProposalCard*>(views.back());
                    return card && card->keepButton()->isVisible();
                },
                5000))
            return false;
        QTest::mouseClick(card->keepButton(), Qt::LeftButton);
        return QTest::qWaitFor([card] { return card->keptBadge()->isVisible(); }, 5000);
    }

private:
    HostConfig m_config;
    std::unique_ptr<Application> m_app;
    AssistantPanel* m_panel = nullptr;
    bool m_exposed = false;
};

// Child: sends `exchanges` messages, printing the resident memory before the
// first and after every tenth.
int runExchanges(const QString& home, const QString& book, quint16 port, int exchanges)
{
    Program program(home, book, port);
    if (!program.ready())
        return 2;
    settle();
    std::printf("rss 0 %.2f\n", residentMb());
    std::fflush(stdout);
    for (int i = 0; i < exchanges; ++i) {
        if (i % 3 == 0)
            program.app().book().openDoc(chapterPath(book, (i / 3) % chapters));
        if (!program.say(QStringLiteral("第%1个问题：这一章的节奏如何？").arg(i + 1)))
            return 3;
        if (i % editEvery == 0 && !program.keepLastProposal())
            return 4;
        if ((i + 1) % 10 == 0) {
            settle();
            std::printf("rss %d %.2f\n", i + 1, residentMb());
            std::fflush(stdout);
        }
    }
    return 0;
}

// Child: starts afresh on the same book and shows its conversation.
int runFresh(const QString& home, const QString& book, quint16 port)
{
    Program program(home, book, port);
    if (!program.ready())
        return 2;
    program.app().book().openDoc(chapterPath(book, 0));
    settle();
    std::printf("rss fresh %.2f\n", residentMb());
    std::fflush(stdout);
    return 0;
}

struct Figures
{
    QList<std::pair<int, double>> progress;
    double fresh = 0;
};

// Runs this program as a child in `mode`, serving the model from `server`
// until it ends, and collects what it prints.
bool runChild(const QStringList& args, Figures& figures)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
        while (child.canReadLine()) {
            const QList<QByteArray> words = child.readLine().trimmed().split(' ');
            if (words.size() == 3 && words[0] == "rss") {
                if (words[1] == "fresh")
                    figures.fresh = words[2].toDouble();
                else
                    figures.progress.append({words[1].toInt(), words[2].toDouble()});
            }
        }
    });
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    // A profiler can be put before the program: BENCH_CHILD_PREFIX="heaptrack".
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("BENCH_CHILD_PREFIX"));
    command << QCoreApplication::applicationFilePath() << args;
    child.start(command.takeFirst(), command);
    loop.exec();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "the program stopped with %d\n", child.exitCode());
        return false;
    }
    return true;
}

int measure(int exchanges)
{
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/home");
    const QString book = dir.path() + QStringLiteral("/长夜");
    for (int i = 0; i < chapters; ++i)
        writeFixture(chapterPath(book, i),
                     QStringLiteral("第%1章的正文。\n\n雨下了一夜。").arg(i + 1).toUtf8());

    LoopbackServer server;
    for (int i = 0; i < exchanges; ++i) {
        if (i % editEvery == 0) {
            const QString rel = QStringLiteral("正文/第%1章.md").arg((i / 3) % chapters + 1);
            for (ScriptedResponse& r : editReply(i, rel))
                server.enqueue(std::move(r));
        } else {
            server.enqueue(markdownReply(i));
        }
    }
    const QString port = QString::number(server.port());
    Figures run;
    Figures fresh;
    if (!runChild({QStringLiteral("--exchanges"), home, book, port, QString::number(exchanges)}, run) ||
        !runChild({QStringLiteral("--fresh"), home, book, port}, fresh) || run.progress.size() < 2)
        return 1;

    for (const auto& [n, mb] : std::as_const(run.progress))
        std::printf("after %3d replies: %6.1f MB\n", n, mb);
    const auto [n10, mb10] = run.progress.value(1);
    const auto [nEnd, mbEnd] = run.progress.back();
    const double perExchange = nEnd > n10 ? (mbEnd - mb10) / (nEnd - n10) * 1024.0 : 0;
    std::printf("%-64s %6.1f kB\n", "growth per exchange (from the 10th to the last)", perExchange);
    std::printf("%-64s %6.1f MB\n", "fresh start showing the same conversation", fresh.fresh);
    const double over = mbEnd - fresh.fresh;
    std::printf("%-64s %+6.1f MB  (target <= %.0f MB: %s)\n",
                qPrintable(QStringLiteral("after %1 replies / fresh start").arg(nEnd)), over, allowanceMb,
                over <= allowanceMb ? "met" : "NOT met");
    return 0;
}

// Runs the benchmark again inside a private session bus with an unlocked
// keyring, as the tests do.
int inKeyringSession(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString script =
        QStringLiteral("eval \"$(echo | gnome-keyring-daemon --unlock --components=secrets)\" >/dev/null; "
                       "export GNOME_KEYRING_CONTROL; exec \"$@\"");
    p.start(QStringLiteral("dbus-run-session"),
            QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                        QStringLiteral("sh"), QCoreApplication::applicationFilePath()} +
                args);
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--exchanges") && args.size() == 5)
        return runExchanges(args[1], args[2], quint16(args[3].toUInt()), args[4].toInt());
    if (args.value(0) == QLatin1String("--fresh") && args.size() == 4)
        return runFresh(args[1], args[2], quint16(args[3].toUInt()));
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return inKeyringSession(args);
    return measure(args.isEmpty() ? 200 : args[0].toInt());
}
