/*
 * Keeps the remembered books and which one is open, stored as one JSON settings document, and runs
 * the coroutine flows that pick, create, switch to, rename, drop and close books. Every change to
 * the list or the active id goes through commit(), which emits changed() and rewrites the whole
 * document. Opening goes openFolder or createWorkspace → openWorkspace → addAndOpen → switchTo,
 * and switchTo flushes the old book, marks and saves the new entry, seeds its files, then has
 * BookStore load the folder and, if the switch still stands, the conversations loader. Each
 * coroutine holds a QPointer to itself and stops after any await that outlived the store.
 */
#include "librarystore.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <nlohmann/json.hpp>

#include "bookstore.h"
#include "fileops.h"
#include "host/dialogs.h"
#include "ids.h"
#include "paths.h"
#include "projectrecord.h"
#include "settingsdocuments.h"
#include "uistore.h"

using Json = nlohmann::ordered_json;

const QString LibraryStore::documentName = QStringLiteral("library");

// Written to a book's rules file only when that file is missing; seedBook never overwrites one the
// author edited or emptied.
const QString LibraryStore::rulesSeed =
    QStringLiteral("# 项目规则（AI 必读）\n"
                   "\n"
                   "本文件由 Zentora 自动生成，可自由编辑或删除。内容会随每次对话注入给 AI。\n"
                   "\n"
                   "## 应用架构（软件自动完成，AI 不要重复做）\n"
                   "- 字数统计：状态栏自动统计全书/章节字数，AI 编辑文件后卡片自动显示 +N/-N 字。AI "
                   "不要自行计算、估计或报告字数。\n"
                   "- 变更审核：AI 写入文件后由用户在界面上点「保留/撤销」，AI 不要要求用户口头确认。\n"
                   "- 文件结构：侧栏自动展示章节树与目标进度，AI 不要重复罗列目录。\n"
                   "\n"
                   "## 写作约定（按需修改）\n"
                   "- 章节文件放在对应文件夹内，一卷一个文件夹，或直接平铺章节。\n"
                   "- 人设、素材放各自文件夹，正文只引用不重复设定。\n");

namespace {

const QString zentoraFolder = QStringLiteral(".zentora");

// The author's notice for a recent book whose folder is gone; the entry stays
// in the list for them to remove.
void noticeMissingFolder(UiStore& ui, const QString& folder)
{
    // Not waited for: the flow goes on behind the notice.
    (void)ui.notify(QStringLiteral("作品文件夹不存在 Folder Missing"),
                    QStringLiteral("找不到作品文件夹，它可能已被移动或删除：\n%1\n"
                                   "The book folder is missing; it may have been moved or deleted. "
                                   "Remove it from the recent list if it is gone for good.")
                        .arg(folder));
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

// A key that is absent or holds a non-string reads as an empty QString, so wrong types are treated
// like missing values.
QString stringMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// A float is cut toward zero (1700.9 becomes 1700); a missing or non-numeric value gives 0.
qint64 timeMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    return it->is_number_float() ? qint64(it->get<double>()) : it->get<qint64>();
}

// The recent list as stored; anything malformed reads as no entries.
QList<WorkspaceEntry> parseWorkspaces(const Json& document)
{
    QList<WorkspaceEntry> out;
    if (!document.is_object())
        return out;
    const auto list = document.find("workspaces");
    if (list == document.end() || !list->is_array())
        return out;
    for (const Json& item : *list) {
        if (!item.is_object())
            continue;
        WorkspaceEntry e;
        e.id = stringMember(item, "id");
        // Normalized here so an entry stored with backslashes still matches the paths addAndOpen
        // compares against.
        e.path = normalizePath(stringMember(item, "path"));
        // An item lacking an id or a path is dropped without notice; the next commit writes the
        // list without it.
        if (e.id.isEmpty() || e.path.isEmpty())
            continue;
        e.title = stringMember(item, "title");
        e.createdAt = timeMember(item, "createdAt");
        e.updatedAt = timeMember(item, "updatedAt");
        out.append(e);
    }
    return out;
}

Json toDocument(const LibraryStore::State& state)
{
    Json list = Json::array();
    for (const auto& e : state.workspaces)
        list.push_back(Json{{"id", e.id.toStdString()},
                            {"path", e.path.toStdString()},
                            {"title", e.title.toStdString()},
                            {"createdAt", e.createdAt},
                            {"updatedAt", e.updatedAt}});
    // An empty active id is stored as JSON null, which stringMember reads back as an empty string.
    return Json{{"workspaces", std::move(list)},
                {"activeId", state.activeId.isEmpty() ? Json(nullptr) : Json(state.activeId.toStdString())}};
}

} // namespace

