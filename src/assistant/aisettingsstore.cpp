#include "aisettingsstore.h"

#include <QDebug>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include "host/httpendpoints.h"
#include "providers.h"

AiSettingsStore::AiSettingsStore(LocalStorage& storage, CredentialStore credentials, QObject* parent)
    : QObject(parent), m_credentials(std::move(credentials)),
      m_record(storage, AiSettingsRecord::name, AiSettingsRecord::version,
               [](const QJsonObject& state, int fromVersion) {
                   // Keys stay in the written-back record until the credential
                   // store has taken them (see init()).
                   return AiSettingsRecord::migrate(state, fromVersion);
               })
{
    m_record.setMemberOrder(AiSettingsRecord::memberOrder());
    QJsonObject stored = m_record.load();
    takeKeys(stored);
    m_state = AiSettingsRecord::fromState(stored);
    m_state.providerKeys = m_keysFromRecord;
    for (auto it = m_keysFromRecord.begin(); it != m_keysFromRecord.end(); ++it)
        m_keysChanged.insert(it.key());
    // A key found in the record stays in the file until the credential store
    // has confirmed that it holds it; only then is the record rewritten.
    m_unmovedKeys = m_keysFromRecord;
}

void AiSettingsStore::takeKeys(QJsonObject& state)
{
    const QJsonValue keys = state.take(QStringLiteral("providerKeys"));
    const QJsonObject map = keys.toObject();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.value().isString() && !it.value().toString().isEmpty())
            m_keysFromRecord.insert(it.key(), it.value().toString());
    // The rewrite keeps only the known fields, so it also drops a key an
    // older record holds under another member.
    if (!keys.isUndefined() || state.contains(QStringLiteral("apiKey")))
        m_recordHeldKeys = true;
}

QJsonObject AiSettingsStore::recordState() const
{
    QJsonObject state = AiSettingsRecord::toState(m_state);
    // Keys not yet confirmed by the credential store keep their place in the
    // record, so a failed or unreachable store never loses them.
    if (!m_unmovedKeys.isEmpty()) {
        QJsonObject keys;
        for (auto it = m_unmovedKeys.begin(); it != m_unmovedKeys.end(); ++it)
            keys.insert(it.key(), it.value());
        state.insert(QStringLiteral("providerKeys"), keys);
    }
    return state;
}

void AiSettingsStore::keyStored(const QString& providerId)
{
    if (!m_unmovedKeys.remove(providerId) || !m_unmovedKeys.isEmpty())
        return;
    m_record.save(recordState());
}

QStringList AiSettingsStore::accountsOf(const QList<Provider>& custom)
{
    QStringList accounts;
    for (const Provider& provider : providerCatalogue())
        accounts.append(provider.id);
    for (const Provider& provider : custom)
        accounts << provider.id << extraHeadersAccount(provider.id);
    return accounts;
}

QCoro::Task<> AiSettingsStore::init()
{
    QPointer<AiSettingsStore> self(this);
    QMap<QString, QString> stored;
    for (const QString& account : accountsOf(m_state.customProviders)) {
        const auto read = co_await m_credentials.read(account);
        if (!self)
            co_return;
        if (!read) {
            markCredentialsUnavailable(read.error());
            break;
        }
        if (read.value() && !read.value()->isEmpty())
            stored.insert(account, *read.value());
    }
    for (const Provider& provider : std::as_const(m_state.customProviders)) {
        const QString account = extraHeadersAccount(provider.id);
        if (stored.contains(account) && !m_keysChanged.contains(account))
            m_state.providerHeaders.insert(provider.id, extraHeadersFromJson(stored.take(account)));
        stored.remove(account);
    }
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (!m_keysChanged.contains(it.key()))
            m_state.providerKeys.insert(it.key(), it.value());
    if (m_recordHeldKeys && m_unmovedKeys.isEmpty() && m_credentialsAvailable) {
        // The record named a key member but held no usable key: drop the member.
        m_record.save(recordState());
    }
    // The current key of each provider the record named (the author may have
    // typed a newer one since the start).
    for (auto it = m_keysFromRecord.begin(); it != m_keysFromRecord.end(); ++it)
        queueKeyWrite(it.key(), m_state.providerKeys.value(it.key()));
    m_keysFromRecord.clear();
    Q_EMIT changed();
    co_await keysSettled();
}

void AiSettingsStore::commit(AiSettings next)
{
    if (next == m_state)
        return;
    const bool endpointsChanged = next.customProviders != m_state.customProviders;
    m_state = std::move(next);
    m_record.save(recordState());
    if (endpointsChanged)
        publishEndpoints();
    Q_EMIT changed();
}

