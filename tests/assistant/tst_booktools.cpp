/*
 * Tests the four agent tools that createBookTools builds over a TempBook, and resolveBookPath,
 * which decides which paths they accept. init makes a fresh temporary folder holding the book, a
 * sibling folder outside it, and links from the book to that folder. It then builds the tools with
 * two callbacks that record applied and failed edits in m_applied and m_failed. call finds a tool
 * by name, waits for its result and turns a failure into text, so every outcome is compared as a
 * string.
 */
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include "assistant/booktools.h"
#include "support/tempbook.h"
#include "testsupport.h"
#include "waitresult.h"

using nlohmann::ordered_json;

// The book tools over a real folder, links included.
class TestBookTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void offersTheFourTools();
    void guard_data();
    void guard();
    void readFile_data();
    void readFile();
    void listFiles();
    void listFilesEdges();
    void searchFiles_data();
    void searchFiles();
    void searchLimits();
    void searchIncludesHiddenFolders();
    void foreignEncodings();
    void editFile_data();
    void editFile();
    void editRecordsOldText();
    void editFailure();
    void concurrentEditsShareTheOldText();

private:
    QString call(const QString& tool, const QByteArray& arguments);
    QString call(const QString& tool, const ordered_json& arguments);

    // Held by pointer so that init makes, and cleanup deletes, a new folder for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // m_outside is a sibling of the book. Links lead to its secret.md, and editFile checks that
    // this folder never changes.
    QString m_bookPath, m_outside;
    std::unique_ptr<TempBook> m_book;
    // Order matters: listFilesEdges takes first() as the listing tool and
    // concurrentEditsShareTheOldText takes last() as the editing tool, the order that
    // offersTheFourTools pins.
    AgentTools m_tools;
    // Filled by the callbacks passed to createBookTools in init: one entry per applied edit, and a
    // name and error per failed write.
    QList<EditApplied> m_applied;
    QList<QPair<QString, QString>> m_failed;
};

namespace {

// Joins n copies with newlines and adds none at the end, so n = 50 gives a 50-line file.
QString repeatLine(const QString& line, int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines.append(line);
    return lines.join(u'\n');
}

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

} // namespace

void TestBookTools::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A non-ASCII book folder name, so paths in results and refusals carry Chinese characters.
    m_bookPath = m_dir->path() + QStringLiteral("/书稿");
    m_outside = m_dir->path() + QStringLiteral("/outside");
    QDir().mkpath(m_bookPath);
    writeFixture(m_outside + QStringLiteral("/secret.md"), "机密");
    m_book = std::make_unique<TempBook>(m_bookPath, m_dir->path() + QStringLiteral("/host"));
    m_book->write(QStringLiteral("正文/第1章.md"),
                  "第一章 林黛玉进贾府\r\n黛玉来到荣国府。\r\n宝玉说：林妹妹好。");
    m_book->write(QStringLiteral("正文/第2章.md"), "第二章\n贾宝玉初见LIN黛玉");
    m_book->write(QStringLiteral("人设/林黛玉.md"), "林黛玉：多愁善感");
    m_book->write(QStringLiteral("notes.txt"), "随记");
    // An empty file, which read_file answers with its own message and which the cache test later
    // fills.
    m_book->write(QStringLiteral("空.md"), "");
    // Two hidden folders: the rules file is readable and searched, while .git is refused for
    // reading.
    m_book->write(QStringLiteral(".zentora/rules.md"), "# 规则\n林氏");
    m_book->write(QStringLiteral(".git/config"), "[core] 林");
    // An empty folder, which is still listed though it holds no file.
    QDir().mkpath(m_book->path(QStringLiteral("素材")));
    // Links inside the book that lead out of it.
    QVERIFY(QFile::link(m_outside + QStringLiteral("/secret.md"), m_book->path(QStringLiteral("link.md"))));
    // A link to the outside folder, and a dangling one to a file there that does not exist yet.
    // Reads, searches and edits through all three links are refused.
    QVERIFY(QFile::link(m_outside, m_book->path(QStringLiteral("外部"))));
    QVERIFY(QFile::link(m_outside + QStringLiteral("/new.md"), m_book->path(QStringLiteral("dangling.md"))));
    // Called after entries are made directly on disk rather than through write, here and in later
    // tests.
    m_book->refresh();

    m_applied.clear();
    m_failed.clear();
    m_tools = createBookTools(*m_book, {[this](const EditApplied& e) { m_applied.append(e); },
                                        [this](const QString& name, const QString& error) {
                                            m_failed.append({name, error});
                                        }});
}

