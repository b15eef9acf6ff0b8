/*
 * ReviewCard shows one comment, either as text with accept, ignore and edit buttons or as a text
 * area with save and cancel, and only emits signals. ReviewList keeps the comments, the id of the
 * card being edited and its draft text. On each change it rebuilds every card and connects their
 * signals to PipelineStore calls or to changes in the editing state. Old cards are hidden and
 * deleted later, because the clicked card may still be delivering its signal.
 */
#include "ui/workflow/reviewlist.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {

QPushButton* makeButton(const QString& name, const QString& text, const QString& icon, QWidget* parent)
{
    // "&" would be taken for a mnemonic.
    auto* b = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    // The object name lets ReviewCard::button() find the button with findChild.
    b->setObjectName(name);
    b->setFont(Theme::interfaceFont(Theme::textCaption));
    b->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty())
        b->setIcon(Icons::icon(icon, 12, Theme::inkText, Theme::inkFaint));
    return b;
}

} // namespace

// A value in editing means this card is open for editing with that draft; with no value, the
// comment's text is shown read-only.
ReviewCard::ReviewCard(const ReviewComment& comment, const std::optional<QString>& editing, QWidget* parent)
    : QWidget(parent), m_comment(comment)
{
    setObjectName(QStringLiteral("reviewCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    if (comment.edited) {
        QLabel* badge = makeLabel(QStringLiteral("人工修订 Manual Edit"),
                                  Theme::interfaceFont(Theme::textXs, 600), Theme::accent, this);
        badge->setObjectName(QStringLiteral("editedBadge"));
        first->addWidget(badge, 0, Qt::AlignTop);
    }
    if (editing) {
        m_editor = new QPlainTextEdit(*editing, this);
        m_editor->setObjectName(QStringLiteral("commentEditor"));
        m_editor->setFont(Theme::interfaceFont(Theme::textLabel));
        const QFontMetrics fm(m_editor->font());
        // Three rows of text.
        m_editor->setFixedHeight(fm.lineSpacing() * 3 + 2 * int(m_editor->document()->documentMargin()) + 4);
        first->addWidget(m_editor, 1);
    } else {
        QLabel* text = makeLabel(comment.text, Theme::interfaceFont(Theme::textLabel), Theme::inkText, this);
        text->setObjectName(QStringLiteral("commentText"));
        text->setWordWrap(true);
        first->addWidget(text, 1);
    }
    column->addLayout(first);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    if (editing) {
        QPushButton* save =
            makeButton(QStringLiteral("save"), QStringLiteral("保存并采纳 Save & Accept"), {}, this);
        save->setProperty("variant", QStringLiteral("primary"));
        QPushButton* cancel = makeButton(QStringLiteral("cancel"), QStringLiteral("取消 Cancel"), {}, this);
        // m_editor exists in this branch, so save sends whatever is in the text area at the time
        // of the click.
        connect(save, &QPushButton::clicked, this, [this] { Q_EMIT saveRequested(m_editor->toPlainText()); });
        connect(cancel, &QPushButton::clicked, this, &ReviewCard::cancelRequested);
        buttons->addWidget(save);
        buttons->addWidget(cancel);
    } else {
        // Only pending comments can be acted on. Any other status shows the three buttons
        // disabled.
        const bool pending = comment.status == QLatin1String("pending");
        QPushButton* accept = makeButton(QStringLiteral("accept"), QStringLiteral("采纳 Accept"),
                                         QStringLiteral("check"), this);
        QPushButton* ignore = makeButton(QStringLiteral("ignore"), QStringLiteral("忽略 Ignore"),
                                         QStringLiteral("cross"), this);
        QPushButton* edit = makeButton(QStringLiteral("edit"), QStringLiteral("修改后采纳 Edit & Accept"),
                                       QStringLiteral("pencil"), this);
        for (QPushButton* b : {accept, ignore, edit}) {
            b->setEnabled(pending);
            buttons->addWidget(b);
        }
        connect(accept, &QPushButton::clicked, this, &ReviewCard::acceptRequested);
        connect(ignore, &QPushButton::clicked, this, &ReviewCard::ignoreRequested);
        connect(edit, &QPushButton::clicked, this, &ReviewCard::editRequested);
        // Only accepted and modified comments get a state label; for other statuses stateText()
        // stays empty.
        QString state;
        if (comment.status == QLatin1String("accepted"))
            state = QStringLiteral("已采纳 Accepted");
        else if (comment.status == QLatin1String("modified"))
            state = QStringLiteral("已修改采纳 Edited");
        if (!state.isEmpty()) {
            m_state = makeLabel(state, Theme::interfaceFont(Theme::textCaption, 600), Theme::stateDone, this);
            buttons->addWidget(m_state);
        }
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Ignored comments stay listed but are drawn at half opacity.
    if (comment.status == QLatin1String("ignored")) {
        auto* half = new QGraphicsOpacityEffect(this);
        half->setOpacity(0.5);
        setGraphicsEffect(half);
    }
}

QPushButton* ReviewCard::button(const QString& name) const
{
    return findChild<QPushButton*>(name);
}

QString ReviewCard::stateText() const
{
    return m_state ? m_state->text() : QString();
}

void ReviewCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Accepted cards get a light tint of the done colour; modified cards, like all others, get the
    // plain raised card.
    if (m_comment.status == QLatin1String("accepted"))
        paintCard(p, QRectF(rect()), Theme::alpha(Theme::stateDone, 0.08),
                  Theme::alpha(Theme::stateDone, 0.4));
    else
        paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder);
}

