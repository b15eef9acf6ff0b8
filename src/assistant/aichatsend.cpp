/*
 * Builds and runs one assistant turn for the chat. send records the user's question and an empty
 * "thinking" reply placeholder, picks the model service from the settings, and hands a SendTarget
 * to the run coroutine. run puts the system messages (fixed instructions, the no-tools note,
 * project rules, enabled skills, context snippets) and the question into an AgentRequest. It
 * streams text and reasoning deltas into the placeholder, shows streamed edit_file input as live
 * typing in the editor, and turns each applied or failed edit into its own message. A shared
 * cancel token ties the turn to m_runToken, so a new send, stop or book switch ends it; at the end
 * the placeholder is settled as stopped, failed or complete, and dropped if still empty.
 */
#include "aichatstore.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>

#include "agentservice.h"
#include "aisettingsstore.h"
#include "bookaccess.h"
#include "booktools.h"
#include "boundbookaccess.h"
#include "customproviders.h"
#include "modelref.h"
#include "providers.h"
#include "skillsstore.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/filetree.h"
#include "workspace/ids.h"
#include "workspace/paths.h"

// clang-format off
const QString baseSystemPrompt = QStringLiteral("你是 Zentora 的中文小说创作助手，擅长续写、改写、润色与情节设计。输出规范：1) 小说正文用纯净文本，不使用加粗、标题、列表等标记符号，不使用 emoji；2) 回答创作方法、给出建议时才可用简洁的 Markdown；3) 直接给出内容，不要寒暄和自我介绍。你可以使用以下工具操作当前书稿文件夹：list_files（列出全书文件结构）、read_file（读取任意工作区内文件内容）、search_files（按关键词搜索全书）、edit_file（把修改后的完整内容写入某个 .md 文件，写入后由用户审核保留或撤销）。编辑前应先通过 list_files / read_file 了解相关文件的现状，不要虚构文件路径；edit_file 的 content 必须是该文件修改后的完整内容。若上下文提供了【项目规则】，优先遵守其中的开发规则。应用架构（以下能力由软件自动完成，你不要自己做）：1) 字数统计：软件状态栏自动统计全书与当前章节字数，edit_file 写入后卡片自动显示字数增减（+N/-N 字），你无需也不要自行计算或报告字数；2) 变更审核：edit_file 写入后用户在界面上点「保留/撤销」决定去留，你不需要让用户口头确认；3) 文件树与大纲：侧栏自动展示章节结构和目标字数进度，不要重复罗列。");
// clang-format on

namespace {

// Appended to a reply whose run completed but received a ContentFiltered event; a blank line
// separates it from any text already streamed.
const QString contentFilteredText =
    QStringLiteral("（回复被服务方的内容审核中止 Stopped by the service's content review）");

// After the model's name in the header line of a reply from a service that
// takes no tools.
const QString noToolsMark = QStringLiteral(" · 纯对话（不支持工具）");
// Sent after the fixed instructions, which name tools the request then lacks.
const QString noToolsPrompt = QStringLiteral(
    "【说明】本次使用的模型服务不支持工具调用：你无法列出、读取、搜索或修改书稿文件，请直接用文字回答。");

// Wall-clock milliseconds, used for each conversation's updatedAt.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Returns the entry at `path` itself (the chain's last element) and sets *siblings to the list
// that holds it; for a chain of one node that list is the tree itself. Returns null and leaves
// *siblings untouched when the path is not in the tree.
const FileNode* folderOf(const FileTree& tree, const QString& path, const FileTree** siblings)
{
    // The list holding `path`: the top level, or the children of its folder.
    const auto chain = entryChain(tree, path);
    if (chain.isEmpty())
        return nullptr;
    *siblings = chain.size() >= 2 ? &chain[chain.size() - 2]->children : &tree;
    return chain.last();
}

// The display name of `path` in the tree, falling back to the path itself when the tree has no
// entry for it.
QString nameInTree(const FileTree& tree, const QString& path)
{
    const FileNode* node = findEntry(tree, path);
    return node ? node->name : path;
}

} // namespace