// Tools go first, then the book, then the folder everything lives in.
void TestBookTools::cleanup()
{
    m_tools.clear();
    m_book.reset();
    m_dir.reset();
}

QString TestBookTools::call(const QString& tool, const ordered_json& arguments)
{
    // The first tool with the name runs; an unknown name returns a marker text instead of failing.
    for (const AgentTool& t : m_tools) {
        if (t.name == tool) {
            Result<QString> result = waitResult(t.execute(arguments));
            return result.ok() ? result.value() : QStringLiteral("FAILED: ") + result.error();
        }
    }
    return QStringLiteral("NO SUCH TOOL");
}

QString TestBookTools::call(const QString& tool, const QByteArray& arguments)
{
    // Parses the bytes as ordered JSON. parse throws on invalid JSON, and every input given here
    // parses.
    return call(tool, ordered_json::parse(arguments.begin(), arguments.end()));
}

void TestBookTools::offersTheFourTools()
{
    QStringList names;
    QStringList shapes;
    for (const AgentTool& t : m_tools) {
        names.append(t.name);
        // ordered_json keeps member order, so the dumped schema compares with the expected text
        // exactly.
        shapes.append(t.description + u'|' + QString::fromStdString(t.parameters.dump()));
    }
    // Names, order, descriptions and parameter schemas are all pinned character for character.
    QCOMPARE(names, (QStringList{"list_files", "read_file", "search_files", "edit_file"}));
    QCOMPARE(
        shapes,
        (QStringList{
            "列出当前书稿文件夹（工作区）内的全部 Markdown "
            "文件，按目录层级缩进显示相对路径。修改或回答前先调用它了解全书结构。|"
            R"({"type":"object","properties":{}})",
            "读取当前书稿文件夹内任意文本文件（优先 .md）的完整内容。path 为相对书稿根目录的路径，如 "
            "正文/第1章.md。内容超长会截断。|"
            R"({"type":"object","properties":{"path":{"type":"string","description":"相对书稿根目录的文件路径，例如 正文/第1章.md"}},"required":["path"]})",
            "按关键词搜索当前书稿文件夹内全部 .md 文件，返回\"文件:行号 行内容\"格式，最多 30 "
            "条。用于定位人物、情节、设定出现的位置。|"
            R"({"type":"object","properties":{"keyword":{"type":"string","description":"要搜索的关键词"}},"required":["keyword"]})",
            "提议修改当前书稿文件夹内的一个 Markdown 文件（正文/人设/素材等）。content "
            "为该文件修改后的完整内容。路径相对于书稿根目录，如 "
            "正文/第1章.md。仅在用户明确要求改写/"
            "续写并落到某文件时使用；写入后由用户在界面上审核保留或撤销。|"
            R"({"type":"object","properties":{"path":{"type":"string","description":"相对书稿根目录的 .md 文件路径，例如 正文/第1章.md"},"content":{"type":"string","description":"该文件修改后的完整新内容（纯文本）"},"summary":{"type":"string","description":"一句话说明本次改动"}},"required":["path","content"]})"}));
}

