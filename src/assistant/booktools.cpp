/*
 * Builds the four agent tools over a BookAccess, along with the path guards they share. Each tool
 * reads its JSON arguments and checks a path twice: textually with resolveBookPath, then against
 * the real folder with realPathInside. It answers with plain text for the model, including on
 * refusals and failures. Text is taken from the document cache first, then from disk. The
 * read-only tools finish at once and are wrapped in a completed task, while edit_file awaits the
 * write and reports its outcome through the shared callbacks.
 */
#include "booktools.h"

#include <QStringList>

#include <chrono>
#include <memory>

#include <qcoro/qcorotimer.h>

#include "bookaccess.h"
#include "workspace/paths.h"

using nlohmann::ordered_json;

namespace {

// Sizes count UTF-16 code units of a QString. listLimit caps the whole listing, readLimit caps one
// file's text, searchLimit caps the number of matches, and searchLineLimit caps each shown match
// line.
constexpr qsizetype listLimit = 8000;
constexpr qsizetype readLimit = 6000;
constexpr int searchLimit = 30;
constexpr qsizetype searchLineLimit = 120;

// Removes every trailing slash, so "/a/b//" becomes "/a/b". A root of "/" becomes empty, which
// resolveBookPath then rejects.
QString withoutTrailingSlashes(QString p)
{
    while (p.endsWith(u'/'))
        p.chop(1);
    return p;
}

QString bookRoot(const BookAccess& book)
{
    return withoutTrailingSlashes(normalizePath(book.bookFolder()));
}

// Any segment that starts with a dot is hidden, except exactly ".zentora". An empty relative path
// splits into one empty segment and is not hidden.
bool hiddenSegment(QStringView rel)
{
    for (const QStringView segment : rel.split(u'/')) {
        if (segment.startsWith(u'.') && segment != u".zentora")
            return true;
    }
    return false;
}

// A string member of the arguments, trimmed; nothing when absent or not a text.
std::optional<QString> stringArgument(const ordered_json& args, const char* name)
{
    if (!args.is_object())
        return std::nullopt;
    const auto it = args.find(name);
    if (it == args.end() || !it->is_string())
        return std::nullopt;
    const auto& s = it->get_ref<const std::string&>();
    // No trimming happens here. readFile and searchFiles trim path and keyword themselves, while
    // edit_file uses content exactly as given.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The text the tools read: the document cache when it has the file, else the disk.
std::optional<QString> bookText(const BookAccess& book, const QString& path)
{
    // An empty cache entry cannot be told apart from an uncached file, so an empty cached file is
    // read again from disk.
    QString cached = book.cachedText(path);
    if (!cached.isEmpty())
        return cached;
    return book.readText(path);
}

ordered_json stringProperty(const char* description)
{
    return ordered_json{{"type", "string"}, {"description", description}};
}

void listLines(const FileTree& nodes, int depth, QStringList& lines)
{
    // Indents by two spaces per level and gives folders a trailing slash; files without a Markdown
    // suffix are left out. Folders are listed even when they hold no Markdown file. For example, a
    // chapter one level down shows as "  第1章.md".
    const QString indent(depth * 2, u' ');
    for (const FileNode& node : nodes) {
        if (node.isDir) {
            lines.append(indent + node.name + u'/');
            listLines(node.children, depth + 1, lines);
        } else if (hasMarkdownSuffix(node.name)) {
            lines.append(indent + node.name);
        }
    }
}

// The pointers point into the tree itself. They stay valid only while the tree is unchanged, and
// searchFiles uses them within one synchronous pass.
void markdownFiles(const FileTree& nodes, QList<const FileNode*>& out)
{
    for (const FileNode& node : nodes) {
        if (node.isDir)
            markdownFiles(node.children, out);
        else if (hasMarkdownSuffix(node.name))
            out.append(&node);
    }
}

QString listFiles(const BookAccess& book)
{
    QStringList lines;
    listLines(book.tree(), 0, lines);
    if (lines.isEmpty())
        return QStringLiteral("（工作区为空，没有 Markdown 文件）");
    QString text = lines.join(u'\n');
    // The cut counts characters of the joined text, so it can fall in the middle of a line.
    if (text.size() > listLimit)
        text = text.left(listLimit) + QStringLiteral("\n…（列表已截断）");
    return text;
}

QString readFile(const BookAccess& book, const ordered_json& args)
{
    const QString path = stringArgument(args, "path").value_or(QString()).trimmed();
    if (path.isEmpty())
        return QStringLiteral("参数错误：缺少 path");
    const QString root = bookRoot(book);
    const auto abs = resolveBookPath(root, path);
    // A path must pass both the textual check and the check with links resolved. Either failure
    // gives the same refusal.
    if (!abs || !realPathInside(root, *abs))
        return QStringLiteral("拒绝访问：%1 不在当前书稿工作区内（或为隐藏文件）").arg(path);
    // The root has no trailing slash and abs begins with root + "/", so skipping root.size() + 1
    // characters leaves the relative path. For example, root "/b" and abs "/b/正文/1.md" give
    // "正文/1.md".
    const QString rel = abs->mid(root.size() + 1);
    // Binary content is refused before any text is read, so the model never receives a decoding of
    // binary bytes.
    if (book.textForm(*abs) == TextForm::Binary)
        return QStringLiteral("无法读取：%1 含二进制内容，不是文本文件").arg(rel);
    const auto text = bookText(book, *abs);
    if (!text)
        return QStringLiteral("文件不存在：%1").arg(rel);
    if (text->isEmpty())
        return QStringLiteral("文件为空：%1").arg(rel);
    // Only the first readLimit characters are returned, followed by a note giving the total length
    // and the shown length.
    if (text->size() > readLimit) {
        return text->left(readLimit) +
               QStringLiteral("\n…（内容已截断，共 %1 字，仅显示前 %2 字）").arg(text->size()).arg(readLimit);
    }
    return *text;
}

QString searchFiles(const BookAccess& book, const ordered_json& args)
{
    const QString keyword = stringArgument(args, "keyword").value_or(QString()).trimmed();
    if (keyword.isEmpty())
        return QStringLiteral("参数错误：缺少 keyword");
    // Matching is case-insensitive: the needle and each line are lowered before comparing.
    const QString needle = keyword.toLower();
    const QString root = bookRoot(book);
    QList<const FileNode*> files;
    markdownFiles(book.tree(), files);
    QStringList results;
    for (const FileNode* file : std::as_const(files)) {
        // This check stops before the next file once the limit is reached; the inner break stops
        // within a file.
        if (results.size() >= searchLimit)
            break;
        // Hidden folders are searched too; only links that lead out of the book are not.
        if (!isRealPathInBook(root, file->path))
            continue;
        const QString text = bookText(book, file->path).value_or(QString());
        if (text.isEmpty())
            continue;
        qsizetype lineNo = 0;
        // Line numbers start at 1. The carriage return of a "\r\n" ending is removed before
        // matching and showing.
        for (QStringView line : QStringView(text).split(u'\n')) {
            ++lineNo;
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (!line.toString().toLower().contains(needle))
                continue;
            // Each result reads "relative path:line number trimmed line", with the line cut to 120
            // characters plus an ellipsis.
            QString shown = line.trimmed().toString();
            if (shown.size() > searchLineLimit)
                shown = shown.left(searchLineLimit) + u'…';
            results.append(QStringLiteral("%1:%2 %3").arg(file->rel, QString::number(lineNo), shown));
            if (results.size() >= searchLimit)
                break;
        }
    }
    if (results.isEmpty())
        return QStringLiteral("未找到包含\"%1\"的内容").arg(keyword);
    return results.join(u'\n');
}

QCoro::Task<Result<QString>> editFile(BookAccess& book, std::shared_ptr<BookToolCallbacks> callbacks,
                                      ordered_json args)
{
    const QString path = stringArgument(args, "path").value_or(QString()).trimmed();
    const auto content = stringArgument(args, "content");
    // Only an absent or non-string content is refused. An empty string is accepted and writes an
    // empty file.
    if (path.isEmpty() || !content)
        co_return QStringLiteral("参数错误：需要 path 与 content");
    const QString root = bookRoot(book);
    const auto abs = resolveBookPath(root, path);
    // Editing is stricter than reading: the target must also be a Markdown path of the book.
    if (!abs || !isBookMarkdownPath(*abs, root) || !realPathInside(root, *abs))
        co_return QStringLiteral("拒绝访问：%1 不在当前书稿工作区内或不是 .md 文件").arg(path);
    const QString rel = abs->mid(root.size() + 1);
    // Writing would replace the file's own bytes with UTF-8 made from a decoding.
    switch (book.textForm(*abs)) {
    case TextForm::Utf8:
        break;
    case TextForm::Legacy:
        co_return QStringLiteral("拒绝修改：%1 不是 UTF-8 编码的文件，需作者先在编辑器中同意转换为 UTF-8 "
                                 "后才能修改")
            .arg(rel);
    case TextForm::Malformed:
    case TextForm::Binary:
        co_return QStringLiteral(
            "拒绝修改：%1 不是可识别的文本（既非 UTF-8 也无法确定其编码，或含二进制内容），"
            "修改会损坏原文件")
            .arg(rel);
    }

    // When the target is the active document with unsaved edits, the editor's text is the
    // baseline, so the proposal compares against what the author sees. Otherwise the cached or
    // disk text is used, and it is empty for a new file.
    QString oldText;
    if (book.activeDoc() == *abs && book.dirty())
        oldText = book.content();
    else
        oldText = bookText(book, *abs).value_or(QString());
    // Let the other calls of the step take their old text before this write.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    const Status written = co_await book.applyDocEdit(*abs, *content);
    if (written) {
        // The delta is new words minus old words: an old text of 100 words rewritten to 130 gives
        // 30, and a shortened text gives a negative number.
        const qsizetype words = countWords(*content);
        if (callbacks->onEditApplied)
            callbacks->onEditApplied({*abs, rel, *content, oldText, words - countWords(oldText)});
        co_return QStringLiteral("已写入 %1 字，等待用户审核").arg(words);
    }
    // An empty error text is replaced by "unknown error". The failure is still returned as the
    // tool's text, so the model sees it.
    const QString error = written.error().isEmpty() ? QStringLiteral("未知错误") : written.error();
    if (callbacks->onEditFailed)
        callbacks->onEditFailed(rel, error);
    co_return QStringLiteral("写入 %1 失败：%2").arg(rel, error);
}

// Wraps an already computed text in a finished task, so the synchronous tools match the execute
// signature.
QCoro::Task<Result<QString>> ready(QString text)
{
    co_return text;
}

} // namespace

// The input is trimmed and normalized. An ASCII drive prefix such as "C:/" or a leading slash
// makes it absolute; anything else is joined onto the root. With root "/b": "正文/1.md" gives
// "/b/正文/1.md", "/bc/x" fails the prefix test, "/b" equals the root and is rejected for its empty
// relative part, and "/b/.git/x" is rejected as hidden.
std::optional<QString> resolveBookPath(const QString& bookFolder, const QString& input)
{
    const QString root = withoutTrailingSlashes(normalizePath(bookFolder));
    if (root.isEmpty())
        return std::nullopt;
    const QString p = normalizePath(input.trimmed());
    if (p.isEmpty())
        return std::nullopt;
    const bool drive =
        p.size() >= 3 && p[0].unicode() < 128 && p[0].isLetter() && p[1] == u':' && p[2] == u'/';
    const QString abs = drive || p.startsWith(u'/') ? p : root + u'/' + p;
    if (abs != root && !abs.startsWith(root + u'/'))
        return std::nullopt;
    const QString rel = abs.mid(root.size() + 1);
    if (rel.isEmpty() || hiddenSegment(rel))
        return std::nullopt;
    return abs;
}

bool realPathInside(const QString& bookFolder, const QString& path)
{
    const auto rel = realRelPath(bookFolder, path);
    // realRelPath gives nothing for a path outside the real folder and an empty path for the
    // folder itself; both are refused.
    return rel && !rel->isEmpty() && !hiddenSegment(*rel);
}

AgentTools createBookTools(BookAccess& book, BookToolCallbacks callbacks)
{
    // The callbacks move into a shared pointer held by every copy of edit_file's closure and by
    // each running edit task, so they survive while a write awaits. The book itself is held only
    // by raw pointer.
    auto shared = std::make_shared<BookToolCallbacks>(std::move(callbacks));
    BookAccess* access = &book;
    AgentTools tools;

    AgentTool list;
    list.name = QStringLiteral("list_files");
    list.description =
        QStringLiteral("列出当前书稿文件夹（工作区）内的全部 Markdown 文件，按目录层级缩进显示相对路径。"
                       "修改或回答前先调用它了解全书结构。");
    // list_files declares no parameters and ignores any arguments it is given.
    list.parameters = ordered_json{{"type", "object"}, {"properties", ordered_json::object()}};
    list.execute = [access](ordered_json) { return ready(listFiles(*access)); };
    tools.append(std::move(list));

    AgentTool read;
    read.name = QStringLiteral("read_file");
    read.description = QStringLiteral("读取当前书稿文件夹内任意文本文件（优先 .md）的完整内容。path "
                                      "为相对书稿根目录的路径，如 正文/第1章.md。内容超长会截断。");
    read.parameters =
        ordered_json{{"type", "object"},
                     {"properties",
                      ordered_json{{"path", stringProperty("相对书稿根目录的文件路径，例如 正文/第1章.md")}}},
                     {"required", ordered_json::array({"path"})}};
    read.execute = [access](ordered_json args) { return ready(readFile(*access, args)); };
    tools.append(std::move(read));

    AgentTool search;
    search.name = QStringLiteral("search_files");
    search.description =
        QStringLiteral("按关键词搜索当前书稿文件夹内全部 .md 文件，返回\"文件:行号 行内容\"格式，最多 "
                       "%1 条。用于定位人物、情节、设定出现的位置。")
            .arg(searchLimit);
    search.parameters =
        ordered_json{{"type", "object"},
                     {"properties", ordered_json{{"keyword", stringProperty("要搜索的关键词")}}},
                     {"required", ordered_json::array({"keyword"})}};
    search.execute = [access](ordered_json args) { return ready(searchFiles(*access, args)); };
    tools.append(std::move(search));

    AgentTool edit;
    edit.name = QStringLiteral("edit_file");
    edit.description = QStringLiteral(
        "提议修改当前书稿文件夹内的一个 Markdown 文件（正文/人设/素材等）。content "
        "为该文件修改后的完整内容。路径相对于书稿根目录，如 "
        "正文/第1章.md。仅在用户明确要求改写/续写并落到某文件时使用；写入后由用户在界面上审核保留或撤销。");
    // The schema offers summary, but editFile does not read it; only path and content are used.
    edit.parameters = ordered_json{
        {"type", "object"},
        {"properties",
         ordered_json{{"path", stringProperty("相对书稿根目录的 .md 文件路径，例如 正文/第1章.md")},
                      {"content", stringProperty("该文件修改后的完整新内容（纯文本）")},
                      {"summary", stringProperty("一句话说明本次改动")}}},
        {"required", ordered_json::array({"path", "content"})}};
    edit.execute = [access, shared](ordered_json args) { return editFile(*access, shared, std::move(args)); };
    tools.append(std::move(edit));
    return tools;
}
