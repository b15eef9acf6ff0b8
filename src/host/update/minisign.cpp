/*
 * Parses the minisign public-key and signature file formats into plain structs and checks data
 * against them with libsodium's Ed25519. The decode functions accept base64 of a whole file, drop
 * line breaks, decode it and pass the file text to the matching parse function. Parsing checks
 * line counts, comment prefixes and exact decoded lengths. verify checks the key id, then the
 * signature over the data (or over its BLAKE2b digest when prehashed), then the global signature
 * over the signature and the trusted comment, and passes only when all of them hold. libsodium is
 * initialised lazily, once, on first use.
 */
#include "minisign.h"

#include <QList>

#include <sodium.h>

namespace Minisign {
namespace {

const QByteArray untrustedPrefix = "untrusted comment:";
const QByteArray trustedPrefix = "trusted comment: ";
constexpr qsizetype keyIdBytes = 8;
constexpr qsizetype keyBytes = 32;
constexpr qsizetype signatureBytes = 64;

bool sodiumReady()
{
    // A function-local static is initialised once, even across threads. sodium_init returns 0 on
    // first success, 1 when already initialised and -1 on failure, so only -1 counts as not ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Lines without their terminators; a trailing line break is optional and
// Windows line breaks are accepted.
QList<QByteArray> fileLines(const QByteArray& text)
{
    // Only one trailing empty piece is dropped: "a\r\nb\r\n" splits into "a\r", "b\r" and "" and
    // ends as "a" and "b", while "a\n\n" keeps an empty second line and so fails the line-count
    // checks.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

std::optional<QByteArray> strictBase64(const QByteArray& text)
{
    // An empty line is refused here because decoding it would succeed with no bytes.
    if (text.isEmpty())
        return std::nullopt;
    // With AbortOnBase64DecodingErrors, any character outside the base64 alphabet or bad padding
    // makes the result false instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QByteArray> base64Text(const QString& text)
{
    // The configured key and the manifest field may be wrapped over lines.
    QByteArray compact = text.toLatin1();
    // Line breaks are removed anywhere in the text, but other inner whitespace is kept and then
    // fails the strict decode.
    compact.replace('\n', QByteArray()).replace('\r', QByteArray());
    // The Latin-1 and UTF-8 encodings differ exactly when the text holds a non-ASCII character, so
    // any such character rejects the whole text.
    if (text.toLatin1() != text.toUtf8())
        return std::nullopt;
    return strictBase64(compact.trimmed());
}

} // namespace

Result<PublicKey> parsePublicKey(const QByteArray& fileText)
{
    const auto fail = [](const QString& why) {
        return Result<PublicKey>::failure(QStringLiteral("Invalid minisign public key: %1").arg(why));
    };
    const QList<QByteArray> lines = fileLines(fileText);
    if (lines.size() != 2)
        return fail(QStringLiteral("expected a comment line and a key line"));
    if (!lines[0].startsWith(untrustedPrefix))
        return fail(QStringLiteral("the first line is not an untrusted comment"));
    const auto raw = strictBase64(lines[1].trimmed());
    if (!raw)
        return fail(QStringLiteral("the key line is not base64"));
    // The decoded key line must be 2 + 8 + 32 = 42 bytes: the algorithm tag, the key id and the
    // Ed25519 key.
    if (raw->size() != 2 + keyIdBytes + keyBytes)
        return fail(QStringLiteral("the key has the wrong length"));
    if (raw->left(2) != "Ed")
        return fail(QStringLiteral("unsupported key algorithm"));
    // Bytes 2 to 9 are the key id and bytes 10 to 41 are the key.
    return PublicKey{raw->mid(2, keyIdBytes), raw->mid(2 + keyIdBytes)};
}

Result<PublicKey> decodePublicKey(const QString& base64Text)
{
    const auto file = Minisign::base64Text(base64Text);
    if (!file)
        return Result<PublicKey>::failure(QStringLiteral("Invalid minisign public key: not base64"));
    return parsePublicKey(*file);
}

Result<Signature> parseSignature(const QByteArray& fileText)
{
    const auto fail = [](const QString& why) {
        return Result<Signature>::failure(QStringLiteral("Invalid minisign signature: %1").arg(why));
    };
    const QList<QByteArray> lines = fileLines(fileText);
    if (lines.size() != 4)
        return fail(QStringLiteral("expected four lines"));
    if (!lines[0].startsWith(untrustedPrefix))
        return fail(QStringLiteral("the first line is not an untrusted comment"));
    const auto raw = strictBase64(lines[1].trimmed());
    if (!raw)
        return fail(QStringLiteral("the signature line is not base64"));
    // The decoded signature line must be 2 + 8 + 64 = 74 bytes: tag, key id and signature.
    if (raw->size() != 2 + keyIdBytes + signatureBytes)
        return fail(QStringLiteral("the signature has the wrong length"));
    Signature sig;
    const QByteArray algorithm = raw->left(2);
    // "ED" marks a signature over the digest of the data and "Ed" one over the data itself; any
    // other tag fails.
    if (algorithm == "ED")
        sig.prehashed = true;
    else if (algorithm != "Ed")
        return fail(QStringLiteral("unsupported signature algorithm"));
    sig.keyId = raw->mid(2, keyIdBytes);
    sig.signature = raw->mid(2 + keyIdBytes);
    if (!lines[2].startsWith(trustedPrefix))
        return fail(QStringLiteral("the third line is not a trusted comment"));
    // The prefix includes its trailing space, and the comment is stored without it, which is the
    // form verify appends to the signature.
    sig.trustedComment = lines[2].mid(trustedPrefix.size());
    const auto global = strictBase64(lines[3].trimmed());
    // The fourth line must decode to exactly 64 bytes.
    if (!global || global->size() != signatureBytes)
        return fail(QStringLiteral("the trusted comment signature is malformed"));
    sig.globalSignature = *global;
    return sig;
}

Result<Signature> decodeSignature(const QString& base64Text)
{
    const auto file = Minisign::base64Text(base64Text);
    if (!file)
        return Result<Signature>::failure(QStringLiteral("Invalid minisign signature: not base64"));
    return parseSignature(*file);
}

Status verify(const PublicKey& key, const Signature& signature, const QByteArray& data)
{
    if (!sodiumReady())
        return Status::failure(QStringLiteral("the cryptography library could not be initialised"));
    // verify accepts structs from any source, so it rechecks the lengths that libsodium reads as
    // fixed-size buffers before passing their pointers.
    if (key.key.size() != keyBytes || signature.signature.size() != signatureBytes ||
        signature.globalSignature.size() != signatureBytes)
        return Status::failure(verificationFailed);
    // A key id mismatch gets its own message and is reported before any cryptographic check.
    if (signature.keyId != key.keyId)
        return Status::failure(differentKey);

    const auto pk = reinterpret_cast<const unsigned char*>(key.key.constData());
    const auto sig = reinterpret_cast<const unsigned char*>(signature.signature.constData());
    int rc = 0;
    if (signature.prehashed) {
        // crypto_generichash_BYTES_MAX is 64, so this is an unkeyed 64-byte BLAKE2b digest, and
        // the signature is checked against those 64 bytes.
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.constData()),
                           quint64(data.size()), nullptr, 0);
        rc = crypto_sign_verify_detached(sig, digest, sizeof digest, pk);
    } else {
        rc = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(data.constData()),
                                         quint64(data.size()), pk);
    }
    if (rc != 0)
        return Status::failure(verificationFailed);

    // The global signature covers the 64 signature bytes followed by the trusted comment, so a
    // changed comment fails here even when the data signature passed.
    const QByteArray global = signature.signature + signature.trustedComment;
    if (crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char*>(signature.globalSignature.constData()),
            reinterpret_cast<const unsigned char*>(global.constData()), quint64(global.size()), pk) != 0)
        return Status::failure(verificationFailed);
    return Status();
}

} // namespace Minisign