void TestBookTools::guard_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // empty: refused

    const QString b = QStringLiteral("/books/长篇");
    QTest::newRow("relative") << b << "正文/第1章.md"
                              << "/books/长篇/正文/第1章.md";
    // The input is trimmed and backslashes become slashes before the check.
    QTest::newRow("trimmed, backslashes") << b << "  正文\\第1章.md \n"
                                          << "/books/长篇/正文/第1章.md";
    // A trailing slash on the folder is dropped, so no double slash appears.
    QTest::newRow("folder with trailing slash") << b + u'/' << "a.md"
                                                << "/books/长篇/a.md";
    // Backslashes in the folder are turned into slashes too.
    QTest::newRow("folder with backslashes") << "C:\\books\\长篇"
                                             << "a.md"
                                             << "C:/books/长篇/a.md";
    QTest::newRow("absolute inside") << b << "/books/长篇/人设/a.md"
                                     << "/books/长篇/人设/a.md";
    QTest::newRow("drive path inside") << "C:/books/长篇"
                                       << "C:/books/长篇/a.md"
                                       << "C:/books/长篇/a.md";
    // A hidden segment is accepted for this rules file, unlike the hidden rows below.
    QTest::newRow("rules file") << b << ".zentora/rules.md"
                                << "/books/长篇/.zentora/rules.md";
    // The prefix check is case-sensitive.
    QTest::newRow("absolute in other case") << b << "/Books/长篇/a.md"
                                            << "";
    QTest::newRow("absolute outside") << b << "/etc/passwd"
                                      << "";
    // Sharing the folder's text as a prefix is not enough; the match must end at a segment
    // boundary.
    QTest::newRow("sibling with the same prefix") << b << "/books/长篇2/a.md"
                                                  << "";
    QTest::newRow("drive path outside") << "C:/books/长篇"
                                        << "D:/a.md"
                                        << "";
    // Any .. or . segment is refused outright rather than collapsed.
    QTest::newRow("leading parent segment") << b << "../other/a.md"
                                            << "";
    QTest::newRow("inner parent segment") << b << "正文/../../a.md"
                                          << "";
    QTest::newRow("dot segment") << b << "./a.md"
                                 << "";
    // A segment starting with a dot is refused, whether it names a folder or a file.
    QTest::newRow("hidden folder") << b << ".git/config"
                                   << "";
    QTest::newRow("hidden file") << b << "正文/.draft.md"
                                 << "";
    // The folder itself, with or without a slash, is not a file path.
    QTest::newRow("the folder itself") << b << "/books/长篇"
                                       << "";
    QTest::newRow("the folder with a slash") << b << "/books/长篇/"
                                             << "";
    QTest::newRow("empty") << b << "   "
                           << "";
    // An empty folder means no book is open, and every input is refused.
    QTest::newRow("no book open") << ""
                                  << "a.md"
                                  << "";
}

void TestBookTools::guard()
{
    QFETCH(QString, folder);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // A refused path comes back as nullopt, which becomes the empty text the rows expect.
    QCOMPARE(resolveBookPath(folder, input).value_or(QString()), expected);
}

void TestBookTools::readFile_data()
{
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<QString>("expected");

    // Refusal template, where %1 is the path as the caller gave it.
    const QString refused = QStringLiteral("拒绝访问：%1 不在当前书稿工作区内（或为隐藏文件）");
    QTest::newRow("chapter") << QByteArray(R"({"path":"正文/第2章.md"})") << "第二章\n贾宝玉初见LIN黛玉";
    QTest::newRow("rules file") << QByteArray(R"({"path":".zentora/rules.md"})") << "# 规则\n林氏";
    // Any text file can be read, and the path is trimmed first.
    QTest::newRow("any text file") << QByteArray(R"({"path":" notes.txt "})") << "随记";
    QTest::newRow("missing file") << QByteArray(R"({"path":"正文/第9章.md"})") << "文件不存在：正文/第9章.md";
    // A folder is reported as missing rather than read.
    QTest::newRow("a folder") << QByteArray(R"({"path":"正文"})") << "文件不存在：正文";
    // An empty file gets a message of its own, not empty text.
    QTest::newRow("empty file") << QByteArray(R"({"path":"空.md"})") << "文件为空：空.md";
    // A missing, blank or non-text path, and arguments that are not an object, all give the same
    // message.
    QTest::newRow("path missing") << QByteArray("{}") << "参数错误：缺少 path";
    QTest::newRow("path blank") << QByteArray(R"({"path":"  "})") << "参数错误：缺少 path";
    QTest::newRow("path not a text") << QByteArray(R"({"path":7})") << "参数错误：缺少 path";
    QTest::newRow("arguments not an object") << QByteArray(R"(["正文/第2章.md"])") << "参数错误：缺少 path";
    QTest::newRow("parent segment") << QByteArray(R"({"path":"../outside/secret.md"})")
                                    << refused.arg("../outside/secret.md");
    QTest::newRow("hidden folder") << QByteArray(R"({"path":".git/config"})") << refused.arg(".git/config");
    // "." is refused by the dot-segment rule.
    QTest::newRow("the book folder") << QByteArray(R"({"path":"."})") << refused.arg(".");
    // Both links lie inside the book by name but lead out of it, so reading through them is
    // refused.
    QTest::newRow("link to a file outside") << QByteArray(R"({"path":"link.md"})") << refused.arg("link.md");
    QTest::newRow("through a linked folder")
        << QByteArray(R"({"path":"外部/secret.md"})") << refused.arg("外部/secret.md");
}

