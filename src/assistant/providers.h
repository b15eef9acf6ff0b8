#pragma once

#include <QList>
#include <QString>

// One chat model of a provider: `id` is sent as `model` in every request.
struct ProviderModel
{
    QString id;
    QString name;
};

// One model service of the built-in catalogue.
struct Provider
{
    QString id;
    QString name;
    QString nameEn;
    QString baseUrl; // scheme, host and endpoint path, no trailing slash
    QString keyUrl;
    QList<ProviderModel> models;

    const ProviderModel* findModel(const QString& modelId) const;
};

// The nine model services in display order. The author cannot change it.
const QList<Provider>& providerCatalogue();

// The catalogue entry with that id, or nullptr.
const Provider* findProvider(const QString& id);
