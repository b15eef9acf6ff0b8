/*
 * Builds the card for a reply that proposed a file change and refreshes it from each chat message.
 * The constructor lays out the model line and an accent-bordered file box with the name, the
 * signed size change and a height-capped read-only preview. It then fills the action row with the
 * review buttons, the status badges, the open-file button and an optional diff button. show fills
 * these from the message's proposal and picks the visible controls from its status string.
 * showSettling disables Keep and Revert while the chat store reports the proposal as settling.
 * Clicks go straight to the chat store, the book store or the review callback, keyed by the stored
 * id and path.
 */
#include "ui/assistant/proposalcard.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "assistant/aichatstore.h"
#include "ui/assistant/actionrow.h"
#include "ui/assistant/elidedlabel.h"
#include "ui/assistant/markdownview.h"
#include "ui/assistant/panelbutton.h"
#include "ui/assistant/thinkingblock.h"
#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"

namespace {

// The accent-bordered box around the file's name and preview.
class FileBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The icon at 8,8 sits in the space left by the box's 8 px margin plus the head row's 18 px
    // left margin.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintCard(p, QRectF(rect()), Theme::inkPanel, Theme::alpha(Theme::accent, 0.5), Theme::radiusMenu);
        Icons::paint(p, QRectF(8, 8, 12, 12), QStringLiteral("document"), Theme::accent);
    }
};

// An icon and a text in one colour, not clickable.
QWidget* makeBadge(const QString& icon, const QString& text, const QColor& colour, QWidget* parent)
{
    auto* badge = new QWidget(parent);
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* mark = new QLabel(badge);
    mark->setPixmap(Icons::pixmap(icon, 11, colour));
    row->addWidget(mark);
    row->addWidget(makeLabel(text, Theme::interfaceFont(Theme::textSm), colour, badge));
    badge->setAccessibleName(text);
    return badge;
}

} // namespace

// Example: a text of 600 or fewer characters is returned unchanged, while one of 1000 gives its
// first 600 characters and then the tail with the total 1000. Lengths are QString sizes, in UTF-16
// units.
QString ProposalCard::previewText(const QString& newText)
{
    if (newText.size() <= previewLength)
        return newText;
    return newText.left(previewLength) + QStringLiteral(" …共 ") + QString::number(newText.size()) +
           QStringLiteral(" 字");
}

QString ProposalCard::deltaText(qint64 delta)
{
    // Only a positive value gets an explicit plus; QString::number supplies the minus for
    // negatives, and zero has no sign.
    return (delta > 0 ? QStringLiteral("+") : QString()) + QString::number(delta) + QStringLiteral(" 字");
}

QColor ProposalCard::deltaColour(qint64 delta)
{
    // Growth uses the done colour, shrinkage the failed colour, and no change the faint ink.
    return delta > 0 ? Theme::stateDone : delta < 0 ? Theme::stateFailed : Theme::inkFaint;
}

// Widgets built here without a parent are reparented later when they are added to the card's
// column, the file box or the action row.
ProposalCard::ProposalCard(const MessageServices& services, QWidget* parent)
    : CardView(parent), m_services(services),
      m_model(makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::inkDim, nullptr)),
      m_name(new ElidedLabel(Theme::monospaceFont(Theme::textCaption), Theme::accent)),
      m_delta(makeLabel(QString(), Theme::interfaceFont(Theme::textCaption, 600), Theme::inkFaint, nullptr)),
      m_preview(new QTextEdit), m_actions(new ActionRow(this)),
      m_keep(
          new PanelButton(PanelButton::Look::Primary, QStringLiteral("check"), QStringLiteral(" 保留 Keep"))),
      m_revert(new PanelButton(PanelButton::Look::Outline, QStringLiteral("undo"),
                               QStringLiteral(" 撤销 Revert"))),
      m_open(new PanelButton(PanelButton::Look::Outline, QStringLiteral("document"),
                             QStringLiteral(" 查看文件"))),
      m_kept(makeBadge(QStringLiteral("check"), QStringLiteral(" 已保留 Kept"), Theme::stateDone, nullptr)),
      m_reverted(makeBadge(QStringLiteral("undo"), QStringLiteral(" 已撤销 Reverted（文件已还原）"),
                           Theme::inkFaint, nullptr)),
      m_diff(new PanelButton(PanelButton::Look::Outline, QStringLiteral("swap"),
                             QStringLiteral(" 查看改动 Diff"))),
      m_partly(
          makeBadge(QStringLiteral("check"), QLatin1Char(' ') + partlyKeptLabel, Theme::stateDone, nullptr))
{
    // The model line goes first; show later puts a thinking block at index 0, above it.
    m_column->addWidget(makeCardLine(QStringLiteral("pencil"), m_model, this));

    auto* box = new FileBox(this);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(8, 6, 8, 8);
    boxColumn->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(18, 0, 0, 0);
    head->setSpacing(6);
    // The head layout is not yet in the box's layout, so adding to it would not reparent these
    // labels; setParent places them in the box first.
    m_name->setParent(box);
    head->addWidget(m_name, 1);
    m_delta->setParent(box);
    head->addWidget(m_delta);
    boxColumn->addLayout(head);
    m_preview->setParent(box);
    m_preview->setReadOnly(true);
    m_preview->setAcceptRichText(false);
    m_preview->setFrameShape(QFrame::NoFrame);
    m_preview->setUndoRedoEnabled(false);
    m_preview->setContextMenuPolicy(Qt::NoContextMenu);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setFont(Theme::interfaceFont(Theme::textCaption));
    m_preview->viewport()->setAutoFillBackground(false);
    m_preview->document()->setDocumentMargin(0);
    // The palette colours the main preview text, and show gives the overflow tail its own fainter
    // character format.
    QPalette pal = m_preview->palette();
    pal.setColor(QPalette::Text, Theme::inkDim);
    m_preview->setPalette(pal);
    // The preview's height follows its document: a 90 px document gives 90 px, and a 300 px one is
    // held at 140 with the rest reachable through the vertical bar, which is left at its default.
    connect(m_preview->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF& size) {
                m_preview->setFixedHeight(std::min(int(std::ceil(size.height())), maxPreviewHeight));
            });
    boxColumn->addWidget(m_preview);
    m_column->addWidget(box);

    m_column->addWidget(m_actions);
    m_actions->setLead(QStringLiteral("等待审核 Review："));
    // Every review control lives in this one row, in this order; show toggles visibility so that
    // only those matching the status appear.
    for (QWidget* w :
         {static_cast<QWidget*>(m_keep), static_cast<QWidget*>(m_revert), static_cast<QWidget*>(m_kept),
          static_cast<QWidget*>(m_reverted), static_cast<QWidget*>(m_partly), static_cast<QWidget*>(m_open),
          static_cast<QWidget*>(m_diff)})
        m_actions->addWidget(w);
    for (PanelButton* b : {m_keep, m_revert, m_open, m_diff})
        b->setTextPx(Theme::textSm);
    m_open->setToolTip(QStringLiteral("在编辑器中打开 Open in Editor"));
    // The enabled state is refreshed only when show or showSettling runs, so Keep relies on the
    // store's next show to close the buttons.
    connect(m_keep, &QAbstractButton::clicked, this, [this] { m_services.chats.keepProposal(m_id); });
    connect(m_revert, &QAbstractButton::clicked, this, [this] {
        (void)m_services.chats.revertProposal(m_id);
        // At once, not at the panel's next frame: a double click's second
        // press must find the buttons closed.
        showSettling();
    });
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_services.book.openDoc(m_path); });
    m_diff->setToolTip(QStringLiteral("逐处审核改动 Review change by change"));
    // The diff button appears only when a review callback was supplied, and the click checks the
    // callback again before calling it.
    m_diff->setVisible(bool(m_services.review));
    connect(m_diff, &QAbstractButton::clicked, this, [this] {
        if (m_services.review)
            m_services.review(m_id);
    });
}

