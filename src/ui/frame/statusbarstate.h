#pragma once

#include "assistant/aisettings.h"
#include "ui/frame/statusbar.h"
#include "workspace/bookstore.h"

// What the status bar shows for the stores' state. The document's words are the
// book store's count of the active document's text (`contentWords`), whatever
// the document is and kept current as the author types; nothing is counted here.
StatusBarState statusBarState(const BookStore::State& book, const AiSettings& ai);
