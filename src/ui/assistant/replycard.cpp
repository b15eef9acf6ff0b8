/*
 * Provides the card frame shared by assistant messages and the plain reply card built on it.
 * CardView owns a vertical column and paints the card background; showMarkdown creates, updates or
 * deletes a Markdown view placed just above a given widget. ReplyCard lays out a model line with a
 * hidden stopped badge, then the action row. Each show inserts or removes the thinking block, the
 * waiting indicator and the Markdown view around them. The Insert, Replace, Copy and Discard
 * buttons read the reply's current text from the chat store's active session at click time.
 */
#include "ui/assistant/replycard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "assistant/aichatstore.h"
#include "ui/assistant/actionrow.h"
#include "ui/assistant/markdownview.h"
#include "ui/assistant/panelbutton.h"
#include "ui/assistant/thinkingblock.h"
#include "ui/assistant/waitingindicator.h"
#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"

namespace {

// A fixed 12 px square that paints one icon in one colour.
class IconMark : public QWidget
{
public:
    IconMark(const QString& icon, const QColor& colour, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_colour(colour)
    {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Icons::paint(p, QRectF(rect()), m_icon, m_colour);
    }

private:
    QString m_icon;
    QColor m_colour;
};

} // namespace

// The icon is always in the accent colour. The label is moved into the line and given stretch 1 so
// it takes the remaining width.
QWidget* makeCardLine(const QString& icon, QLabel* text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new IconMark(icon, Theme::accent, line));
    text->setParent(line);
    row->addWidget(text, 1);
    return line;
}

CardView::CardView(QWidget* parent) : MessageView(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(10, 8, 10, 8);
    m_column->setSpacing(8);
}

// Empty text deletes the view and nulls the caller's pointer. The first non-empty text creates the
// view at below's index, just above it; if below is not in the column, indexOf gives -1 and the
// view is appended at the end.
void CardView::showMarkdown(MarkdownView*& view, LinkOpener* links, const QString& text, QWidget* below)
{
    if (text.isEmpty()) {
        delete view;
        view = nullptr;
        return;
    }
    if (!view) {
        view = new MarkdownView(links, this);
        m_column->insertWidget(m_column->indexOf(below), view);
    }
    view->setText(text);
}

void CardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCard(p, QRectF(rect()), Theme::inkBg, Theme::inkBorder, Theme::radiusCard);
}

ReplyCard::ReplyCard(const MessageServices& services, QWidget* parent)
    : CardView(parent), m_services(services),
      m_model(makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::inkDim, nullptr)),
      m_actions(new ActionRow(this)),
      m_insert(new PanelButton(PanelButton::Look::Outline, QStringLiteral("insert"),
                               QStringLiteral(" 插入光标处 Insert"))),
      m_replace(new PanelButton(PanelButton::Look::Outline, QStringLiteral("swap"),
                                QStringLiteral(" 替换选区 Replace"))),
      m_copy(
          new PanelButton(PanelButton::Look::Outline, QStringLiteral("copy"), QStringLiteral(" 复制 Copy"))),
      m_discard(new PanelButton(PanelButton::Look::Outline, QStringLiteral("cross"),
                                QStringLiteral(" 放弃 Discard")))
{
    QWidget* line = makeCardLine(QStringLiteral("sparkle"), m_model, this);
    auto* badge = new QLabel(QStringLiteral("已停止 Stopped"), line);
    badge->setFont(Theme::interfaceFont(Theme::textXs));
    Theme::setTextColor(badge, Theme::inkFaint);
    badge->setContentsMargins(4, 0, 4, 0);
    m_stopped = badge;
    // Index 2 follows the icon (0) and the text (1), so the badge ends the line. The cast relies
    // on makeCardLine building a QHBoxLayout.
    static_cast<QHBoxLayout*>(line->layout())->insertWidget(2, badge);
    badge->hide();
    m_column->addWidget(line);
    m_column->addWidget(m_actions);
    const QList<PanelButton*> buttons{m_insert, m_replace, m_copy, m_discard};
    for (PanelButton* b : buttons) {
        b->setTextPx(Theme::textSm);
        m_actions->addWidget(b);
    }
    // The row stays hidden until show finds a finished reply that has text.
    m_actions->hide();
    connect(m_insert, &QAbstractButton::clicked, this, [this] { m_services.book.insertText(replyText()); });
    connect(m_replace, &QAbstractButton::clicked, this,
            [this] { m_services.book.replaceSelection(replyText()); });
    connect(m_copy, &QAbstractButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(replyText()); });
    // Discard removes the message from the store by its id.
    connect(m_discard, &QAbstractButton::clicked, this, [this] { m_services.chats.deleteMessage(m_id); });
}

// Only the active session is searched. If the message is not there, the result is empty and
// Insert, Replace and Copy act on an empty string.
QString ReplyCard::replyText() const
{
    // Read when needed: a copy held here would make the store copy a
    // streaming reply on its next piece.
    if (const Conversation* s = m_services.chats.activeSession()) {
        for (const ChatMessage& m : s->messages) {
            if (m.id == m_id)
                return m.text;
        }
    }
    return QString();
}

void ReplyCard::show(const ChatMessage& message, const MessageContext& context)
{
    m_id = message.id;
    if (m_model->text() != message.model)
        m_model->setText(message.model);
    m_stopped->setVisible(message.stopped);

    // Thinking block, created when reasoning first arrives.
    if (message.reasoning && !message.reasoning->isEmpty()) {
        if (!m_thinking) {
            m_thinking = new ThinkingBlock(this);
            // Index 1 puts the thinking block under the model line, which is at index 0.
            m_column->insertWidget(1, m_thinking);
        }
        m_thinking->showReasoning(*message.reasoning, message.thinking);
    }

    // The card is waiting while the message is still thinking but neither text nor reasoning has
    // arrived. The first piece of either removes the indicator.
    const bool waiting =
        message.thinking && message.text.isEmpty() && (!message.reasoning || message.reasoning->isEmpty());
    if (waiting && !m_waiting) {
        m_waiting = new WaitingIndicator(this);
        // The indicator sits just above the action row, where the Markdown view later goes.
        m_column->insertWidget(m_column->indexOf(m_actions), m_waiting);
    } else if (!waiting && m_waiting) {
        delete m_waiting;
        m_waiting = nullptr;
    }

    showMarkdown(m_markdown, m_services.links, message.text, m_actions);
    // The actions appear only when no send is streaming and the reply has text.
    m_actions->setVisible(!context.streaming && !message.text.isEmpty());
    // Replace is enabled only when the context reports a selection.
    m_replace->setEnabled(context.hasSelection);
}