ReviewList::ReviewList(PipelineStore& pipeline, QWidget* parent) : QWidget(parent), m_pipeline(pipeline)
{
    setObjectName(QStringLiteral("reviewList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(makeLabel(QStringLiteral("AI PROOFREADING REVIEW — 审校意见"),
                                Theme::interfaceFont(Theme::textSm, 700, Theme::spacingWidest), Theme::inkDim,
                                this));
    m_empty = makeLabel(QStringLiteral("暂无审校意见 — 运行管线并由 AI 审校后显示"),
                        Theme::interfaceFont(Theme::textLabel), Theme::inkFaint, this);
    m_empty->setObjectName(QStringLiteral("reviewEmpty"));
    m_empty->setWordWrap(true);
    column->addWidget(m_empty);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(8);
    column->addLayout(m_cards);
    column->addStretch(1);
}

// An unchanged list returns early, so a card being edited keeps its text area and cursor. When the
// comment being edited is gone from the new list, editing ends.
void ReviewList::setComments(const QList<ReviewComment>& comments)
{
    if (comments == m_comments)
        return;
    m_comments = comments;
    bool stillThere = false;
    for (const ReviewComment& c : m_comments)
        stillThere = stillThere || c.id == m_editingId;
    if (!stillThere)
        m_editingId.clear();
    rebuild();
}

// m_cards only ever holds the ReviewCard widgets that rebuild() adds, so the static cast holds.
QList<ReviewCard*> ReviewList::cards() const
{
    QList<ReviewCard*> out;
    for (int i = 0; i < m_cards->count(); ++i)
        out << static_cast<ReviewCard*>(m_cards->itemAt(i)->widget());
    return out;
}

void ReviewList::rebuild()
{
    // Keep the text being edited across the rebuild.
    for (ReviewCard* card : cards()) {
        if (card->editor() && card->comment().id == m_editingId)
            m_editText = card->editor()->toPlainText();
    }
    // takeAt() returns null once the layout is empty, which ends the loop. Hiding the card at once
    // keeps it off screen until its deferred deletion.
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        // A card may be the sender of the click that led here.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    // The empty-list note shows only when there are no comments.
    m_empty->setVisible(m_comments.isEmpty());
    for (const ReviewComment& comment : m_comments) {
        const QString id = comment.id;
        std::optional<QString> editing;
        if (id == m_editingId)
            editing = m_editText;
        auto* card = new ReviewCard(comment, editing, this);
        // Each connection captures the comment id, not the card, so it still names the right
        // comment after later rebuilds.
        connect(card, &ReviewCard::acceptRequested, this, [this, id] { m_pipeline.acceptComment(id); });
        connect(card, &ReviewCard::ignoreRequested, this, [this, id] { m_pipeline.ignoreComment(id); });
        connect(card, &ReviewCard::editRequested, this, [this, id, text = comment.text] {
            m_editingId = id; // any other card's unsaved text is dropped
            m_editText = text;
            rebuild();
        });
        connect(card, &ReviewCard::saveRequested, this, [this, id](const QString& text) {
            // The editing id is cleared before saving, so the rebuild shows this card as plain
            // text again.
            m_editingId.clear();
            m_pipeline.modifyComment(id, text);
            rebuild(); // also when the store had nothing to change
        });
        connect(card, &ReviewCard::cancelRequested, this, [this] {
            m_editingId.clear();
            rebuild();
        });
        m_cards->addWidget(card);
    }
}
