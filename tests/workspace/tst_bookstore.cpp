/*
 * Tests BookStore over real temporary books: loading and counting chapters, the project record and
 * its damaged or legacy forms, typing, saving and auto-save, tabs, file and folder creation and
 * renaming, edits by the assistant, encodings and read-only files, and interface state. A
 * BookFixture builds the book, queues dialog answers and sets the clock; the test then drives the
 * store and checks state() against the bytes on disk. Asynchronous calls return QCoro tasks that
 * the test awaits with QCoro::waitFor, and timed work is awaited with QTRY_*. Many tests depend on
 * call order, for example opening a chapter before typing into it.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>

#include <QCoro/QCoroTask>

#include "support/bookfixture.h"
#include "testsupport.h"
#include "workspace/legacybook.h"
#include "workspace/paths.h"

using namespace Qt::StringLiterals;

// Lets TextForm serve as a QTest data column type.
Q_DECLARE_METATYPE(TextForm)

namespace {

QByteArray u8(const QString& s)
{
    return s.toUtf8();
}

QByteArray gb18030(const QString& s)
{
    // Encodes through Qt's GB18030 codec to build fixture files in a non-UTF-8 form.
    QStringEncoder encoder("GB18030");
    return encoder.encode(s);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // An unreadable or missing file yields empty bytes, which tests compare against.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below `folder` with its bytes, by path relative to it.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden is included so the program's own folder under the book is part of the snapshot.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A file that cannot be opened is recorded as "?", so it still differs from any real
        // content.
        files.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
    }
    return files;
}

} // namespace

class TestBookStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadRestoresTabs_data();
    void loadRestoresTabs();
    void damagedRecordMeansDefaults_data();
    void damagedRecordMeansDefaults();
    void loadCountsChapters();
    void laterLoadWins();
    void legacyRecordIsConverted();
    void legacyConversionReplacesNothing();
    void legacyConversionRunsTwiceAlike();
    void wordsTodayFollowsTyping();
    void wordsTodayRestartsOnNewUtcDay();
    void autoSaveWritesOnceAfterPause();
    void projectRecordFollowsChanges();
    void tabOutsideBook();
    void linksOutOfTheBook();
    void flushSaveWritesNow();
    void failedSaveKeepsText();
    void flushNowWritesPending();
    void openDocShowsCachedText();
    void closingTabs();
    void createFile_data();
    void createFile();
    void createFolderAndExisting();
    void renameFile_data();
    void renameFile();
    void renameFolderCarriesRecords();
    void renameRefused();
    void applyDocEdit_data();
    void applyDocEdit();
    void applyDocEditKeepsUnsavedCount();
    void refreshKeepsCachedTexts();
    void gb18030ConvertsOnFirstSave();
    void gb18030Declined();
    void flushSaveWaitsForTheAnswer();
    void unreadableFilesAreReadOnly_data();
    void unreadableFilesAreReadOnly();
    void selectionEdits();
    void aiTyping();
    void interfaceState();
};

void TestBookStore::loadRestoresTabs_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("active");

    QTest::newRow("all present")
        << u"{\"openTabs\":[\"正文/第1章.md\",\"正文/第2章.md\"],\"activeRel\":\"正文/第1章.md\"}"_s
        << QStringList{u"正文/第1章.md"_s, u"正文/第2章.md"_s} << u"正文/第1章.md"_s;
    // The missing tab is dropped. The active tab is missing too, so the last kept tab becomes
    // active.
    QTest::newRow("gone tab dropped, active gone: last kept")
        << u"{\"openTabs\":[\"正文/第1章.md\",\"正文/无.md\",\"正文/第2章.md\"],\"activeRel\":\"正文/无.md\"}"_s
        << QStringList{u"正文/第1章.md"_s, u"正文/第2章.md"_s} << u"正文/第2章.md"_s;
    // A .txt tab is not restored; only markdown files are.
    QTest::newRow("txt tab not restored")
        << u"{\"openTabs\":[\"笔记.txt\",\"正文/第1章.md\"],\"activeRel\":\"笔记.txt\"}"_s
        << QStringList{u"正文/第1章.md"_s} << u"正文/第1章.md"_s;
    // The rules file under the program's folder is restored like any markdown file; with a null
    // active entry the one tab becomes active.
    QTest::newRow("rules file is a markdown file")
        << u"{\"openTabs\":[\".zentora/rules.md\"],\"activeRel\":null}"_s
        << QStringList{u".zentora/rules.md"_s} << u".zentora/rules.md"_s;
    QTest::newRow("none") << u"{\"openTabs\":[],\"activeRel\":null}"_s << QStringList{} << QString();
}

void TestBookStore::loadRestoresTabs()
{
    QFETCH(QString, record);
    QFETCH(QStringList, tabs);
    QFETCH(QString, active);
    BookFixture f;
    f.put(u"正文/第1章.md"_s, u8(u"第一章 开端\n他来了。"_s));
    f.put(u"正文/第2章.md"_s, "two");
    f.put(u"笔记.txt"_s, "notes");
    f.put(u".zentora/rules.md"_s, "rules");
    f.put(u".zentora/project.json"_s, u8(record));
    f.load();

    const auto& s = f.store->state();
    QStringList expected;
    for (const auto& t : tabs)
        expected.append(f.abs(t));
    QCOMPARE(s.openTabs, expected);
    QCOMPARE(s.activeDoc, active.isEmpty() ? QString() : f.abs(active));
    // The active document's content equals the file's bytes, so loading reads the active chapter
    // at once.
    QCOMPARE(s.content, active.isEmpty() ? QString() : QString::fromUtf8(f.bytes(active)));
    QVERIFY(!s.dirty);
}

void TestBookStore::damagedRecordMeansDefaults_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("malformed") << QByteArray("{\"targetWords\": 5,,}");
    QTest::newRow("truncated") << QByteArray("{\"targetWords\": 5, \"statusByPath\": {\"a.md\": \"do");
    // The explicit length 12 keeps the NUL byte and the bytes after it.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01\x89PNG\r\n\x1a\n", 12);
    QTest::newRow("array") << QByteArray("[1,2,3]");
    // Every field has the wrong JSON type; each must fall back to its default and not break the
    // load.
    QTest::newRow("wrong types") << QByteArray(
        R"({"targetWords":"many","statusByPath":[1],"expanded":"x","openTabs":{"a":1},"activeRel":5,"wordsToday":"9","today":7})");
}

void TestBookStore::damagedRecordMeansDefaults()
{
    QFETCH(QByteArray, record);
    BookFixture f;
    f.put(u"第1章.md"_s, "abc");
    if (!record.isEmpty())
        f.put(u".zentora/project.json"_s, record);
    f.load();
    const auto& s = f.store->state();
    QCOMPARE(s.workspacePath, f.book);
    QCOMPARE(s.bookTitle, u"长夜"_s);
    QCOMPARE(s.targetWords, 0);
    QVERIFY(s.statusByPath.isEmpty());
    QVERIFY(s.openTabs.isEmpty());
    QCOMPARE(s.wordsToday, 0);
    // The count is one per non-space character, so "abc" counts 3.
    QCOMPARE(s.totalWords, 3);

    // The next write replaces the damaged record with a sound one.
    f.store->setStatus(u"第1章.md"_s, u"done"_s);
    // The write is scheduled, not immediate, so QTRY waits for it. The parse check proves the
    // damaged record was replaced by a sound one.
    QTRY_VERIFY(f.bytes(u".zentora/project.json"_s).contains("\"done\""));
    QVERIFY(parseProjectRecord(f.bytes(u".zentora/project.json"_s)).has_value());
}

void TestBookStore::loadCountsChapters()
{
    BookFixture f;
    f.put(u"正文/第1章.md"_s, u8(u"第一章 开端\n他来了。"_s));
    f.put(u"正文/第2章.MD"_s, u8(u"😀 x"_s));
    f.put(u"笔记.txt"_s, "not counted");
    f.put(u".zentora/rules.md"_s, "not a chapter");
    // Seven folders deep, beyond how far the load looks for chapters, so this file is not counted.
    f.put(u"1/2/3/4/5/6/7/deep.md"_s, "too deep");
    f.load();
    const auto& s = f.store->state();
    // 9 for the first chapter (第一章 3, 开端 2, 他来了。 4, spaces not counted) and 3 for the upper-case
    // .MD chapter.
    QCOMPARE(s.totalWords, 9 + 3);
    QCOMPARE(s.wordsByPath.size(), 2);
    QCOMPARE(s.wordsByPath.value(f.abs(u"正文/第1章.md"_s)), 9);
    QCOMPARE(f.store->cachedText(f.abs(u"正文/第2章.MD"_s)), u"😀 x"_s);
    // Only chapters are cached at load; the .txt note is not.
    QVERIFY(!f.store->isCached(f.abs(u"笔记.txt"_s)));
    // The rules file appears in the tree though it is not counted as a chapter.
    QVERIFY(findEntry(s.tree, f.abs(u".zentora/rules.md"_s)));
}

void TestBookStore::laterLoadWins()
{
    BookFixture f;
    const QString other = f.root.path() + u"/书库/晨光"_s;
    writeFixture(other + u"/甲.md"_s, "aaaa");
    f.put(u"乙.md"_s, "bb");
    // Both loads start before either finishes; the later book must stay.
    auto first = f.store->loadWorkspace(f.book);
    auto second = f.store->loadWorkspace(other);
    QVERIFY(QCoro::waitFor(std::move(first)).ok());
    QVERIFY(QCoro::waitFor(std::move(second)).ok());
    // Gives any late result of the first load time to arrive, so the check proves it was thrown
    // away.
    QTest::qWait(50);
    const auto& s = f.store->state();
    QCOMPARE(s.workspacePath, other);
    QCOMPARE(s.totalWords, 4);
    QVERIFY(findEntry(s.tree, other + u"/甲.md"_s));
    QVERIFY(!findEntry(s.tree, f.abs(u"乙.md"_s)));
}

void TestBookStore::legacyRecordIsConverted()
{
    BookFixture f;
    // The old record held the whole book as nodes, with text, statuses and chats inside it. The
    // load turns it into files and folders.
    const QByteArray legacy = u8(uR"({
  "book": {"title": "旧书", "goalWords": 50000},
  "nodes": [
    {"id": "v1", "name": "第一卷", "kind": "volume", "status": "revising"},
    {"id": "c1", "parentId": "v1", "name": "第1章", "kind": "chapter", "content": "他来了。", "status": "done"},
    {"id": "c2", "parentId": "v1", "name": "a/b?", "kind": "chapter", "content": "x", "status": "draft"},
    {"id": "c3", "name": "笔记.txt", "kind": "note", "content": "n"},
    {"id": "c4", "parentId": "gone", "name": "...", "kind": "chapter"},
    {"id": "t1", "name": "废稿", "kind": "chapter", "content": "old", "trashed": true},
    {"id": "f2", "parentId": "t1", "name": "孤儿", "kind": "folder"}
  ],
  "sessions": [{"id": "s1", "title": "对话", "messages": []}]
})"_s);
    f.put(u".zentora/project.json"_s, legacy);
    f.load();

    // A chapter becomes a .md file under its volume's folder.
    QCOMPARE(f.bytes(u"第一卷/第1章.md"_s), u8(u"他来了。"_s));
    // The slash and the question mark are replaced by underscores.
    QCOMPARE(f.bytes(u"第一卷/a_b_.md"_s), QByteArray("x"));
    QCOMPARE(f.bytes(u"笔记.txt"_s), QByteArray("n"));
    // A name made only of dots becomes the default 无题.md, and a node whose parent is missing goes
    // to the top of the book.
    QVERIFY(f.exists(u"无题.md"_s));
    // The trashed node is not written, and its child folder lands at the top of the book.
    QVERIFY(QFileInfo(f.abs(u"孤儿"_s)).isDir());
    QVERIFY(!f.exists(u"废稿.md"_s));
    // Sessions move to their own file, written as indented JSON.
    QCOMPARE(f.bytes(u".zentora/chats.json"_s), u8(u"{\n  \"sessions\": [\n    {\n      \"id\": \"s1\",\n    "
                                                   u"  \"title\": \"对话\",\n      \"messages\": []\n"
                                                   u"    }\n  ]\n}"_s));

    const auto& s = f.store->state();
    QCOMPARE(s.targetWords, 50000);
    // The draft status of a_b_.md is not kept in the map; only the revising volume and the done
    // chapter are.
    QCOMPARE(s.statusByPath.keys(), (QStringList{u"第一卷"_s, u"第一卷/第1章.md"_s}));
    QCOMPARE(s.statusByPath.value(u"第一卷/第1章.md"_s), u"done"_s);
    // 4 for 他来了。, 1 for x, 0 for the empty 无题.md; the note is not counted.
    QCOMPARE(s.totalWords, 4 + 1 + 0);
    const auto record = parseProjectRecord(f.bytes(u".zentora/project.json"_s));
    QVERIFY(record);
    QCOMPARE(record->today, u"2026-03-14"_s);
    QCOMPARE(record->targetWords, 50000);

    // The next load finds an ordinary book.
    BookFixture again;
    again.book = f.book;
    again.load();
    QCOMPARE(again.store->state().targetWords, 50000);
    QCOMPARE(again.store->state().statusByPath, s.statusByPath);
}

void TestBookStore::legacyConversionReplacesNothing()
{
    BookFixture f;
    f.put(u"第一卷/第1章.md"_s, u8(u"作者后来写的"_s));
    // Both 第1章 and 第1章 (2) are taken, so the record's two chapters become (3) and (4).
    f.put(u"第一卷/第1章 (2).md"_s, u8(u"也是作者的"_s));
    // A file sits where the record has a folder, so the folder goes to 设定 (2).
    f.put(u"设定"_s, "a file where the record has a folder");
    f.put(u".zentora/chats.json"_s,
          R"({"sessions":[{"id":"s1","title":"已有"},{"id":"s0","title":"更早"}]})");
    f.put(u".zentora/project.json"_s, u8(uR"({
  "nodes": [
    {"id": "v1", "name": "第一卷", "kind": "volume"},
    {"id": "c1", "parentId": "v1", "name": "第1章", "kind": "chapter", "content": "旧一", "status": "done"},
    {"id": "c2", "parentId": "v1", "name": "第1章", "kind": "chapter", "content": "旧二", "status": "revising"},
    {"id": "v2", "name": "设定", "kind": "folder"},
    {"id": "c3", "parentId": "v2", "name": "人物", "kind": "note", "content": "人"}
  ],
  "sessions": [{"id": "s1", "title": "旧的同号对话"}, {"id": "s2", "title": "旧对话"}]
})"_s));
    f.load();

    // The author's files stay; the record's items take the next free names.
    QCOMPARE(f.bytes(u"第一卷/第1章.md"_s), u8(u"作者后来写的"_s));
    QCOMPARE(f.bytes(u"第一卷/第1章 (2).md"_s), u8(u"也是作者的"_s));
    QCOMPARE(f.bytes(u"第一卷/第1章 (3).md"_s), u8(u"旧一"_s));
    QCOMPARE(f.bytes(u"第一卷/第1章 (4).md"_s), u8(u"旧二"_s));
    QCOMPARE(f.bytes(u"设定"_s), QByteArray("a file where the record has a folder"));
    QCOMPARE(f.bytes(u"设定 (2)/人物.md"_s), u8(u"人"_s));
    const auto& s = f.store->state();
    QCOMPARE(s.statusByPath.value(u"第一卷/第1章 (3).md"_s), u"done"_s);
    // The statuses follow the items to their new names.
    QCOMPARE(s.statusByPath.value(u"第一卷/第1章 (4).md"_s), u"revising"_s);
    // The conversations already there stay; only the one it lacks is added.
    QCOMPARE(f.bytes(u".zentora/chats.json"_s), u8(uR"({
  "sessions": [
    {
      "id": "s1",
      "title": "已有"
    },
    {
      "id": "s0",
      "title": "更早"
    },
    {
      "id": "s2",
      "title": "旧对话"
    }
  ]
})"_s));
}

void TestBookStore::legacyConversionRunsTwiceAlike()
{
    // Rewriting the record may fail, so the next load converts the same record
    // again: it must find its own work and change nothing.
    BookFixture f;
    const QByteArray legacy = u8(uR"({
  "book": {"goalWords": 100},
  "nodes": [
    {"id": "v1", "name": "卷", "kind": "volume"},
    {"id": "v2", "name": "卷", "kind": "volume"},
    {"id": "c1", "parentId": "v1", "name": "章", "kind": "chapter", "content": "一"},
    {"id": "c2", "parentId": "v2", "name": "章", "kind": "chapter", "content": "二"},
    {"id": "c3", "name": "同", "kind": "chapter", "content": "同样"},
    {"id": "c4", "name": "同", "kind": "chapter", "content": "同样"},
    {"id": "c5", "name": "空", "kind": "chapter"}
  ],
  "sessions": [{"id": "s1", "messages": []}, {"title": "无号"}]
})"_s);
    // Called directly, without rewriting the record, so the second call sees the same legacy input
    // as the first.
    const auto first = convertLegacyNodes(*f.files, f.book, legacy, u"2026-03-14"_s);
    QVERIFY(first);
    const auto once = snapshot(f.book);
    QCOMPARE(once.value(u"卷/章.md"_s), u8(u"一"_s));
    // Two volumes with the same name: the second goes to 卷 (2), and the same happens for two
    // chapters named 同.
    QCOMPARE(once.value(u"卷 (2)/章.md"_s), u8(u"二"_s));
    QCOMPARE(once.value(u"同.md"_s), u8(u"同样"_s));
    QCOMPARE(once.value(u"同 (2).md"_s), u8(u"同样"_s));
    QVERIFY(once.contains(u"空.md"_s));

    const auto second = convertLegacyNodes(*f.files, f.book, legacy, u"2026-03-14"_s);
    QVERIFY(second);
    // The second run finds what the first made and changes no file or status.
    QCOMPARE(snapshot(f.book), once);
    QCOMPARE(second->statusByPath, first->statusByPath);

    // Text the author wrote since the first run is never replaced.
    f.put(u"卷/章.md"_s, u8(u"改过"_s));
    QVERIFY(convertLegacyNodes(*f.files, f.book, legacy, u"2026-03-14"_s));
    QCOMPARE(f.bytes(u"卷/章.md"_s), u8(u"改过"_s));
}

void TestBookStore::wordsTodayFollowsTyping()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "");
    f.put(u".zentora/project.json"_s, R"({"wordsToday": 100, "today": "2026-03-13"})");
    f.load();
    // The record's count is for another day, so it resets to 0.
    QCOMPARE(f.store->state().wordsToday, 0); // an earlier day's count

    f.store->openDoc(f.abs(u"第1章.md"_s));
    // Today's count adds only growth: 0→10 adds 10, 10→6 adds nothing, 6→10 adds 4, giving 14,
    // while the chapter itself counts 10.
    f.store->updateContent(u"一二三四五六七八九十"_s);
    f.store->updateContent(u"一二三四五六"_s);
    f.store->updateContent(u"一二三四五六甲乙丙丁"_s);
    QCOMPARE(f.store->state().wordsToday, 14);
    QCOMPARE(f.store->state().totalWords, 10);
    QCOMPARE(f.store->state().wordsByPath.value(f.abs(u"第1章.md"_s)), 10);

    // Counting by difference matches a full count across awkward edits.
    const QStringList edits{u"  \u3000 甲😀乙\n"_s, u"甲😀乙"_s, u"甲"_s + QChar(0xD83D), u"x\t y"_s,
                            QString()};
    for (const auto& e : edits) {
        f.store->updateContent(e);
        QCOMPARE(f.store->state().wordsByPath.value(f.abs(u"第1章.md"_s)), countWords(e));
    }
    // The save is flushed so the reload below reads the same day's count from the record.
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());

    // The same day's count survives reopening.
    BookFixture again;
    again.book = f.book;
    again.load();
    QCOMPARE(again.store->state().wordsToday, f.store->state().wordsToday);
}

void TestBookStore::wordsTodayRestartsOnNewUtcDay()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "");
    f.now = QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59), Qt::UTC);
    f.load();
    f.store->openDoc(f.abs(u"第1章.md"_s));
    f.store->updateContent(u"一二三"_s);
    QCOMPARE(f.store->state().wordsToday, 3);
    QCOMPARE(f.store->state().today, u"2026-03-14"_s);
    // 08:00 in China is midnight UTC: the day changes there, not at local midnight.
    f.now = QDateTime(QDate(2026, 3, 15), QTime(0, 0, 1), Qt::UTC).toOffsetFromUtc(8 * 3600);
    f.store->updateContent(u"一二三四五"_s);
    QCOMPARE(f.store->state().today, u"2026-03-15"_s);
    QCOMPARE(f.store->state().wordsToday, 2);
}

void TestBookStore::autoSaveWritesOnceAfterPause()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "old");
    f.load();
    f.store->openDoc(f.abs(u"第1章.md"_s));
    f.store->updateContent(u"a"_s);
    f.store->updateContent(u"ab"_s);
    f.store->updateContent(u"abc"_s);
    QVERIFY(f.store->state().dirty);
    // Three quick edits are not written at once; the auto-save waits for a pause.
    QCOMPARE(f.bytes(u"第1章.md"_s), QByteArray("old"));
    // After the pause the last text is written, once, and the cache holds it.
    QTRY_COMPARE(f.bytes(u"第1章.md"_s), QByteArray("abc"));
    QVERIFY(!f.store->state().dirty);
    QCOMPARE(f.store->cachedText(f.abs(u"第1章.md"_s)), u"abc"_s);
    // The save schedules the project record.
    QTRY_VERIFY(f.bytes(u".zentora/project.json"_s).contains("\"第1章.md\""));
}

void TestBookStore::projectRecordFollowsChanges()
{
    BookFixture f;
    f.put(u"正文/卷一/第1章.md"_s, "abc");
    f.put(u"序.md"_s, "x");
    f.load();
    f.store->setTargetWords(300000);
    f.store->setStatus(u"正文/卷一/第1章.md"_s, u"revising"_s);
    f.store->setStatus(u"序.md"_s, u"draft"_s);
    // __root__ is the key for the top of the book.
    f.store->toggleExpand(u"__root__"_s);
    f.store->openDoc(f.abs(u"序.md"_s));
    // Opening a chapter expands its parent folders, which is why 正文/卷一 is true in the record. 正文
    // is then set false by hand.
    f.store->openDoc(f.abs(u"正文/卷一/第1章.md"_s));
    // abc→abcd adds 1, the wordsToday of the record.
    f.store->updateContent(u"abcd"_s);
    f.store->setExpanded(u"正文"_s, false);
    // Interface state is not part of the record.
    f.store->toggleSidebar();
    f.store->setPanelSize(u"sidebar"_s, 300);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    // Keys come out in a fixed order, and paths are relative to the book.
    QCOMPARE(QString::fromUtf8(f.bytes(u".zentora/project.json"_s)), uR"({
  "targetWords": 300000,
  "statusByPath": {
    "正文/卷一/第1章.md": "revising",
    "序.md": "draft"
  },
  "expanded": {
    "__root__": true,
    "正文": false,
    "正文/卷一": true
  },
  "openTabs": [
    "序.md",
    "正文/卷一/第1章.md"
  ],
  "activeRel": "正文/卷一/第1章.md",
  "wordsToday": 1,
  "today": "2026-03-14"
})"_s);
}

void TestBookStore::tabOutsideBook()
{
    BookFixture f;
    f.put(u"a.md"_s, "a");
    const QString outside = f.root.path() + u"/别处/x.md"_s;
    writeFixture(outside, "x");
    f.put(u".zentora/project.json"_s, u8(uR"({"openTabs":["a.md","%1"],"activeRel":"%1"})"_s.arg(outside)));
    f.load();
    // A tab outside the book is neither restored nor opened.
    QCOMPARE(f.store->state().openTabs, QStringList{f.abs(u"a.md"_s)});
    QCOMPARE(f.store->state().activeDoc, f.abs(u"a.md"_s));
    // Both requests on a path outside the book are ignored: the active document stays and no
    // typing begins.
    f.store->openDoc(outside);
    f.store->beginAiTyping(outside, u"x"_s);
    QCOMPARE(f.store->state().activeDoc, f.abs(u"a.md"_s));
    QVERIFY(!f.store->state().aiTyping);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    const auto record = parseProjectRecord(f.bytes(u".zentora/project.json"_s));
    QVERIFY(record);
    QCOMPARE(record->openTabs, QStringList{u"a.md"_s});
    f.store->closeAll();
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    // With nothing open the active entry is written as null.
    QVERIFY(f.bytes(u".zentora/project.json"_s).contains("\"activeRel\": null"));
}

void TestBookStore::linksOutOfTheBook()
{
    BookFixture f;
    const QString outside = f.root.path() + u"/别处"_s;
    writeFixture(outside + u"/secret.md"_s, "outside text");
    f.put(u"a.md"_s, "a");
    // One link points to a file outside the book and one to a folder outside it.
    QVERIFY(QFile::link(outside + u"/secret.md"_s, f.abs(u"link.md"_s)));
    QVERIFY(QFile::link(outside, f.abs(u"外部"_s)));
    f.put(u".zentora/project.json"_s,
          R"({"openTabs":["a.md","link.md","外部/secret.md"],"activeRel":"link.md"})");
    f.load();
    // The links are listed like any entry, but their tabs are not restored.
    QVERIFY(findEntry(f.store->state().tree, f.abs(u"link.md"_s)));
    QCOMPARE(f.store->state().openTabs, QStringList{f.abs(u"a.md"_s)});
    QCOMPARE(f.store->state().activeDoc, f.abs(u"a.md"_s));

    // Neither opened by the author nor by the assistant's typing, nor written by it.
    for (const QString& rel : {u"link.md"_s, u"外部/secret.md"_s}) {
        f.store->openDoc(f.abs(rel));
        f.store->beginAiTyping(f.abs(rel), u"AI"_s);
        QCOMPARE(f.store->state().activeDoc, f.abs(u"a.md"_s));
        QVERIFY(!f.store->state().aiTyping);
        // Edits by the assistant through a link are refused with the same out-of-bounds message as
        // any path outside the book.
        QCOMPARE(QCoro::waitFor(f.store->applyDocEdit(f.abs(rel), u"AI"_s)).error(),
                 u"越权路径：AI 只能编辑当前书稿文件夹内的 .md 文件"_s);
    }
    // Keeping only a link's tab is ignored, so the active document stays.
    f.store->closeOthers(f.abs(u"link.md"_s));
    QCOMPARE(f.store->state().activeDoc, f.abs(u"a.md"_s));

    // An open document replaced by a link is not saved through it.
    f.store->updateContent(u"typed"_s);
    QVERIFY(QFile::remove(f.abs(u"a.md"_s)));
    // The open chapter's file is swapped for a link. Saving through it would write outside the
    // book, so the save fails and the outside file keeps its bytes.
    QVERIFY(QFile::link(outside + u"/secret.md"_s, f.abs(u"a.md"_s)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[bookStore\\] save doc failed"_s));
    QVERIFY(!QCoro::waitFor(f.store->flushSave()).ok());
    QCOMPARE(fileBytes(outside + u"/secret.md"_s), QByteArray("outside text"));
    // The text stays dirty, so nothing typed is lost.
    QVERIFY(f.store->state().dirty);
}

void TestBookStore::flushSaveWritesNow()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "old");
    f.load();
    f.store->openDoc(f.abs(u"第1章.md"_s));
    f.store->updateContent(u"新的文字"_s);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    QCOMPARE(f.bytes(u"第1章.md"_s), u8(u"新的文字"_s));
    QVERIFY(!f.store->state().dirty);
    QVERIFY(f.exists(u".zentora/project.json"_s));
}

void TestBookStore::failedSaveKeepsText()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "old");
    f.put(u"第2章.md"_s, "two");
    f.load();
    f.store->openDoc(f.abs(u"第2章.md"_s));
    f.store->openDoc(f.abs(u"第1章.md"_s));
    f.store->updateContent(u"unsaved"_s);
    // The chapter's place is taken by a folder: every write to it fails.
    QVERIFY(QFile::remove(f.abs(u"第1章.md"_s)));
    // A folder with content at the chapter's path makes every write to it fail.
    QVERIFY(QDir().mkpath(f.abs(u"第1章.md/x"_s)));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[bookStore\\] save doc failed"_s));
    QTest::qWait(1000); // let the auto-save run and fail
    QVERIFY(f.store->state().dirty);

    // Each call below tries to save first and logs one more warning, so every step registers its
    // expected message beforehand.
    const auto failed = [&] { QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"save doc failed"_s)); };
    failed();
    QVERIFY(!QCoro::waitFor(f.store->flushSave()).ok());
    failed();
    f.store->openDoc(f.abs(u"第2章.md"_s)); // refused: switching would drop the text
    failed();
    // Closing the tab, closing all, and loading another book are all refused while the text cannot
    // be saved.
    QCoro::waitFor(f.store->closeTab(f.abs(u"第1章.md"_s)));
    failed();
    f.store->closeAll();
    failed();
    QVERIFY(!QCoro::waitFor(f.store->loadWorkspace(f.root.path())).ok());
    const auto& s = f.store->state();
    // The book, active tab, both tabs and typed text all survive the refused steps.
    QCOMPARE(s.workspacePath, f.book);
    QCOMPARE(s.activeDoc, f.abs(u"第1章.md"_s));
    QCOMPARE(s.openTabs.size(), 2);
    QCOMPARE(s.content, u"unsaved"_s);
    QVERIFY(s.dirty);

    // Once the place is free again the text reaches the disk.
    QVERIFY(QDir(f.abs(u"第1章.md"_s)).removeRecursively());
    // Once the path is free, the same flush succeeds and writes the kept text.
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    QCOMPARE(f.bytes(u"第1章.md"_s), QByteArray("unsaved"));
}

void TestBookStore::flushNowWritesPending()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "old");
    f.load();
    f.store->openDoc(f.abs(u"第1章.md"_s));
    f.store->updateContent(u"typed just before closing"_s);
    f.store->setStatus(u"第1章.md"_s, u"done"_s);
    // The synchronous flush writes both the chapter and the record before it returns, with no
    // waiting.
    f.store->flushNow();
    QCOMPARE(f.bytes(u"第1章.md"_s), QByteArray("typed just before closing"));
    QVERIFY(f.bytes(u".zentora/project.json"_s).contains("\"done\""));

    // A book folder that vanished: the write fails, logged, and the text stays.
    f.store->updateContent(u"more"_s);
    QVERIFY(QDir(f.book).removeRecursively());
    // A file now stands where the book folder was, so the write cannot succeed.
    writeFixture(f.book, "a file where the book was");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[bookStore\\] save doc failed"_s));
    f.store->flushNow();
    QCOMPARE(f.store->state().content, u"more"_s);
    QVERIFY(f.store->state().dirty);
}

void TestBookStore::openDocShowsCachedText()
{
    BookFixture f;
    f.put(u"正文/第1章.md"_s, "one");
    f.put(u"笔记.txt"_s, "note");
    f.load();
    // Opening a folder does nothing.
    f.store->openDoc(f.abs(u"正文"_s)); // a folder: nothing
    QVERIFY(f.store->state().activeDoc.isEmpty());
    f.store->openDoc(f.abs(u"笔记.txt"_s)); // not cached: read
    QCOMPARE(f.store->state().content, u"note"_s);
    f.store->openDoc(f.abs(u"正文/第1章.md"_s));
    QCOMPARE(f.store->state().content, u"one"_s);
    // Opening the chapter expands its parent folder.
    QVERIFY(f.store->state().expanded.value(u"正文"_s));
    f.store->updateContent(u"one!"_s);
    f.store->setView(u"settings"_s);
    // Reopening the active document keeps its edits and switches the view back to the workbench.
    f.store->openDoc(f.abs(u"正文/第1章.md"_s)); // already active: edits stay
    QCOMPARE(f.store->state().activeView, u"workbench"_s);
    QVERIFY(f.store->state().dirty);
    QCOMPARE(f.store->state().content, u"one!"_s);
    // Switching to another document saves the pending edits first.
    f.store->openDoc(f.abs(u"笔记.txt"_s)); // switching writes the edits first
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), QByteArray("one!"));
    QCOMPARE(f.store->state().openTabs.size(), 2);
}

void TestBookStore::closingTabs()
{
    BookFixture f;
    for (const auto& n : {u"a.md"_s, u"b.md"_s, u"c.md"_s})
        f.put(n, n.toUtf8());
    f.load();
    for (const auto& n : {u"a.md"_s, u"b.md"_s, u"c.md"_s})
        f.store->openDoc(f.abs(n));
    // Makes b.md active again so that its tab is closed while active.
    f.store->openDoc(f.abs(u"b.md"_s));
    f.store->updateContent(u"b edited"_s);
    // Closing the active tab saves its edits and activates the tab after it, c.md.
    QCoro::waitFor(f.store->closeTab(f.abs(u"b.md"_s)));
    QCOMPARE(f.bytes(u"b.md"_s), QByteArray("b edited"));
    QCOMPARE(f.store->state().openTabs, (QStringList{f.abs(u"a.md"_s), f.abs(u"c.md"_s)}));
    QCOMPARE(f.store->state().activeDoc, f.abs(u"c.md"_s));
    QCOMPARE(f.store->state().content, u"c.md"_s);

    QCoro::waitFor(f.store->closeTab(f.abs(u"a.md"_s))); // not active
    QCOMPARE(f.store->state().activeDoc, f.abs(u"c.md"_s));
    f.store->openDoc(f.abs(u"a.md"_s));
    f.store->openDoc(f.abs(u"b.md"_s));
    f.store->closeOthers(f.abs(u"a.md"_s));
    QCOMPARE(f.store->state().openTabs, QStringList{f.abs(u"a.md"_s)});
    QCOMPARE(f.store->state().content, u"a.md"_s);
    f.store->updateContent(u"a edited"_s);
    // Closing all saves the pending edit of a.md, then clears tabs, active document and content.
    f.store->closeAll();
    QCOMPARE(f.bytes(u"a.md"_s), QByteArray("a edited"));
    QVERIFY(f.store->state().openTabs.isEmpty());
    QVERIFY(f.store->state().activeDoc.isEmpty());
    QCOMPARE(f.store->state().content, QString());
    // Closing a tab that is not open must cause no trouble.
    QCoro::waitFor(f.store->closeTab(f.abs(u"a.md"_s)));
}

void TestBookStore::createFile_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("rel");
    // A name without a suffix gets .md appended.
    QTest::newRow("md appended") << QString() << u"第1章"_s << u"第1章.md"_s;
    // A .txt or an upper-case .MD suffix is kept as typed.
    QTest::newRow("txt kept") << QString() << u"notes.txt"_s << u"notes.txt"_s;
    QTest::newRow("upper case MD kept") << u"正文"_s << u"尾声.MD"_s << u"正文/尾声.MD"_s;
    // A name made only of dots falls back to the default 无题.md.
    QTest::newRow("only dots") << QString() << u"..."_s << u"无题.md"_s;
    // The name is trimmed, then each of / : * ? " < > | becomes an underscore: a_b_c plus six
    // underscores.
    QTest::newRow("unsafe characters") << u"正文"_s << u" a/b:c*?\"<>| "_s << u"正文/a_b_c______.md"_s;
    // The slashes become underscores (.._.._x) and the leading dots are dropped, giving _.._x.md
    // inside the book.
    QTest::newRow("no escape upwards") << QString() << u"../../x"_s << u"_.._x.md"_s;
    // An empty answer is queued as no answer, as if the prompt were cancelled.
    QTest::newRow("cancelled") << QString() << QString() << QString();
}

void TestBookStore::createFile()
{
    QFETCH(QString, parent);
    QFETCH(QString, answer);
    QFETCH(QString, rel);
    BookFixture f;
    f.put(u"正文/第0章.md"_s, "zero");
    f.load();
    // The fixture answers the prompt with the queued value.
    f.dialogs->queue(answer.isEmpty() ? std::nullopt : std::optional<QString>(answer));
    const auto made = QCoro::waitFor(f.store->createFile(parent));
    QCOMPARE(f.dialogs->seen().size(), 1);
    const DialogRequest& d = f.dialogs->seen().first();
    QCOMPARE(d.kind, DialogRequest::Kind::Prompt);
    QCOMPARE(d.title, u"新建章节 New Chapter"_s);
    QCOMPARE(d.placeholder, u"章节名（自动补 .md）Chapter name"_s);
    QCOMPARE(d.defaultValue, u"无题 Untitled"_s);
    QCOMPARE(d.okText, u"创建 Create"_s);
    if (rel.isEmpty()) {
        QVERIFY(!made);
        return;
    }
    QCOMPARE(made.value_or(QString()), f.abs(rel));
    QVERIFY(f.exists(rel));
    QCOMPARE(f.bytes(rel), QByteArray());
    const auto& s = f.store->state();
    QCOMPARE(s.activeDoc, f.abs(rel));
    QVERIFY(s.openTabs.contains(f.abs(rel)));
    QVERIFY(findEntry(s.tree, f.abs(rel)));
    // The parent folder is expanded only when the file was created inside it.
    QCOMPARE(s.expanded.value(u"正文"_s), !parent.isEmpty());
    // The new file is empty, so the total stays at the 4 of 第0章.
    QCOMPARE(s.totalWords, 4);
}

void TestBookStore::createFolderAndExisting()
{
    BookFixture f;
    f.put(u"正文/第1章.md"_s, "one");
    f.load();
    f.dialogs->queue(u"第二卷"_s);
    auto made = QCoro::waitFor(f.store->createFolder(u"正文"_s));
    QCOMPARE(made.value_or(QString()), f.abs(u"正文/第二卷"_s));
    QVERIFY(QFileInfo(f.abs(u"正文/第二卷"_s)).isDir());
    QVERIFY(f.store->state().expanded.value(u"正文/第二卷"_s));
    QCOMPARE(f.dialogs->seen().first().title, u"新建文件夹 New Folder"_s);
    QCOMPARE(f.dialogs->seen().first().placeholder, u"文件夹名 Folder name"_s);
    QCOMPARE(f.dialogs->seen().first().defaultValue, u"新建文件夹"_s);
    QCOMPARE(f.dialogs->seen().first().okText, u"创建 Create"_s);

    // Names that are taken: a notice, nothing made.
    f.dialogs->clear();
    f.dialogs->queue(u"ok"_s);
    // Given a name, creation asks no prompt. Each taken name shows one notice, answered by the
    // queued "ok", and makes nothing.
    QVERIFY(!QCoro::waitFor(f.store->createFolder(QString(), u"正文"_s)));
    f.dialogs->queue(u"ok"_s);
    QVERIFY(!QCoro::waitFor(f.store->createFile(u"正文"_s, u"第1章"_s)));
    QCOMPARE(f.dialogs->seen().size(), 2);
    QCOMPARE(f.dialogs->seen()[0].title, u"创建失败"_s);
    QCOMPARE(f.dialogs->seen()[0].message, u"已存在同名项：\n正文"_s);
    QCOMPARE(f.dialogs->seen()[0].okText, u"知道了 OK"_s);
    QCOMPARE(f.dialogs->seen()[1].message, u"已存在同名文件：\n第1章.md"_s);
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), QByteArray("one"));

    // A failing write: a notice with the error.
    f.dialogs->clear();
    // A file stands where the parent folder should be, so the write fails and the notice carries
    // the error.
    writeFixture(f.abs(u"文件"_s), "a file, not a folder");
    QVERIFY(!QCoro::waitFor(f.store->createFile(u"文件"_s, u"x"_s)));
    QCOMPARE(f.dialogs->seen().size(), 1);
    QCOMPARE(f.dialogs->seen()[0].title, u"新建章节失败"_s);
    QVERIFY(!f.dialogs->seen()[0].message.isEmpty());

    // Without a book nothing is asked.
    f.dialogs->clear();
    // Without a book, creation returns at once and asks nothing.
    f.store->clearWorkspace();
    QVERIFY(!QCoro::waitFor(f.store->createFile(QString())));
    QVERIFY(f.dialogs->seen().isEmpty());
}

void TestBookStore::renameFile_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("to");
    QTest::newRow("md appended") << u"第1章.md"_s << u"序章"_s << u"序章.md"_s;
    // A .txt renamed to a name without a suffix becomes .md.
    QTest::newRow("txt becomes md") << u"notes.txt"_s << u"笔记"_s << u"笔记.md"_s;
    QTest::newRow("txt name kept") << u"第1章.md"_s << u"草稿.txt"_s << u"草稿.txt"_s;
    // A non-chapter file renamed to a bare name gets no suffix.
    QTest::newRow("other file no suffix") << u"图.png"_s << u"插图"_s << u"插图"_s;
    // The leading dots are dropped and the slash becomes an underscore.
    QTest::newRow("sanitised") << u"第1章.md"_s << u"..a/b"_s << u"a_b.md"_s;
}

void TestBookStore::renameFile()
{
    QFETCH(QString, from);
    QFETCH(QString, name);
    QFETCH(QString, to);
    BookFixture f;
    f.put(from, "text");
    f.load();
    // Only chapters are opened and typed into, so the flush before the move can be checked.
    if (hasChapterSuffix(from)) {
        f.store->openDoc(f.abs(from));
        f.store->updateContent(u"text!"_s);
    }
    f.store->setStatus(from, u"done"_s);
    QCoro::waitFor(f.store->renameNode(f.abs(from), name));
    QVERIFY(!f.exists(from));
    QVERIFY(f.exists(to));
    const auto& s = f.store->state();
    // The status moves from the old path to the new one.
    QCOMPARE(s.statusByPath.value(to), u"done"_s);
    QVERIFY(!s.statusByPath.contains(from));
    if (hasChapterSuffix(from)) {
        QCOMPARE(f.bytes(to), QByteArray("text!")); // flushed before the move
        QCOMPARE(s.activeDoc, f.abs(to));
        QCOMPARE(s.openTabs, QStringList{f.abs(to)});
        QCOMPARE(f.store->cachedText(f.abs(to)), u"text!"_s);
    }
}

void TestBookStore::renameFolderCarriesRecords()
{
    BookFixture f;
    f.put(u"正文/卷一/第1章.md"_s, "one");
    f.put(u"正文/卷一/第2章.md"_s, "two2");
    f.put(u"正文2/x.md"_s, "sibling");
    f.load();
    f.store->openDoc(f.abs(u"正文/卷一/第2章.md"_s));
    f.store->openDoc(f.abs(u"正文/卷一/第1章.md"_s));
    // Opening 正文/卷一/第1章.md again at the end makes it active while the tab order stays as opened.
    f.store->openDoc(f.abs(u"正文2/x.md"_s));
    f.store->openDoc(f.abs(u"正文/卷一/第1章.md"_s));
    f.store->updateContent(u"one edited"_s);
    f.store->setStatus(u"正文"_s, u"revising"_s);
    f.store->setStatus(u"正文/卷一/第2章.md"_s, u"done"_s);
    f.store->setStatus(u"正文2/x.md"_s, u"discarded"_s);
    f.store->setExpanded(u"正文2"_s, true);

    // 正文2 shares the folder's name as a prefix but is not inside it, so its records must stay.
    QCoro::waitFor(f.store->renameNode(f.abs(u"正文"_s), u"主线"_s));
    QTRY_VERIFY(f.exists(u"主线/卷一/第1章.md"_s));
    const auto& s = f.store->state();
    QCOMPARE(s.activeDoc, f.abs(u"主线/卷一/第1章.md"_s));
    QCOMPARE(s.openTabs, (QStringList{f.abs(u"主线/卷一/第2章.md"_s), f.abs(u"主线/卷一/第1章.md"_s),
                                      f.abs(u"正文2/x.md"_s)}));
    QCOMPARE(s.statusByPath.value(u"主线"_s), u"revising"_s);
    QCOMPARE(s.statusByPath.value(u"主线/卷一/第2章.md"_s), u"done"_s);
    QCOMPARE(s.statusByPath.value(u"正文2/x.md"_s), u"discarded"_s);
    QVERIFY(s.expanded.value(u"主线/卷一"_s));
    QVERIFY(s.expanded.value(u"正文2"_s));
    // The old expanded key is gone, not copied.
    QVERIFY(!s.expanded.contains(u"正文/卷一"_s));
    QCOMPARE(s.wordsByPath.value(f.abs(u"主线/卷一/第1章.md"_s)), countWords(u"one edited"_s));
    QCOMPARE(s.wordsByPath.value(f.abs(u"主线/卷一/第2章.md"_s)), 4);
    // 9 for "one edited" (the space is not counted), 4 for two2 and 7 for sibling.
    QCOMPARE(s.totalWords, 9 + 4 + 7);
    QCOMPARE(f.store->cachedText(f.abs(u"主线/卷一/第2章.md"_s)), u"two2"_s);
    // The rename carries the unsaved edit over without saving it; the auto-save writes it later at
    // the new path.
    QVERIFY(s.dirty);
    // The pending edit lands at the new place.
    QTRY_COMPARE(f.bytes(u"主线/卷一/第1章.md"_s), QByteArray("one edited"));
}

void TestBookStore::renameRefused()
{
    BookFixture f;
    f.put(u"a.md"_s, "a");
    f.put(u"b.md"_s, "b");
    f.put(u".zentora/rules.md"_s, "rules");
    f.load();
    // Each rename here is refused: a taken name, the rules file, the program's own folder, and a
    // missing file whose move fails.
    QCoro::waitFor(f.store->renameNode(f.abs(u"a.md"_s), u"b"_s)); // taken
    QCoro::waitFor(f.store->renameNode(f.abs(u".zentora/rules.md"_s), u"x"_s));
    QCoro::waitFor(f.store->renameNode(f.abs(u".zentora"_s), u"x"_s));
    QCoro::waitFor(f.store->renameNode(f.abs(u"missing.md"_s), u"y"_s)); // the move fails
    QCOMPARE(f.bytes(u"a.md"_s), QByteArray("a"));
    QCOMPARE(f.bytes(u"b.md"_s), QByteArray("b"));
    QVERIFY(f.exists(u".zentora/rules.md"_s));
    QVERIFY(!f.exists(u"y.md"_s));
    // Refused renames show no notice.
    QVERIFY(f.dialogs->seen().isEmpty());
}

void TestBookStore::applyDocEdit_data()
{
    QTest::addColumn<QString>("rel");
    QTest::addColumn<bool>("ok");
    QTest::newRow("chapter") << u"正文/第1章.md"_s << true;
    QTest::newRow("new chapter in new folder") << u"正文/新卷/第9章.md"_s << true;
    QTest::newRow("rules") << u".zentora/rules.md"_s << true;
    // Of hidden folders only the program's own may be written; .git is refused.
    QTest::newRow("other hidden folder") << u".git/x.md"_s << false;
    QTest::newRow("txt") << u"正文/笔记.txt"_s << false;
    // The path leaves the book after cleanPath, so it is refused.
    QTest::newRow("dot dot") << u"正文/../../外面.md"_s << false;
    // A sibling book whose name begins with this one's is still outside it.
    QTest::newRow("sibling folder") << u"../长夜2/x.md"_s << false;
}

void TestBookStore::applyDocEdit()
{
    QFETCH(QString, rel);
    QFETCH(bool, ok);
    BookFixture f;
    f.put(u"正文/第1章.md"_s, "old");
    f.load();
    f.store->openDoc(f.abs(u"正文/第1章.md"_s));
    f.store->updateContent(u"typing"_s);
    const Status result = QCoro::waitFor(f.store->applyDocEdit(f.abs(rel), u"AI 写的"_s));
    QCOMPARE(result.ok(), ok);
    if (!ok) {
        QCOMPARE(result.error(), u"越权路径：AI 只能编辑当前书稿文件夹内的 .md 文件"_s);
        // A refused edit creates nothing, not even a missing folder.
        QVERIFY(!QFileInfo::exists(QDir::cleanPath(f.abs(rel))));
        return;
    }
    QCOMPARE(f.bytes(rel), u8(u"AI 写的"_s));
    QCOMPARE(f.store->cachedText(f.abs(rel)), u"AI 写的"_s);
    const auto& s = f.store->state();
    QVERIFY(findEntry(s.tree, f.abs(rel)));
    // Writing into 正文 expands it; the rules file lies outside it.
    QVERIFY(s.expanded.value(u"正文"_s) || rel.startsWith(u".zentora"_s));
    if (rel == u"正文/第1章.md"_s) {
        // An edit to the open chapter replaces its typed text and leaves it saved.
        QCOMPARE(s.content, u"AI 写的"_s);
        QVERIFY(!s.dirty);
        QCOMPARE(s.totalWords, 4);
    }
    // old→typing adds 3 to today's count; the assistant's text does not.
    QCOMPARE(s.wordsToday, 3); // the AI's words do not count as typed
}

void TestBookStore::applyDocEditKeepsUnsavedCount()
{
    BookFixture f;
    f.put(u"a.md"_s, "aaaa");
    f.put(u"b.md"_s, "b");
    f.load();
    f.store->openDoc(f.abs(u"a.md"_s));
    f.store->updateContent(u"aaaaaa"_s);
    QVERIFY(QCoro::waitFor(f.store->applyDocEdit(f.abs(u"b.md"_s), u"bb"_s)).ok());
    // The assistant writes b.md while a.md has unsaved text; a.md keeps its count of 6, and the
    // total is 6 + 2 = 8.
    QCOMPARE(f.store->state().wordsByPath.value(f.abs(u"a.md"_s)), 6);
    QCOMPARE(f.store->state().totalWords, 8);
    f.store->updateContent(u"aaaaaaa"_s);
    // Today's count is 4→6 (2) and 6→7 (1), so the edit to b.md did not break the running count of
    // a.md.
    QCOMPARE(f.store->state().wordsToday, 3);
}

void TestBookStore::refreshKeepsCachedTexts()
{
    BookFixture f;
    f.put(u"a.md"_s, "aaaa");
    f.load();
    f.put(u"a.md"_s, "changed by another program");
    f.put(u"b.md"_s, "bb");
    QCoro::waitFor(f.store->refresh());
    // A refresh keeps the text already cached for a.md (4) and reads only the new b.md (2), giving
    // 6.
    QCOMPARE(f.store->state().wordsByPath.value(f.abs(u"a.md"_s)), 4);
    QCOMPARE(f.store->state().totalWords, 6);
    QCOMPARE(f.store->cachedText(f.abs(u"b.md"_s)), u"bb"_s);
}

void TestBookStore::gb18030ConvertsOnFirstSave()
{
    BookFixture f;
    // The fixed clock sets the millisecond prefix of the trash name.
    f.now = QDateTime::fromMSecsSinceEpoch(1718000000000, Qt::UTC);
    const QByteArray original = gb18030(u"第一章 开端\n他来了。"_s);
    f.put(u"正文/第1章.md"_s, original);
    f.load();
    // Counted and shown as the text it is, editable.
    QCOMPARE(f.store->state().totalWords, 9);
    f.store->openDoc(f.abs(u"正文/第1章.md"_s));
    const auto& s = f.store->state();
    QCOMPARE(s.content, u"第一章 开端\n他来了。"_s);
    QCOMPARE(s.docForm, TextForm::Gb18030);
    QVERIFY(!s.readOnly);
    // Opening a GB18030 file shows the decoded text and asks nothing.
    QVERIFY(f.dialogs->seen().isEmpty()); // opening asks nothing

    // The first save asks; yes moves the original bytes to the trash.
    f.dialogs->queue(u"yes"_s);
    f.store->updateContent(u"第一章 开端\n他来了。她也来了。"_s);
    QTRY_COMPARE(f.bytes(u"正文/第1章.md"_s), u8(u"第一章 开端\n他来了。她也来了。"_s));
    // s is a reference to state(), so it shows the state after the save.
    QVERIFY(!s.dirty);
    QCOMPARE(s.docForm, TextForm::Utf8);
    QCOMPARE(f.dialogs->seen().size(), 1);
    const DialogRequest asked = f.dialogs->seen().first();
    QCOMPARE(asked.kind, DialogRequest::Kind::Confirm);
    QCOMPARE(asked.title, u"转换为 UTF-8 Convert to UTF-8"_s);
    QCOMPARE(asked.okText, u"转换 Convert"_s);
    QVERIFY(asked.message.contains(u"第1章.md"_s));
    const auto trash = f.store->listTrash();
    QCOMPARE(trash.size(), 1);
    // The original bytes are kept in the trash under the clock's milliseconds followed by the file
    // name.
    QCOMPARE(trash[0].name, u"1718000000000_第1章.md"_s);
    QCOMPARE(trash[0].rel, u"正文/第1章.md"_s);
    QCOMPARE(fileBytes(trash[0].path), original);

    // Asked once: later saves just write.
    f.store->updateContent(u"改"_s);
    // The file is now UTF-8, so later saves do not ask again.
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), u8(u"改"_s));
    QCOMPARE(f.dialogs->seen().size(), 1);

    // The converted file moved aside, a restore brings the original bytes back.
    f.now = f.now.addMSecs(5);
    QCoro::waitFor(f.store->deleteNode(f.abs(u"正文/第1章.md"_s)));
    const auto entries = f.store->listTrash();
    QCOMPARE(entries.size(), 2);
    // The last entry is restored here, and the file gets back its GB18030 bytes.
    QCoro::waitFor(f.store->restoreTrash(entries.last()));
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), original);
    // Read afresh, not from what was cached for the converted file: still protected.
    QCOMPARE(s.totalWords, 9);
    f.store->openDoc(f.abs(u"正文/第1章.md"_s));
    QCOMPARE(s.docForm, TextForm::Gb18030);
    QCOMPARE(s.content, u"第一章 开端\n他来了。"_s);
}

void TestBookStore::gb18030Declined()
{
    BookFixture f;
    const QByteArray original = gb18030(u"旧文"_s);
    f.put(u"第1章.md"_s, original);
    f.load();
    f.store->openDoc(f.abs(u"第1章.md"_s));
    // One queued no declines the conversion; the read-only notice that follows is the second
    // dialog.
    f.dialogs->queue(std::nullopt); // no to converting, then the notice
    f.store->updateContent(u"旧文新字"_s);
    QTRY_COMPARE(f.dialogs->seen().size(), 2);
    const auto& s = f.store->state();
    QVERIFY(s.readOnly);
    QVERIFY(!s.readOnlyReason.isEmpty());
    QVERIFY(!s.dirty);
    // The typed text is dropped, and the editor and count fall back to the file.
    QCOMPARE(s.content, u"旧文"_s); // the editor shows what the file holds
    QCOMPARE(s.totalWords, 2);
    QCOMPARE(f.dialogs->seen()[1].title, u"只读 Read-only"_s);
    QCOMPARE(f.dialogs->seen()[1].okText, u"知道了 OK"_s);

    // Never saved over: edits are ignored, flushes write nothing, the AI is refused.
    f.store->updateContent(u"x"_s);
    QCOMPARE(s.content, u"旧文"_s);
    // Flushes succeed but write nothing, and the assistant's edit is refused, so the bytes stay
    // and nothing goes to the trash.
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    f.store->flushNow();
    QVERIFY(!QCoro::waitFor(f.store->applyDocEdit(f.abs(u"第1章.md"_s), u"AI"_s)).ok());
    QCOMPARE(f.bytes(u"第1章.md"_s), original);
    QVERIFY(f.store->listTrash().isEmpty());
}

void TestBookStore::flushSaveWaitsForTheAnswer()
{
    // Switching books with unsaved text in a GB18030 file asks before it goes on.
    BookFixture f;
    f.put(u"第1章.md"_s, gb18030(u"旧"_s));
    f.load();
    f.store->openDoc(f.abs(u"第1章.md"_s));
    f.store->updateContent(u"新"_s);
    f.dialogs->queue(u"yes"_s);
    // flushSave waits for the queued yes before it writes.
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    QCOMPARE(f.bytes(u"第1章.md"_s), u8(u"新"_s));
    QCOMPARE(f.dialogs->seen().size(), 1);

    // An answer already being asked for (by the auto-save) is waited for too.
    f.put(u"第2章.md"_s, gb18030(u"二"_s));
    f.store->openDoc(f.abs(u"第2章.md"_s));
    f.store->updateContent(u"二二"_s);
    // The save asks at once without waiting, so the dialog has already been seen before the flush.
    f.store->save(); // asks without waiting, as the auto-save does
    QCOMPARE(f.dialogs->seen().size(), 2);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok()); // the answer is no
    // The question got no yes, so the file turns read-only and the typed text is dropped.
    QVERIFY(f.store->state().readOnly);
    QCOMPARE(f.store->state().content, u"二"_s);
    QCOMPARE(f.bytes(u"第2章.md"_s), gb18030(u"二"_s));
}

void TestBookStore::unreadableFilesAreReadOnly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<TextForm>("form");
    // 0x80 cannot begin a GB18030 character either.
    QTest::newRow("neither UTF-8 nor GB18030")
        << QByteArray("ab\x80\xff") << u"ab\uFFFD\uFFFD"_s << TextForm::Malformed;
    // Dropping the last byte cuts the last GB18030 character in half.
    QTest::newRow("cut off GB18030") << gb18030(u"第一"_s).chopped(1) << QString() << TextForm::Malformed;
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << QString()
                            << TextForm::Binary;
    // A UTF-16 mark followed by text with NUL bytes is treated as binary.
    QTest::newRow("UTF-16 text holds NUL bytes") << QByteArray("\xff\xfe"
                                                               "a\0b\0",
                                                               6)
                                                 << QString() << TextForm::Binary;
}

void TestBookStore::unreadableFilesAreReadOnly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(TextForm, form);
    BookFixture f;
    f.put(u"坏.md"_s, bytes);
    f.load();
    f.store->openDoc(f.abs(u"坏.md"_s));
    const auto& s = f.store->state();
    QCOMPARE(s.docForm, form);
    QVERIFY(s.readOnly);
    QVERIFY(!s.readOnlyReason.isEmpty());
    // A null shown value means the row does not check the content.
    if (!shown.isNull())
        QCOMPARE(s.content, shown);
    if (form == TextForm::Binary)
        QCOMPARE(s.content, QString());
    QTRY_COMPARE(f.dialogs->seen().size(), 1); // a notice
    QCOMPARE(f.dialogs->seen()[0].title, u"只读 Read-only"_s);
    // The notice repeats the same reason the state holds.
    QCOMPARE(f.dialogs->seen()[0].message, s.readOnlyReason);

    // Typing, flushes and the assistant's edit all leave the file's bytes as they were.
    f.store->updateContent(u"typed"_s);
    QVERIFY(!s.dirty);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    f.store->flushNow();
    QVERIFY(!QCoro::waitFor(f.store->applyDocEdit(f.abs(u"坏.md"_s), u"AI"_s)).ok());
    QCOMPARE(f.bytes(u"坏.md"_s), bytes);
}

void TestBookStore::selectionEdits()
{
    BookFixture f;
    f.put(u"a.md"_s, "他来了。\n她走了。");
    f.load();
    // With no document open, replacing the selection does nothing.
    f.store->replaceSelection(u"x"_s); // no document: nothing
    f.store->openDoc(f.abs(u"a.md"_s));
    f.store->setSelection(u"走"_s);
    f.store->replaceSelection(u"留下"_s);
    QCOMPARE(f.store->state().content, u"他来了。\n她留下了。"_s);
    // A selection whose line breaks differ from the text leaves it intact.
    f.store->setSelection(u"他来了。\r\n她"_s);
    // The selection uses CRLF while the text uses LF, so it is not found and nothing changes.
    f.store->replaceSelection(u"$& 替换"_s);
    QCOMPARE(f.store->state().content, u"他来了。\n她留下了。"_s);
    f.store->setSelection(u"他"_s);
    // The replacement is inserted as plain text; $& is not expanded.
    f.store->replaceSelection(u"$&"_s); // taken literally
    QCOMPARE(f.store->state().content, u"$&来了。\n她留下了。"_s);

    f.store->insertText(u"尾"_s);
    // Without an editor inserter the text is appended after a blank line.
    QCOMPARE(f.store->state().content, u"$&来了。\n她留下了。\n\n尾"_s);
    f.store->setEditorInserter([](const QString& t) { return std::optional<QString>(u"["_s + t + u"]"_s); });
    // The inserter's result becomes the whole content, here [中].
    f.store->insertText(u"中"_s);
    QCOMPARE(f.store->state().content, u"[中]"_s);
}

void TestBookStore::aiTyping()
{
    BookFixture f;
    f.put(u"a.md"_s, "a");
    f.put(u"b.md"_s, "b");
    f.load();
    f.store->openDoc(f.abs(u"a.md"_s));
    // A backslash in the path is taken as a separator, so the target is b.md, which becomes the
    // active document.
    f.store->beginAiTyping(f.book + u"\\b.md"_s, u"第"_s);
    const auto& s = f.store->state();
    QVERIFY(s.aiTyping);
    QCOMPARE(s.aiTyping->path, f.abs(u"b.md"_s));
    QCOMPARE(s.activeDoc, f.abs(u"b.md"_s));
    f.store->updateAiTyping(u"第一"_s);
    f.store->markAiTypingDone();
    QCOMPARE(s.aiTyping->text, u"第一"_s);
    QVERIFY(s.aiTyping->done);
    f.store->endAiTyping();
    QVERIFY(!s.aiTyping);
}

void TestBookStore::interfaceState()
{
    BookFixture f;
    QSignalSpy spy(f.store.get(), &BookStore::changed);
    const auto& s = f.store->state();
    // Default sizes of the side bar, assistant panel and bottom panel.
    QCOMPARE(s.layout.sidebar, 236);
    QCOMPARE(s.layout.aiPanel, 320);
    QCOMPARE(s.layout.bottom, 140);
    f.store->toggleBottom();
    QVERIFY(!s.bottomOpen);
    // Choosing a bottom tab opens the bottom panel.
    f.store->setBottomTab(u"problems"_s);
    QVERIFY(s.bottomOpen);
    QCOMPARE(s.bottomTab, u"problems"_s);
    f.store->toggleBottom();
    // Opening search selects the search tab and opens the panel even after it was closed.
    f.store->openSearch();
    QCOMPARE(s.bottomTab, u"search"_s);
    QVERIFY(s.bottomOpen);
    f.store->toggleAiPanel();
    f.store->setSidebarOpen(false);
    QVERIFY(!s.aiPanelOpen);
    QVERIFY(!s.sidebarOpen);
    f.store->setPanelSize(u"aiPanel"_s, 400);
    f.store->setPanelSize(u"bottom"_s, 200);
    QCOMPARE(s.layout.aiPanel, 400);
    QCOMPARE(s.layout.bottom, 200);
    f.store->setSearchQuery(u"夜"_s);
    QCOMPARE(s.searchQuery, u"夜"_s);
    QVERIFY(spy.count() > 0);
    f.store->setBookTitle(u"新名"_s);
    QCOMPARE(s.bookTitle, u"新名"_s);
}

QTEST_GUILESS_MAIN(TestBookStore)
#include "tst_bookstore.moc"
