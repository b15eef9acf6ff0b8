/*
 * Holds the assistant's conversations for one book and keeps them in the book's
 * .zentora/chats.json. loadBook reads them and backs up a file that fails to parse. Each change
 * calls notify and scheduleChatsSave, and a 500 ms single-shot timer merges these into one write.
 * Edit proposals are settled here: keeping marks them, reverting writes the old text back, and a
 * per-hunk review writes a mixed text and rebases later pending proposals of the same file.
 * Settling guards a proposal while its dialogs and writes are in progress, and followMove keeps
 * proposal paths in step with renames in the book.
 */
#include "aichatstore.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

#include "host/freedmemory.h"
#include "proposalcredit.h"
#include "workspace/bookstore.h"
#include "workspace/doctext.h"
#include "workspace/fileops.h"
#include "workspace/ids.h"
#include "workspace/paths.h"
#include "workspace/textdiff.h"
#include "workspace/uistore.h"

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString chatsFile(const QString& book)
{
    return joinPath(book, QStringLiteral(".zentora/chats.json"));
}

// Whether `path` is `root` or lies below it.
bool isAtOrBelow(const QString& path, const QString& root)
{
    return path == root ||
           (path.size() > root.size() && path.startsWith(root) && path.at(root.size()) == u'/');
}

// When a message was made, from its id: a one-letter prefix, the time in
// milliseconds in base 36 and four random characters. None for ids of
// another form.
std::optional<qint64> idTime(const QString& id)
{
    if (id.size() < 6)
        return std::nullopt;
    bool ok = false;
    const qint64 ms = QStringView(id).sliced(1, id.size() - 5).toLongLong(&ok, 36);
    return ok ? std::optional<qint64>(ms) : std::nullopt;
}

// Asked before a revert when the file's text differs from the text the AI wrote.
ConfirmOptions handEditQuestion()
{
    ConfirmOptions ask;
    ask.title = QStringLiteral("撤销将丢失手动修改");
    ask.message = QStringLiteral("该文件在 AI 写入后又被手动编辑过。撤销会还原为 AI "
                                 "写入前的内容，你的手动修改将丢失。确定撤销吗？");
    ask.okText = QStringLiteral("仍要撤销");
    ask.danger = true;
    return ask;
}

} // namespace

// Marks a proposal as being settled for as long as it lives.
class AiChatStore::Settling
{
public:
    // Construction adds the id to m_settling and destruction removes it, each with notify, so the
    // view can show the proposal as busy. Keep, revert and review calls for the id return early
    // meanwhile. As a local of a coroutine, it lasts across each co_await until the coroutine
    // returns.
    Settling(AiChatStore& store, const QString& messageId) : m_store(store), m_id(messageId)
    {
        m_store.m_settling.insert(m_id);
        m_store.notify();
    }
    ~Settling()
    {
        m_store.m_settling.remove(m_id);
        m_store.notify();
    }
    Settling(const Settling&) = delete;
    Settling& operator=(const Settling&) = delete;

private:
    AiChatStore& m_store;
    QString m_id;
};

// Saves are batched: each scheduleChatsSave restarts the single-shot timer, which writes to
// m_sessionsBook 500 ms after the last change. Moves reported by the book store update proposal
// paths.
AiChatStore::AiChatStore(BookStore& book, const FileOps& files, UiStore& ui, QObject* parent)
    : QObject(parent), m_book(book), m_files(files), m_ui(ui)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { writeChats(m_sessionsBook); });
    connect(&m_book, &BookStore::entryMoved, this, &AiChatStore::followMove);
}

// A save still pending is written before the store goes away.
AiChatStore::~AiChatStore()
{
    flushChatsSave();
}

Conversation AiChatStore::makeSession() const
{
    Conversation c;
    c.id = makeId(QStringLiteral("s"));
    c.title = newChatTitle;
    c.createdAt = c.updatedAt = nowMs();
    return c;
}

// Returns a pointer into m_state.sessions. Adding or removing sessions can invalidate it, so
// callers look it up again after such changes and after each suspension.
Conversation* AiChatStore::findSession(const QString& id)
{
    for (auto& s : m_state.sessions)
        if (s.id == id)
            return &s;
    return nullptr;
}

ChatMessage* AiChatStore::findMessage(Conversation& session, const QString& id)
{
    for (auto& m : session.messages)
        if (m.id == id)
            return &m;
    return nullptr;
}

ChatMessage* AiChatStore::findMessage(const QString& sessionId, const QString& messageId)
{
    Conversation* s = findSession(sessionId);
    return s ? findMessage(*s, messageId) : nullptr;
}