void TestBookTools::readFile()
{
    QFETCH(QByteArray, arguments);
    QFETCH(QString, expected);
    QCOMPARE(call(QStringLiteral("read_file"), arguments), expected);
}

void TestBookTools::listFiles()
{
    // Folders first, then files, each level in Chinese collation (Han before
    // Latin); links are
    // listed by name like any entry (reading through them is refused).
    const QString listing = call(QStringLiteral("list_files"), ordered_json::object());
    QCOMPARE(
        listing,
        QStringLiteral(".git/\n.zentora/\n  rules.md\n人设/\n  林黛玉.md\n素材/\n外部/\n  secret.md\n正文/\n"
                       "  第1章.md\n  第2章.md\n空.md\ndangling.md\nlink.md"));
}

void TestBookTools::listFilesEdges()
{
    const QString root = m_dir->path() + QStringLiteral("/another");
    QDir().mkpath(root);
    TempBook book(root, m_dir->path() + QStringLiteral("/host"));
    // No callbacks are given, since a listing never needs them.
    const auto tools = createBookTools(book, {});
    const auto list = [&] { return waitResult(tools.first().execute(ordered_json::object())).value(); };
    // An empty book gets a fixed message.
    QCOMPARE(list(), QStringLiteral("（工作区为空，没有 Markdown 文件）"));
    book.write(QStringLiteral("a.txt"), "x");
    // A non-Markdown file alone still counts as an empty book.
    QCOMPARE(list(), QStringLiteral("（工作区为空，没有 Markdown 文件）"));
    book.write(QStringLiteral(".zentora/rules.md"), "x");
    QCOMPARE(list(), QStringLiteral(".zentora/\n  rules.md"));
    // Long listings are cut at 8000 characters.
    for (int i = 0; i < 400; ++i)
        book.write(QStringLiteral("第%1章-很长很长很长的标题.md").arg(i, 4, 10, QLatin1Char('0')), "");
    // The 400 long names written above push the listing well past the limit. The result is exactly
    // 8000 characters plus the marker.
    const QString text = list();
    QVERIFY(text.endsWith(QStringLiteral("\n…（列表已截断）")));
    QCOMPARE(text.size(), 8000 + QStringLiteral("\n…（列表已截断）").size());
}

void TestBookTools::searchFiles_data()
{
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every Markdown file in tree order, hidden folders included")
        << QByteArray(R"({"keyword":"林"})")
        << ".zentora/rules.md:2 林氏\n人设/林黛玉.md:1 林黛玉：多愁善感\n正文/第1章.md:1 第一章 "
           "林黛玉进贾府\n正文/第1章.md:3 宝玉说：林妹妹好。";
    // The keyword is trimmed and matched without regard to letter case.
    QTest::newRow("letter case ignored")
        << QByteArray(R"({"keyword":" lin "})") << "正文/第2章.md:2 贾宝玉初见LIN黛玉";
    QTest::newRow("nothing found") << QByteArray(R"({"keyword":"薛宝钗"})") << "未找到包含\"薛宝钗\"的内容";
    // link.md leads outside, so the text behind it is never found.
    QTest::newRow("linked files are not read")
        << QByteArray(R"({"keyword":"机密"})") << "未找到包含\"机密\"的内容";
    // An empty keyword, or one that is not text, gives the same message.
    QTest::newRow("keyword missing") << QByteArray(R"({"keyword":""})") << "参数错误：缺少 keyword";
    QTest::newRow("keyword not a text") << QByteArray(R"({"keyword":["林"]})") << "参数错误：缺少 keyword";
}