// The clock defaults to wall time in ms since 1970; setClock can replace it so timestamps are
// predictable.
LibraryStore::LibraryStore(BookStore& book, UiStore& ui, Dialogs& dialogs, SettingsDocuments& documents,
                           const FileOps& files, QObject* parent)
    : QObject(parent), m_book(book), m_ui(ui), m_dialogs(dialogs), m_documents(documents), m_files(files),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

// Linear search returning the first match; the pointer stays valid only until the workspaces list
// is next changed.
const WorkspaceEntry* LibraryStore::entry(const QString& id) const
{
    for (const auto& e : m_state.workspaces)
        if (e.id == id)
            return &e;
    return nullptr;
}

const WorkspaceEntry* LibraryStore::activeEntry() const
{
    return m_state.activeId.isEmpty() ? nullptr : entry(m_state.activeId);
}

WorkspaceEntry* LibraryStore::findEntry(const QString& id)
{
    for (auto& e : m_state.workspaces)
        if (e.id == id)
            return &e;
    return nullptr;
}

// The signal goes out before the document is written, so listeners already see the new state.
void LibraryStore::commit()
{
    Q_EMIT changed();
    m_documents.saveDocument(documentName, toDocument(m_state));
}

QCoro::Task<> LibraryStore::init(AtStart open)
{
    QPointer<LibraryStore> self(this);
    const Json document = m_documents.loadDocument(documentName);
    m_state.workspaces = parseWorkspaces(document);
    // Cleared first so a document that is not an object leaves no active book.
    m_state.activeId.clear();
    if (document.is_object())
        m_state.activeId = stringMember(document, "activeId");
    // The import of the older single-book record is left out: its folders
    // live only in the browser's file store, which the host's file service
    // refuses, so it could never succeed here.
    if (m_state.workspaces.isEmpty()) {
        // With no entries, commit writes a fresh document: an empty list and a null active id.
        m_state.activeId.clear();
        commit();
    } else if (!activeEntry()) {
        m_state.activeId.clear();
        Q_EMIT changed();
    }

    if (open == AtStart::NamedBook) {
        // The last book is not read only to be left at once; it stays the
        // active one on disk until the named book is open.
        m_deferredActive = std::exchange(m_state.activeId, {});
        // While opening is set, showsWelcome() stays false until openWorkspace clears it.
        m_state.opening = true;
    }
    if (const WorkspaceEntry* active = activeEntry(); active && !m_files.pathExists(active->path)) {
        // The program opens on the welcome screen rather than an empty book.
        noticeMissingFolder(m_ui, active->path);
        // Saved so the next start does not try the missing folder again.
        m_state.activeId.clear();
        commit();
    }
    if (const WorkspaceEntry* active = activeEntry()) {
        // Copied out because the entry pointer may not survive the await below if the list changes
        // meanwhile.
        const QString id = active->id;
        const QString folder = active->path;
        const Status loaded = co_await m_book.loadWorkspace(folder);
        if (!self)
            co_return;
        // Conversations load only if the book loaded and no other switch changed the active id
        // during the await.
        if (loaded && m_state.activeId == id && m_loadConversations)
            co_await m_loadConversations(folder);
        if (!self)
            co_return;
    }
    // Ready is set even when loading failed, so the window leaves its waiting state either way.
    m_state.ready = true;
    Q_EMIT changed();
}

QCoro::Task<> LibraryStore::openFolder()
{
    QPointer<LibraryStore> self(this);
    const auto folder = co_await m_dialogs.pickFolder(QStringLiteral("打开作品文件夹 Open Folder"));
    // A cancelled dialog or an empty path does nothing; the status of openWorkspace is not used.
    if (!self || !folder || folder->isEmpty())
        co_return;
    (void)co_await openWorkspace(*folder);
}

