/*
 * Exercises SettingsStore, which hands out one KeyValueStore per JSON file name under a data
 * folder fenced by test permissions. Each test builds permissions and folders in a fresh temporary
 * directory, opens a store by relative name, then drives set, save, reload and the read methods of
 * KeyValueStore. The checks pin down several behaviours. Repeated or differently spelled opens of
 * one name yield the same store pointer, and nothing reaches disk before save. Saved member order
 * survives a new SettingsStore, unreadable files open empty with an error flag, and names that
 * leave the folder are refused.
 */
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "host/settingsstore.h"
#include "testsupport.h"

using Json = nlohmann::ordered_json;

class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    // Returns the file's bytes, or an empty array when it cannot be opened, so a missing file
    // compares as empty instead of aborting the test.
    QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Test mode redirects QStandardPaths to test locations, keeping these tests away from the
    // user's real settings folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void opensOnceAndWritesOnlyWhenSaved()
    {
        QTemporaryDir dir;
        const auto permissions = testPermissions(dir.path());
        const QString data = testFolders(dir.path()).data;
        // The store resolves every name against `data`, the data folder that testFolders derives
        // from the temporary directory.
        SettingsStore settings(*permissions, data);

        auto first = settings.open(QStringLiteral("zentora/library.json"));
        QVERIFY(first);
        // A second open of the same name must return the identical KeyValueStore pointer, not a
        // fresh copy, so changes made through either handle are shared.
        auto again = settings.open(QStringLiteral("zentora/library.json"));
        QVERIFY(again);
        QCOMPARE(again.value(), first.value());
        const QString file = data + QStringLiteral("/zentora/library.json");
        // file() reports the absolute path, which is the data folder joined with the relative
        // name.
        QCOMPARE(first.value()->file(), file);

        KeyValueStore* store = first.value();
        store->set(QStringLiteral("data"), Json{{"workspaces", Json::array()}, {"activeId", nullptr}});
        // set changes only memory; the file appears on disk after save reports success.
        QVERIFY(!QFile::exists(file));
        QVERIFY(store->save());
        QVERIFY(QFile::exists(file));

        // Another run of the program reads what was saved, members in order.
        SettingsStore later(*permissions, data);
        auto reopened = later.open(QStringLiteral("zentora/library.json"));
        QVERIFY(reopened);
        // openError stays clear because the saved file parses as a valid object.
        QVERIFY(!reopened.value()->openError());
        const auto value = reopened.value()->get(QStringLiteral("data"));
        QVERIFY(value);
        // The expected text lists workspaces before activeId, as inserted. Json is ordered_json,
        // which keeps insertion order, and the store must preserve that order through save and
        // load.
        QCOMPARE(QString::fromStdString(value->dump()),
                 QStringLiteral(R"({"workspaces":[],"activeId":null})"));
        QCOMPARE(reopened.value()->keys(), QStringList{QStringLiteral("data")});
    }

    void keyOperations()
    {
        QTemporaryDir dir;
        const auto permissions = testPermissions(dir.path());
        SettingsStore settings(*permissions, testFolders(dir.path()).data);
        // The result of open is dereferenced with value() unchecked, so this test expects any
        // plain relative name to be accepted.
        KeyValueStore* store = settings.open(QStringLiteral("zentora/x.json")).value();
        store->set(QStringLiteral("b"), 1);
        store->set(QStringLiteral("a"), "two");
        // keys lists members in insertion order, so b comes before a even though a sorts first.
        QCOMPARE(store->keys(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
        QCOMPARE(store->length(), 2);
        QVERIFY(store->has(QStringLiteral("a")));
        // remove reports whether the key existed: true the first time, false once it is gone.
        QVERIFY(store->remove(QStringLiteral("a")));
        QVERIFY(!store->remove(QStringLiteral("a")));
        QVERIFY(!store->get(QStringLiteral("a")));
        // This save writes only b, which becomes the state that reload returns to after c is set
        // in memory.
        QVERIFY(store->save());
        store->set(QStringLiteral("c"), true);
        store->reload(); // drops the unsaved change
        QCOMPARE(store->keys(), QStringList{QStringLiteral("b")});
        store->clear();
        QCOMPARE(store->length(), 0);
    }

    // Each row is file content that must not load as a settings object: truncated JSON, non-text
    // bytes, invalid UTF-8 inside a string, top-level values that are not objects, and an empty
    // file.
    void damagedFileStartsEmptyAndIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("malformed") << QByteArray("{\"data\": {\"workspaces\": [");
        // The explicit length keeps the leading zero byte, which would otherwise end the literal
        // at once and leave an empty array.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x89PNG\r\n\x1a\n", 12);
        QTest::newRow("bad utf-8 in a string") << QByteArray("{\"data\": \"\xff\xfe\"}");
        QTest::newRow("array") << QByteArray(R"([1, 2, 3])");
        QTest::newRow("string") << QByteArray(R"("data")");
        QTest::newRow("empty") << QByteArray();
    }

    void damagedFileStartsEmptyAndIsReplaced()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const auto permissions = testPermissions(dir.path());
        const QString data = testFolders(dir.path()).data;
        const QString file = data + QStringLiteral("/zentora/library.json");
        // writeFixture places the damaged bytes at exactly the path the store will load.
        writeFixture(file, bytes);

        SettingsStore settings(*permissions, data);
        auto opened = settings.open(QStringLiteral("zentora/library.json"));
        QVERIFY(opened);
        KeyValueStore* store = opened.value();
        // open still succeeds; the damage shows only through openError, and the store starts with
        // no keys.
        QVERIFY(store->openError());
        QCOMPARE(store->length(), 0);

        store->set(QStringLiteral("data"), Json{{"activeId", "w1"}});
        QVERIFY(store->save());
        // simplified collapses whitespace, so the check covers content and member order but not
        // the indentation the store writes. It also proves the damaged bytes were fully replaced.
        QCOMPARE(readAll(file).simplified(), QByteArray(R"({ "data": { "activeId": "w1" } })"));
        // After a good save, reloading reads the new file and clears the error flag.
        store->reload();
        QVERIFY(!store->openError());
    }

    // Names that must be refused: parent steps in either separator style, an absolute path, and
    // empty or dot-only names that resolve to the folder itself. Any spelling that lands in the
    // fenced storage subfolder is refused as well.
    void refusesNamesOutsideItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent step") << QStringLiteral("zentora/../../escape.json");
        QTest::newRow("backslash parent step") << QStringLiteral("zentora\\..\\..\\escape.json");
        QTest::newRow("absolute") << QStringLiteral("/tmp/escape.json");
        QTest::newRow("empty") << QString();
        QTest::newRow("only a dot step") << QStringLiteral("./");
        QTest::newRow("into the fenced folder") << QStringLiteral("storage/x.json");
        QTest::newRow("into the fenced folder with a dot step") << QStringLiteral("./storage/x.json");
        QTest::newRow("into the fenced folder with a doubled separator")
            << QStringLiteral(".//storage//x.json");
    }

    void refusesNamesOutsideItsFolder()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const auto permissions = testPermissions(dir.path());
        SettingsStore settings(*permissions, testFolders(dir.path()).data);
        // A refused name makes the result of open false instead of yielding a store.
        QVERIFY(!settings.open(name));
    }

    // Alternate spellings of zentora/library.json: dot steps, doubled separators and backslashes
    // must all normalize to the same relative name.
    void spellingsShareOneStore_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("dot step") << QStringLiteral("./zentora/library.json");
        QTest::newRow("doubled separator") << QStringLiteral("zentora//library.json");
        QTest::newRow("backslashes and a dot step") << QStringLiteral("zentora\\.\\library.json");
    }

    void spellingsShareOneStore()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const auto permissions = testPermissions(dir.path());
        const QString data = testFolders(dir.path()).data;
        SettingsStore settings(*permissions, data);
        auto plain = settings.open(QStringLiteral("zentora/library.json"));
        QVERIFY(plain);
        auto other = settings.open(name);
        // On failure the text from error() is printed to show why the spelling was refused.
        QVERIFY2(other, qPrintable(other.error()));
        // Sharing the plain spelling's pointer and reporting the forward-slash path prove that the
        // name was normalized before lookup.
        QCOMPARE(other.value(), plain.value());
        QCOMPARE(other.value()->file(), data + QStringLiteral("/zentora/library.json"));
    }

    void saveFailureIsReported()
    {
        QTemporaryDir dir;
        const auto permissions = testPermissions(dir.path());
        const QString data = testFolders(dir.path()).data;
        // A file where the store's folder should be.
        writeFixture(data + QStringLiteral("/zentora"), "not a folder");
        SettingsStore settings(*permissions, data);
        // open is expected to succeed even though the folder cannot exist; the fault must surface
        // only when saving.
        KeyValueStore* store = settings.open(QStringLiteral("zentora/library.json")).value();
        store->set(QStringLiteral("data"), 1);
        const Status saved = store->save();
        QVERIFY(!saved);
        // A failed Status carries a non-empty error text for the caller to show.
        QVERIFY(!saved.error().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
