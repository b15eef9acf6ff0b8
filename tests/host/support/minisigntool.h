#pragma once

#include <QByteArray>
#include <QString>

// Keys and signatures made by the real minisign command, for update fixtures.
struct MinisignKeys
{
    QString publicKeyPath;
    QString secretKeyPath;
    QString error; // empty when the keys were made

    // The configured form: base64 of the whole public-key file.
    QString publicKeyBase64() const;
};

// Makes a password-less key pair in `dir` (minisign -G -W).
MinisignKeys makeMinisignKeys(const QString& dir);

// Signs `file` and answers the signature file's text; empty on failure.
// `legacy` signs the raw bytes ("Ed"), otherwise a prehash ("ED").
QByteArray minisignSign(const MinisignKeys& keys, const QString& file, bool legacy);
