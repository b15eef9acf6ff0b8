/*
 * Starts a reply by sending a fixed prompt in a new conversation.
 */
#include "chatstores.h"

QString ChatStores::startReply()
{
    chats.newSession();
    chats.send(QStringLiteral("写一章"));
    return chats.messages().last().id;
}
