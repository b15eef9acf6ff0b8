/*
 * Shows a user message as a right-aligned, accent-tinted bubble with wrapped, mouse-selectable
 * text. Under the bubble sits a row of tags, one for each label in the message's context list.
 * show updates the text, and it rebuilds the tag row only when the context list differs from the
 * one shown last. On each resize the bubble is capped at 90% of the widget's width.
 */
#include "ui/assistant/userbubble.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/shared/card.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {

// A small tag under the bubble.
class Tag : public QLabel
{
public:
    Tag(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setFont(Theme::interfaceFont(Theme::textSm));
        setTextFormat(Qt::PlainText);
        Theme::setTextColor(this, Theme::inkDim);
        setContentsMargins(6, 1, 6, 1);
        setToolTip(text);
    }

protected:
    // The inner scope ends the painter before QLabel::paintEvent draws the text over the card.
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter p(this);
            paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder, Theme::radiusControl);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

class UserBubble::Bubble : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintCard(p, QRectF(rect()), Theme::accentSoft, Theme::alpha(Theme::accent, 0.3), Theme::radiusCard);
    }
};

UserBubble::UserBubble(QWidget* parent)
    : MessageView(parent), m_bubble(new Bubble(this)),
      m_text(makeLabel(QString(), Theme::interfaceFont(Theme::textLabel), Theme::inkText, m_bubble)),
      m_tagRow(new QWidget(this)), m_tags(new QHBoxLayout(m_tagRow))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    // The leading stretch pushes the bubble to the right edge.
    row->addStretch(1);
    row->addWidget(m_bubble);
    column->addLayout(row);
    column->addWidget(m_tagRow);

    auto* inner = new QVBoxLayout(m_bubble);
    inner->setContentsMargins(10, 7, 10, 7);
    inner->addWidget(m_text);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_tags->setContentsMargins(0, 0, 0, 0);
    m_tags->setSpacing(4);
    // This stretch stays at index 0, so the tags added after it are right-aligned, and clearing
    // starts at index 1.
    m_tags->addStretch(1);
    m_tagRow->hide();
}

// The second parameter is unused; the tags come from message.context.
void UserBubble::show(const ChatMessage& message, const MessageContext&)
{
    m_id = message.id;
    if (m_text->text() != message.text)
        m_text->setText(message.text);
    // With an unchanged context the existing tags are kept, although the id and text above are
    // still updated.
    if (message.context == m_context)
        return;
    m_context = message.context;
    while (m_tags->count() > 1)
        delete m_tags->takeAt(1)->widget();
    for (const QString& label : m_context)
        m_tags->addWidget(new Tag(QStringLiteral("引用 ") + label, m_tagRow));
    m_tagRow->setVisible(!m_context.isEmpty());
}

QString UserBubble::text() const
{
    return m_text->text();
}

// Collects the Tag labels under the row, so each string includes the prefix that show added.
QStringList UserBubble::tags() const
{
    QStringList out;
    for (const QLabel* tag : m_tagRow->findChildren<QLabel*>())
        out.append(tag->text());
    return out;
}

void UserBubble::resizeEvent(QResizeEvent* event)
{
    MessageView::resizeEvent(event);
    // For example, a 500 px wide view lets the bubble grow to 450 px.
    m_bubble->setMaximumWidth(int(width() * 0.9));
}