void TestBookTools::searchFiles()
{
    QFETCH(QByteArray, arguments);
    QFETCH(QString, expected);
    QCOMPARE(call(QStringLiteral("search_files"), arguments), expected);
}

void TestBookTools::searchLimits()
{
    // A line of 200 characters with spaces around it is trimmed, then cut to 120 characters plus
    // an ellipsis.
    m_book->write(QStringLiteral("长行.md"),
                  utf8(QStringLiteral("  ") + QString(200, u'雪') + QStringLiteral("  ")));
    QCOMPARE(call(QStringLiteral("search_files"), QByteArray(R"({"keyword":"雪"})")),
             QStringLiteral("长行.md:1 ") + QString(120, u'雪') + u'…');

    m_book->write(QStringLiteral("多.md"), utf8(repeatLine(QStringLiteral("风起"), 50)));
    const QStringList lines =
        call(QStringLiteral("search_files"), QByteArray(R"({"keyword":"风"})")).split(u'\n');
    QCOMPARE(lines.size(), 30);
    QCOMPARE(lines.last(), QStringLiteral("多.md:30 风起"));

    // The document cache wins over the disk.
    m_book->setCached(m_book->path(QStringLiteral("空.md")), QStringLiteral("缓存里的雨"));
    QCOMPARE(call(QStringLiteral("search_files"), QByteArray(R"({"keyword":"雨"})")),
             QStringLiteral("空.md:1 缓存里的雨"));
    QCOMPARE(call(QStringLiteral("read_file"), QByteArray(R"({"path":"空.md"})")),
             QStringLiteral("缓存里的雨"));

    // Long files are cut at 6000 characters.
    m_book->write(QStringLiteral("长.md"), utf8(QString(10000, u'字')));
    // The marker after the 6000 characters states the full count of 10000 and the number shown.
    QCOMPARE(call(QStringLiteral("read_file"), QByteArray(R"({"path":"长.md"})")),
             QString(6000, u'字') + QStringLiteral("\n…（内容已截断，共 10000 字，仅显示前 6000 字）"));
    // An absolute path inside the book is accepted; in another letter case it is not.
    const QByteArray absolute =
        R"({"path":")" + m_book->path(QStringLiteral("正文/第2章.md")).toUtf8() + R"("})";
    QCOMPARE(call(QStringLiteral("read_file"), absolute), QStringLiteral("第二章\n贾宝玉初见LIN黛玉"));
    // toUpper changes only the Latin letters of the temporary path, and the case-sensitive check
    // then refuses it.
    const QString upper = m_book->path(QStringLiteral("正文/第2章.md")).toUpper();
    QCOMPARE(call(QStringLiteral("read_file"), ordered_json{{"path", upper.toStdString()}}),
             QStringLiteral("拒绝访问：%1 不在当前书稿工作区内（或为隐藏文件）").arg(upper));
}

void TestBookTools::searchIncludesHiddenFolders()
{
    // Markdown in a hidden folder is searched, while a hidden link to the outside folder is not
    // followed.
    m_book->write(QStringLiteral(".草稿/灵感.md"), utf8(QStringLiteral("林的灵感")));
    QVERIFY(QFile::link(m_outside, m_book->path(QStringLiteral(".链接"))));
    m_book->refresh();
    QCOMPARE(call(QStringLiteral("search_files"), QByteArray(R"({"keyword":"灵感"})")),
             QStringLiteral(".草稿/灵感.md:1 林的灵感"));
    // A hidden link out of the book is still not followed.
    QCOMPARE(call(QStringLiteral("search_files"), QByteArray(R"({"keyword":"机密"})")),
             QStringLiteral("未找到包含\"机密\"的内容"));
}

