/*
 * Fakes the platform dialogs and the interface's prompts, and assembles the library stack over one
 * temporary root for tests. LibraryDialogs answers folder and save pickers at once from its
 * answers queue, while LibraryAnswers waits for UiStore to show a prompt and resolves it on the
 * next event-loop turn from replies; both record what was shown. The fixture keeps FileService and
 * FileOps for its whole life and lets build() create the rest, so restart() can flush, tear down
 * and rebuild the stores over the same files like a fresh run.
 */
#include "libraryfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "testsupport.h"

QCoro::Task<> LibraryDialogs::showMessage(QString title, QString)
{
    // A message needs no answer; only its title is kept, with an empty proposed field.
    shown.append({QStringLiteral("message"), title, {}});
    co_return;
}

QCoro::Task<std::optional<QString>> LibraryDialogs::showFolderPicker(QString title, QString startFolder)
{
    shown.append({QStringLiteral("folder"), title, startFolder});
    co_return next();
}

QCoro::Task<std::optional<QString>> LibraryDialogs::showSaveDialog(QString title, QString proposedPath)
{
    shown.append({QStringLiteral("save"), title, proposedPath});
    co_return next();
}

std::optional<QString> LibraryDialogs::next()
{
    // An empty queue reads as the user cancelling.
    if (answers.empty())
        return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
}

LibraryAnswers::LibraryAnswers(UiStore& ui) : m_ui(ui)
{
    connect(&m_ui, &UiStore::changed, this, &LibraryAnswers::onChanged);
}

void LibraryAnswers::onChanged()
{
    // The guard keeps one prompt from being recorded and answered twice while its reply is still
    // pending.
    if (m_answering || !m_ui.state().dialog)
        return;
    m_answering = true;
    seen.append(*m_ui.state().dialog);
    // The asker starts waiting right after the dialog is shown.
    QTimer::singleShot(0, this, [this] {
        // Cleared before resolve, so a changed signal raised during resolve is handled rather than
        // ignored.
        m_answering = false;
        std::optional<QString> reply;
        if (!replies.empty()) {
            reply = replies.front();
            replies.pop_front();
        }
        m_ui.resolve(reply);
    });
}

LibraryFixture::LibraryFixture()
{
    permissions = testPermissions(root.path());
    service = std::make_unique<FileService>(*permissions);
    files = std::make_unique<FileOps>(*service);
    // FileService and FileOps are made once here and survive restart; only build's objects are
    // recreated.
    build();
}

LibraryFixture::~LibraryFixture()
{
    // Destroys the stores in a fixed order before the members go: the library first, as it holds
    // references to book, ui, dialogs, documents and files, and ui last, as the others were built
    // over it.
    teardown();
}

void LibraryFixture::build()
{
    ui = std::make_unique<UiStore>();
    answers = std::make_unique<LibraryAnswers>(*ui);
    dialogs = std::make_unique<LibraryDialogs>(*permissions);
    settings = std::make_unique<SettingsStore>(*permissions, testFolders(root.path()).data);
    documents = std::make_unique<SettingsDocuments>(*settings);
    book = std::make_unique<BookStore>(*files, *ui);
    library = std::make_unique<LibraryStore>(*book, *ui, *dialogs, *documents, *files);
    // Pre-increment gives every call a fresh, rising value: the first is 1,700,000,000,001. now is
    // not reset by restart, so times keep rising across runs.
    library->setClock([this] { return ++now; });
    library->setConversationsLoader([this](QString folder) -> QCoro::Task<> {
        // The book is loaded before its conversations.
        if (book->state().workspacePath == folder)
            conversationsLoaded.append(folder);
        else
            conversationsLoaded.append(QStringLiteral("not loaded: ") + folder);
        co_return;
    });
}

void LibraryFixture::teardown()
{
    library.reset();
    book.reset();
    documents.reset();
    settings.reset();
    dialogs.reset();
    answers.reset();
    ui.reset();
}

void LibraryFixture::restart()
{
    // Pending document and book writes are flushed while their stores still exist, so the rebuilt
    // stores find them on disk.
    documents->flushAll();
    book->flushNow();
    teardown();
    conversationsLoaded.clear();
    build();
}

void LibraryFixture::init()
{
    QCoro::waitFor(library->init());
}

QString LibraryFixture::makeBook(const QString& name, const QStringList& chapters) const
{
    const QString folder = path(name);
    QDir().mkpath(folder);
    for (const auto& rel : chapters)
        writeFixture(folder + QLatin1Char('/') + rel, QStringLiteral("第一章的正文").toUtf8());
    return folder;
}

QString LibraryFixture::path(const QString& rel) const
{
    return root.path() + QStringLiteral("/books/") + rel;
}

QByteArray LibraryFixture::bytes(const QString& absolutePath) const
{
    QFile f(absolutePath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool LibraryFixture::exists(const QString& absolutePath) const
{
    return QFileInfo::exists(absolutePath);
}

nlohmann::ordered_json LibraryFixture::savedLibrary()
{
    documents->flushAll();
    const QByteArray text = bytes(testFolders(root.path()).data + QStringLiteral("/zentora/library.json"));
    // With exceptions off, bad JSON gives a discarded value instead of throwing; a missing file
    // reads as empty text and so also ends as null.
    const auto parsed = nlohmann::ordered_json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("data"))
        return nullptr;
    return parsed["data"];
}

QStringList LibraryFixture::titles() const
{
    QStringList out;
    for (const auto& e : library->state().workspaces)
        out.append(e.title);
    return out;
}

QString expectedRulesSeed()
{
    const QStringList lines{
        QStringLiteral("# 项目规则（AI 必读）"),
        QString(),
        QStringLiteral("本文件由 Zentora 自动生成，可自由编辑或删除。内容会随每次对话注入给 AI。"),
        QString(),
        QStringLiteral("## 应用架构（软件自动完成，AI 不要重复做）"),
        QStringLiteral("- 字数统计：状态栏自动统计全书/章节字数，AI 编辑文件后卡片自动显示 +N/-N "
                       "字。AI 不要自行计算、估计或报告字数。"),
        QStringLiteral("- 变更审核：AI 写入文件后由用户在界面上点「保留/撤销」，AI 不要要求用户口头确认。"),
        QStringLiteral("- 文件结构：侧栏自动展示章节树与目标进度，AI 不要重复罗列目录。"),
        QString(),
        QStringLiteral("## 写作约定（按需修改）"),
        QStringLiteral("- 章节文件放在对应文件夹内，一卷一个文件夹，或直接平铺章节。"),
        QStringLiteral("- 人设、素材放各自文件夹，正文只引用不重复设定。"),
    };
    // Twelve lines joined with newlines plus a final one, so the expected seed ends in a newline.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray expectedSeedRecord()
{
    // Compared byte for byte: two-space indent and no trailing newline after the closing brace.
    return "{\n"
           "  \"targetWords\": 0,\n"
           "  \"statusByPath\": {},\n"
           "  \"expanded\": {},\n"
           "  \"openTabs\": [],\n"
           "  \"activeRel\": null,\n"
           "  \"wordsToday\": 0,\n"
           "  \"today\": \"\"\n"
           "}";
}