void ProposalCard::show(const ChatMessage& message, const MessageContext& context)
{
    // The id is stored first because the click handlers and showSettling read it. message.proposal
    // is dereferenced without a check, so only messages that carry a proposal may be passed.
    m_id = message.id;
    const ChangeProposal& p = *message.proposal;
    // The thinking block is made once, when reasoning first becomes non-empty, and is kept even if
    // later messages carry none.
    if (message.reasoning && !message.reasoning->isEmpty()) {
        if (!m_thinking) {
            m_thinking = new ThinkingBlock(this);
            m_column->insertWidget(0, m_thinking);
        }
        m_thinking->showReasoning(*message.reasoning, false);
    }
    const QString line = QStringLiteral(" 已编辑文件 · ") + message.model;
    // The label is touched only when its text differs.
    if (m_model->text() != line)
        m_model->setText(line);
    m_name->setFullText(p.name);
    m_delta->setText(deltaText(p.delta));
    Theme::setTextColor(m_delta, deltaColour(p.delta));
    // The preview is rebuilt only when the new text changed or the document is empty, as on the
    // first show; an empty new text therefore rebuilds on every call.
    if (m_newText != p.newText || m_preview->document()->isEmpty()) {
        m_newText = p.newText;
        const QString preview = previewText(p.newText);
        // The first 600 characters go in as plain text; for a longer text the tail starting at
        // index 600 of the preview, the count, is appended at the end in faint ink.
        m_preview->setPlainText(p.newText.left(previewLength));
        if (preview.size() > previewLength) {
            QTextCursor c(m_preview->document());
            c.movePosition(QTextCursor::End);
            QTextCharFormat faint;
            faint.setForeground(Theme::inkFaint);
            c.insertText(preview.mid(previewLength), faint);
        }
    }
    m_path = p.path;

    // The Markdown view goes just above the action row.
    showMarkdown(m_markdown, m_services.links, message.text, m_actions);

    // Status strings are compared exactly. "pending" shows Keep, Revert and the lead; "kept",
    // "reverted" and "partial" each show one badge; any other status shows none of these. Open and
    // Diff do not depend on status.
    const bool pending = p.status == QLatin1String("pending");
    // The whole row is hidden while a send is streaming.
    m_actions->setVisible(!context.streaming);
    m_actions->setLead(pending ? QStringLiteral("等待审核 Review：") : QString());
    m_keep->setVisible(pending);
    m_revert->setVisible(pending);
    m_kept->setVisible(p.status == QLatin1String("kept"));
    m_reverted->setVisible(p.status == QLatin1String("reverted"));
    m_partly->setVisible(p.status == QLatin1String("partial"));
    // Run last, so the enabled state comes from the store even when the status still reads
    // pending.
    showSettling();
}

void ProposalCard::showSettling()
{
    // While a revert is being written (or its question is open) the proposal
    // still reads as pending; the buttons stay shown but closed.
    const bool settling = m_services.chats.isSettling(m_id);
    // The buttons stay visible but are disabled while the store settles the proposal.
    m_keep->setEnabled(!settling);
    m_revert->setEnabled(!settling);
}
