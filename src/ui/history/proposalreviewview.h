#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "historyoverlay.h"
#include "workspace/textdiff.h"

struct AppStores;
class AiChatStore;
class HunkText;
class QLabel;
class QPushButton;
class QScrollArea;

// "查看改动 Diff": the changes of one change proposal as marked text, hunk by
// hunk (long ones folded), each with its word change and its own keep or
// revert choice; "应用 Apply" reverts the others in the file as it is now, or
// says which of them were changed since and cannot be. A proposal already
// kept, reverted or partly kept is shown without choices.
class ProposalReviewView : public HistoryOverlay
{
    Q_OBJECT
public:
    ProposalReviewView(AiChatStore& chats, const QString& messageId, QWidget* host);

    const QList<DiffHunk>& hunks() const { return m_hunks; }
    // Per hunk: whether it is to be kept.
    const QList<bool>& choices() const { return m_keep; }
    QPushButton* keepButton(int hunk) const { return m_keepButtons.value(hunk); }
    QPushButton* revertButton(int hunk) const { return m_revertButtons.value(hunk); }
    QWidget* hunkCard(int hunk) const { return m_cards.value(hunk); }
    HunkText* hunkText(int hunk) const { return m_texts.value(hunk); }
    QPushButton* applyButton() const { return m_apply; }
    QLabel* statusLabel() const { return m_status; }

Q_SIGNALS:
    // The review was written to the file and the proposal.
    void applied();

private:
    void build();
    void choose(int hunk, bool keep);
    void updateSummary();
    QCoro::Task<> apply();
    // Tells which reverted hunks were changed since, so nothing was applied.
    void showConflicts(const QList<int>& hunks);

    AiChatStore& m_chats;
    QString m_messageId;
    QString m_oldText;
    QString m_newText;
    bool m_pending = false;
    QList<DiffHunk> m_hunks;
    QList<bool> m_keep;
    QList<QWidget*> m_cards;
    QList<HunkText*> m_texts;
    QList<QPushButton*> m_keepButtons;
    QList<QPushButton*> m_revertButtons;
    QScrollArea* m_scroll;
    QLabel* m_summary;
    QLabel* m_status;
    QPushButton* m_keepAll;
    QPushButton* m_revertAll;
    QPushButton* m_apply;
};

// The label of a proposal's status as the review shows it.
QString proposalStatusText(const QString& status);

// Opens the review of the proposal in message `messageId` over the window of `host`.
ProposalReviewView* openProposalReview(const AppStores& stores, const QString& messageId, QWidget* host);