const Conversation* AiChatStore::activeSession() const
{
    for (const auto& s : m_state.sessions)
        if (s.id == m_state.activeSessionId)
            return &s;
    return nullptr;
}

QList<ChatMessage> AiChatStore::messages() const
{
    const Conversation* s = activeSession();
    return s ? s->messages : QList<ChatMessage>();
}

// Switches the store to another book. The running turn is cancelled and forgotten, typing ends,
// and a pending save goes to the previous book before m_sessionsBook changes. A missing or blank
// file gives one fresh conversation. A file that fails to parse is renamed to
// chats.corrupt-<ms>.json, and one fresh conversation is also made. The last conversation becomes
// active.
void AiChatStore::loadBook(const QString& bookFolder)
{
    cancelRun();
    m_typingTarget.clear();
    m_book.endAiTyping();
    // A change made just before the switch still belongs to the previous book.
    flushChatsSave();

    m_state.contextRef.clear();
    m_state.attachments.clear();
    m_state.streaming = false;

    const QString book = normalizePath(bookFolder);
    const QString file = chatsFile(book);
    QList<Conversation> sessions;
    if (const auto text = m_files.readText(file); text && !text->trimmed().isEmpty()) {
        if (auto parsed = parseChats(text->toUtf8())) {
            sessions = std::move(*parsed);
        } else {
            const QString backup =
                joinPath(book, QStringLiteral(".zentora/chats.corrupt-%1.json").arg(nowMs()));
            if (m_files.renamePath(file, backup).ok())
                qWarning().noquote() << "[aiChatStore] chats.json 损坏，已备份后从空会话开始";
            else
                qWarning().noquote() << "[aiChatStore] 备份损坏的 chats.json 失败";
        }
    }
    if (sessions.isEmpty())
        sessions.append(makeSession());
    m_state.sessions = std::move(sessions);
    m_state.activeSessionId = m_state.sessions.last().id;
    m_sessionsBook = book;
    notify();
}

void AiChatStore::newSession()
{
    m_state.sessions.append(makeSession());
    m_state.activeSessionId = m_state.sessions.last().id;
    notify();
    scheduleChatsSave();
}

// An unknown id, or the id already active, changes nothing and does not notify.
void AiChatStore::switchSession(const QString& id)
{
    if (!findSession(id) || m_state.activeSessionId == id)
        return;
    m_state.activeSessionId = id;
    notify();
}

void AiChatStore::renameSession(const QString& id, const QString& title)
{
    Conversation* s = findSession(id);
    if (!s)
        return;
    s->title = title;
    notify();
    scheduleChatsSave();
}

// Removes every conversation with the id. At least one conversation always remains, and the last
// one becomes active when the active one was removed.
void AiChatStore::deleteSession(const QString& id)
{
    const auto removed = std::remove_if(m_state.sessions.begin(), m_state.sessions.end(),
                                        [&](const Conversation& c) { return c.id == id; });
    if (removed == m_state.sessions.end())
        return;
    m_state.sessions.erase(removed, m_state.sessions.end());
    if (m_state.sessions.isEmpty())
        m_state.sessions.append(makeSession());
    if (m_state.activeSessionId == id || !findSession(m_state.activeSessionId))
        m_state.activeSessionId = m_state.sessions.last().id;
    notify();
    scheduleChatsSave();
}

// Deleting an assistant message also deletes the user message right before it. For example,
// deleting messages[3] (ai) that follows messages[2] (user) removes both; index i-1 is still valid
// because only later items shift. A user message is removed alone.
void AiChatStore::deleteMessage(const QString& id)
{
    Conversation* s = findSession(m_state.activeSessionId);
    if (!s)
        return;
    auto& msgs = s->messages;
    for (qsizetype i = 0; i < msgs.size(); ++i) {
        if (msgs[i].id != id)
            continue;
        const bool withQuestion =
            msgs[i].role == QLatin1String("ai") && i > 0 && msgs[i - 1].role == QLatin1String("user");
        msgs.removeAt(i);
        if (withQuestion)
            msgs.removeAt(i - 1);
        s->updatedAt = nowMs();
        notify();
        scheduleChatsSave();
        return;
    }
}

void AiChatStore::setContextRef(const std::optional<QString>& path)
{
    m_state.contextRef = path.value_or(QString());
    notify();
}

void AiChatStore::toggleQuote()
{
    m_state.quoteActive = !m_state.quoteActive;
    notify();
}

