#pragma once

#include <QByteArray>
#include <QString>

#include "host/status.h"

// The minisign file formats, parsed by hand, and verification with libsodium.
namespace Minisign {

inline const QString verificationFailed = QStringLiteral("The signature verification failed");
inline const QString differentKey =
    QStringLiteral("The signature was created with a different key than the one provided");

struct PublicKey
{
    QByteArray keyId; // 8 bytes
    QByteArray key;   // 32 bytes, Ed25519
};

struct Signature
{
    bool prehashed = false; // "ED": the signature covers BLAKE2b-512 of the data
    QByteArray keyId;       // 8 bytes
    QByteArray signature;   // 64 bytes
    QByteArray trustedComment;
    QByteArray globalSignature; // 64 bytes, over signature || trusted comment
};

// The text of a public-key file: an untrusted-comment line, then the key line.
Result<PublicKey> parsePublicKey(const QByteArray& fileText);
// The configured form: base64 of a whole public-key file.
Result<PublicKey> decodePublicKey(const QString& base64Text);

// The text of a signature file: untrusted comment, signature line, trusted
// comment, global signature.
Result<Signature> parseSignature(const QByteArray& fileText);
// The manifest form: base64 of a whole signature file.
Result<Signature> decodeSignature(const QString& base64Text);

// Checks key id, the signature of `data` and the trusted-comment signature.
Status verify(const PublicKey& key, const Signature& signature, const QByteArray& data);

} // namespace Minisign
