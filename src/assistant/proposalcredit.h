#pragma once

#include "chatmodel.h"
#include "workspace/writingstats.h"

// The assistant's words a change proposal brings into the book as the author
// settled it: the whole change when kept, the kept hunks when partly kept,
// nothing while pending or once reverted.
AiCredit proposalCredit(const ChangeProposal& proposal);
