#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "status.h"

// The platform's credential store (Secret Service on Linux, through
// QtKeychain): one secret per account under one service name. Never falls back
// to a plain file. Any failure means "no credential store here"; a missing
// entry is not a failure.
class CredentialStore
{
public:
    explicit CredentialStore(QString service = defaultService());

    // The service name the program's API keys live under, derived from the
    // program's identifier.
    static QString defaultService();
    const QString& service() const { return m_service; }

    // The secret of `account`, or nullopt when there is none.
    QCoro::Task<Result<std::optional<QString>>> read(QString account) const;
    QCoro::Task<Status> write(QString account, QString secret) const;
    // Removing an entry that does not exist succeeds.
    QCoro::Task<Status> remove(QString account) const;

private:
    QString m_service;
};
