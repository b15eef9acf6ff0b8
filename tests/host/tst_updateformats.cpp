/*
 * Exercises the update service's pure helpers against fixtures built at run time: version parsing
 * and precedence, RFC 3339 dates, release-manifest parsing and platform choice, minisign key and
 * signature decoding and verification, installer-kind detection, Windows installer preparation
 * from raw bytes or zip archives, and in-place image replacement. initTestCase runs first and
 * fills the shared temporary folder, the two key pairs and the signed payload that the minisign
 * tests read. Each data-driven test pairs a _data slot, which adds one row per case, with a slot
 * that fetches the columns and checks one behaviour; an empty expected-error column means the case
 * must succeed.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include "host/update/installerformat.h"
#include "host/update/minisign.h"
#include "host/update/releasemanifest.h"
#include "host/update/semver.h"
#include "host/update/updatesettings.h"
#include "support/minisigntool.h"

// The pure parts of the update service: version order, the manifest, the
// minisign formats and the installer formats.
class TestUpdateFormats : public QObject
{
    Q_OBJECT

private:
    // Temporary folder that lives as long as the test object; it holds both key pairs, the payload
    // file and the zip fixture, and is removed with the object.
    QTemporaryDir m_dir;
    // Signatures are always made with m_keys; m_otherKeys only supplies a key whose id does not
    // match them.
    MinisignKeys m_keys, m_otherKeys;
    // Kept in memory for verify() and also written to m_payloadPath, because signing works from a
    // file path.
    QByteArray m_payload;
    QString m_payloadPath;

    // Builds a zip archive with one entry per (name, bytes) pair and returns the archive's bytes
    // as read back from disk. The same fixture file is overwritten on every call, so callers must
    // use the returned bytes, never the path. Returns an empty array when libzip cannot create the
    // archive or the file cannot be reopened.
    QByteArray zipOf(const QList<std::pair<QString, QByteArray>>& entries)
    {
        const QString path = m_dir.filePath(QStringLiteral("fixture.zip"));
        // Removing any archive left by an earlier call, together with ZIP_TRUNCATE, makes every
        // call start from an empty archive.
        QFile::remove(path);
        int error = 0;
        zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!z)
            return {};
        QList<QByteArray> keep; // libzip reads the buffers when the archive is closed
        for (const auto& [name, bytes] : entries) {
            keep.append(bytes);
            // With the last argument 0, libzip does not take ownership of the buffer, so keep
            // stays responsible for it until zip_close.
            zip_source_t* src =
                zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
            // Names are passed exactly as given, including "..", a leading "/", backslashes and
            // drive prefixes, which the unsafe-path rows in windowsInstaller_data rely on.
            zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        }
        zip_close(z);
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Runs once before all tests; a failed check here stops the run, so later tests can assume
    // both key pairs and the payload file exist.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_keys = makeMinisignKeys(m_dir.filePath(QStringLiteral("keys")));
        QVERIFY2(m_keys.error.isEmpty(), qPrintable(m_keys.error));
        m_otherKeys = makeMinisignKeys(m_dir.filePath(QStringLiteral("other")));
        QVERIFY2(m_otherKeys.error.isEmpty(), qPrintable(m_otherKeys.error));
        // The payload begins with the same two bytes as the "setup" detect row and is a little
        // over 5,000 bytes long, so index 100, changed in minisignVerify, falls inside the 'x'
        // fill.
        m_payload = QByteArray("MZ installer payload ") + QByteArray(5000, 'x');
        m_payloadPath = m_dir.filePath(QStringLiteral("setup.exe"));
        QFile f(m_payloadPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_payload);
    }

    // Checks the compiled-in update defaults: a single HTTPS endpoint ending in /latest.json,
    // passive install mode, and a public key of a fixed length that decodePublicKey accepts.
    void builtinSettings()
    {
        const UpdateSettings s = builtinUpdateSettings();
        QCOMPARE(s.endpoints.size(), 1);
        QVERIFY(s.endpoints.first().startsWith(QLatin1String("https://")));
        QVERIFY(s.endpoints.first().endsWith(QLatin1String("/latest.json")));
        QCOMPARE(s.installMode, QStringLiteral("passive"));
        QCOMPARE(s.pubkey.size(), 152);
        QVERIFY2(Minisign::decodePublicKey(s.pubkey).ok(), "the built-in key must parse");
    }

    // Rows follow the SemVer 2.0.0 grammar: exactly three numeric parts, no leading zeros in core
    // or numeric pre-release identifiers while build metadata may have them, no empty identifiers,
    // only alphanumerics and hyphens, and nothing before or after the version. A twenty-digit
    // major part must be rejected.
    void semverParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "1.4.0" << true;
        QTest::newRow("pre-release") << "1.0.0-alpha.1" << true;
        QTest::newRow("build") << "1.0.0+20130313144700" << true;
        QTest::newRow("both") << "1.0.0-beta+exp.sha.5114f85" << true;
        QTest::newRow("hyphen identifier") << "1.0.0-x-y-z.--" << true;
        QTest::newRow("build leading zero ok") << "1.0.0+001" << true;
        QTest::newRow("two parts") << "1.4" << false;
        QTest::newRow("four parts") << "1.4.0.0" << false;
        QTest::newRow("leading v") << "v1.4.0" << false;
        QTest::newRow("leading zero") << "01.4.0" << false;
        QTest::newRow("pre leading zero") << "1.0.0-01" << false;
        QTest::newRow("empty pre identifier") << "1.0.0-alpha..1" << false;
        QTest::newRow("empty pre") << "1.0.0-" << false;
        QTest::newRow("empty build") << "1.0.0+" << false;
        QTest::newRow("bad character") << "1.0.0-al_pha" << false;
        QTest::newRow("negative") << "-1.0.0" << false;
        QTest::newRow("spaces") << " 1.0.0" << false;
        QTest::newRow("overflow") << "99999999999999999999.0.0" << false;
        QTest::newRow("empty") << "" << false;
    }
    // Only validity is checked here; the parsed fields are exercised through compare in
    // semverOrder.
    void semverParse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(SemVer::parse(text).has_value(), valid);
    }

    void semverOrder()
    {
        // The precedence chain of SemVer 2.0.0, plus numeric and build cases.
        const QStringList chain{"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                "1.0.0-rc.1",  "1.0.0",         "1.3.9",
                                "1.4.0-rc.1",  "1.4.0",         "1.4.1",
                                "1.10.0",      "2.0.0",         "10.0.0"};
        // Compares every ordered pair, 225 comparisons for 15 versions, which checks antisymmetry
        // and self-equality as well as order. For example, i=4 ("1.0.0-beta.2") against j=5
        // ("1.0.0-beta.11") expects -1 because numeric identifiers compare as numbers, and
        // "1.10.0" after "1.4.1" checks the same for core parts.
        for (qsizetype i = 0; i < chain.size(); ++i) {
            for (qsizetype j = 0; j < chain.size(); ++j) {
                const auto a = SemVer::parse(chain[i]), b = SemVer::parse(chain[j]);
                QVERIFY2(a && b, qPrintable(chain[i] + u' ' + chain[j]));
                const int expected = i < j ? -1 : (i > j ? 1 : 0);
                QVERIFY2(SemVer::compare(*a, *b) == expected,
                         qPrintable(chain[i] + QStringLiteral(" vs ") + chain[j]));
            }
        }
        // Build metadata is ignored for precedence, so versions that differ only in build compare
        // equal.
        QCOMPARE(SemVer::compare(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b")), 0);
        // A twenty-digit numeric pre-release identifier is accepted, unlike a twenty-digit major
        // part in semverParse, and must still rank above 100.
        QCOMPARE(SemVer::compare(*SemVer::parse("1.0.0-99999999999999999999"), *SemVer::parse("1.0.0-100")),
                 1);
    }

    // Expected values are UTC times in Qt::ISODate form. The offset row is therefore converted
    // (20:30 at +08:00 becomes 12:30Z), and the fraction row loses its fraction because that
    // format prints no milliseconds. Lower-case t and z are accepted; a missing zone, an
    // out-of-range field or an impossible date such as February 30 is rejected.
    void rfc3339_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // empty: invalid
        QTest::newRow("zulu") << "2024-05-01T12:30:00Z"
                              << "2024-05-01T12:30:00Z";
        QTest::newRow("offset") << "2024-05-01T20:30:00+08:00"
                                << "2024-05-01T12:30:00Z";
        QTest::newRow("fraction") << "2024-05-01T12:30:00.123456Z"
                                  << "2024-05-01T12:30:00Z";
        QTest::newRow("lower case") << "2024-05-01t12:30:00z"
                                    << "2024-05-01T12:30:00Z";
        QTest::newRow("date only") << "2024-05-01"
                                   << "";
        QTest::newRow("no zone") << "2024-05-01T12:30:00"
                                 << "";
        QTest::newRow("month 13") << "2024-13-01T12:30:00Z"
                                  << "";
        QTest::newRow("feb 30") << "2024-02-30T12:30:00Z"
                                << "";
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z"
                                 << "";
        QTest::newRow("prose") << "yesterday"
                               << "";
    }
    void rfc3339()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto parsed = parseRfc3339(text);
        // An empty expected text means the parse must fail; otherwise the converted result must
        // match it exactly.
        QCOMPARE(parsed.has_value(), !utc.isEmpty());
        if (parsed)
            QCOMPARE(parsed->toString(Qt::ISODate), utc);
    }

    // The error column is a fragment matched with contains, not the whole message. Both manifest
    // shapes are valid: a platforms object of per-platform entries, or url and signature at the
    // top level. Signature values such as "s" pass, so manifest parsing does not decode them.
    // Missing nested fields are reported with their dotted path, and a bad version or pub_date
    // echoes the offending text.
    void manifestErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error"); // expected fragment; empty: valid
        const QByteArray entry = R"({"url":"u","signature":"c2ln"})";
        QTest::newRow("platforms") << QByteArray(R"({"version":"1.5.0","platforms":{"linux-x86_64":)" +
                                                 entry + "}}")
                                   << "";
        QTest::newRow("flat") << QByteArray(R"({"version":"1.5.0","url":"u","signature":"c2ln"})") << "";
        QTest::newRow("notes and date")
            << QByteArray(
                   R"({"version":"1.5.0","notes":"n","pub_date":"2024-05-01T12:00:00Z","url":"u","signature":"s"})")
            << "";
        QTest::newRow("not json") << QByteArray("<html>oops</html>") << "Invalid release JSON";
        QTest::newRow("array") << QByteArray("[]") << "expected an object";
        QTest::newRow("no version") << QByteArray(R"({"url":"u","signature":"s"})")
                                    << "missing field `version`";
        QTest::newRow("version number")
            << QByteArray(R"({"version":1,"url":"u","signature":"s"})") << "`version` must be a string";
        QTest::newRow("version not semver") << QByteArray(R"({"version":"1.5","url":"u","signature":"s"})")
                                            << "`version` is not a semantic version: 1.5";
        QTest::newRow("flat no url") << QByteArray(R"({"version":"1.5.0","signature":"s"})")
                                     << "missing field `url`";
        QTest::newRow("flat no signature")
            << QByteArray(R"({"version":"1.5.0","url":"u"})") << "missing field `signature`";
        QTest::newRow("entry no signature")
            << QByteArray(R"({"version":"1.5.0","platforms":{"linux-x86_64":{"url":"u"}}})")
            << "missing field `platforms.linux-x86_64.signature`";
        QTest::newRow("entry not object")
            << QByteArray(R"({"version":"1.5.0","platforms":{"linux-x86_64":3}})") << "must be an object";
        QTest::newRow("platforms array")
            << QByteArray(R"({"version":"1.5.0","platforms":[]})") << "`platforms` must be an object";
        QTest::newRow("bad pub_date")
            << QByteArray(R"({"version":"1.5.0","pub_date":"May 1st","url":"u","signature":"s"})")
            << "`pub_date` is not an RFC 3339 date-time: May 1st";
        QTest::newRow("pub_date number")
            << QByteArray(R"({"version":"1.5.0","pub_date":5,"url":"u","signature":"s"})")
            << "`pub_date` must be a string";
    }
    void manifestErrors()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const auto m = parseReleaseManifest(json);
        if (error.isEmpty()) {
            QVERIFY2(m.ok(), qPrintable(m.error()));
        } else {
            QVERIFY(!m.ok());
            QVERIFY2(m.error().contains(error), qPrintable(m.error()));
        }
    }

    // The keys column is a preference list: the first key present in platforms wins even when a
    // later key is also there, as in "both: kind wins". An empty url means no key matches.
    void manifestPlatformChoice_data()
    {
        QTest::addColumn<QByteArray>("platforms");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("url"); // empty: the fallback message
        QTest::newRow("kind key") << QByteArray(R"({"windows-x86_64-nsis":{"url":"n","signature":"s"}})")
                                  << QStringList{"windows-x86_64-nsis", "windows-x86_64"} << "n";
        QTest::newRow("plain key") << QByteArray(R"({"windows-x86_64":{"url":"p","signature":"s"}})")
                                   << QStringList{"windows-x86_64-nsis", "windows-x86_64"} << "p";
        QTest::newRow("both: kind wins")
            << QByteArray(
                   R"({"windows-x86_64":{"url":"p","signature":"s"},"windows-x86_64-nsis":{"url":"n","signature":"s"}})")
            << QStringList{"windows-x86_64-nsis", "windows-x86_64"} << "n";
        QTest::newRow("other platform") << QByteArray(R"({"darwin-aarch64":{"url":"d","signature":"s"}})")
                                        << QStringList{"linux-x86_64-appimage", "linux-x86_64"} << "";
    }
    void manifestPlatformChoice()
    {
        QFETCH(QByteArray, platforms);
        QFETCH(QStringList, keys);
        QFETCH(QString, url);
        const auto m = parseReleaseManifest(R"({"version":"2.0.0","platforms":)" + platforms + "}");
        QVERIFY2(m.ok(), qPrintable(m.error()));
        const auto entry = m.value().entryFor(keys);
        if (url.isEmpty()) {
            QVERIFY(!entry.ok());
            // The expected message names exactly keys[0] and keys[1], so this check assumes
            // two-key lists, as every row has.
            QCOMPARE(entry.error(),
                     QStringLiteral("None of the fallback platforms `%1`, `%2` were found in the "
                                    "response `platforms` object")
                         .arg(keys[0], keys[1]));
        } else {
            QVERIFY(entry.ok());
            QCOMPARE(entry.value().url, url);
        }
    }

    // Covers both signing modes: prehashed, and legacy, which minisignSign selects through its
    // last argument.
    void minisignVerify_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::newRow("prehashed") << false;
        QTest::newRow("legacy") << true;
    }
    void minisignVerify()
    {
        QFETCH(bool, legacy);
        // The signature file text is base64-encoded as a whole before decoding, because
        // decodeSignature takes base64 of the complete file.
        const QByteArray sigFile = minisignSign(m_keys, m_payloadPath, legacy);
        QVERIFY(!sigFile.isEmpty());
        const auto key = Minisign::decodePublicKey(m_keys.publicKeyBase64());
        QVERIFY2(key.ok(), qPrintable(key.error()));
        const auto sig = Minisign::decodeSignature(QString::fromLatin1(sigFile.toBase64()));
        QVERIFY2(sig.ok(), qPrintable(sig.error()));
        // The decoded mode flag must match the mode used for signing.
        QCOMPARE(sig.value().prehashed, !legacy);

        QVERIFY(Minisign::verify(key.value(), sig.value(), m_payload).ok());

        // Each tampered case must report verificationFailed: one changed byte, one appended byte,
        // and an edited trusted comment, which shows that the check also covers the trusted
        // comment.
        QByteArray altered = m_payload;
        altered[100] = 'y';
        QCOMPARE(Minisign::verify(key.value(), sig.value(), altered).error(), Minisign::verificationFailed);
        QCOMPARE(Minisign::verify(key.value(), sig.value(), m_payload + "!").error(),
                 Minisign::verificationFailed);

        Minisign::Signature comment = sig.value();
        comment.trustedComment += " (edited)";
        QCOMPARE(Minisign::verify(key.value(), comment, m_payload).error(), Minisign::verificationFailed);

        const auto other = Minisign::decodePublicKey(m_otherKeys.publicKeyBase64());
        QVERIFY(other.ok());
        // A key with a different id is reported as differentKey, not verificationFailed, so the
        // key-id mismatch is reported before the signature itself is checked.
        QCOMPARE(Minisign::verify(other.value(), sig.value(), m_payload).error(), Minisign::differentKey);
        // Another key that claims the right key id still fails the check itself.
        Minisign::PublicKey impostor = other.value();
        impostor.keyId = key.value().keyId;
        QCOMPARE(Minisign::verify(impostor, sig.value(), m_payload).error(), Minisign::verificationFailed);
    }

    // Fixtures use filler bytes, not real keys: line is two algorithm bytes, eight key-id bytes
    // and 64 signature bytes (74 in all), and global is 64 base64-encoded bytes. Each row
    // base64-encodes the whole four-line file again, matching what decodeSignature takes; only the
    // structure is checked here, never the cryptography.
    void minisignMalformed_data()
    {
        QTest::addColumn<QString>("base64");
        QTest::addColumn<QString>("error");
        const auto b64 = [](const QByteArray& s) { return QString::fromLatin1(s.toBase64()); };
        const QByteArray line = QByteArray("Ed") + QByteArray(8, 'k') + QByteArray(64, 's');
        const QByteArray global = QByteArray(64, 'g').toBase64();
        const QByteArray good =
            "untrusted comment: x\n" + line.toBase64() + "\ntrusted comment: t\n" + global + "\n";
        QTest::newRow("well formed") << b64(good) << "";
        // Decoding accepts CRLF line ends as well as LF.
        QTest::newRow("windows line breaks") << b64(QByteArray(good).replace("\n", "\r\n")) << "";
        QTest::newRow("not base64") << "%%%not base64%%%"
                                    << "not base64";
        // A non-ASCII character in the outer text is reported as not base64.
        QTest::newRow("not unicode") << QString::fromUtf8("c2ln\xc3\xa9") << "not base64";
        QTest::newRow("plain text") << b64("hello world") << "expected four lines";
        QTest::newRow("no untrusted comment")
            << b64("comment: x\n" + line.toBase64() + "\ntrusted comment: t\n" + global)
            << "untrusted comment";
        QTest::newRow("line not base64")
            << b64("untrusted comment: x\n@@@\ntrusted comment: t\n" + global) << "not base64";
        // Keeping only 40 of the 74 signature-line bytes triggers the length check.
        QTest::newRow("short signature")
            << b64("untrusted comment: x\n" + line.left(40).toBase64() + "\ntrusted comment: t\n" + global)
            << "wrong length";
        // Replacing the two leading algorithm bytes keeps the length right, so only the algorithm
        // check can fail.
        QTest::newRow("unknown algorithm") << b64("untrusted comment: x\n" + ("Xx" + line.mid(2)).toBase64() +
                                                  "\ntrusted comment: t\n" + global)
                                           << "unsupported signature algorithm";
        QTest::newRow("no trusted comment")
            << b64("untrusted comment: x\n" + line.toBase64() + "\ncomment: t\n" + global)
            << "trusted comment";
        // Cutting the base64 global signature to 20 characters is reported as malformed.
        QTest::newRow("short global")
            << b64("untrusted comment: x\n" + line.toBase64() + "\ntrusted comment: t\n" + global.left(20))
            << "malformed";
    }
    // Every failure message starts with the common prefix; the valid rows also check that the
    // trusted-comment label is stripped, leaving "t".
    void minisignMalformed()
    {
        QFETCH(QString, base64);
        QFETCH(QString, error);
        const auto sig = Minisign::decodeSignature(base64);
        if (error.isEmpty()) {
            QVERIFY2(sig.ok(), qPrintable(sig.error()));
            QCOMPARE(sig.value().trustedComment, QByteArray("t"));
        } else {
            QVERIFY(!sig.ok());
            QVERIFY2(sig.error().startsWith(QLatin1String("Invalid minisign signature")),
                     qPrintable(sig.error()));
            QVERIFY2(sig.error().contains(error), qPrintable(sig.error()));
        }
    }

    // The key blob is two algorithm bytes, eight key-id bytes and 32 key bytes, 42 in all.
    // parsePublicKey needs the untrusted comment line before it, rejects a blob cut to 30 bytes,
    // and rejects "ED" in place of "Ed", so the tag check is case sensitive. decodePublicKey
    // rejects input that is not base64.
    void publicKeyMalformed()
    {
        const QByteArray key = QByteArray("Ed") + QByteArray(8, 'k') + QByteArray(32, 'p');
        QVERIFY(Minisign::parsePublicKey("untrusted comment: k\n" + key.toBase64()).ok());
        QVERIFY(!Minisign::parsePublicKey(key.toBase64()).ok());
        QVERIFY(!Minisign::parsePublicKey("untrusted comment: k\n" + key.left(30).toBase64()).ok());
        QVERIFY(!Minisign::parsePublicKey("untrusted comment: k\n" + ("ED" + key.mid(2)).toBase64()).ok());
        QVERIFY(!Minisign::decodePublicKey(QStringLiteral("***")).ok());
    }

    // image and elf share their first eight bytes, and image has three more right after them, so
    // the "appimage" and "plain elf" rows show that detection reads past that header and treats a
    // bare ELF file as Unknown. Script text and empty input are Unknown too.
    void detect_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QByteArray image = QByteArray("\x7f"
                                      "ELF\x02\x01\x01\x00",
                                      8) +
                           QByteArray("AI\x02", 3) + QByteArray(100, '\0');
        QByteArray elf = QByteArray("\x7f"
                                    "ELF\x02\x01\x01\x00",
                                    8) +
                         QByteArray(100, '\0');
        QTest::newRow("zip") << QByteArray("PK\x03\x04rest") << int(InstallerFormat::Kind::Zip);
        QTest::newRow("setup") << QByteArray("MZ\x90\x00") << int(InstallerFormat::Kind::SetupProgram);
        QTest::newRow("msi") << QByteArray::fromHex("D0CF11E0A1B11AE10000")
                             << int(InstallerFormat::Kind::WindowsInstaller);
        QTest::newRow("appimage") << image << int(InstallerFormat::Kind::AppImage);
        QTest::newRow("plain elf") << elf << int(InstallerFormat::Kind::Unknown);
        QTest::newRow("text") << QByteArray("#!/bin/sh\nrm -rf ~\n") << int(InstallerFormat::Kind::Unknown);
        QTest::newRow("empty") << QByteArray() << int(InstallerFormat::Kind::Unknown);
    }
    void detect()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QCOMPARE(int(InstallerFormat::detect(bytes)), kind);
    }

    // installer is the expected path relative to the extraction folder, and package says whether
    // it must be an .msi package rather than a setup program. A zip holding both an .exe and an
    // .msi expects the .exe, its folder inside the archive is kept, and ".MSI" is still
    // recognised. An entry with "..", an absolute path, a backslash or a drive prefix rejects the
    // whole archive, even when a safe entry comes first.
    void windowsInstaller_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("installer"); // relative path, or empty
        QTest::addColumn<bool>("package");
        QTest::addColumn<QString>("error");
        QTest::newRow("setup program") << QByteArray("MZsetup") << "setup.exe" << false << "";
        QTest::newRow("package") << QByteArray::fromHex("D0CF11E0A1B11AE1AA") << "installer.msi" << true
                                 << "";
        QTest::newRow("unknown") << QByteArray("#!/bin/sh") << "" << false << InstallerFormat::invalidFormat;
        QTest::newRow("zip with exe")
            << zipOf({{"readme.txt", "hi"}, {"bin/Zentora_1.5.0_x64-setup.exe", "MZ"}, {"other.msi", "x"}})
            << "bin/Zentora_1.5.0_x64-setup.exe" << false << "";
        QTest::newRow("zip with msi") << zipOf({{"Zentora.MSI", "msi"}}) << "Zentora.MSI" << true << "";
        QTest::newRow("zip without installer") << zipOf({{"readme.txt", "hi"}, {"app.dll", "x"}}) << ""
                                               << false << InstallerFormat::notInArchive;
        QTest::newRow("zip traversal") << zipOf({{"ok.txt", "x"}, {"../evil.exe", "MZ"}}) << "" << false
                                       << "unsafe entry path: ../evil.exe";
        QTest::newRow("zip nested traversal")
            << zipOf({{"a/../../evil.exe", "MZ"}}) << "" << false << "unsafe entry path";
        QTest::newRow("zip absolute")
            << zipOf({{"/tmp/evil.exe", "MZ"}}) << "" << false << "unsafe entry path";
        QTest::newRow("zip backslash")
            << zipOf({{"..\\evil.exe", "MZ"}}) << "" << false << "unsafe entry path";
        QTest::newRow("zip drive") << zipOf({{"C:evil.exe", "MZ"}}) << "" << false << "unsafe entry path";
        // The bytes start like the "zip" detect row but the rest is not an archive, so the zip
        // route is taken and opening fails.
        QTest::newRow("broken zip") << QByteArray("PK\x03\x04 broken") << "" << false
                                    << "could not open the archive";
    }
    void windowsInstaller()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, installer);
        QFETCH(bool, package);
        QFETCH(QString, error);
        // Also catches a zipOf failure, which would return empty bytes.
        QVERIFY(!bytes.isEmpty());
        // The extraction folder lies inside a fresh outer folder, so anything written outside it,
        // such as an escaped zip entry, shows up as a sibling of "inner".
        QTemporaryDir outer;
        const QString folder = outer.filePath(QStringLiteral("inner"));
        QVERIFY(QDir().mkpath(folder));
        const auto prepared = InstallerFormat::prepareWindowsInstaller(bytes, folder);
        if (error.isEmpty()) {
            QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
            // The returned path is the folder and the relative entry joined with '/', so in the
            // zip-with-exe row the installer stays in its bin subfolder.
            QCOMPARE(prepared.value().path, folder + u'/' + installer);
            QCOMPARE(prepared.value().isPackage, package);
            QVERIFY(QFile::exists(prepared.value().path));
        } else {
            QVERIFY(!prepared.ok());
            QVERIFY2(prepared.error().contains(error), qPrintable(prepared.error()));
            // Nothing may appear beside the extraction folder.
            QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{"inner"});
            // For unsafe paths nothing may be extracted at all, not even the safe entries listed
            // before the bad one.
            if (error.contains(QLatin1String("unsafe")))
                QVERIFY(QDir(folder).isEmpty());
        }
    }

    // The file's contents are replaced in place; the owner and group execute bits must survive, no
    // world-read bit may be added, and no temporary or hidden file may be left beside it. A target
    // that does not exist must fail.
    void replaceImage()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("Zentora.AppImage"));
        writeBytes(image, "old image");
        QVERIFY(QFile::setPermissions(image, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup));
        QVERIFY(InstallerFormat::replaceImageFile(image, "new image").ok());
        QFile f(image);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new image"));
        QVERIFY(f.permissions() & QFileDevice::ExeOwner);
        QVERIFY(f.permissions() & QFileDevice::ExeGroup);
        QVERIFY(!(f.permissions() & QFileDevice::ReadOther));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Zentora.AppImage"});
        QVERIFY(!InstallerFormat::replaceImageFile(dir.filePath(QStringLiteral("missing")), "x").ok());
    }

private:
    // A failed open is ignored; in replaceImage the following setPermissions check then fails.
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
};

QTEST_GUILESS_MAIN(TestUpdateFormats)
#include "tst_updateformats.moc"
