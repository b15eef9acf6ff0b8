// Arbitrary tool arguments for the four book tools over a small real book
// folder. Writes are answered in memory so the folder stays as it is.
#include <cstddef>
#include <cstdint>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "assistant/bookaccess.h"
#include "assistant/booktools.h"
#include "host/fileservice.h"
#include "host/permissionset.h"
#include "workspace/fileops.h"
#include "workspace/paths.h"

namespace {

// Book access over a real folder. Reads go to disk, while edits go only into m_written; cachedText
// answers from that map and gives an empty string for paths never written.
class FuzzBook : public BookAccess
{
public:
    FuzzBook(const QString& folder, const AppFolders& folders)
        : m_folder(folder), m_permissions(PermissionSet::standard(folders)), m_files(m_permissions),
          m_ops(m_files)
    {
        // The tree is built once here, so later in-memory writes never change it.
        m_tree = buildTree(m_ops, m_folder);
    }
    QString bookFolder() const override { return m_folder; }
    const FileTree& tree() const override { return m_tree; }
    QString cachedText(const QString& path) const override { return m_written.value(path); }
    std::optional<QString> readText(const QString& path) const override { return m_ops.readText(path); }
    // The first chapter is always the open document, with a fixed content that is reported as
    // unsaved.
    std::optional<QString> activeDoc() const override { return m_folder + QStringLiteral("/正文/第1章.md"); }
    bool dirty() const override { return true; }
    QString content() const override { return QStringLiteral("未保存"); }
    QCoro::Task<Status> applyDocEdit(QString path, QString text) override
    {
        // Only Markdown paths inside the book folder are accepted; other paths fail with a status
        // and leave the map unchanged.
        if (!isBookMarkdownPath(path, m_folder))
            co_return Status::failure(QStringLiteral("越权路径：AI 只能编辑当前书稿文件夹内的 .md 文件"));
        m_written.insert(path, text);
        co_return Status();
    }

private:
    QString m_folder;
    PermissionSet m_permissions;
    FileService m_files;
    FileOps m_ops;
    FileTree m_tree;
    QHash<QString, QString> m_written;
};

// Built once per process as a static in the entry point. It holds the Qt application, a small book
// in a temporary directory, and the tools created over that book.
struct Fixture
{
    Fixture()
    {
        static int argc = 1;
        static char name[] = "fuzz_toolargs";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        const QString root = dir.path() + QStringLiteral("/book");
        // Three files: a chapter, a hidden rules file under .zentora, and a file with CRLF line
        // endings.
        for (const auto& [rel, text] :
             std::initializer_list<std::pair<const char*, const char*>>{{"正文/第1章.md", "第一章\n林黛玉"},
                                                                        {".zentora/rules.md", "规则"},
                                                                        {"人设/a.md", "甲\r\n乙"}}) {
            const QString path = root + u'/' + QString::fromUtf8(rel);
            QDir().mkpath(parentPath(path));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(text);
        }
        // The link "up" leads from the book back to the temporary root, so paths through it
        // resolve outside the book folder.
        QFile::link(dir.path(), root + QStringLiteral("/up"));
        AppFolders folders;
        // Every host folder is pointed at one directory inside the temporary tree instead of the
        // user's real folders.
        folders.config = folders.data = folders.localData = folders.cache = folders.log =
            dir.path() + "/host";
        book = std::make_unique<FuzzBook>(root, folders);
        tools = createBookTools(*book, {});
    }
    // Declared first, so the directory exists before the constructor body writes into it, and it
    // is destroyed only after the book and the tools.
    QTemporaryDir dir;
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<FuzzBook> book;
    AgentTools tools;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    if (size == 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    // The last argument, false, turns off exceptions: invalid JSON gives a discarded value instead
    // of throwing.
    auto arguments = nlohmann::ordered_json::parse(text, text + size - 1, nullptr, false);
    // Input that is not JSON is still used, as both the path and the keyword, with fixed content.
    if (arguments.is_discarded())
        arguments = nlohmann::ordered_json{{"path", std::string(text, size - 1)},
                                           {"content", "x"},
                                           {"keyword", std::string(text, size - 1)}};
    // The first byte picks the tool, taken modulo the number of tools.
    const AgentTool& tool = fixture.tools[data[0] % fixture.tools.size()];
    // waitFor runs the coroutine to completion; the tool's result is ignored.
    QCoro::waitFor([&]() -> QCoro::Task<> { (void)co_await tool.execute(std::move(arguments)); }());
    return 0;
}
