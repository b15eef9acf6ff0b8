/*
 * Builds the review overlay for one change proposal, found by message id in the chat store.
 * build() diffs the proposal's old and new text into hunks and makes one card per hunk, with its
 * word delta, a HunkText and keep and revert buttons. It also seeds the per-hunk choices from the
 * stored status. choose() records a choice and restyles its card, and updateSummary() recounts the
 * choices. apply() hands the kept hunk indices to the store, then either shows conflicts, stays
 * open for another try, or emits applied() and closes; the proposal is looked up again at each
 * step instead of being held.
 */
#include "proposalreviewview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "assistant/aichatstore.h"
#include "diffmarks.h"
#include "hunktext.h"
#include "ui/frame/appstores.h"
#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/numberformat.h"
#include "ui/shared/theme.h"
#include "workspace/doctext.h"

namespace {

// The sign is written out and only the magnitude is grouped, so −1234 becomes "-" followed by the
// grouped 1234 and the unit; zero carries no sign.
QString deltaText(qint64 delta)
{
    if (delta > 0)
        return QStringLiteral("+") + NumberFormat::grouped(delta) + QStringLiteral(" 字");
    if (delta < 0)
        return QStringLiteral("-") + NumberFormat::grouped(-delta) + QStringLiteral(" 字");
    return QStringLiteral("0 字");
}

QColor deltaColour(qint64 delta)
{
    // Growth, shrinkage and no change take the done, failed and faint colours, in that order.
    return delta > 0 ? Theme::stateDone : delta < 0 ? Theme::stateFailed : Theme::inkFaint;
}

// A hunk's frame: accent-edged while kept, faint while reverted.
class HunkCard : public QWidget
{
public:
    explicit HunkCard(QWidget* parent) : QWidget(parent) {}
    // Repaints at once so the card's edge follows the choice.
    void setKept(bool kept)
    {
        m_kept = kept;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintCard(p, QRectF(rect()), Theme::inkRaised,
                  m_kept ? Theme::alpha(Theme::accent, 0.5) : Theme::inkBorder);
    }

private:
    bool m_kept = true;
};

// Walks every session's messages and returns the first one with this id that carries a proposal.
// The pointer is into the store's state, so callers look it up again rather than keep it.
const ChangeProposal* findProposal(const AiChatStore& chats, const QString& messageId)
{
    for (const Conversation& c : chats.state().sessions)
        for (const ChatMessage& m : c.messages)
            if (m.id == messageId && m.proposal)
                return &*m.proposal;
    return nullptr;
}

} // namespace

// Any other status, "pending" included, falls through to the review prompt.
QString proposalStatusText(const QString& status)
{
    if (status == QLatin1String("kept"))
        return QStringLiteral("已保留 Kept");
    if (status == QLatin1String("reverted"))
        return QStringLiteral("已撤销 Reverted（文件已还原）");
    if (status == QLatin1String("partial"))
        return partlyKeptLabel;
    return QStringLiteral("等待审核 Review");
}

// All widgets are created before build(), which fills the scroll area and writes into the summary
// and status labels.
ProposalReviewView::ProposalReviewView(AiChatStore& chats, const QString& messageId, QWidget* host)
    : HistoryOverlay(QStringLiteral("查看改动 Diff"), host), m_chats(chats), m_messageId(messageId)
{
    setObjectName(QStringLiteral("proposalReviewView"));
    auto* top = new QHBoxLayout;
    m_summary = makeLabel(QString(), Theme::interfaceFont(Theme::textLabel), Theme::inkDim, box());
    top->addWidget(m_summary, 1);
    m_keepAll = new QPushButton(QStringLiteral("全部保留 Keep All"), box());
    m_revertAll = new QPushButton(QStringLiteral("全部撤销 Revert All"), box());
    for (QPushButton* b : {m_keepAll, m_revertAll}) {
        setButtonVariant(b, QStringLiteral("ghost"));
        top->addWidget(b);
    }
    content()->addLayout(top);

    m_scroll = new QScrollArea(box());
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content()->addWidget(m_scroll, 1);

    auto* footer = new QHBoxLayout;
    m_status = makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::inkDim, box());
    footer->addWidget(m_status, 1);
    m_apply = new QPushButton(QStringLiteral("应用 Apply"), box());
    m_apply->setIcon(Icons::icon(QStringLiteral("check"), 14, Theme::white, Theme::alpha(Theme::white, 0.4)));
    setButtonVariant(m_apply, QStringLiteral("primary"));
    footer->addWidget(m_apply);
    content()->addLayout(footer);

    connect(m_keepAll, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < m_hunks.size(); ++i)
            choose(i, true);
    });
    connect(m_revertAll, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < m_hunks.size(); ++i)
            choose(i, false);
    });
    // The coroutine's task is dropped here; apply() checks that the view still exists after its
    // await.
    connect(m_apply, &QPushButton::clicked, this, [this] { (void)apply(); });
    build();
}