// Accepts only Markdown files of the open book whose real path stays inside it, stores each once,
// and stores it in normalised form.
void AiChatStore::addAttachment(const QString& path)
{
    const QString p = normalizePath(path);
    if (!isBookMarkdownPath(p, m_book.state().workspacePath) || !mayQuote(p) ||
        m_state.attachments.contains(p))
        return;
    m_state.attachments.append(p);
    notify();
}

void AiChatStore::removeAttachment(const QString& path)
{
    // Tries the normalised path, then the path as given, so an entry stored either way is removed.
    if (m_state.attachments.removeAll(normalizePath(path)) || m_state.attachments.removeAll(path))
        notify();
}

void AiChatStore::clearAttachments()
{
    if (m_state.attachments.isEmpty())
        return;
    m_state.attachments.clear();
    notify();
}

// Keeping needs no file change: the proposal is marked kept and its credit is recorded. Calls made
// while the proposal is being settled are ignored.
void AiChatStore::keepProposal(const QString& messageId)
{
    Conversation* s = findSession(m_state.activeSessionId);
    ChatMessage* m = s ? findMessage(*s, messageId) : nullptr;
    if (!m || !m->proposal || m_settling.contains(messageId))
        return;
    m->proposal->status = QStringLiteral("kept");
    s->updatedAt = nowMs();
    creditProposal(messageId, *m->proposal);
    notify();
    scheduleChatsSave();
}

// Passes the proposal's credit and the file's current word count (0 when unknown) to the stats
// store, when one is set.
void AiChatStore::creditProposal(const QString& messageId, const ChangeProposal& proposal)
{
    if (m_stats)
        m_stats->setProposalCredit(messageId, proposal.path, proposalCredit(proposal),
                                   m_book.state().wordsByPath.value(proposal.path, 0));
}

// Asks before recreating a file that was deleted or moved after the AI wrote it, and resolves to
// the user's answer.
QCoro::Task<bool> AiChatStore::askRecreate(QString name)
{
    ConfirmOptions ask;
    ask.title = QStringLiteral("文件已不在原处");
    ask.message =
        QStringLiteral("「%1」在 AI 写入后已被删除或移走。撤销会按 AI 写入前的内容重新创建这个文件。"
                       "确定重新创建吗？")
            .arg(name);
    ask.okText = QStringLiteral("重新创建");
    co_return co_await m_ui.confirm(ask);
}

// Reverts a pending proposal by writing its old text back. When the file is gone, the user is
// asked whether to recreate it. When its text differs from what the AI wrote, the user is warned
// that hand edits will be lost.
QCoro::Task<> AiChatStore::revertProposal(QString messageId)
{
    const QString sessionId = m_state.activeSessionId;
    Conversation* s = findSession(sessionId);
    ChatMessage* m = s ? findMessage(*s, messageId) : nullptr;
    // A second click while the first revert is still being written would
    // find the old text in the file and take it for a hand edit.
    if (!m || !m->proposal || m->proposal->status != QLatin1String("pending") ||
        m_settling.contains(messageId))
        co_return;
    // With no old text there is nothing to restore, so the proposal counts as kept.
    if (!m->proposal->oldText) {
        m->proposal->status = QStringLiteral("kept");
        creditProposal(messageId, *m->proposal);
        notify();
        scheduleChatsSave();
        co_return;
    }
    const Settling settling(*this, messageId);
    // A copy, because the dialogs below suspend and `m` may point to a moved or removed message
    // when they resume.
    const ChangeProposal proposal = *m->proposal;
    if (!m_files.pathExists(proposal.path)) {
        if (!co_await askRecreate(proposal.name))
            co_return;
    } else if (const std::optional<QString> current = proposalFileText(proposal.path);
               current && *current != normalizeLineEndings(proposal.newText)) {
        // Named, not a temporary inside co_await (GCC 12 ends such temporaries too early).
        ConfirmOptions ask = handEditQuestion();
        if (!co_await m_ui.confirm(std::move(ask)))
            co_return;
    }
    // The conversation may have changed while the dialog was open, and the
    // file may have been given a new name: look it up again.
    s = findSession(sessionId);
    m = s ? findMessage(*s, messageId) : nullptr;
    const QString path = m && m->proposal ? m->proposal->path : proposal.path;
    // Written through the book store as a Revert. `s` and `m` are looked up again afterwards
    // because the conversation may have changed during the write.
    const Status written = co_await m_book.applyDocEdit(path, *proposal.oldText, HistoryCause::Revert);
    s = findSession(sessionId);
    m = s ? findMessage(*s, messageId) : nullptr;
    if (!written.ok()) {
        qWarning().noquote() << "[aiChatStore] revertProposal failed" << written.error();
        co_return;
    }
    // If the message was deleted meanwhile, the file is reverted but no status is recorded.
    if (!m || !m->proposal)
        co_return;
    m->proposal->status = QStringLiteral("reverted");
    s->updatedAt = nowMs();
    creditProposal(messageId, *m->proposal);
    notify();
    scheduleChatsSave();
}

