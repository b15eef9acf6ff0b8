/*
 * Copies the book store's state and the AI settings into a StatusBarState. The only rule applied
 * is that document words read zero whenever no document is active, whatever contentWords holds.
 */
#include "ui/frame/statusbarstate.h"

#include "assistant/modelref.h"

StatusBarState statusBarState(const BookStore::State& book, const AiSettings& ai)
{
    StatusBarState status;
    status.hasActiveDoc = !book.activeDoc.isEmpty();
    status.documentWords = status.hasActiveDoc ? book.contentWords : 0;
    status.dirty = book.dirty;
    status.totalWords = book.totalWords;
    status.targetWords = book.targetWords;
    status.wordsToday = book.wordsToday;
    status.modelLabel = modelDisplayName(ai.defaultModel, ai.customProviders);
    status.voiceInput = ai.voiceInput;
    status.notice = book.switchNotice;
    return status;
}
