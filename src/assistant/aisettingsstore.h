#pragma once

#include <QHash>
#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include "aisettings.h"
#include "host/credentialstore.h"
#include "workspace/persistedrecord.h"

class HttpEndpoints;
class LocalStorage;

// The AI settings store. The record (without keys) is loaded when the store is
// created and written after every change; API keys live only in the
// credential store. Without a reachable credential store the keys are kept in
// memory for this run, and `credentialStoreAvailable` says so.
class AiSettingsStore : public QObject
{
    Q_OBJECT

public:
    AiSettingsStore(LocalStorage& storage, CredentialStore credentials, QObject* parent = nullptr);

    const AiSettings& state() const { return m_state; }
    bool credentialStoreAvailable() const { return m_credentialsAvailable; }

    // Fills the keys from the credential store and moves there any key found
    // in the stored record. Await it before the first view is shown.
    QCoro::Task<> init();

    // From now on the HTTP allowlist admits exactly the endpoints of the
    // author's own services, replaced at every change before views hear of it.
    void bindEndpoints(HttpEndpoints* endpoints);

    void set(const AiSettingsChange& change);
    // Stored as typed (no trimming); an empty key clears the provider's key.
    void setProviderKey(const QString& providerId, const QString& key);
    void toggleModel(const QString& ref, bool on);
    void setDefaultModel(const QString& ref);
    void cycleModel();

    // The author's own services. Adding answers the new provider id; the key
    // goes to the credential store, the headers too. Both fail with a text for
    // the author when the input does not read.
    Result<QString> addCustomProvider(const CustomProviderInput& input, const QString& key);
    // A new origin (scheme, host or port) drops the key: a key given for one
    // service never goes to another.
    Status updateCustomProvider(const QString& id, const CustomProviderInput& input);
    // Its models leave the enabled list (the default falls back as when a
    // model is disabled); its key and headers leave the credential store.
    void removeCustomProvider(const QString& id);
    // The provider's model ids; enabled models no longer listed are disabled.
    void setCustomModels(const QString& id, const QStringList& modelIds);
    // Deletes the stored record and every key in the credential store; all
    // fields take their defaults.
    QCoro::Task<> reset();

    // Completes once every key change so far has reached the credential store
    // (or been given up because there is none).
    QCoro::Task<> keysSettled();

Q_SIGNALS:
    void changed();
    // Internal: the queue of key writes ran empty (see keysSettled).
    void keyWritesDone();

private:
    void commit(AiSettings next);
    void publishEndpoints();
    static void keepDefaultEnabled(AiSettings& s);
    void setProviderHeaders(const QString& providerId, const ExtraHeaders& headers);
    // Every credential-store account of the catalogue and of `custom`.
    static QStringList accountsOf(const QList<Provider>& custom);
    QCoro::Task<> writeKeys();
    void queueKeyWrite(const QString& providerId, const QString& key);
    void markCredentialsUnavailable(const QString& error);
    void takeKeys(QJsonObject& state);
    // The record to write: the settings, plus the keys found in the stored
    // record that the credential store has not confirmed yet.
    QJsonObject recordState() const;
    // The credential store confirmed the key of `providerId`.
    void keyStored(const QString& providerId);

    CredentialStore m_credentials;
    PersistedRecord m_record;
    AiSettings m_state;
    bool m_credentialsAvailable = true;
    QMap<QString, QString> m_keysFromRecord; // to move into the credential store
    bool m_recordHeldKeys = false;
    QMap<QString, QString> m_unmovedKeys;  // record keys the credential store has not confirmed
    QSet<QString> m_keysChanged;           // ids whose key was set since start: memory wins over the store
    QHash<QString, QString> m_pendingKeys; // id → key still to write; empty: delete
    bool m_writing = false;
    HttpEndpoints* m_endpoints = nullptr;
};
