/*
 * Tests CredentialStore against the live Secret Service: a written secret reads back unchanged, a
 * missing entry reads as an empty optional rather than an error, a later write replaces an earlier
 * one, and entries are kept apart by service name. Each test removes what it writes so no entry
 * outlives it. The await helper runs each coroutine to completion with QCoro::waitFor before the
 * test goes on.
 */
#include <QCoreApplication>
#include <QTest>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "host/credentialstore.h"

namespace {

// QCoro::waitFor needs a default-constructible result; Result has none.
template <typename T> T await(QCoro::Task<T> task)
{
    // The optional holds the result until the inner coroutine finishes; waitFor returns only after
    // that, so *out is set when it is dereferenced.
    std::optional<T> out;
    QCoro::waitFor([&]() -> QCoro::Task<> { out.emplace(co_await std::move(task)); }());
    return std::move(*out);
}

} // namespace

// Runs against the Secret Service of the test session (gnome-keyring).
class TestCredentialStore : public QObject
{
    Q_OBJECT

private:
    // A service of its own, so parallel tests never share entries.
    CredentialStore m_store{QStringLiteral("app.zentora.desktop.test-%1")
                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))};

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void missingEntry();
    void overwriteAndRemove();
};

void TestCredentialStore::roundTrip_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("plain") << QStringLiteral("sk-0123456789abcdef");
    QTest::newRow("spaces kept") << QStringLiteral("  sk-with-spaces  ");
    QTest::newRow("non-ascii") << QStringLiteral("密钥-ключ-🔑");
}

void TestCredentialStore::roundTrip()
{
    QFETCH(QString, secret);
    QVERIFY(await(m_store.write(QStringLiteral("deepseek"), secret)).ok());
    const auto read = await(m_store.read(QStringLiteral("deepseek")));
    QVERIFY2(read.ok(), qPrintable(read.error()));
    // Comparing against optional(secret) checks both presence and the exact text, including the
    // surrounding spaces and non-ASCII characters of the data rows.
    QCOMPARE(read.value(), std::optional<QString>(secret));

    // Another instance over the same service sees the same entry.
    const CredentialStore other(m_store.service());
    // A second instance built from the same service name finds the entry, so the value lives in
    // the keyring and not in the object.
    QCOMPARE(await(other.read(QStringLiteral("deepseek"))).value(), std::optional<QString>(secret));
    // Every row uses the account deepseek, so removing it here keeps one row from seeing another's
    // entry.
    QVERIFY(await(m_store.remove(QStringLiteral("deepseek"))).ok());
}

void TestCredentialStore::missingEntry()
{
    const auto read = await(m_store.read(QStringLiteral("never-written")));
    QVERIFY2(read.ok(), qPrintable(read.error()));
    QVERIFY(!read.value().has_value());
    // Removing an entry that was never written also succeeds, so remove needs no read first.
    QVERIFY(await(m_store.remove(QStringLiteral("never-written"))).ok());
}

void TestCredentialStore::overwriteAndRemove()
{
    const QString account = QStringLiteral("qwen");
    QVERIFY(await(m_store.write(account, QStringLiteral("first"))).ok());
    QVERIFY(await(m_store.write(account, QStringLiteral("second"))).ok());
    QCOMPARE(await(m_store.read(account)).value(), std::optional<QString>(QStringLiteral("second")));

    // Entries of other services are separate.
    const CredentialStore elsewhere(m_store.service() + QStringLiteral("-other"));
    // A service name that merely extends this one finds nothing, so entries are not matched by
    // prefix.
    QVERIFY(!await(elsewhere.read(account)).value().has_value());

    QVERIFY(await(m_store.remove(account)).ok());
    // After removal the read still succeeds but holds no value, the same as the never-written
    // case.
    QVERIFY(!await(m_store.read(account)).value().has_value());
}

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