void AiSettingsStore::bindEndpoints(HttpEndpoints* endpoints)
{
    m_endpoints = endpoints;
    publishEndpoints();
}

void AiSettingsStore::publishEndpoints()
{
    if (!m_endpoints)
        return;
    QList<HttpEndpoint> endpoints;
    for (const Provider& provider : std::as_const(m_state.customProviders))
        if (const auto endpoint = endpointOf(provider))
            endpoints.append(*endpoint);
    m_endpoints->replace(std::move(endpoints));
}

void AiSettingsStore::setProviderHeaders(const QString& providerId, const ExtraHeaders& headers)
{
    const QString account = extraHeadersAccount(providerId);
    m_keysChanged.insert(account);
    if (m_state.providerHeaders.value(providerId) == headers)
        return;
    if (headers.isEmpty())
        m_state.providerHeaders.remove(providerId);
    else
        m_state.providerHeaders.insert(providerId, headers);
    queueKeyWrite(account, headers.isEmpty() ? QString() : extraHeadersJson(headers));
}

Result<QString> AiSettingsStore::addCustomProvider(const CustomProviderInput& input, const QString& key)
{
    const QString id = newCustomProviderId();
    auto provider = customProviderFrom(id, input);
    if (!provider)
        return Result<QString>::failure(provider.error());
    setProviderHeaders(id, parseExtraHeaders(input.headers).value());
    AiSettings next = m_state;
    next.customProviders.append(provider.value());
    commit(std::move(next));
    if (!key.isEmpty())
        setProviderKey(id, key);
    return id;
}

Status AiSettingsStore::updateCustomProvider(const QString& id, const CustomProviderInput& input)
{
    const auto at = std::find_if(m_state.customProviders.begin(), m_state.customProviders.end(),
                                 [&](const Provider& p) { return p.id == id; });
    if (at == m_state.customProviders.end())
        return Status::failure(QStringLiteral("没有这个服务 No such provider"));
    auto provider = customProviderFrom(id, input);
    if (!provider)
        return Status::failure(provider.error());
    const auto before = endpointOf(*at);
    const auto after = endpointOf(provider.value());
    const bool moved = !before || !after || !before->sameOrigin(*after);
    const qsizetype index = at - m_state.customProviders.begin();
    // The key was given for the old origin: it is not sent anywhere else.
    if (moved)
        setProviderKey(id, QString());
    setProviderHeaders(id, parseExtraHeaders(input.headers).value());
    AiSettings next = m_state;
    Provider& entry = next.customProviders[index];
    provider.value().models = entry.models;
    entry = provider.value();
    commit(std::move(next));
    Q_EMIT changed(); // the headers may have changed alone
    return {};
}

void AiSettingsStore::removeCustomProvider(const QString& id)
{
    AiSettings next = m_state;
    if (!next.customProviders.removeIf([&](const Provider& p) { return p.id == id; }))
        return;
    const QString ownModels = id + QLatin1Char('/');
    next.enabledModels.removeIf([&](const QString& ref) { return ref.startsWith(ownModels); });
    keepDefaultEnabled(next);
    commit(std::move(next));
    setProviderKey(id, QString());
    setProviderHeaders(id, {});
}

void AiSettingsStore::setCustomModels(const QString& id, const QStringList& modelIds)
{
    AiSettings next = m_state;
    const auto at = std::find_if(next.customProviders.begin(), next.customProviders.end(),
                                 [&](const Provider& p) { return p.id == id; });
    if (at == next.customProviders.end())
        return;
    QStringList ids = modelIds;
    ids.removeAll(QString());
    ids.removeDuplicates();
    at->models = customModelList(ids);
    next.enabledModels.removeIf([&](const QString& ref) {
        const ParsedModelRef parsed = parseModelRef(ref);
        return parsed.providerId == id && !ids.contains(parsed.modelId);
    });
    keepDefaultEnabled(next);
    commit(std::move(next));
}

void AiSettingsStore::set(const AiSettingsChange& change)
{
    AiSettings next = m_state;
    if (change.temperature)
        next.temperature = *change.temperature;
    if (change.voiceInput)
        next.voiceInput = *change.voiceInput;
    if (change.voicePlayback)
        next.voicePlayback = *change.voicePlayback;
    if (change.theme)
        next.theme = *change.theme;
    commit(std::move(next));
}