void TestBookTools::foreignEncodings()
{
    // Long enough that its encoding is told with confidence.
    const QString old = QStringLiteral("林黛玉旧稿：黛玉进了荣国府，见过外祖母，又见了两个舅母和几位姐妹。");
    QStringEncoder encoder("GB18030");
    // QStringEncoder turns the text into GB18030 bytes, which are not valid UTF-8.
    const QByteArray gb = encoder.encode(old);
    // Bytes that are not valid UTF-8.
    const QByteArray malformed("ab\x80\xff");
    // The length is given so the NUL bytes are kept; a plain C string would end at the first NUL.
    const QByteArray binary("\x89PNG\0\0", 6);
    m_book->write(QStringLiteral("旧稿.md"), gb);
    m_book->write(QStringLiteral("坏码.md"), malformed);
    m_book->write(QStringLiteral("图.md"), binary);

    // Read as the editor shows them.
    QCOMPARE(call(QStringLiteral("read_file"), QByteArray(R"({"path":"旧稿.md"})")), old);
    // The GB18030 file decodes to the original text for read and search alike.
    QCOMPARE(call(QStringLiteral("search_files"), QByteArray(R"({"keyword":"旧稿"})")),
             QStringLiteral("旧稿.md:1 ") + old);
    // Each of the two bad bytes becomes one U+FFFD.
    QCOMPARE(call(QStringLiteral("read_file"), QByteArray(R"({"path":"坏码.md"})")),
             QStringLiteral("ab\uFFFD\uFFFD"));
    // NUL bytes mark the file as binary, so reading is refused.
    QCOMPARE(call(QStringLiteral("read_file"), QByteArray(R"({"path":"图.md"})")),
             QStringLiteral("无法读取：图.md 含二进制内容，不是文本文件"));

    // Never written back.
    QCOMPARE(call(QStringLiteral("edit_file"), QByteArray(R"({"path":"旧稿.md","content":"x"})")),
             QStringLiteral(
                 "拒绝修改：旧稿.md 不是 UTF-8 编码的文件，需作者先在编辑器中同意转换为 UTF-8 后才能修改"));
    // The GB18030 file needs the author to agree to a UTF-8 conversion before any edit. The other
    // two files are refused as unreadable.
    const QString unreadable = QStringLiteral(
        "拒绝修改：%1 不是可识别的文本（既非 UTF-8 也无法确定其编码，或含二进制内容），修改会损坏原文件");
    QCOMPARE(call(QStringLiteral("edit_file"), QByteArray(R"({"path":"坏码.md","content":"x"})")),
             unreadable.arg(QStringLiteral("坏码.md")));
    QCOMPARE(call(QStringLiteral("edit_file"), QByteArray(R"({"path":"图.md","content":"x"})")),
             unreadable.arg(QStringLiteral("图.md")));
    // No edit was counted, no callback fired, and the bytes on disk are unchanged.
    QCOMPARE(m_book->edits(), 0);
    QVERIFY(m_applied.isEmpty());
    QVERIFY(m_failed.isEmpty());
    const auto bytes = [&](const QString& rel) {
        QFile f(m_book->path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QCOMPARE(bytes(QStringLiteral("旧稿.md")), gb);
    QCOMPARE(bytes(QStringLiteral("坏码.md")), malformed);
    QCOMPARE(bytes(QStringLiteral("图.md")), binary);
}

void TestBookTools::editFile_data()
{
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("written"); // relative path that now holds the content, or empty

    const QString refused = QStringLiteral("拒绝访问：%1 不在当前书稿工作区内或不是 .md 文件");
    const QString badArguments = QStringLiteral("参数错误：需要 path 与 content");
    // The reported count skips whitespace: the content has five characters, a space and a newline
    // among them, so 3 are reported. The missing folder is created.
    QTest::newRow("new file in a new folder")
        << QByteArray(R"({"path":"正文/卷二/第3章.md","content":"新 章\n节","summary":"续写"})")
        << "已写入 3 字，等待用户审核"
        << "正文/卷二/第3章.md";
    // The .md suffix is matched without regard to letter case.
    QTest::newRow("upper-case suffix")
        << QByteArray(R"({"path":"大写.MD","content":"甲"})") << "已写入 1 字，等待用户审核"
        << "大写.MD";
    // Empty content is allowed; it replaces the chapter and is reported as 0.
    QTest::newRow("empty content") << QByteArray(R"({"path":"正文/第2章.md","content":""})")
                                   << "已写入 0 字，等待用户审核"
                                   << "正文/第2章.md";
    // A missing or non-text path or content, or arguments that are not an object, all give one
    // message.
    QTest::newRow("content a number") << QByteArray(R"({"path":"a.md","content":12})") << badArguments << "";
    QTest::newRow("content missing") << QByteArray(R"({"path":"a.md"})") << badArguments << "";
    QTest::newRow("path missing") << QByteArray(R"({"content":"x"})") << badArguments << "";
    QTest::newRow("path not a text") << QByteArray(R"({"path":true,"content":"x"})") << badArguments << "";
    QTest::newRow("arguments not an object") << QByteArray(R"("a.md")") << badArguments << "";
    // A text file is readable but not editable, because only a final .md suffix qualifies.
    QTest::newRow("text file") << QByteArray(R"({"path":"notes.txt","content":"x"})")
                               << refused.arg("notes.txt") << "";
    QTest::newRow("further suffix") << QByteArray(R"({"path":"a.md.bak","content":"x"})")
                                    << refused.arg("a.md.bak") << "";
    QTest::newRow("hidden folder") << QByteArray(R"({"path":".git/a.md","content":"x"})")
                                   << refused.arg(".git/a.md") << "";
    QTest::newRow("outside") << QByteArray(R"({"path":"../outside/secret.md","content":"x"})")
                             << refused.arg("../outside/secret.md") << "";
    // Links leading out are refused, even a dangling one whose target does not exist.
    QTest::newRow("link to a file outside")
        << QByteArray(R"({"path":"link.md","content":"x"})") << refused.arg("link.md") << "";
    QTest::newRow("into a linked folder")
        << QByteArray(R"({"path":"外部/new.md","content":"x"})") << refused.arg("外部/new.md") << "";
    QTest::newRow("dangling link") << QByteArray(R"({"path":"dangling.md","content":"x"})")
                                   << refused.arg("dangling.md") << "";
}

void TestBookTools::editFile()
{
    QFETCH(QByteArray, arguments);
    QFETCH(QString, expected);
    QFETCH(QString, written);
    const auto args = ordered_json::parse(arguments.begin(), arguments.end());
    QCOMPARE(call(QStringLiteral("edit_file"), args), expected);
    // A refused edit fires no callback and counts no edit.
    if (written.isEmpty()) {
        QVERIFY(m_applied.isEmpty());
        QCOMPARE(m_book->edits(), 0);
    } else {
        const QString content = QString::fromStdString(args["content"].get<std::string>());
        QCOMPARE(m_book->readText(m_book->path(written)).value_or("MISSING"), content);
        QCOMPARE(m_applied.size(), 1);
        // path is the absolute path, and name is the relative path as given.
        QCOMPARE(m_applied[0].path, m_book->path(written));
        QCOMPARE(m_applied[0].name, written);
        QCOMPARE(m_applied[0].newText, content);
    }
    // Nothing outside the book changed.
    QCOMPARE(QDir(m_outside).entryList(QDir::Files), QStringList{"secret.md"});
    // The dangling link's target was never created, and secret.md keeps its bytes.
    QFile secret(m_outside + QStringLiteral("/secret.md"));
    QVERIFY(secret.open(QIODevice::ReadOnly));
    QCOMPARE(secret.readAll(), QByteArray("机密"));
}

void TestBookTools::editRecordsOldText()
{
    const QString chapter = m_book->path(QStringLiteral("正文/第2章.md"));
    // From the disk, then from the cache, then the unsaved editor text of the active document.
    QCOMPARE(call(QStringLiteral("edit_file"), QByteArray(R"({"path":"正文/第2章.md","content":"一二"})")),
             QStringLiteral("已写入 2 字，等待用户审核"));
    QCOMPARE(m_applied.last().oldText, QStringLiteral("第二章\n贾宝玉初见LIN黛玉"));
    // delta is the new count minus the old, both without whitespace: 2 minus the 13 characters of
    // the old chapter.
    QCOMPARE(m_applied.last().delta, 2 - 13);
    // With the second argument false, the editor text is not taken, and the old text still comes
    // from the last write.
    m_book->setActive(chapter, false, QStringLiteral("编辑器"));
    QCOMPARE(call(QStringLiteral("edit_file"), QByteArray(R"({"path":"正文/第2章.md","content":"三"})")),
             QStringLiteral("已写入 1 字，等待用户审核"));
    QCOMPARE(m_applied.last().oldText, QStringLiteral("一二"));
    // With true, the editor's unsaved text becomes the old text.
    m_book->setActive(chapter, true, QStringLiteral("未保存的 改动"));
    call(QStringLiteral("edit_file"), QByteArray(R"({"path":"正文/第2章.md","content":"四"})"));
    QCOMPARE(m_applied.last().oldText, QStringLiteral("未保存的 改动"));
    // The old text has 6 characters once its space is skipped, which gives 1 - 6.
    QCOMPARE(m_applied.last().delta, 1 - 6);
}

void TestBookTools::editFailure()
{
    // A folder named like the file makes the write fail.
    QDir().mkpath(m_book->path(QStringLiteral("坏.md")));
    m_book->refresh();
    const QString result = call(QStringLiteral("edit_file"), QByteArray(R"({"path":"坏.md","content":"x"})"));
    QCOMPARE(m_failed.size(), 1);
    QCOMPARE(m_failed[0].first, QStringLiteral("坏.md"));
    QVERIFY(!m_failed[0].second.isEmpty());
    // The failure callback and the returned text carry the same error.
    QCOMPARE(result, QStringLiteral("写入 坏.md 失败：%1").arg(m_failed[0].second));
    QVERIFY(m_applied.isEmpty());

    // With the book closed, every path is refused for both edit and read.
    m_book->close();
    QCOMPARE(call(QStringLiteral("edit_file"), QByteArray(R"({"path":"a.md","content":"x"})")),
             QStringLiteral("拒绝访问：a.md 不在当前书稿工作区内或不是 .md 文件"));
    QCOMPARE(call(QStringLiteral("read_file"), QByteArray(R"({"path":"a.md"})")),
             QStringLiteral("拒绝访问：a.md 不在当前书稿工作区内（或为隐藏文件）"));
}

void TestBookTools::concurrentEditsShareTheOldText()
{
    const AgentTool& edit = m_tools.last();
    // Both edits start before either is awaited. Each records the text from before either write,
    // and the later content is what stays on disk.
    auto first = edit.execute(ordered_json{{"path", "人设/林黛玉.md"}, {"content", "甲"}});
    auto second = edit.execute(ordered_json{{"path", "人设/林黛玉.md"}, {"content", "乙"}});
    QCOMPARE(waitResult(std::move(first)).value(), QStringLiteral("已写入 1 字，等待用户审核"));
    QCOMPARE(waitResult(std::move(second)).value(), QStringLiteral("已写入 1 字，等待用户审核"));
    QCOMPARE(m_applied.size(), 2);
    QCOMPARE(m_applied[0].oldText, QStringLiteral("林黛玉：多愁善感"));
    QCOMPARE(m_applied[1].oldText, QStringLiteral("林黛玉：多愁善感"));
    QCOMPARE(m_book->readText(m_book->path(QStringLiteral("人设/林黛玉.md"))).value_or(QString()),
             QStringLiteral("乙"));
}

QTEST_GUILESS_MAIN(TestBookTools)
#include "tst_booktools.moc"