// The text to compare with: the editor buffer when the proposal's file is open with unsaved
// changes, otherwise the file on disk, both with "\n" line breaks. None when the file cannot be
// read.
std::optional<QString> AiChatStore::proposalFileText(const QString& path) const
{
    const auto& book = m_book.state();
    if (book.activeDoc == path && book.dirty)
        return normalizeLineEndings(book.content);
    // Compared with "\n" line breaks: the file keeps its own ("\r\n" too).
    std::optional<QString> text = m_files.readText(path);
    if (text)
        *text = normalizeLineEndings(std::move(*text));
    return text;
}

// Applies a per-hunk review. `keptHunks` are indices into the diff of the old and new text;
// invalid and duplicate indices are dropped and the rest sorted. The reverted hunks are undone in
// the current file text. When revertHunks reports conflicts, those indices are returned and
// nothing is written; otherwise an empty list is returned.
QCoro::Task<QList<int>> AiChatStore::reviewProposal(QString messageId, QList<int> keptHunks)
{
    const QString sessionId = m_state.activeSessionId;
    Conversation* s = findSession(sessionId);
    ChatMessage* m = s ? findMessage(*s, messageId) : nullptr;
    if (!m || !m->proposal || m->proposal->status != QLatin1String("pending") || !m->proposal->oldText ||
        m_settling.contains(messageId))
        co_return QList<int>();
    const ChangeProposal proposal = *m->proposal;
    // The hunks the review view showed: of the texts with "\n" line breaks.
    const QString oldText = normalizeLineEndings(*proposal.oldText);
    const QString newText = normalizeLineEndings(proposal.newText);
    const QList<DiffHunk> hunks = diffHunks(oldText, newText);
    QList<int> kept;
    for (const int index : keptHunks)
        if (index >= 0 && index < hunks.size() && !kept.contains(index))
            kept.append(index);
    std::sort(kept.begin(), kept.end());
    // For example, {2, 0, 2, 7} with three hunks becomes {0, 2}, while kept {0, 1} with two hunks
    // is a plain keep. An empty diff with an empty selection also matches here and is kept.
    if (kept.size() == hunks.size()) {
        keepProposal(messageId);
        co_return QList<int>();
    }
    const Settling settling(*this, messageId);
    // The review goes into the file as it is now: a later write of the
    // assistant, or the author's own, stays where it does not touch a
    // reverted hunk. A file gone since is written again from the AI's text.
    QString base = newText;
    if (!m_files.pathExists(proposal.path)) {
        if (!co_await askRecreate(proposal.name))
            co_return QList<int>();
    } else {
        base = proposalFileText(proposal.path).value_or(newText);
    }
    const HunkReversal reviewed = revertHunks(base, oldText, newText, hunks, kept);
    if (!reviewed.conflicts.isEmpty())
        co_return reviewed.conflicts;
    s = findSession(sessionId);
    m = s ? findMessage(*s, messageId) : nullptr;
    const QString path = m && m->proposal ? m->proposal->path : proposal.path;
    const Status written = co_await m_book.applyDocEdit(
        path, reviewed.text, kept.isEmpty() ? HistoryCause::Revert : HistoryCause::PartKept);
    s = findSession(sessionId);
    m = s ? findMessage(*s, messageId) : nullptr;
    if (!written.ok()) {
        qWarning().noquote() << "[aiChatStore] reviewProposal failed" << written.error();
        co_return QList<int>();
    }
    if (!m || !m->proposal)
        co_return QList<int>();
    if (kept.isEmpty()) {
        m->proposal->status = QStringLiteral("reverted");
    } else {
        m->proposal->status = QStringLiteral("partial");
        m->proposal->keptHunks = kept;
    }
    s->updatedAt = nowMs();
    creditProposal(messageId, *m->proposal);
    // Later pending proposals for the same file are rebased onto the reviewed result.
    carryReview(messageId, *m->proposal, hunks, kept);
    notify();
    scheduleChatsSave();
    co_return QList<int>();
}