QCoro::Task<> LibraryStore::createWorkspace()
{
    QPointer<LibraryStore> self(this);
    AskOptions prompt;
    prompt.title = QStringLiteral("新建作品 New Book");
    prompt.message = QStringLiteral(
        "作品名称将作为文件夹名，创建在磁盘上。\n书名会成为工作区文件夹，内部结构完全由你组织。");
    prompt.defaultValue = QStringLiteral("新作品");
    prompt.placeholder = QStringLiteral("书名 Book title");
    prompt.okText = QStringLiteral("创建 Create");
    const auto answer = co_await m_ui.ask(prompt);
    if (!self || !answer)
        co_return;
    const QString title = answer->trimmed();
    const QString name = folderNameFor(title);
    // Empty only when the trimmed title is empty, since folderNameFor replaces characters but
    // never removes them.
    if (name.isEmpty())
        co_return;

    const auto chosen = co_await m_dialogs.saveFile(QStringLiteral("新建作品文件夹 New Folder"), name);
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const QString folder = normalizePath(*chosen);

    // An existing folder is opened only after the author confirms; otherwise makeDir creates it,
    // and a failure ends the flow silently.
    if (m_files.pathExists(folder)) {
        ConfirmOptions confirm;
        confirm.title = QStringLiteral("文件夹已存在 Folder Exists");
        confirm.message = QStringLiteral(
            "该文件夹已存在，作为工作区打开？\nThis folder already exists. Open it as a workspace?");
        confirm.okText = QStringLiteral("打开 Open");
        const bool open = co_await m_ui.confirm(confirm);
        if (!self || !open)
            co_return;
    } else if (!m_files.makeDir(folder)) {
        co_return;
    }
    // The project record is written only when absent, so an existing folder keeps its own record.
    if (!m_files.pathExists(joinPath(folder, zentoraFolder + QStringLiteral("/project.json")))) {
        if (!seedProjectRecord(folder))
            co_return;
    }
    (void)co_await openWorkspace(folder, title);
}

QCoro::Task<Status> LibraryStore::openWorkspace(QString path, QString title)
{
    QPointer<LibraryStore> self(this);
    const Status status = co_await addAndOpen(std::move(path), std::move(title));
    if (self && m_state.opening) {
        m_state.opening = false;
        // A named book that could not be opened leaves the last one open, as
        // it would have been without the name.
        const QString last = std::exchange(m_deferredActive, {});
        // Example: started with NamedBook while "w1" was active; the named path fails, nothing is
        // active, "w1" is still listed, so switchTo("w1") reopens it.
        if (!status.ok() && m_state.activeId.isEmpty() && entry(last))
            co_await switchTo(last);
        if (self)
            Q_EMIT changed();
    }
    co_return status;
}

QCoro::Task<Status> LibraryStore::addAndOpen(QString path, QString title)
{
    const QString folder = normalizePath(path);
    // Paths compare as exact normalized strings, so "C:\Books\A" matches a stored "C:/Books/A" but
    // not "c:/books/a".
    for (const auto& e : m_state.workspaces)
        if (e.path == folder)
            co_return co_await switchTo(e.id);

    // A new book named on the command line may not exist yet: it is made here,
    // on purpose. Switching never makes a folder, so a recent book that was
    // moved or deleted is not brought back empty.
    if (!m_files.pathExists(folder)) {
        if (Status made = m_files.makeDir(folder); !made)
            co_return made;
    }
    const qint64 now = m_clock();
    WorkspaceEntry e;
    e.id = makeId(QStringLiteral("w"));
    e.path = folder;
    e.title = title.isEmpty() ? folderTitle(folder) : title;
    e.createdAt = now;
    e.updatedAt = now;
    // Prepended so the list stays newest first, and committed before switching so the entry is
    // kept even if loading fails.
    m_state.workspaces.prepend(e);
    commit();
    co_return co_await switchTo(e.id);
}

