#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "host/httpclient.h"
#include "host/httpendpoints.h"
#include "host/status.h"
#include "providers.h"

// Model services the author adds beside the catalogue: any service speaking
// the same chat-completions protocol, a company gateway or a model server on
// this computer. Such a provider is a `Provider` whose id begins with
// "custom-"; its models are named by ids only, and its references read
// "custom-{id}/{model}".

using ExtraHeaders = QList<std::pair<QString, QString>>;

bool isCustomProviderId(const QString& id);
// "custom-" and a fresh identifier.
QString newCustomProviderId();
// The credential-store entry holding a provider's extra request headers
// (their values may be secrets, like the key, which is under the id itself).
QString extraHeadersAccount(const QString& providerId);

// What the author fills in when adding or editing a provider.
struct CustomProviderInput
{
    QString name;
    QString baseUrl;
    QString headers; // "Name: value", one a line
    bool acceptsTools = true;
};

// The provider described by `input` (models not set), with its base address
// normalised; fails with a text for the author.
Result<Provider> customProviderFrom(const QString& id, const CustomProviderInput& input);
// "Name: value" lines; blank lines skipped. Names must be header tokens and
// may not be ones the program sets itself (Authorization, Content-Type, Host
// and the like); values may not hold line breaks.
Result<ExtraHeaders> parseExtraHeaders(const QString& text);
QString extraHeadersText(const ExtraHeaders& headers);
HttpHeaders toHttpHeaders(const ExtraHeaders& headers);
QString extraHeadersJson(const ExtraHeaders& headers);
ExtraHeaders extraHeadersFromJson(const QString& json);

// Models named by their ids alone, in the order given.
QList<ProviderModel> customModelList(const QStringList& ids);

// The endpoint the HTTP allowlist admits for a provider, when its address reads.
std::optional<HttpEndpoint> endpointOf(const Provider& provider);
// A provider on this computer needs no key.
bool keyOptional(const Provider& provider);

// The record's `customProviders` member. Entries that do not read as a
// provider with a valid address are dropped, so a damaged or hand-edited
// record never widens what the program may reach.
QJsonArray customProvidersToJson(const QList<Provider>& providers);
QList<Provider> customProvidersFromJson(const QJsonArray& array);