void ProposalReviewView::build()
{
    const ChangeProposal* proposal = findProposal(m_chats, m_messageId);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);
    // The lists are refilled in hunk order, so index i in each of them, in m_hunks and in m_keep
    // names the same hunk.
    m_cards.clear();
    m_texts.clear();
    m_keepButtons.clear();
    m_revertButtons.clear();
    // With the proposal gone there are no hunks and nothing is pending, so the view shows a notice
    // and stops here.
    if (!proposal) {
        m_hunks.clear();
        m_keep.clear();
        m_pending = false;
        column->addWidget(makeLabel(QStringLiteral("找不到这条改动 The change is gone"),
                                    Theme::interfaceFont(Theme::textLabel), Theme::inkFaint, list));
        column->addStretch(1);
        m_scroll->setWidget(list);
        updateSummary();
        return;
    }
    setTitle(QStringLiteral("查看改动 Diff · ") + proposal->name);
    // Compared with "\n" line breaks, as the editor shows a text: an old text
    // kept with a file's "\r\n" would mark every line changed.
    m_oldText = normalizeLineEndings(proposal->oldText.value_or(QString()));
    m_newText = normalizeLineEndings(proposal->newText);
    // Without the old text nothing can be put back, hunk by hunk or at all.
    m_pending = proposal->status == QLatin1String("pending") && proposal->oldText.has_value();
    m_hunks = diffHunks(m_oldText, m_newText);
    // Every hunk starts kept. A reverted proposal turns them all off, and a partial one keeps only
    // its stored indices: kept {0, 2} of four hunks gives true, false, true, false. A partial
    // status without stored indices leaves all of them kept.
    m_keep = QList<bool>(m_hunks.size(), true);
    if (proposal->status == QLatin1String("reverted"))
        m_keep.fill(false);
    else if (proposal->status == QLatin1String("partial") && proposal->keptHunks)
        for (int i = 0; i < m_hunks.size(); ++i)
            m_keep[i] = proposal->keptHunks->contains(i);

    for (int i = 0; i < m_hunks.size(); ++i) {
        const DiffHunk& h = m_hunks[i];
        auto* card = new HunkCard(list);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(12, 8, 12, 10);
        inner->setSpacing(6);
        auto* head = new QHBoxLayout;
        head->addWidget(makeLabel(QStringLiteral("第 %1 处").arg(i + 1),
                                  Theme::interfaceFont(Theme::textCaption, 600), Theme::inkDim, card));
        head->addWidget(makeLabel(deltaText(h.wordDelta), Theme::interfaceFont(Theme::textCaption, 600),
                                  deltaColour(h.wordDelta), card));
        head->addStretch(1);
        auto* keep = new QPushButton(QStringLiteral("保留 Keep"), card);
        keep->setIcon(Icons::icon(QStringLiteral("check"), 12, Theme::inkText));
        auto* revert = new QPushButton(QStringLiteral("撤销 Revert"), card);
        revert->setIcon(Icons::icon(QStringLiteral("undo"), 12, Theme::inkText));
        for (QPushButton* b : {keep, revert}) {
            b->setFocusPolicy(Qt::NoFocus);
            b->setVisible(m_pending);
            head->addWidget(b);
        }
        // i is captured by value, so each pair of buttons acts on its own hunk.
        connect(keep, &QPushButton::clicked, this, [this, i] { choose(i, true); });
        connect(revert, &QPushButton::clicked, this, [this, i] { choose(i, false); });
        inner->addLayout(head);
        // The texts passed here are the normalized members the hunks were computed from, so the
        // hunk's offsets fit them.
        auto* text = new HunkText(m_oldText, m_newText, h, card);
        inner->addWidget(text);
        m_texts.append(text);
        column->addWidget(card);
        m_cards.append(card);
        m_keepButtons.append(keep);
        m_revertButtons.append(revert);
    }
    if (m_hunks.isEmpty())
        column->addWidget(makeLabel(QStringLiteral("没有改动 No changes"),
                                    Theme::interfaceFont(Theme::textLabel), Theme::inkFaint, list));
    column->addStretch(1);
    // Setting the new list replaces any list an earlier build() put there.
    m_scroll->setWidget(list);
    // The cards stand on the box's own colour.
    list->setAutoFillBackground(false);
    // Runs once the cards and buttons exist, to give each pair its variants and each card its edge
    // from the seeded choices.
    for (int i = 0; i < m_hunks.size(); ++i)
        choose(i, m_keep[i]);
    // The bulk buttons appear only when there are two or more hunks to choose for.
    m_keepAll->setVisible(m_pending && m_hunks.size() > 1);
    m_revertAll->setVisible(m_pending && m_hunks.size() > 1);
    m_apply->setVisible(m_pending);
    updateSummary();
}

