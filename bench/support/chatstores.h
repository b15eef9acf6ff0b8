#pragma once

#include <QString>

#include "assistant/aichatstore.h"
#include "host/appfolders.h"
#include "host/fileservice.h"
#include "host/permissionset.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/uistore.h"

// The conversation store with the stores it stands on, over the standard
// permission set, for benchmarks of conversations and the assistant panel.
struct ChatStores
{
    ChatStores() : permissions(PermissionSet::standard(folders)) {}

    // Sends a message in a new conversation; with no model configured this
    // leaves an empty reply to stream into. Returns the reply's id.
    QString startReply();

    AppFolders folders;
    PermissionSet permissions;
    FileService service{permissions};
    FileOps files{service};
    UiStore ui;
    BookStore book{files, ui};
    AiChatStore chats{book, files, ui};
};
