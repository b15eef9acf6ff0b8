#include "ui/assistant/messagelist.h"

#include <QHash>
#include <QScrollBar>
#include <QVBoxLayout>

#include "assistant/aichatstore.h"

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
        scheduleFill();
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

void MessageList::sync(const MessageContext& context)
{
    m_context = context;
    const Conversation* session = m_services.chats.activeSession();
    if (!session) {
        reconcile({}, 0, context);
        m_shownKey.clear();
        return;
    }
    const QList<ChatMessage>& messages = session->messages;
    const qsizetype n = messages.size();
    qsizetype first = std::max<qsizetype>(0, n - batch);
    const QString key = m_services.chats.sessionsBook() + u'\n' + session->id;
    const bool switched = key != m_shownKey;
    if (!switched && !m_firstShownId.isEmpty()) {
        // Keep the first shown message; search back from the end, where it usually is.
        qsizetype found = -1;
        for (qsizetype i = n - 1; i >= 0 && i >= n - m_shownCount - batch; --i) {
            if (messages[i].id == m_firstShownId) {
                found = i;
                break;
            }
        }
        first = found >= 0 ? found : std::max<qsizetype>(0, n - m_shownCount);
        // While the author follows the end, older views are released: they
        // are made again, a batch at a time, when the author scrolls up.
        if (m_follow)
            first = std::max(first, std::max<qsizetype>(0, n - batch));
    }
    m_shownKey = key;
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
    if (first > 0)
        scheduleFill();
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
    // The store is asked again: the conversation may have moved in memory
    // since the last sync.
    const Conversation* session = m_services.chats.activeSession();
    if (!session || m_views.empty() || m_services.chats.sessionsBook() + u'\n' + session->id != m_shownKey)
        return false;
    const QList<ChatMessage>& messages = session->messages;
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

void MessageList::scheduleFill()
{
    if (m_fillQueued)
        return;
    m_fillQueued = true;
    QMetaObject::invokeMethod(this, &MessageList::fill, Qt::QueuedConnection);
}

void MessageList::fill()
{
    m_fillQueued = false;
    if (!isVisible())
        return; // the list's room is known once it is shown
    const Conversation* session = m_services.chats.activeSession();
    if (!session || session->messages.isEmpty() || session->messages.first().id == m_firstShownId)
        return; // all shown
    // What the views ask for, not the scroll range (it follows the layout
    // later) nor the content's size hint (views just made are not shown yet).
    const QMargins margins = m_layout->contentsMargins();
    int needed = margins.top() + margins.bottom();
    for (const MessageView* v : m_views)
        needed += v->sizeHint().height() + spacing;
    if (needed - viewport()->height() < olderMargin && showOlder())
        scheduleFill();
}

void MessageList::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    scheduleFill();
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