void AiSettingsStore::setProviderKey(const QString& providerId, const QString& key)
{
    m_keysChanged.insert(providerId);
    // A cleared key also leaves the stored record, where an older record may
    // still hold it (without a credential store nothing else takes it out),
    // so that it does not come back at the next start.
    if (key.isEmpty() && m_unmovedKeys.remove(providerId))
        m_record.save(recordState());
    if (m_state.providerKeys.value(providerId) == key)
        return;
    if (key.isEmpty())
        m_state.providerKeys.remove(providerId);
    else
        m_state.providerKeys.insert(providerId, key);
    Q_EMIT changed();
    queueKeyWrite(providerId, key);
}

// A default that is no longer enabled moves to the first enabled model, or to
// the built-in default when none is left.
void AiSettingsStore::keepDefaultEnabled(AiSettings& s)
{
    if (!s.enabledModels.contains(s.defaultModel))
        s.defaultModel = s.enabledModels.isEmpty() ? defaultModelRef() : s.enabledModels.first();
}

void AiSettingsStore::toggleModel(const QString& ref, bool on)
{
    AiSettings next = m_state;
    if (on && !next.enabledModels.contains(ref))
        next.enabledModels.append(ref);
    if (!on)
        next.enabledModels.removeAll(ref);
    keepDefaultEnabled(next);
    commit(std::move(next));
}

void AiSettingsStore::setDefaultModel(const QString& ref)
{
    AiSettings next = m_state;
    next.defaultModel = ref;
    if (!next.enabledModels.contains(ref))
        next.enabledModels.append(ref);
    commit(std::move(next));
}

void AiSettingsStore::cycleModel()
{
    const QStringList& enabled = m_state.enabledModels;
    if (enabled.isEmpty())
        return;
    const qsizetype next = (enabled.indexOf(m_state.defaultModel) + 1) % enabled.size();
    setDefaultModel(enabled.at(next));
}

QCoro::Task<> AiSettingsStore::reset()
{
    m_record.clear();
    QSet<QString> ids;
    for (const QString& account : accountsOf(m_state.customProviders))
        ids.insert(account);
    for (auto it = m_state.providerKeys.begin(); it != m_state.providerKeys.end(); ++it)
        ids.insert(it.key());
    for (auto it = m_pendingKeys.begin(); it != m_pendingKeys.end(); ++it)
        ids.insert(it.key());
    m_keysFromRecord.clear();
    m_unmovedKeys.clear();
    m_state = AiSettings();
    publishEndpoints();
    for (const QString& id : ids) {
        m_keysChanged.insert(id);
        queueKeyWrite(id, QString());
    }
    Q_EMIT changed();
    co_await keysSettled();
}

void AiSettingsStore::queueKeyWrite(const QString& providerId, const QString& key)
{
    if (!m_credentialsAvailable)
        return;
    m_pendingKeys.insert(providerId, key);
    if (!m_writing)
        writeKeys();
}

// One write at a time, always the latest key of a provider, so a burst of
// edits can never leave an older key behind.
QCoro::Task<> AiSettingsStore::writeKeys()
{
    QPointer<AiSettingsStore> self(this);
    m_writing = true;
    while (!m_pendingKeys.isEmpty() && m_credentialsAvailable) {
        const auto next = m_pendingKeys.begin();
        const QString id = next.key();
        const QString key = next.value();
        m_pendingKeys.erase(next);
        // Separate statements: GCC 12 mishandles co_await inside a conditional expression.
        Status written;
        if (key.isEmpty())
            written = co_await m_credentials.remove(id);
        else
            written = co_await m_credentials.write(id, key);
        if (!self)
            co_return;
        if (!written)
            markCredentialsUnavailable(written.error());
        else
            keyStored(id);
    }
    m_pendingKeys.clear();
    m_writing = false;
    Q_EMIT keyWritesDone();
}

QCoro::Task<> AiSettingsStore::keysSettled()
{
    if (m_writing)
        co_await qCoro(this, &AiSettingsStore::keyWritesDone);
}

void AiSettingsStore::markCredentialsUnavailable(const QString& error)
{
    if (!m_credentialsAvailable)
        return;
    m_credentialsAvailable = false;
    // The error comes from the credential store and never holds a key.
    qWarning().noquote() << QStringLiteral(
                                "[aiSettings] no credential store, API keys are kept for this run only (%1)")
                                .arg(error);
    if (!m_unmovedKeys.isEmpty())
        qWarning().noquote() << QStringLiteral("[aiSettings] API keys found in the stored settings stay "
                                               "there until a credential store takes them");
    Q_EMIT changed();
}