// Rebases each later pending proposal with old text on the same path: its old and new texts get
// the same hunk reversal as the reviewed proposal, and its word delta is counted again. A proposal
// whose reversal conflicts in either text is left unchanged.
void AiChatStore::carryReview(const QString& messageId, const ChangeProposal& reviewed,
                              const QList<DiffHunk>& hunks, const QList<int>& kept)
{
    const QString reviewedOld = normalizeLineEndings(*reviewed.oldText);
    const QString reviewedNew = normalizeLineEndings(reviewed.newText);
    // Where the reviewed proposal stands: its time, else its place.
    const std::optional<qint64> reviewedTime = idTime(messageId);
    std::pair<qsizetype, qsizetype> reviewedPlace{-1, -1};
    for (qsizetype si = 0; si < m_state.sessions.size(); ++si)
        for (qsizetype mi = 0; mi < m_state.sessions[si].messages.size(); ++mi)
            if (m_state.sessions[si].messages[mi].id == messageId)
                reviewedPlace = {si, mi};
    for (qsizetype si = 0; si < m_state.sessions.size(); ++si) {
        auto& messages = m_state.sessions[si].messages;
        for (qsizetype mi = 0; mi < messages.size(); ++mi) {
            ChatMessage& later = messages[mi];
            if (later.id == messageId || !later.proposal || !later.proposal->oldText ||
                later.proposal->path != reviewed.path || later.proposal->status != QLatin1String("pending"))
                continue;
            const std::optional<qint64> time = idTime(later.id);
            // "Later" means a greater id time. When either time is missing or both are equal, the
            // (conversation, message) index pair decides: (0, 5) is after (0, 3), and (1, 0) is
            // after (0, 9). If the reviewed message is not found, its place stays (-1, -1), so
            // every place counts as after.
            const bool after = reviewedTime && time && *time != *reviewedTime
                                   ? *time > *reviewedTime
                                   : std::pair(si, mi) > reviewedPlace;
            if (!after)
                continue;
            ChangeProposal& p = *later.proposal;
            // All with "\n" line breaks, as the hunks are.
            const HunkReversal before =
                revertHunks(normalizeLineEndings(*p.oldText), reviewedOld, reviewedNew, hunks, kept);
            const HunkReversal written =
                revertHunks(normalizeLineEndings(p.newText), reviewedOld, reviewedNew, hunks, kept);
            if (!before.conflicts.isEmpty() || !written.conflicts.isEmpty())
                continue;
            p.oldText = before.text;
            p.newText = written.text;
            p.delta = countWords(p.newText) - countWords(*p.oldText);
        }
    }
}

// Rewrites each proposal path equal to `from` or below it by replacing that prefix with `to`, and
// recomputes the name relative to the book. For example, moving "b/old" to "b/new" turns
// "b/old/c.md" into "b/new/c.md".
void AiChatStore::followMove(const QString& from, const QString& to)
{
    // Only the open book's files are renamed, and only its conversations are held.
    const QString& book = m_book.state().workspacePath;
    if (m_sessionsBook.isEmpty() || m_sessionsBook != book)
        return;
    bool moved = false;
    for (Conversation& c : m_state.sessions)
        for (ChatMessage& m : c.messages) {
            if (!m.proposal || !isAtOrBelow(m.proposal->path, from))
                continue;
            m.proposal->path = to + m.proposal->path.mid(from.size());
            m.proposal->name = relPath(m.proposal->path, book);
            moved = true;
        }
    if (!moved)
        return;
    notify();
    scheduleChatsSave();
}

void AiChatStore::scheduleChatsSave()
{
    // The conversations are only ever written to the book they were loaded
    // from: while another book is being opened, the open folder already names
    // the new book but the sessions still belong to the old one.
    if (!m_book.hasBook() || m_sessionsBook.isEmpty())
        return;
    m_saveTimer.start();
}

// Writes a pending save at once. When no save is pending, nothing is written.
void AiChatStore::flushChatsSave()
{
    if (!m_saveTimer.isActive())
        return;
    m_saveTimer.stop();
    writeChats(m_sessionsBook);
}

// Stops the timer first, so a direct call is not followed by a second write. A failed write is
// only logged, and the sessions stay in memory.
void AiChatStore::writeChats(const QString& bookFolder)
{
    m_saveTimer.stop();
    if (bookFolder.isEmpty())
        return;
    const auto written = m_files.writeText(chatsFile(bookFolder), serializeChats(m_state.sessions));
    if (!written.ok())
        qWarning().noquote() << "[aiChatStore] persist chats failed" << written.error();
    // The turn's buffers and the serialised conversations are gone by now.
    if (!m_state.streaming)
        releaseFreedMemory();
}
