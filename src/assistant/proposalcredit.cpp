#include "proposalcredit.h"

#include "workspace/doctext.h"
#include "workspace/paths.h"
#include "workspace/textdiff.h"

AiCredit proposalCredit(const ChangeProposal& proposal)
{
    const bool kept = proposal.status == QLatin1String("kept");
    const bool partial = proposal.status == QLatin1String("partial");
    if (!kept && !partial)
        return {};
    const QString newText = normalizeLineEndings(proposal.newText);
    if (!proposal.oldText) // nothing to compare with: all of it is the assistant's
        return {proposal.delta, countWords(newText), 0, 0};
    const QString oldText = normalizeLineEndings(*proposal.oldText);
    const QList<DiffHunk> hunks = diffHunks(oldText, newText);
    const QList<int> keptHunks = proposal.keptHunks.value_or(QList<int>());
    AiCredit credit;
    credit.wordsBefore = countWords(oldText);
    for (qsizetype i = 0; i < hunks.size(); ++i) {
        if (partial && !keptHunks.contains(int(i)))
            continue;
        // The characters that changed, not the whole paragraph around them.
        for (const DiffEdit& e : hunks[i].edits) {
            credit.added += countWords(QStringView(newText).sliced(e.newStart, e.newEnd - e.newStart));
            credit.removed += countWords(QStringView(oldText).sliced(e.oldStart, e.oldEnd - e.oldStart));
        }
    }
    // A kept proposal counts its own delta; a partial one that of its kept hunks.
    credit.delta = kept ? proposal.delta : credit.added - credit.removed;
    return credit;
}
