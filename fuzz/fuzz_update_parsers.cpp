// Fuzzes the parsers that read what the update server sends: the release
// manifest, the minisign signature and key formats, semantic versions and
// RFC 3339 dates. The first byte picks the parser.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/update/installerformat.h"
#include "host/update/minisign.h"
#include "host/update/releasemanifest.h"
#include "host/update/semver.h"

namespace {

// Aborting makes the fuzzer record a broken property as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// For any version that parses, comparing it with itself must give 0, and comparing it with each
// fixed version must flip sign when the sides swap: if compare(v, 1.4.0) is 1, then compare(1.4.0,
// v) must be -1.
void semver(const QString& text)
{
    const auto v = SemVer::parse(text);
    if (!v)
        return;
    check(SemVer::compare(*v, *v) == 0);
    for (const char* other : {"0.0.0", "1.4.0", "1.4.0-rc.1", "1.4.0-1", "99.0.0"}) {
        const auto o = SemVer::parse(QString::fromLatin1(other));
        check(SemVer::compare(*v, *o) == -SemVer::compare(*o, *v));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = QString::fromUtf8(bytes);
    // The first byte picks one of six cases; the remaining bytes are used both raw and decoded as
    // UTF-8.
    switch (data[0] % 6) {
    case 0: {
        const auto m = parseReleaseManifest(bytes);
        if (m) {
            (void)m.value().entryFor(
                {QStringLiteral("linux-x86_64-appimage"), QStringLiteral("linux-x86_64")});
            // The manifest's version text is held to the same comparison properties as a fuzzed
            // version.
            semver(m.value().versionText);
        }
        break;
    }
    case 1: {
        const auto sig = Minisign::parseSignature(bytes);
        // A fixed public key is parsed every time and must parse; the fuzzed bytes serve as both
        // the signature and the message to verify.
        const auto key = Minisign::parsePublicKey(
            "untrusted comment: k\nRWRn3JLNxcZjICLMlIfXhN4ZPrhX1L+SGfZyYwK7EPvkEOEnTkYUI1Di\n");
        check(key.ok());
        if (sig) {
            // A parsed signature must carry an 8-byte key id and a 64-byte signature.
            check(sig.value().keyId.size() == 8 && sig.value().signature.size() == 64);
            (void)Minisign::verify(key.value(), sig.value(), bytes);
        }
        break;
    }
    case 2:
        (void)Minisign::decodeSignature(text);
        (void)Minisign::decodePublicKey(text);
        break;
    case 3: {
        const auto key = Minisign::parsePublicKey(bytes);
        if (key)
            check(key.value().keyId.size() == 8 && key.value().key.size() == 32);
        break;
    }
    case 4:
        semver(text);
        break;
    case 5:
        (void)parseRfc3339(text);
        (void)InstallerFormat::detect(bytes);
        break;
    }
    return 0;
}
