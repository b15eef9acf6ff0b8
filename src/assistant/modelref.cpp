/*
 * Builds and takes apart model references of the form provider id, slash, model id, and resolves
 * them against the built-in catalogue and the author's own providers. The known-check and the
 * display name both go through parseModelRef.
 */
#include "modelref.h"

QString makeModelRef(const QString& providerId, const QString& modelId)
{
    return providerId + QLatin1Char('/') + modelId;
}

ParsedModelRef parseModelRef(const QString& ref, const QList<Provider>& custom)
{
    ParsedModelRef parsed;
    const qsizetype slash = ref.indexOf(QLatin1Char('/'));
    // Example: "p/a/b" gives provider "p" and model "a/b"; "p" alone gives an empty model id.
    parsed.providerId = slash < 0 ? ref : ref.left(slash);
    parsed.modelId = slash < 0 ? QString() : ref.mid(slash + 1);
    parsed.provider = findProvider(parsed.providerId);
    // A catalogue entry wins over a custom provider with the same id.
    for (qsizetype i = 0; !parsed.provider && i < custom.size(); ++i)
        if (custom[i].id == parsed.providerId)
            parsed.provider = &custom[i];
    if (parsed.provider)
        parsed.model = parsed.provider->findModel(parsed.modelId);
    return parsed;
}

bool isKnownModelRef(const QString& ref, const QList<Provider>& custom)
{
    return parseModelRef(ref, custom).model != nullptr;
}

QString modelDisplayName(const QString& ref, const QList<Provider>& custom)
{
    const ParsedModelRef parsed = parseModelRef(ref, custom);
    if (!parsed.provider)
        return ref;
    if (!parsed.model)
        return parsed.provider->name;
    return parsed.model->name + QStringLiteral(" · ") + parsed.provider->name;
}

QString defaultModelRef()
{
    // This is the first model of the first catalogue entry.
    return QStringLiteral("sensenova/sensenova-6.8-flash-lite");
}
