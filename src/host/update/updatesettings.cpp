/*
 * Builds the update settings from the endpoint and public key that the build must define;
 * compilation stops if either is missing.
 */
#include "updatesettings.h"

#ifndef ZENTORA_UPDATE_ENDPOINT
#error "ZENTORA_UPDATE_ENDPOINT must be defined by the build"
#endif
#ifndef ZENTORA_UPDATE_PUBKEY
#error "ZENTORA_UPDATE_PUBKEY must be defined by the build"
#endif

UpdateSettings builtinUpdateSettings()
{
    UpdateSettings s;
    const QString endpoint = QStringLiteral(ZENTORA_UPDATE_ENDPOINT);
    // An empty endpoint leaves the list empty instead of adding a blank address.
    if (!endpoint.isEmpty())
        s.endpoints.append(endpoint);
    s.pubkey = QStringLiteral(ZENTORA_UPDATE_PUBKEY);
    return s;
}
