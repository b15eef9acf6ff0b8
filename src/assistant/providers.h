#pragma once

#include <QList>
#include <QString>

// One chat model of a provider: `id` is sent as `model` in every request.
struct ProviderModel
{
    QString id;
    QString name;
    bool operator==(const ProviderModel&) const = default;
};

// One model service: an entry of the built-in catalogue, or one the author
// added (see customproviders.h).
struct Provider
{
    QString id;
    QString name;
    QString nameEn;
    QString baseUrl; // scheme, host and endpoint path, no trailing slash
    QString keyUrl;
    QList<ProviderModel> models;
    bool acceptsTools = true; // false: requests go without tools, as a plain chat

    const ProviderModel* findModel(const QString& modelId) const;
    bool operator==(const Provider&) const = default;
};

// The nine model services in display order. The author cannot change it.
const QList<Provider>& providerCatalogue();

// The catalogue entry with that id, or nullptr.
const Provider* findProvider(const QString& id);