void ProposalReviewView::choose(int hunk, bool keep)
{
    // An index outside the hunks changes nothing.
    if (hunk < 0 || hunk >= m_hunks.size())
        return;
    m_keep[hunk] = keep;
    // The chosen side's button becomes primary and the other one drops to the plain variant.
    setButtonVariant(m_keepButtons[hunk], keep ? QStringLiteral("primary") : QString());
    setButtonVariant(m_revertButtons[hunk], keep ? QString() : QStringLiteral("primary"));
    static_cast<HunkCard*>(m_cards[hunk])->setKept(keep);
    updateSummary();
}

void ProposalReviewView::updateSummary()
{
    qint64 total = 0;
    int kept = 0;
    for (int i = 0; i < m_hunks.size(); ++i) {
        // The total adds every hunk's word delta whatever is chosen, so it describes the proposal
        // as made, not the outcome.
        total += m_hunks[i].wordDelta;
        kept += m_keep[i] ? 1 : 0;
    }
    m_summary->setText(QStringLiteral("%1 处改动 · %2").arg(m_hunks.size()).arg(deltaText(total)));
    const ChangeProposal* proposal = findProposal(m_chats, m_messageId);
    // A settled proposal shows its stored status. A pending one shows the counts, e.g. five hunks
    // with three kept give 保留 3 处，撤销 2 处.
    if (!m_pending)
        m_status->setText(proposal ? proposalStatusText(proposal->status) : QString());
    else
        m_status->setText(QStringLiteral("保留 %1 处，撤销 %2 处").arg(kept).arg(m_hunks.size() - kept));
    // Resets the colour that a conflict message may have turned red.
    Theme::setTextColor(m_status, Theme::inkDim);
}

QCoro::Task<> ProposalReviewView::apply()
{
    // A settled proposal, or one without its old text, cannot be applied.
    if (!m_pending)
        co_return;
    // The overlay deletes itself when closed, which can happen while the store works, so self is
    // checked after the await.
    QPointer<ProposalReviewView> self(this);
    QList<int> kept;
    for (int i = 0; i < m_keep.size(); ++i)
        if (m_keep[i])
            kept.append(i);
    // Disabled during the await so a second click cannot send the review twice.
    m_apply->setEnabled(false);
    const QList<int> conflicts = co_await m_chats.reviewProposal(m_messageId, kept);
    if (!self)
        co_return;
    m_apply->setEnabled(true);
    // Conflicts mean nothing was written, so the choices and the overlay both stay.
    if (!conflicts.isEmpty()) {
        showConflicts(conflicts);
        co_return;
    }
    const ChangeProposal* proposal = findProposal(m_chats, m_messageId);
    // Declined when asked, or the write failed: the choices stay for another try.
    if (proposal && proposal->status == QLatin1String("pending"))
        co_return;
    // Reached only when the proposal has left pending or can no longer be found.
    Q_EMIT applied();
    close();
}

void ProposalReviewView::showConflicts(const QList<int>& hunks)
{
    QStringList numbers;
    // Indices are shown counting from one and joined with 、, so conflicts [0, 3] read 第 1、4 处.
    for (const int i : hunks)
        numbers.append(QString::number(i + 1));
    m_status->setText(QStringLiteral("第 %1 处在 AI 写入后又被改过，无法撤销；文件没有改动。"
                                     "Changed since: cannot be reverted, nothing was applied.")
                          .arg(numbers.join(QStringLiteral("、"))));
    Theme::setTextColor(m_status, Theme::stateFailed);
}

ProposalReviewView* openProposalReview(const AppStores& stores, const QString& messageId, QWidget* host)
{
    auto* view = new ProposalReviewView(stores.chats, messageId, host);
    // The view is shown, raised above the window's other children and focused, so Escape works at
    // once.
    view->show();
    view->raise();
    view->setFocus();
    return view;
}
