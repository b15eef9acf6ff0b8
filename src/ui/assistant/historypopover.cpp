/*
 * Fills a popover with one painted row per conversation in the chat store and reuses row widgets
 * across rebuilds, matched by conversation id. rebuild reads the store's state, updates or creates
 * a Row for each session, and passes the rows of sessions that are gone to setRows. Clicking a row
 * closes the popover and switches the store's active session. While hovered, and only when more
 * than one session exists, a row shows a delete button that asks the store to delete that session.
 */
#include "ui/assistant/historypopover.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

#include "assistant/aichatstore.h"
#include "ui/assistant/panelbutton.h"
#include "ui/assistant/relativetime.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

namespace {
// Each row has a fixed height; paintEvent draws the title line at y 3 and the detail line at y 21
// within it.
constexpr int rowHeight = 40;
} // namespace

class HistoryPopover::Row : public QWidget
{
public:
    Row(const QString& id, HistoryPopover* owner)
        : QWidget(owner), m_owner(owner), m_id(id),
          m_delete(new PanelButton(PanelButton::Look::Ghost, QStringLiteral("bin"), QString(), this))
    {
        setObjectName(QStringLiteral("historyRow"));
        setFixedHeight(rowHeight);
        setCursor(Qt::PointingHandCursor);
        // WA_Hover makes Qt repaint the row when the mouse enters or leaves it.
        setAttribute(Qt::WA_Hover);
        m_delete->setToolTip(QStringLiteral("删除会话 Delete"));
        // The button stays hidden until hovered; setSession and the enter and leave handlers
        // decide when it shows.
        m_delete->hide();
        connect(m_delete, &QAbstractButton::clicked, this, [this] {
            AiChatStore& chats = m_owner->m_chats;
            // The id is copied before the call, because deleting the session can lead to this row
            // being removed.
            const QString id = m_id;
            chats.deleteSession(id);
        });
    }
    // Shows the conversation's state now; repaints only what changed.
    void setSession(const Conversation& session, bool active, bool deletable, qint64 now)
    {
        // The detail line is rebuilt on every call, so a change in relative age alone also counts
        // as a change.
        const QString detail = relativeTime(now, session.updatedAt) + QStringLiteral(" · ") +
                               QString::number(session.messages.size()) + QStringLiteral(" 条");
        // When nothing has changed there is no repaint, so a per-frame rebuild during a streaming
        // reply leaves the row untouched.
        if (session.title == m_title && detail == m_detail && active == m_active && deletable == m_deletable)
            return;
        m_title = session.title;
        m_detail = detail;
        m_active = active;
        m_deletable = deletable;
        setAccessibleName(m_title);
        setAccessibleDescription(m_detail);
        // The button shows only while the row is hovered and deleting is allowed.
        m_delete->setVisible(m_hover && m_deletable);
        update();
    }
    const QString& sessionId() const { return m_id; }
    PanelButton* deleteButton() const { return m_delete; }

protected:
    void enterEvent(QEnterEvent*) override
    {
        m_hover = true;
        m_delete->setVisible(m_deletable);
        update();
    }
    void leaveEvent(QEvent*) override
    {
        m_hover = false;
        m_delete->hide();
        update();
    }
    void resizeEvent(QResizeEvent*) override
    {
        const QSize s = m_delete->sizeHint();
        // Places the delete button 6 px from the right edge, centred vertically.
        m_delete->setGeometry(width() - s.width() - 6, (height() - s.height()) / 2, s.width(), s.height());
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // Locals hold the id and the owner, so the switch does not read this row's members after
        // close() has run.
        const QString id = m_id;
        HistoryPopover* owner = m_owner;
        owner->close();
        owner->m_chats.switchSession(id);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_active || m_hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_active ? Theme::accentSoft : Theme::inkHover);
            p.drawRoundedRect(QRectF(rect()), Theme::radiusControl, Theme::radiusControl);
        }
        int x = 8;
        // Text stops 34 px from the edge while the delete button shows, and 8 px from the edge
        // otherwise.
        const int right = width() - (m_delete->isVisible() ? 34 : 8);
        if (m_active) {
            Icons::paint(p, QRectF(x, 7, 11, 11), QStringLiteral("check"), Theme::accent);
            // The check mark of the active conversation pushes the title 15 px to the right.
            x += 15;
        }
        QFont title = Theme::interfaceFont(Theme::textLabel);
        p.setFont(title);
        p.setPen(m_active ? Theme::accent : Theme::inkText);
        p.drawText(QRect(x, 3, right - x, 18), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(title).elidedText(m_title, Qt::ElideRight, right - x));
        p.setFont(Theme::interfaceFont(Theme::textSm));
        p.setPen(Theme::inkFaint);
        // The detail line always starts at x 8, below the check mark, and is not elided.
        p.drawText(QRect(8, 21, right - 8, 15), Qt::AlignVCenter | Qt::AlignLeft, m_detail);
    }

private:
    HistoryPopover* m_owner;
    QString m_id;
    QString m_title;
    bool m_active = false;
    QString m_detail;
    PanelButton* m_delete;
    bool m_deletable = false;
    bool m_hover = false;
};

HistoryPopover::HistoryPopover(AiChatStore& chats, QWidget* anchor)
    : Popover(QStringLiteral("历史会话 HISTORY"), popoverWidth, 0.6, anchor), m_chats(chats),
      m_now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setObjectName(QStringLiteral("historyPopover"));
}

void HistoryPopover::rebuild()
{
    // Rows stay where they are and only take the new state: the store
    // changes on every frame of a streaming reply, and a row made anew
    // between a press and its release would lose the click.
    const auto& state = m_chats.state();
    const qint64 now = m_now();
    // Deleting is offered only when there are two or more conversations, so the last one cannot be
    // deleted from this list.
    const bool deletable = state.sessions.size() > 1;
    // Existing rows are indexed by session id; each reused row is taken out of this map, so the
    // rows left over belong to sessions no longer in the store.
    QHash<QString, Row*> old;
    for (Row* row : std::as_const(m_rows))
        old.insert(row->sessionId(), row);
    QList<Row*> rows;
    rows.reserve(state.sessions.size());
    for (const Conversation& s : state.sessions) {
        Row* row = old.take(s.id);
        // A session without a row yet gets a new one.
        if (!row)
            row = new Row(s.id, this);
        row->setSession(s, s.id == state.activeSessionId, deletable, now);
        rows.append(row);
    }
    // A row may go from its own click (deleting its conversation).
    const QList<Row*> gone = old.values();
    // setRows receives the rows in store order together with the rows to drop; no row is deleted
    // in this method.
    setRows(QList<QWidget*>(rows.cbegin(), rows.cend()), QList<QWidget*>(gone.cbegin(), gone.cend()));
    m_rows = std::move(rows);
}
