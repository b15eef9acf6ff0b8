#include "aichatstore.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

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

} // namespace

AiChatStore::AiChatStore(BookStore& book, const FileOps& files, UiStore& ui, QObject* parent)
    : QObject(parent), m_book(book), m_files(files), m_ui(ui)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { writeChats(m_sessionsBook); });
}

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

void AiChatStore::keepProposal(const QString& messageId)
{
    Conversation* s = findSession(m_state.activeSessionId);
    ChatMessage* m = s ? findMessage(*s, messageId) : nullptr;
    if (!m || !m->proposal)
        return;
    m->proposal->status = QStringLiteral("kept");
    s->updatedAt = nowMs();
    notify();
    scheduleChatsSave();
}

QCoro::Task<> AiChatStore::revertProposal(QString messageId)
{
    const QString sessionId = m_state.activeSessionId;
    Conversation* s = findSession(sessionId);
    ChatMessage* m = s ? findMessage(*s, messageId) : nullptr;
    if (!m || !m->proposal || m->proposal->status != QLatin1String("pending"))
        co_return;
    if (!m->proposal->oldText) {
        m->proposal->status = QStringLiteral("kept");
        notify();
        scheduleChatsSave();
        co_return;
    }
    const ChangeProposal proposal = *m->proposal;
    const std::optional<QString> current = proposalFileText(proposal.path);
    if (current && *current != normalizeLineEndings(proposal.newText)) {
        const bool sure =
            co_await m_ui.confirm({QStringLiteral("撤销将丢失手动修改"),
                                   QStringLiteral("该文件在 AI 写入后又被手动编辑过。撤销会还原为 AI "
                                                  "写入前的内容，你的手动修改将丢失。确定撤销吗？"),
                                   QStringLiteral("仍要撤销"), true});
        if (!sure)
            co_return;
    }
    const Status written =
        co_await m_book.applyDocEdit(proposal.path, *proposal.oldText, HistoryCause::Revert);
    // The conversation may have changed while the dialog was open: look it up again.
    s = findSession(sessionId);
    m = s ? findMessage(*s, messageId) : nullptr;
    if (!written.ok()) {
        qWarning().noquote() << "[aiChatStore] revertProposal failed" << written.error();
        co_return;
    }
    if (!m || !m->proposal)
        co_return;
    m->proposal->status = QStringLiteral("reverted");
    s->updatedAt = nowMs();
    notify();
    scheduleChatsSave();
}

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

QCoro::Task<> AiChatStore::reviewProposal(QString messageId, QList<int> keptHunks)
{
    const QString sessionId = m_state.activeSessionId;
    Conversation* s = findSession(sessionId);
    ChatMessage* m = s ? findMessage(*s, messageId) : nullptr;
    if (!m || !m->proposal || m->proposal->status != QLatin1String("pending") || !m->proposal->oldText)
        co_return;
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
    if (kept.size() == hunks.size()) {
        keepProposal(messageId);
        co_return;
    }
    if (kept.isEmpty()) {
        co_await revertProposal(messageId);
        co_return;
    }
    const std::optional<QString> current = proposalFileText(proposal.path);
    if (current && *current != newText) {
        ConfirmOptions ask;
        ask.title = QStringLiteral("撤销将丢失手动修改");
        ask.message = QStringLiteral("该文件在 AI 写入后又被手动编辑过。部分撤销会按所选改动重写文件，"
                                     "你的手动修改将丢失。确定撤销吗？");
        ask.okText = QStringLiteral("仍要撤销");
        ask.danger = true;
        const bool sure = co_await m_ui.confirm(ask);
        if (!sure)
            co_return;
    }
    const QString text = applyHunks(oldText, newText, hunks, kept);
    const Status written = co_await m_book.applyDocEdit(proposal.path, text, HistoryCause::PartKept);
    s = findSession(sessionId);
    m = s ? findMessage(*s, messageId) : nullptr;
    if (!written.ok()) {
        qWarning().noquote() << "[aiChatStore] reviewProposal failed" << written.error();
        co_return;
    }
    if (!m || !m->proposal)
        co_return;
    m->proposal->status = QStringLiteral("partial");
    m->proposal->keptHunks = kept;
    s->updatedAt = nowMs();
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

void AiChatStore::flushChatsSave()
{
    if (!m_saveTimer.isActive())
        return;
    m_saveTimer.stop();
    writeChats(m_sessionsBook);
}

void AiChatStore::writeChats(const QString& bookFolder)
{
    m_saveTimer.stop();
    if (bookFolder.isEmpty())
        return;
    const auto written = m_files.writeText(chatsFile(bookFolder), serializeChats(m_state.sessions));
    if (!written.ok())
        qWarning().noquote() << "[aiChatStore] persist chats failed" << written.error();
}
