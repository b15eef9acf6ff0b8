/*
 * Drives the book store's trash through BookFixture. deleteNode moves a file or folder into
 * .zentora/trash under a millisecond-prefixed name, next to a .meta.json sidecar holding its
 * book-relative path and whether it is a folder. listTrash reads the entries back, newest first,
 * and restoreTrash, purgeTrash and emptyTrash move them back or remove them. The tests also cover
 * open tabs, word totals and status marks around trashing, which entries may not be trashed, and
 * where a restore lands when the recorded path is odd or leaves the book. They also check the word
 * target and progress values. The fixture's now decides the stamp in each entry name.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <QCoro/QCoroTask>

#include <cmath>

#include "support/bookfixture.h"
#include "testsupport.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

class TestTrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trashChapter();
    void folderRoundTrip();
    void restoreRecreatesFolder();
    void restoreOntoExistingDoesNothing();
    void sameMillisecondKeepsBoth();
    void protectedEntries_data();
    void protectedEntries();
    void listingWithoutSidecar();
    void unsafeSidecarStaysInBook();
    void restoresWhereItWas_data();
    void restoresWhereItWas();
    void purgeAndEmpty();
    void statusSurvives();
    void targetWords_data();
    void targetWords();
    void progress_data();
    void progress();
};

namespace {

// Fixed stamp in milliseconds; with f.now = at(T), entry names begin with "1718000000000_".
constexpr qint64 T = 1718000000000;

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace

void TestTrash::trashChapter()
{
    BookFixture f;
    f.now = at(T);
    f.put(u"正文/第1章.md"_s, "saved");
    f.put(u"正文/第2章.md"_s, "two");
    f.load();
    // Opening 第2章 first leaves it as the tab to fall back on once the active 第1章 is trashed.
    f.store->openDoc(f.abs(u"正文/第2章.md"_s));
    f.store->openDoc(f.abs(u"正文/第1章.md"_s));
    // Edits the active document, 第1章, without saving, so deleteNode must write the edits out
    // before moving the file.
    f.store->updateContent(u"unsaved edits"_s);
    QCoro::waitFor(f.store->deleteNode(f.abs(u"正文/第1章.md"_s)));

    QVERIFY(!f.exists(u"正文/第1章.md"_s));
    const QString entry = u".zentora/trash/1718000000000_第1章.md"_s;
    // The text typed since the last auto-save went into the file before it moved.
    QCOMPARE(f.bytes(entry), QByteArray("unsaved edits"));
    QCOMPARE(f.bytes(entry + u".meta.json"_s), u"{\"rel\":\"正文/第1章.md\",\"isDir\":false}"_s.toUtf8());
    const auto& s = f.store->state();
    QCOMPARE(s.openTabs, QStringList{f.abs(u"正文/第2章.md"_s)});
    QCOMPARE(s.activeDoc, f.abs(u"正文/第2章.md"_s));
    QCOMPARE(s.content, u"two"_s);
    QVERIFY(!s.dirty);
    // Word totals count characters here: only "two" remains, giving 3.
    QCOMPARE(s.totalWords, 3);
    QTest::qWait(1000); // no auto-save is left to write the trashed text anywhere
    QVERIFY(!f.exists(u"正文/第1章.md"_s));

    const auto listed = f.store->listTrash();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].name, u"1718000000000_第1章.md"_s);
    QCOMPARE(listed[0].path, f.abs(entry));
    QCOMPARE(listed[0].rel, u"正文/第1章.md"_s);
    QVERIFY(!listed[0].isDir);
    // The restore puts the entry back at its recorded rel, carrying the flushed text.
    QCoro::waitFor(f.store->restoreTrash(listed[0]));
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), QByteArray("unsaved edits"));
}

void TestTrash::folderRoundTrip()
{
    BookFixture f;
    f.now = at(T);
    f.put(u"正文/卷一/第1章.md"_s, "一二三");
    f.put(u"正文/卷一/第2章.md"_s, "四五");
    f.put(u"序.md"_s, "x");
    f.load();
    f.store->openDoc(f.abs(u"正文/卷一/第1章.md"_s));
    f.store->openDoc(f.abs(u"序.md"_s));
    // Trashing a folder closes the tab of a chapter inside it and keeps the tab that lies outside
    // it.
    QCoro::waitFor(f.store->deleteNode(f.abs(u"正文"_s)));
    // Only the "x" of 序.md is still counted; after the restore the total is 3 + 2 + 1 = 6.
    QCOMPARE(f.store->state().totalWords, 1);
    QCOMPARE(f.store->state().openTabs, QStringList{f.abs(u"序.md"_s)});
    QCOMPARE(f.store->state().activeDoc, f.abs(u"序.md"_s));
    const auto listed = f.store->listTrash();
    QCOMPARE(listed.size(), 1);
    QVERIFY(listed[0].isDir);
    QCOMPARE(listed[0].rel, u"正文"_s);
    QCOMPARE(f.bytes(u".zentora/trash/1718000000000_正文.meta.json"_s),
             QByteArray("{\"rel\":\"正文\",\"isDir\":true}"));

    QCoro::waitFor(f.store->restoreTrash(listed[0]));
    QCOMPARE(f.bytes(u"正文/卷一/第2章.md"_s), u"四五"_s.toUtf8());
    QVERIFY(!f.exists(u".zentora/trash/1718000000000_正文.meta.json"_s));
    QVERIFY(f.store->listTrash().isEmpty());
    QCOMPARE(f.store->state().totalWords, 6);
}

void TestTrash::restoreRecreatesFolder()
{
    BookFixture f;
    f.now = at(T);
    f.put(u"正文/第1章.md"_s, "one");
    f.load();
    QCoro::waitFor(f.store->deleteNode(f.abs(u"正文/第1章.md"_s)));
    // Five milliseconds later, so the folder entry is newer and lists first.
    f.now = at(T + 5);
    // 正文 is empty by now, yet the folder is still trashed as an entry of its own.
    QCoro::waitFor(f.store->deleteNode(f.abs(u"正文"_s)));
    const auto listed = f.store->listTrash();
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0].rel, u"正文"_s); // newest first
    // Restoring the older chapter entry has to create 正文 again, because that folder is still in
    // the trash.
    QCoro::waitFor(f.store->restoreTrash(listed[1]));
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), QByteArray("one"));
    QCOMPARE(f.store->state().totalWords, 3);
}

void TestTrash::restoreOntoExistingDoesNothing()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "old");
    f.load();
    QCoro::waitFor(f.store->deleteNode(f.abs(u"第1章.md"_s)));
    // A new file takes the trashed one's place before the restore.
    f.put(u"第1章.md"_s, "new");
    const auto listed = f.store->listTrash();
    // The restore finds its target taken: it leaves the new file, keeps the entry and shows no
    // dialog.
    QCoro::waitFor(f.store->restoreTrash(listed[0]));
    QCOMPARE(f.bytes(u"第1章.md"_s), QByteArray("new"));
    QCOMPARE(f.store->listTrash().size(), 1);
    QVERIFY(f.dialogs->seen().isEmpty());
}

void TestTrash::sameMillisecondKeepsBoth()
{
    BookFixture f;
    f.now = at(T);
    f.put(u"正文/第1章.md"_s, "first");
    f.put(u"外传/第1章.md"_s, "second");
    f.put(u"番外/第1章.md"_s, "third");
    f.load();
    // Three trashings of one name within one millisecond.
    QCoro::waitFor(f.store->deleteNode(f.abs(u"正文/第1章.md"_s)));
    QCoro::waitFor(f.store->deleteNode(f.abs(u"外传/第1章.md"_s)));
    QCoro::waitFor(f.store->deleteNode(f.abs(u"番外/第1章.md"_s)));
    const auto listed = f.store->listTrash();
    QCOMPARE(listed.size(), 3);
    // The stamps run from 000 to 002 instead of clashing, and the newest is listed first.
    QCOMPARE(listed[0].name, u"1718000000002_第1章.md"_s);
    QCOMPARE(listed[2].name, u"1718000000000_第1章.md"_s);
    QCOMPARE(listed[0].rel, u"番外/第1章.md"_s);
    QCOMPARE(listed[1].rel, u"外传/第1章.md"_s);
    QCOMPARE(listed[2].rel, u"正文/第1章.md"_s);
    // Restoring in listed order must return each file to its own folder despite the shared name.
    for (const auto& e : listed)
        QCoro::waitFor(f.store->restoreTrash(e));
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), QByteArray("first"));
    QCOMPARE(f.bytes(u"外传/第1章.md"_s), QByteArray("second"));
    QCOMPARE(f.bytes(u"番外/第1章.md"_s), QByteArray("third"));
    QVERIFY(f.store->listTrash().isEmpty());
}

void TestTrash::protectedEntries_data()
{
    QTest::addColumn<QString>("rel");
    QTest::addColumn<bool>("trashable");
    // Among the program's files only rules.md may be trashed. The program folder, its records, the
    // trash, anything inside the trash and the book root are all refused.
    QTest::newRow("program folder") << u".zentora"_s << false;
    QTest::newRow("project record") << u".zentora/project.json"_s << false;
    QTest::newRow("chats") << u".zentora/chats.json"_s << false;
    QTest::newRow("trash") << u".zentora/trash"_s << false;
    QTest::newRow("inside trash") << u".zentora/trash/1_x.md"_s << false;
    QTest::newRow("rules") << u".zentora/rules.md"_s << true;
    QTest::newRow("book folder itself") << QString() << false;
}

void TestTrash::protectedEntries()
{
    QFETCH(QString, rel);
    QFETCH(bool, trashable);
    BookFixture f;
    f.put(u".zentora/project.json"_s, "{}");
    f.put(u".zentora/chats.json"_s, "{}");
    f.put(u".zentora/rules.md"_s, "rules");
    f.put(u".zentora/trash/1_x.md"_s, "x");
    f.load();
    // An empty rel stands for the book folder itself.
    const QString path = rel.isEmpty() ? f.book : f.abs(rel);
    QCoro::waitFor(f.store->deleteNode(path));
    // A refused delete leaves the path in place, while a trashable one removes it.
    QCOMPARE(!QFileInfo::exists(path), trashable);
    // project.json must outlive every row, including the row that tries to trash .zentora.
    QVERIFY(f.exists(u".zentora/project.json"_s));
}

void TestTrash::listingWithoutSidecar()
{
    BookFixture f;
    // Sets up an entry with no sidecar, a bare folder, an entry whose sidecar is not JSON, and a
    // hidden file.
    f.put(u".zentora/trash/1718000000001_孤.md"_s, "lonely");
    QDir().mkpath(f.abs(u".zentora/trash/1718000000002_目录"_s));
    f.put(u".zentora/trash/1718000000003_坏.md"_s, "bad");
    f.put(u".zentora/trash/1718000000003_坏.md.meta.json"_s, "{not json");
    f.put(u".zentora/trash/.hidden"_s, "");
    f.load();
    const auto listed = f.store->listTrash();
    // Neither the hidden file nor the sidecar counts as an entry, which leaves three, newest stamp
    // first.
    QCOMPARE(listed.size(), 3);
    // With no usable sidecar, rel falls back to the entry's own name and isDir to what is on disk.
    QCOMPARE(listed[0].rel, u"1718000000003_坏.md"_s);
    QCOMPARE(listed[1].rel, u"1718000000002_目录"_s);
    QVERIFY(listed[1].isDir);
    QVERIFY(!listed[2].isDir);
    // With no sidecar, the file goes back to the book's top level under its trash name.
    QCoro::waitFor(f.store->restoreTrash(listed[2]));
    QCOMPARE(f.bytes(u"1718000000001_孤.md"_s), QByteArray("lonely"));
}

void TestTrash::unsafeSidecarStaysInBook()
{
    BookFixture f;
    f.put(u".zentora/trash/1718000000001_x.md"_s, "x");
    // The sidecar's rel climbs above the book.
    f.put(u".zentora/trash/1718000000001_x.md.meta.json"_s, R"({"rel":"../../逃出.md","isDir":false})");
    f.load();
    const auto listed = f.store->listTrash();
    QCOMPARE(listed.size(), 1);
    // The restore ignores that rel and falls back to the top level under the entry name, as it
    // does for a missing sidecar.
    QCoro::waitFor(f.store->restoreTrash(listed[0]));
    QVERIFY(!QFileInfo::exists(f.root.path() + u"/逃出.md"_s));
    QCOMPARE(f.bytes(u"1718000000001_x.md"_s), QByteArray("x"));

    // Entries handed in from elsewhere are not the trash's to delete.
    f.put(u"keep.md"_s, "keep");
    // path lies in the book, outside .zentora/trash, so purgeTrash leaves it alone.
    TrashEntry outside{u"keep.md"_s, f.abs(u"keep.md"_s), u"keep.md"_s, false};
    f.store->purgeTrash(outside);
    QVERIFY(f.exists(u"keep.md"_s));
}

void TestTrash::restoresWhereItWas_data()
{
    QTest::addColumn<QString>("rel");
    QTest::addColumn<QString>("restored"); // relative to the book
    const QString top = u"1718000000001_x.md"_s;
    // A rel is cleaned before use: dot segments, doubled slashes and parents that stay inside the
    // book collapse, and backslashes become slashes, while colons and hidden folders are kept. A
    // rel that leaves the book, is absolute or drive-based, passes through a link out of the book
    // or names the book itself restores to top.
    QTest::newRow("colon in a name") << u"正文/Part 1: Start.md"_s << u"正文/Part 1: Start.md"_s;
    QTest::newRow("dot segment") << u"正文/./第1章.md"_s << u"正文/第1章.md"_s;
    QTest::newRow("doubled slash") << u"正文//第1章.md"_s << u"正文/第1章.md"_s;
    QTest::newRow("parent inside the book") << u"正文/../序.md"_s << u"序.md"_s;
    QTest::newRow("hidden folder") << u".草稿/旧.md"_s << u".草稿/旧.md"_s;
    QTest::newRow("backslashes") << u"正文\\第1章.md"_s << u"正文/第1章.md"_s;
    QTest::newRow("climbing out") << u"../../逃出.md"_s << top;
    QTest::newRow("climbing out midway") << u"正文/../../逃出.md"_s << top;
    QTest::newRow("absolute") << u"/tmp/逃出.md"_s << top;
    QTest::newRow("drive") << u"C:/逃出.md"_s << top;
    QTest::newRow("drive-relative") << u"c:逃出.md"_s << top;
    QTest::newRow("through a link out of the book") << u"外部/逃出.md"_s << top;
    QTest::newRow("the book itself") << u"."_s << top;
}

void TestTrash::restoresWhereItWas()
{
    QFETCH(QString, rel);
    QFETCH(QString, restored);
    BookFixture f;
    const QString outside = f.root.path() + u"/别处"_s;
    QDir().mkpath(outside);
    // 外部 is a symlink inside the book that points to a folder beside it; restoring through it must
    // leave that folder empty.
    QVERIFY(QFile::link(outside, f.abs(u"外部"_s)));
    f.put(u".zentora/trash/1718000000001_x.md"_s, "x");
    // nlohmann::json escapes rel, so backslashes and quotes reach the sidecar exactly as written.
    const QString sidecar = u"{\"rel\":%1,\"isDir\":false}"_s.arg(
        QString::fromStdString(nlohmann::json(rel.toStdString()).dump()));
    f.put(u".zentora/trash/1718000000001_x.md.meta.json"_s, sidecar.toUtf8());
    f.load();
    // Marks the raw rel before the restore, so the final check shows whether the mark follows the
    // cleaned or fallback path.
    f.store->setStatus(rel, u"done"_s);
    const auto listed = f.store->listTrash();
    QCOMPARE(listed.size(), 1);
    QCoro::waitFor(f.store->restoreTrash(listed[0]));
    QCOMPARE(f.bytes(restored), QByteArray("x"));
    QVERIFY(f.store->listTrash().isEmpty());
    QVERIFY(QDir(outside).isEmpty());
    QVERIFY(!QFileInfo::exists(f.root.path() + u"/逃出.md"_s));
    // The mark goes where the entry went.
    QCOMPARE(f.store->state().statusByPath.value(restored), u"done"_s);
}

void TestTrash::purgeAndEmpty()
{
    BookFixture f;
    f.now = at(T);
    f.put(u"a.md"_s, "a");
    f.put(u"b/c.md"_s, "c");
    f.load();
    QCoro::waitFor(f.store->deleteNode(f.abs(u"a.md"_s)));
    QCoro::waitFor(f.store->deleteNode(f.abs(u"b"_s)));
    auto listed = f.store->listTrash();
    QCOMPARE(listed.size(), 2);
    // listed[0] is the folder b here, per the checks below, and purging it removes both its entry
    // and its sidecar.
    f.store->purgeTrash(listed[0]);
    QVERIFY(!f.exists(u".zentora/trash/1718000000000_b"_s));
    QVERIFY(!f.exists(u".zentora/trash/1718000000000_b.meta.json"_s));
    QCOMPARE(f.store->listTrash().size(), 1);
    // Emptying removes the trash folder itself, not just its contents.
    f.store->emptyTrash();
    QVERIFY(!f.exists(u".zentora/trash"_s));
    QVERIFY(f.store->listTrash().isEmpty());
    // The next trashing makes the folder again.
    f.put(u"d.md"_s, "d");
    QCoro::waitFor(f.store->deleteNode(f.abs(u"d.md"_s)));
    QCOMPARE(f.store->listTrash().size(), 1);
}

void TestTrash::statusSurvives()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "one");
    f.load();
    f.store->setStatus(u"第1章.md"_s, u"done"_s);
    QCoro::waitFor(f.store->deleteNode(f.abs(u"第1章.md"_s)));
    // Marks are keyed by rel and stay in place after the chapter is trashed.
    QCOMPARE(f.store->state().statusByPath.value(u"第1章.md"_s), u"done"_s);
    // A new chapter under the trashed one's name shows its mark.
    QVERIFY(QCoro::waitFor(f.store->createFile(QString(), u"第1章"_s)));
    QCOMPARE(f.store->state().statusByPath.value(u"第1章.md"_s), u"done"_s);
}

void TestTrash::targetWords_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("target");
    // setTargetWords truncates fractions and turns negative, NaN and infinite values into 0.
    QTest::newRow("fraction") << 12.7 << qint64(12);
    QTest::newRow("negative") << -5.0 << qint64(0);
    QTest::newRow("not a number") << std::nan("") << qint64(0);
    QTest::newRow("infinite") << HUGE_VAL << qint64(0);
    QTest::newRow("large") << 300000.0 << qint64(300000);
}

void TestTrash::targetWords()
{
    QFETCH(double, value);
    QFETCH(qint64, target);
    BookFixture f;
    f.load();
    f.store->setTargetWords(value);
    QCOMPARE(f.store->state().targetWords, target);
    // After a flush, targetWords is the first key of project.json, indented by two spaces.
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    QVERIFY(f.bytes(u".zentora/project.json"_s)
                .startsWith("{\n  \"targetWords\": " + QByteArray::number(target) + ",\n"));
}

void TestTrash::progress_data()
{
    QTest::addColumn<qint64>("target");
    QTest::addColumn<int>("words");
    QTest::addColumn<double>("percent");
    // 123456 / 300000 × 100 = 41.152; going past the target caps at 100, and a zero target gives
    // 0.
    QTest::newRow("part way") << qint64(300000) << 123456 << 41.152;
    QTest::newRow("beyond") << qint64(100) << 250 << 100.0;
    QTest::newRow("no target") << qint64(0) << 250 << 0.0;
}

void TestTrash::progress()
{
    QFETCH(qint64, target);
    QFETCH(int, words);
    QFETCH(double, percent);
    BookFixture f;
    // A file of words bytes of 'x' counts as words words.
    f.put(u"a.md"_s, QByteArray(words, 'x'));
    f.load();
    f.store->setTargetWords(double(target));
    QCOMPARE(f.store->state().totalWords, words);
    QVERIFY(std::abs(f.store->progressPercent() - percent) < 1e-9);
}

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
