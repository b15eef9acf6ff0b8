#pragma once

#include <QString>

#include "providers.h"

// A model chosen by the author is named by a ModelRef: provider id, "/", model id.

// A ModelRef taken apart and looked up in the catalogue.
struct ParsedModelRef
{
    QString providerId;
    QString modelId;
    const Provider* provider = nullptr;   // nullptr when the provider is unknown
    const ProviderModel* model = nullptr; // nullptr when the provider or the model is unknown
};

QString makeModelRef(const QString& providerId, const QString& modelId);
// Splits at the first "/": the model id may itself contain "/"; a text
// without "/" is all provider id. The provider is looked up in the catalogue,
// then among `custom` (the author's own services, which must outlive the
// result).
ParsedModelRef parseModelRef(const QString& ref, const QList<Provider>& custom = {});
bool isKnownModelRef(const QString& ref, const QList<Provider>& custom = {});
// "model name · provider name"; the provider name alone when only the provider
// is known; the ref itself otherwise.
QString modelDisplayName(const QString& ref, const QList<Provider>& custom = {});
// The model the next message goes to when the author chose none.
QString defaultModelRef();