QCoro::Task<Status> LibraryStore::switchTo(QString id)
{
    QPointer<LibraryStore> self(this);
    // Re-selecting the open book returns success without reloading it.
    if (id == m_state.activeId)
        co_return Status();
    if (m_bookLeaving)
        m_bookLeaving();
    // A failed flush keeps the current book open and active; nothing below runs.
    if (Status flushed = co_await m_book.flushSave(); !flushed)
        co_return flushed;
    if (!self)
        co_return Status::failure(QStringLiteral("closed"));
    // Looked up after the await rather than before, because the list may have changed while
    // flushing.
    WorkspaceEntry* target = findEntry(id);
    if (!target)
        co_return Status::failure(QStringLiteral("no such book: %1").arg(id));
    // Seeding would create the folder afresh: an empty book where the author's was.
    if (!m_files.pathExists(target->path)) {
        noticeMissingFolder(m_ui, target->path);
        co_return Status::failure(QStringLiteral("book folder missing: %1").arg(target->path));
    }

    // The active id is set and saved before loading, and seedBook runs before loadWorkspace so the
    // loader finds the seeded files.
    m_state.activeId = id;
    target->updatedAt = m_clock();
    const QString folder = target->path;
    commit();
    seedBook(folder);

    const Status loaded = co_await m_book.loadWorkspace(folder);
    if (!self)
        co_return loaded;
    // A later switch has taken over; its own conversations follow it.
    if (loaded && m_state.activeId == id && m_loadConversations)
        co_await m_loadConversations(folder);
    co_return loaded;
}

QCoro::Task<Status> LibraryStore::closeWorkspace()
{
    QPointer<LibraryStore> self(this);
    if (m_bookLeaving)
        m_bookLeaving();
    if (Status flushed = co_await m_book.flushSave(); !flushed)
        co_return flushed;
    if (!self)
        co_return Status::failure(QStringLiteral("closed"));
    m_state.activeId.clear();
    commit();
    // The book is cleared only after the empty active id is saved.
    m_book.clearWorkspace();
    co_return Status();
}

void LibraryStore::removeRecent(const QString& id)
{
    // Only the list and the active id change here; the book store is not told.
    const auto removed = m_state.workspaces.removeIf([&](const WorkspaceEntry& e) { return e.id == id; });
    if (!removed)
        return;
    if (m_state.activeId == id)
        m_state.activeId.clear();
    commit();
}

void LibraryStore::renameWorkspace(const QString& id, const QString& title)
{
    WorkspaceEntry* e = findEntry(id);
    // A blank title is ignored; a non-blank one is stored as typed, untrimmed.
    if (!e || title.trimmed().isEmpty())
        return;
    e->title = title;
    e->updatedAt = m_clock();
    commit();
    // The book store's title follows only when the renamed entry is the open book.
    if (id == m_state.activeId)
        m_book.setBookTitle(title);
}

void LibraryStore::seedBook(const QString& folder)
{
    const QString rules = joinPath(folder, zentoraFolder + QStringLiteral("/rules.md"));
    // An existing rules file marks the book as seeded, and then neither file is touched.
    if (m_files.pathExists(rules))
        return;
    Status seeded;
    if (!m_files.pathExists(joinPath(folder, zentoraFolder + QStringLiteral("/project.json"))))
        seeded = seedProjectRecord(folder);
    // The rules file is written only if the project record already existed or was written; a
    // failure is only logged.
    if (seeded)
        seeded = m_files.writeText(rules, rulesSeed);
    if (!seeded)
        qWarning().noquote() << "[libraryStore] seed rules.md failed" << seeded.error();
}

Status LibraryStore::seedProjectRecord(const QString& folder)
{
    return m_files.writeText(joinPath(folder, zentoraFolder + QStringLiteral("/project.json")),
                             serializeProjectRecord(ProjectRecord{}));
}

// Example: "C:\Books\Novel\" gives "Novel"; "/" chops down to an empty string, so the whole "/" is
// returned.
QString LibraryStore::folderTitle(const QString& path)
{
    QString p = path;
    while (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    const QString last = p.mid(cut + 1);
    return last.isEmpty() ? path : last;
}

// Example: "a/b:c" becomes "a_b_c"; unlike sanitizeName, nothing is trimmed and leading dots stay.
QString LibraryStore::folderNameFor(const QString& title)
{
    QString name = title;
    for (QChar& c : name)
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return name;
}

QString LibraryStore::folderFromArgument(const QString& argument)
{
    // A relative argument resolves against the current directory; cleanPath drops "." and ".." and
    // turns separators into "/".
    return normalizePath(QDir::cleanPath(QFileInfo(argument).absoluteFilePath()));
}
