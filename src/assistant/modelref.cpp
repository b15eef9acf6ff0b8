#include "modelref.h"

QString makeModelRef(const QString& providerId, const QString& modelId)
{
    return providerId + QLatin1Char('/') + modelId;
}

ParsedModelRef parseModelRef(const QString& ref)
{
    ParsedModelRef parsed;
    const qsizetype slash = ref.indexOf(QLatin1Char('/'));
    parsed.providerId = slash < 0 ? ref : ref.left(slash);
    parsed.modelId = slash < 0 ? QString() : ref.mid(slash + 1);
    parsed.provider = findProvider(parsed.providerId);
    if (parsed.provider)
        parsed.model = parsed.provider->findModel(parsed.modelId);
    return parsed;
}

bool isKnownModelRef(const QString& ref)
{
    return parseModelRef(ref).model != nullptr;
}

QString modelDisplayName(const QString& ref)
{
    const ParsedModelRef parsed = parseModelRef(ref);
    if (!parsed.provider)
        return ref;
    if (!parsed.model)
        return parsed.provider->name;
    return parsed.model->name + QStringLiteral(" · ") + parsed.provider->name;
}

QString defaultModelRef()
{
    return QStringLiteral("sensenova/sensenova-6.8-flash-lite");
}
