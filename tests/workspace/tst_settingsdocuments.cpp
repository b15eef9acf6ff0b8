/*
 * Tests for SettingsDocuments and PersistedRecord. SettingsDocuments keeps named JSON documents as
 * files under the data folder, wrapping each value in a data member. PersistedRecord loads
 * versioned state from LocalStorage. DocumentsFixture builds a temporary root, its permissions and
 * folders, a SettingsStore, and SettingsDocuments on top of that store. Saves are debounced per
 * name: a burst ends in one write of the last value, the written signal reports each write, and
 * flushDocument or flushAll write at once. Damaged files read as null, and files that cannot be
 * written are logged and dropped.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "host/localstorage.h"
#include "host/settingsstore.h"
#include "testsupport.h"
#include "workspace/persistedrecord.h"
#include "workspace/settingsdocuments.h"

using Json = nlohmann::ordered_json;

namespace {

struct DocumentsFixture
{
    // Members are built in declaration order. root must come before permissions and data, and
    // store before documents, or they would be built from an uncreated folder.
    DocumentsFixture()
        : permissions(testPermissions(root.path())), data(testFolders(root.path()).data),
          store(*permissions, data), documents(store)
    {
    }
    QString file(const QString& name) const { return data + QStringLiteral("/zentora/%1.json").arg(name); }
    // Reads a file back for comparison. A missing file gives null, and bytes that fail to parse
    // give a discarded value instead of throwing.
    Json onDisk(const QString& name) const
    {
        QFile f(file(name));
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray bytes = f.readAll();
        return Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    }

    QTemporaryDir root;
    std::shared_ptr<PermissionSet> permissions;
    QString data;
    SettingsStore store;
    SettingsDocuments documents;
};

// Compared as text, so a failure shows both values.
QString text(const Json& value)
{
    return QString::fromStdString(value.dump());
}

} // namespace

class TestSettingsDocuments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode keeps standard locations apart from the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void burstIsWrittenOnceWithTheLastValue()
    {
        DocumentsFixture f;
        QSignalSpy written(&f.documents, &SettingsDocuments::written);
        // Three saves in a row only replace the pending value for library, and none touches disk
        // yet.
        for (int i = 1; i <= 3; ++i)
            f.documents.saveDocument(QStringLiteral("library"), Json{{"n", i}});
        QVERIFY(!QFile::exists(f.file(QStringLiteral("library"))));

        // QTRY_COMPARE spins the event loop until the timer fires, and just one write, of n = 3,
        // is seen.
        QTRY_COMPARE(written.count(), 1);
        // On disk the document sits under a data member of the file's object.
        QCOMPARE(text(f.onDisk(QStringLiteral("library"))), text(Json{{"data", {{"n", 3}}}}));
        QVERIFY(!f.documents.hasPending(QStringLiteral("library")));
        // Nothing is left to write.
        f.documents.flushDocument(QStringLiteral("library"));
        QCOMPARE(written.count(), 1);
        QCOMPARE(text(f.documents.loadDocument(QStringLiteral("library"))), text(Json{{"n", 3}}));
    }

    void namesHaveTheirOwnTimers()
    {
        DocumentsFixture f;
        QSignalSpy written(&f.documents, &SettingsDocuments::written);
        f.documents.saveDocument(QStringLiteral("a"), 1);
        f.documents.saveDocument(QStringLiteral("b"), 2);
        // Flushing a writes only a. b's timer keeps running, so b is still pending and not yet on
        // disk.
        f.documents.flushDocument(QStringLiteral("a"));
        QCOMPARE(written.count(), 1);
        QVERIFY(f.documents.hasPending(QStringLiteral("b")));
        QVERIFY(!QFile::exists(f.file(QStringLiteral("b"))));
        QTRY_COMPARE(written.count(), 2);
        // The first argument of written is the document's name.
        QCOMPARE(written.at(1).at(0).toString(), QStringLiteral("b"));
        QCOMPARE(text(f.onDisk(QStringLiteral("b"))), text(Json{{"data", 2}}));
    }

    void flushAllWritesEveryPendingDocument()
    {
        DocumentsFixture f;
        f.documents.saveDocument(QStringLiteral("a"), "x");
        f.documents.saveDocument(QStringLiteral("b"), Json::array({1, 2}));
        // flushAll writes both documents at once, with no event loop needed.
        f.documents.flushAll();
        QCOMPARE(text(f.onDisk(QStringLiteral("a"))), text(Json{{"data", "x"}}));
        QCOMPARE(text(f.onDisk(QStringLiteral("b"))), text(Json{{"data", {1, 2}}}));
        QVERIFY(!f.documents.hasPending(QStringLiteral("a")));
        QVERIFY(!f.documents.hasPending(QStringLiteral("b")));
    }

    void laterRunReadsTheDocumentAndKeepsOtherMembers()
    {
        DocumentsFixture f;
        writeFixture(f.file(QStringLiteral("library")), R"({"other": true, "data": {"old": 1}})");
        QCOMPARE(text(f.documents.loadDocument(QStringLiteral("library"))), text(Json{{"old", 1}}));
        f.documents.saveDocument(QStringLiteral("library"),
                                 Json{{"workspaces", Json::array()}, {"activeId", nullptr}});
        f.documents.flushDocument(QStringLiteral("library"));
        // Saving replaces only data. The other member already in the file stays, in its place.
        QCOMPARE(text(f.onDisk(QStringLiteral("library"))),
                 QStringLiteral(R"({"other":true,"data":{"workspaces":[],"activeId":null}})"));

        // A second store and documents object over the same folder stand for a later run, which
        // must read from disk.
        SettingsStore again(*f.permissions, f.data);
        SettingsDocuments later(again);
        const Json loaded = later.loadDocument(QStringLiteral("library"));
        // Member order survives the round trip.
        QCOMPARE(text(loaded), QStringLiteral(R"({"workspaces":[],"activeId":null})"));
        QVERIFY(later.loadDocument(QStringLiteral("missing")).is_null());
    }

    void damagedStoreFileReadsAsNullAndIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("truncated") << QByteArray("{\"data\": {\"workspaces\": [{\"id\": \"w");
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
        // Valid JSON that is not an object counts as damaged too.
        QTest::newRow("not an object") << QByteArray("[]");
    }

    void damagedStoreFileReadsAsNullAndIsReplaced()
    {
        QFETCH(QByteArray, bytes);
        DocumentsFixture f;
        writeFixture(f.file(QStringLiteral("library")), bytes);
        // The test fails if the failed load does not print this warning.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[storage\\] load library failed")));
        QVERIFY(f.documents.loadDocument(QStringLiteral("library")).is_null());

        // The damaged file is overwritten whole, since it held no object whose members could be
        // kept.
        f.documents.saveDocument(QStringLiteral("library"), Json{{"activeId", "w1"}});
        f.documents.flushDocument(QStringLiteral("library"));
        QCOMPARE(text(f.onDisk(QStringLiteral("library"))), text(Json{{"data", {{"activeId", "w1"}}}}));
        QCOMPARE(text(f.documents.loadDocument(QStringLiteral("library"))), text(Json{{"activeId", "w1"}}));
    }

    // The saved form of a store: which stored members reach the store, and
    // what is written back.
    void persistedRecordLoad_data()
    {
        QTest::addColumn<std::optional<QString>>("item");
        QTest::addColumn<bool>("withMigration");
        QTest::addColumn<QString>("loaded");    // overlaid on the starting values
        QTest::addColumn<QString>("afterLoad"); // the item once loading is done
        const QString start = QStringLiteral(R"({"installed":["a","b"],"enabled":[],"theme":"dark"})");
        QTest::newRow("nothing stored") << std::optional<QString>() << false << start << QString();
        // Stored top-level members replace the defaults whole, so installed becomes [c] rather
        // than being merged with a and b.
        QTest::newRow("same version: members replace the starting ones whole")
            << std::optional<QString>(QStringLiteral(R"({"state":{"installed":["c"]},"version":1})")) << false
            << QStringLiteral(R"({"enabled":[],"installed":["c"],"theme":"dark"})")
            << QStringLiteral(R"({"state":{"installed":["c"]},"version":1})");
        QTest::newRow("no numeric version: taken as it is")
            << std::optional<QString>(QStringLiteral(R"({"state":{"theme":"light"}})")) << false
            << QStringLiteral(R"({"enabled":[],"installed":["a","b"],"theme":"light"})")
            << QStringLiteral(R"({"state":{"theme":"light"}})");
        // Version 0 is older than the record's version 1. With no migration, the stored state is
        // ignored, left in storage as it was, and a warning is logged.
        QTest::newRow("older version without a migration is ignored")
            << std::optional<QString>(QStringLiteral(R"({"state":{"theme":"light"},"version":0})")) << false
            << start << QStringLiteral(R"({"state":{"theme":"light"},"version":0})");
        // The migration gets the old state and its version, 0, and adds enabled = [from 0]. The
        // result is saved back with version 1.
        QTest::newRow("older version is migrated and written back")
            << std::optional<QString>(QStringLiteral(R"({"state":{"theme":"light"},"version":0})")) << true
            << QStringLiteral(R"({"enabled":["from 0"],"installed":["a","b"],"theme":"light"})")
            << QStringLiteral(R"({"state":{"enabled":["from 0"],"theme":"light"},"version":1})");
        // Text that does not parse loads nothing and stays as it was, even when a migration is
        // given.
        QTest::newRow("malformed item") << std::optional<QString>(QStringLiteral(R"({"state":)")) << true
                                        << start << QStringLiteral(R"({"state":)");
    }

    void persistedRecordLoad()
    {
        QFETCH(std::optional<QString>, item);
        QFETCH(bool, withMigration);
        QFETCH(QString, loaded);
        QFETCH(QString, afterLoad);
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath(QStringLiteral("storage.json")));
        if (item)
            QVERIFY(storage.setItem(QStringLiteral("zentora-skills"), *item));
        PersistedRecord::Migrate migrate;
        if (withMigration)
            migrate = [](const QJsonObject& state, int from) {
                QJsonObject out = state;
                out.insert(QStringLiteral("enabled"), QJsonArray{QStringLiteral("from %1").arg(from)});
                return out;
            };
        // Only rows with an older version and no migration expect the warning. The check matches
        // the compact form used in the rows above.
        if (item && !withMigration && item->contains(QLatin1String("\"version\":0")))
            QTest::ignoreMessage(QtWarningMsg,
                                 "State loaded from storage couldn't be migrated since no migrate "
                                 "function was provided");
        PersistedRecord record(storage, QStringLiteral("zentora-skills"), 1, migrate);
        const QJsonObject defaults{
            {QStringLiteral("installed"), QJsonArray{QStringLiteral("a"), QStringLiteral("b")}},
            {QStringLiteral("enabled"), QJsonArray{}},
            {QStringLiteral("theme"), QStringLiteral("dark")}};
        // overlayState lays the loaded members over the defaults. Compact QJsonDocument output
        // orders keys, so the expected text is reparsed to compare in the same form.
        const QJsonObject state = overlayState(defaults, record.load());
        QCOMPARE(QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)),
                 QJsonDocument::fromJson(loaded.toUtf8()).toJson(QJsonDocument::Compact));
        // A missing item reads as empty text, which matches the row where nothing is stored.
        QCOMPARE(storage.getItem(QStringLiteral("zentora-skills")).value_or(QString()), afterLoad);
    }

    void failedWriteIsLoggedAndDropsTheValue()
    {
        DocumentsFixture f;
        // A plain file standing where the folder belongs makes the write fail.
        writeFixture(f.data + QStringLiteral("/zentora"), "a file where the folder belongs");
        QSignalSpy written(&f.documents, &SettingsDocuments::written);
        f.documents.saveDocument(QStringLiteral("library"), 1);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[storage\\] save library failed")));
        f.documents.flushDocument(QStringLiteral("library"));
        // A failed write emits no written signal and drops the pending value instead of keeping it
        // for a retry.
        QCOMPARE(written.count(), 0);
        QVERIFY(!f.documents.hasPending(QStringLiteral("library")));
    }
};

QTEST_GUILESS_MAIN(TestSettingsDocuments)
#include "tst_settingsdocuments.moc"