// Collapses every run of white space into one space and trims, then caps the result at 24 UTF-16
// units plus an ellipsis; a 30-unit question becomes its first 24 units followed by "…".
QString AiChatStore::titleFor(const QString& text)
{
    // Unicode white space: the ideographic space and the no-break space too.
    static const QRegularExpression spaces(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString title = QString(text).replace(spaces, QStringLiteral(" ")).trimmed();
    if (title.size() > 24)
        title = title.left(24) + QStringLiteral("…");
    return title;
}

bool AiChatStore::mayQuote(const QString& path) const
{
    // The rule that keeps the tools and the editor inside the book: a link
    // there may lead anywhere the author can read.
    return isRealPathInBook(m_book.state().workspacePath, path);
}

// Reads .zentora/rules.md of the open book. Gives none when no book is open, when the file's real
// path leaves the book, or when the file is unreadable or holds only white space; otherwise the
// trimmed text.
std::optional<QString> AiChatStore::readProjectRules() const
{
    const QString book = m_book.state().workspacePath;
    if (book.isEmpty())
        return std::nullopt;
    const QString rules = joinPath(book, QStringLiteral(".zentora/rules.md"));
    if (!mayQuote(rules))
        return std::nullopt;
    const auto text = m_files.readText(rules);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

// Collects labelled excerpts for the prompt, in this order: the active document's first 800
// characters, the preceding Markdown sibling's first 200, the quoted reference's first 600, then
// each attachment's first 2000. The quote and the attachments skip paths already included and
// empty texts. Only the first eight snippets are kept, so the last attachments are the first to be
// dropped.
QList<ContextSnippet> AiChatStore::gatherContextSnippets() const
{
    const auto& book = m_book.state();
    QList<ContextSnippet> out;
    const QString active = book.activeDoc;
    if (!active.isEmpty() && mayQuote(active)) {
        const FileTree* siblings = nullptr;
        const FileNode* node = folderOf(book.tree, active, &siblings);
        // The active document is quoted from book.content, not from the cache, and only when that
        // text counts more than zero words.
        if (node && countWords(book.content) > 0) {
            out.append({QStringLiteral("当前章节 ") + node->name, book.content.left(800)});
            // Only a Markdown file has a place among the Markdown files of its
            // folder; any other document has no previous chapter.
            const FileNode* previous = nullptr;
            if (hasMarkdownSuffix(node->name)) {
                // Walks the siblings in tree order and remembers the last Markdown file before the
                // active one; folders and entries marked outside are skipped. When the active
                // entry comes first, previous stays null.
                for (const auto& entry : *siblings) {
                    if (entry.isDir || entry.outside || !hasMarkdownSuffix(entry.name))
                        continue;
                    if (entry.path == node->path)
                        break;
                    previous = &entry;
                }
            }
            if (previous && mayQuote(previous->path))
                out.append(
                    {QStringLiteral("前情 ") + previous->name, m_book.cachedText(previous->path).left(200)});
        }
    }
    const QString quoted = m_state.contextRef;
    if (!quoted.isEmpty() && quoted != active && mayQuote(quoted)) {
        const QString text = m_book.cachedText(quoted).left(600);
        if (!text.isEmpty())
            out.append({QStringLiteral("引用 ") + nameInTree(book.tree, quoted), text});
    }
    for (const QString& path : m_state.attachments) {
        if (path == active || path == quoted || !mayQuote(path))
            continue;
        const QString text = m_book.cachedText(path).left(2000);
        if (!text.isEmpty())
            out.append({QStringLiteral("附件 ") + nameInTree(book.tree, path), text});
    }
    return out.mid(0, 8);
}

// Cancels the run and forgets its token. The run's final check (m_runToken == token) then fails,
// so that run does not clear streaming. stop() keeps the token, so the check still matches.
void AiChatStore::cancelRun()
{
    if (m_runToken)
        m_runToken->cancel();
    m_runToken.reset();
}

// Only requests cancellation. The run coroutine marks the reply as stopped and resets streaming
// once runAgent returns.
void AiChatStore::stop()
{
    if (m_runToken)
        m_runToken->cancel();
}

// Stops the run. When a streamed edit is still being typed into the editor, it also ends that
// typing view.
void AiChatStore::leaveBook()
{
    stop();
    if (!m_typingTarget.isEmpty()) {
        m_typingTarget.clear();
        m_book.endAiTyping();
    }
}

// The snippets are gathered before the attachments are cleared below, because
// gatherContextSnippets reads them. Without an active conversation nothing happens.
void AiChatStore::send(const QString& text)
{
    const QList<ContextSnippet> snippets =
        m_state.quoteActive ? gatherContextSnippets() : QList<ContextSnippet>();
    Conversation* session = findSession(m_state.activeSessionId);
    if (!session)
        return;
    const QString sessionId = session->id;

    ChatMessage question;
    question.id = makeId(QStringLiteral("u"));
    question.role = QStringLiteral("user");
    question.text = text;
    for (const auto& s : snippets)
        question.context.append(s.label);
    // A conversation's first question names it.
    if (session->messages.isEmpty())
        session->title = titleFor(text);
    session->messages.append(std::move(question));
    session->updatedAt = nowMs();

    m_state.streaming = true;
    m_state.attachments.clear();
    // The earlier run then marks its reply as stopped. run replaces m_runToken with a new token,
    // so the earlier run's final check fails and streaming stays set for this turn.
    if (m_runToken)
        m_runToken->cancel(); // the earlier reply ends as stopped

    const AiSettings settings = m_assistant.settings ? m_assistant.settings->state() : AiSettings();
    const ParsedModelRef ref = parseModelRef(settings.defaultModel, settings.customProviders);
    // The key is looked up by provider id and trimmed. A blank key fails the check below unless
    // the provider is keyless.
    const QString key = ref.provider ? settings.providerKeys.value(ref.provider->id).trimmed() : QString();
    const bool custom = ref.provider && isCustomProviderId(ref.provider->id);
    const bool keyless = ref.provider && keyOptional(*ref.provider);

    SendTarget target;
    target.modelName = modelDisplayName(settings.defaultModel, settings.customProviders);
    // A service without tools answers as a plain chat, and the reply says so.
    target.tools = !ref.provider || ref.provider->acceptsTools;
    if (!target.tools)
        target.modelName += noToolsMark;

    ChatMessage reply;
    reply.id = makeId(QStringLiteral("a"));
    reply.role = QStringLiteral("ai");
    reply.model = target.modelName;
    reply.thinking = true;
    const QString replyId = reply.id;
    session->messages.append(std::move(reply));

    // When the provider, the model, a needed key or the agent service is missing, no run starts:
    // the placeholder becomes the configuration hint, streaming ends and the conversation is
    // saved.
    if (!ref.provider || !ref.model || (key.isEmpty() && !keyless) || !m_assistant.agent) {
        ChatMessage* r = findMessage(sessionId, replyId);
        r->thinking = false;
        r->text = ref.provider
                      ? QStringLiteral("尚未配置 %1 的 API Key，请在 设置 → 模型服务 中填写后重试。")
                            .arg(ref.provider->name)
                      : QStringLiteral("尚未选择可用模型，请在 设置 → 模型服务 中配置 API Key 并启用模型。");
        m_state.streaming = false;
        notify();
        scheduleChatsSave();
        return;
    }
    notify();
    target.providerName = ref.provider->name;
    // Built-in providers take their base URL from the endpoint callback when one is set. Custom
    // providers, and any provider when there is no callback, use the URL stored with the provider.
    target.baseUrl =
        custom || !m_assistant.endpoint ? ref.provider->baseUrl : m_assistant.endpoint(ref.provider->id);
    target.key = key;
    target.keyOptional = keyless;
    target.extraHeaders = toHttpHeaders(settings.providerHeaders.value(ref.provider->id));
    target.model = ref.model->id;
    target.temperature = settings.temperature;
    // The returned task is not kept. run goes on by itself and settles the reply itself.
    run(text, snippets, sessionId, replyId, std::move(target));
}

// Appends one streamed piece. Reasoning goes into the optional reasoning text, which is created on
// first use. Visible text also clears thinking, so the placeholder stops showing as waiting. The
// message is looked up by id on every call because the list may change between pieces.
void AiChatStore::applyReplyDelta(const QString& sessionId, const QString& replyId, bool reasoning,
                                  const QString& delta)
{
    Conversation* s = findSession(sessionId);
    ChatMessage* r = s ? findMessage(*s, replyId) : nullptr;
    if (!r)
        return; // the reply made way for a proposal, or its conversation is gone
    if (reasoning) {
        if (!r->reasoning)
            r->reasoning.emplace();
        r->reasoning->append(delta); // in place: a long reasoning is never copied per piece
    } else {
        r->text += delta;
        r->thinking = false;
    }
    s->updatedAt = nowMs();
    notify();
}

// Called for each ToolInput event with the whole content extracted so far. The first event for a
// new target starts typing in the editor; later ones for the same target replace the shown
// content. m_typingTarget holds the normalised path being typed.
void AiChatStore::onToolInput(const QString& path, const QString& content)
{
    // The same guard as the tools: a streamed path is shown only when its real
    // path (links resolved) is a Markdown file of the book this send works on.
    const QString book = m_sessionsBook;
    // m_sessionsBook is the book the conversations were loaded for. When the open book differs,
    // nothing is shown.
    if (book.isEmpty() || m_book.state().workspacePath != book)
        return;
    const auto resolved = resolveBookPath(book, path);
    if (!resolved || !isBookMarkdownPath(*resolved, book) || !realPathInside(book, *resolved))
        return;
    const QString target = normalizePath(*resolved);
    if (target != m_typingTarget) {
        m_typingTarget = target;
        m_book.beginAiTyping(target, content);
    } else {
        m_book.updateAiTyping(content);
    }
}

// Runs one agent conversation that fills the placeholder `placeholderId`. The parameters are taken
// by value so they stay valid across the suspension at runAgent.
QCoro::Task<> AiChatStore::run(QString text, QList<ContextSnippet> snippets, QString sessionId,
                               QString placeholderId, SendTarget target)
{
    // Each run has its own token. The lambdas keep it alive, and at the end it is compared with
    // m_runToken to learn whether a newer run took over.
    auto token = std::make_shared<CancelToken>();
    m_runToken = token;
    const QString modelName = target.modelName;
    const QString providerName = target.providerName;

    AgentRequest request;
    request.baseUrl = target.baseUrl;
    request.apiKey = target.key;
    request.keyOptional = target.keyOptional;
    request.extraHeaders = target.extraHeaders;
    request.model = target.model;
    request.temperature = target.temperature;
    // System messages come in a fixed order: instructions, the no-tools note, project rules,
    // enabled skills, then one per snippet headed by its label. The question comes last.
    request.messages.append({QStringLiteral("system"), baseSystemPrompt});
    if (!target.tools)
        request.messages.append({QStringLiteral("system"), noToolsPrompt});
    if (const auto rules = readProjectRules())
        request.messages.append({QStringLiteral("system"), QStringLiteral("【项目规则】\n") + *rules});
    const QString skills = m_assistant.skills ? m_assistant.skills->enabledSkillsText() : QString();
    if (!skills.isEmpty())
        request.messages.append({QStringLiteral("system"), QStringLiteral("【已启用技能】\n") + skills});
    for (const auto& s : snippets)
        request.messages.append({QStringLiteral("system"),
                                 QStringLiteral("【上下文 ") + s.label + QStringLiteral("】\n") + s.text});
    request.messages.append({QStringLiteral("user"), text});

    // Refreshes the conversation's time and the view after a tool message. The conversation may be
    // gone by then.
    const auto touch = [this, sessionId] {
        if (Conversation* s = findSession(sessionId))
            s->updatedAt = nowMs();
        notify();
    };
    BookToolCallbacks callbacks;
    // Every message of this send names the model it started with, also after
    // the placeholder made way for a first proposal.
    callbacks.onEditApplied = [this, sessionId, placeholderId, modelName, touch](const EditApplied& data) {
        // The edit is written: live typing ends, and a proposal message is added. The proposal
        // copies the placeholder's reasoning, and the placeholder is removed only when it has no
        // visible text. For example, an empty placeholder holding reasoning is replaced by a
        // proposal carrying that reasoning, while a placeholder showing text stays.
        m_typingTarget.clear();
        m_book.markAiTypingDone();
        Conversation* s = findSession(sessionId);
        if (!s)
            return;
        ChatMessage* placeholder = findMessage(*s, placeholderId);
        ChatMessage proposal;
        proposal.id = makeId(QStringLiteral("a"));
        proposal.role = QStringLiteral("ai");
        proposal.model = modelName;
        if (placeholder) {
            proposal.reasoning = placeholder->reasoning;
            if (placeholder->text.isEmpty())
                s->messages.removeIf([&](const ChatMessage& m) { return m.id == placeholderId; });
        }
        // A new proposal starts as "pending" with no kept hunks, so it can later be kept, reverted
        // or reviewed.
        proposal.proposal = ChangeProposal{data.path,    data.name,  data.newText,
                                           data.oldText, data.delta, QStringLiteral("pending"),
                                           std::nullopt};
        s->messages.append(std::move(proposal));
        touch();
    };
    // A failed write also ends live typing and adds a warning message naming the file and the
    // error; the placeholder is left as it is.
    callbacks.onEditFailed = [this, sessionId, modelName, touch](const QString& name, const QString& error) {
        m_typingTarget.clear();
        m_book.markAiTypingDone();
        Conversation* s = findSession(sessionId);
        if (!s)
            return;
        ChatMessage failed;
        failed.id = makeId(QStringLiteral("a"));
        failed.role = QStringLiteral("ai");
        failed.model = modelName;
        failed.text = QStringLiteral("⚠ 写入 %1 失败：%2").arg(name, error);
        s->messages.append(std::move(failed));
        touch();
    };
    // The tools stay with the book this send started in.
    BoundBookAccess book(*m_assistant.book, m_sessionsBook);
    if (target.tools)
        request.tools = createBookTools(book, callbacks);
    request.signal = token;
    // Set by a ContentFiltered event and read after the run. It is shared through a pointer with
    // the event lambda.
    auto filtered = std::make_shared<bool>(false);
    request.onEvent = [this, token, filtered, sessionId, placeholderId](const AgentEvent& e) {
        // After cancellation every further event is ignored, so a stopped reply gets no more text.
        // ToolCall and ToolResult events are not shown.
        if (token->isCancelled())
            return;
        if (e.kind == AgentEvent::ContentFiltered) {
            *filtered = true;
            return;
        }
        if (e.kind == AgentEvent::ToolInput) {
            onToolInput(e.path, e.content);
            return;
        }
        if (e.kind == AgentEvent::Text || e.kind == AgentEvent::Reasoning)
            applyReplyDelta(sessionId, placeholderId, e.kind == AgentEvent::Reasoning, e.delta);
    };

    // Suspends until the agent run ends, fails or is cancelled. Sessions and messages may have
    // changed meanwhile, so everything below is looked up again by id.
    const Status result = co_await m_assistant.agent->runAgent(std::move(request));

    // Settles the placeholder. Cancelled becomes stopped, with a stop note when empty. A failure
    // writes the provider's error only when nothing was streamed. A success gets the
    // content-review note when filtered.
    if (ChatMessage* r = findMessage(sessionId, placeholderId)) {
        if (token->isCancelled()) {
            r->thinking = false;
            r->stopped = true;
            if (r->text.isEmpty())
                r->text = QStringLiteral("（已停止生成）");
        } else if (!result.ok()) {
            r->thinking = false;
            if (r->text.isEmpty())
                r->text = QStringLiteral("⚠ 调用 %1 失败：%2\n（请检查设置中的 API Key 与网络）")
                              .arg(providerName, result.error());
        } else {
            r->thinking = false;
            // A reply cut short by the service's review must not look complete.
            if (*filtered)
                r->text += (r->text.isEmpty() ? QString() : QStringLiteral("\n\n")) + contentFilteredText;
        }
    }
    // Only the newest run clears streaming; a run replaced by a later send leaves it set.
    if (m_runToken == token) {
        m_runToken.reset();
        m_state.streaming = false;
    }
    // Ends any typing view still open, for example when the run stopped during an edit_file call.
    m_typingTarget.clear();
    if (const auto& typing = m_book.state().aiTyping; typing && !typing->done)
        m_book.endAiTyping();
    if (Conversation* s = findSession(sessionId)) {
        // A placeholder that is still empty here is removed, for example after a successful run
        // whose only output was edits.
        s->messages.removeIf([&](const ChatMessage& m) { return m.id == placeholderId && m.text.isEmpty(); });
        s->updatedAt = nowMs();
    }
    notify();
    scheduleChatsSave();
}
