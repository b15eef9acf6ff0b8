#include "ui/assistant/messagelist.h"

#include <QHash>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr int spacing = 12;
constexpr int olderMargin = 80; // px from the top at which older messages are added
} // namespace

MessageList::MessageList(const MessageServices& services, QWidget* parent)
    : QScrollArea(parent), m_services(services), m_content(new QWidget), m_layout(new QVBoxLayout(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layout->setContentsMargins(spacing, spacing, spacing, spacing);
    m_layout->setSpacing(spacing);
    m_layout->addStretch(1);
    setWidget(m_content);
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        m_scrolling = true;
        if (m_keepFromBottom >= 0) {
            verticalScrollBar()->setValue(max - m_keepFromBottom);
        } else if (m_follow) {
            verticalScrollBar()->setValue(max);
        }
        m_scrolling = false;
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MessageList::onScroll);
}

MessageView* MessageList::viewFor(const QString& messageId) const
{
    for (MessageView* v : m_views) {
        if (v->messageId() == messageId)
            return v;
    }
    return nullptr;
}

void MessageList::sync(const Conversation* session, const MessageContext& context)
{
    m_session = session;
    m_context = context;
    if (!session) {
        reconcile({}, 0, context);
        m_sessionId.clear();
        return;
    }
    const QList<ChatMessage>& messages = session->messages;
    const qsizetype n = messages.size();
    qsizetype first = std::max<qsizetype>(0, n - batch);
    if (session->id == m_sessionId && !m_firstShownId.isEmpty()) {
        // Keep the first shown message; search back from the end, where it usually is.
        qsizetype found = -1;
        for (qsizetype i = n - 1; i >= 0 && i >= n - m_shownCount - batch; --i) {
            if (messages[i].id == m_firstShownId) {
                found = i;
                break;
            }
        }
        first = found >= 0 ? found : std::max<qsizetype>(0, n - m_shownCount);
    }
    const bool switched = session->id != m_sessionId;
    m_sessionId = session->id;
    qint64 signature = session->updatedAt;
    if (n > 0) {
        const ChatMessage& last = messages.back();
        signature = signature * 31 + last.text.size();
        signature = signature * 31 + (last.reasoning ? last.reasoning->size() : 0);
    }
    const bool changed = switched || signature != m_signature || n != m_lastCount;
    m_signature = signature;
    m_lastCount = n;
    reconcile(messages, first, context);
    if (changed) {
        m_follow = true;
        m_keepFromBottom = -1;
        followEnd();
    }
}

void MessageList::reconcile(const QList<ChatMessage>& messages, qsizetype first,
                            const MessageContext& context)
{
    QHash<QString, MessageView*> old;
    for (MessageView* v : m_views)
        old.insert(v->messageId(), v);
    std::vector<MessageView*> next;
    next.reserve(size_t(messages.size() - first));
    for (qsizetype i = first; i < messages.size(); ++i) {
        const ChatMessage& m = messages[i];
        MessageView* v = old.take(m.id);
        if (v && !viewFits(v, m)) {
            delete v;
            v = nullptr;
        }
        if (!v)
            v = makeMessageView(m, m_services, m_content);
        v->show(m, context);
        next.push_back(v);
    }
    for (MessageView* v : std::as_const(old))
        delete v;
    if (next != m_views) {
        // Lay the views out in message order, before the closing stretch.
        for (MessageView* v : next)
            m_layout->removeWidget(v);
        for (size_t i = 0; i < next.size(); ++i)
            m_layout->insertWidget(int(i), next[i]);
        m_views = std::move(next);
    }
    m_shownCount = qsizetype(m_views.size());
    m_firstShownId = m_views.empty() ? QString() : m_views.front()->messageId();
}

bool MessageList::showOlder()
{
    if (!m_session || m_views.empty())
        return false;
    const QList<ChatMessage>& messages = m_session->messages;
    qsizetype first = -1;
    for (qsizetype i = messages.size() - qsizetype(m_views.size()); i >= 0; --i) {
        if (messages[i].id == m_firstShownId) {
            first = i;
            break;
        }
    }
    if (first <= 0)
        return false;
    m_keepFromBottom = verticalScrollBar()->maximum() - verticalScrollBar()->value();
    reconcile(messages, std::max<qsizetype>(0, first - batch), m_context);
    return true;
}

void MessageList::followEnd()
{
    m_scrolling = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    m_scrolling = false;
}

void MessageList::onScroll(int value)
{
    if (m_scrolling)
        return;
    // The author moved the list: stop holding a position until the next change.
    m_keepFromBottom = -1;
    m_follow = value >= verticalScrollBar()->maximum() - 4;
    if (value < olderMargin)
        showOlder();
}
