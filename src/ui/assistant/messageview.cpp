/*
 * Chooses the view a message needs from its role and whether it carries a proposal, and checks a
 * kept view against that same choice.
 */
#include "ui/assistant/messageview.h"

#include "ui/assistant/proposalcard.h"
#include "ui/assistant/replycard.h"
#include "ui/assistant/userbubble.h"

MessageView* makeMessageView(const ChatMessage& message, const MessageServices& services, QWidget* parent)
{
    if (message.role == QLatin1String("user"))
        return new UserBubble(parent);
    if (message.proposal)
        return new ProposalCard(services, parent);
    return new ReplyCard(services, parent);
}

// The cases are tested in the same order as in makeMessageView, so a user message with a proposal
// still needs a bubble; the two functions must change together.
bool viewFits(const MessageView* view, const ChatMessage& message)
{
    if (message.role == QLatin1String("user"))
        return qobject_cast<const UserBubble*>(view);
    if (message.proposal)
        return qobject_cast<const ProposalCard*>(view);
    return qobject_cast<const ReplyCard*>(view);
}
