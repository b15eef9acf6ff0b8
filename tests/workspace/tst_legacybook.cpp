// Older book records (`nodes`) turned into folders and files.
#include <QDir>
#include <QFile>
#include <QTest>

#include <QCoro/QCoroTask>

#include "support/bookfixture.h"
#include "testsupport.h"
#include "workspace/legacybook.h"

using namespace Qt::StringLiterals;

// Each slot puts a record that still has `nodes` into a fixture book, converts it, and checks the
// files written, the store's state and the rewritten record.
class TestLegacyBook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void legacyRecordIsConverted();
    void legacyConversionReplacesNothing();
    void legacyConversionRunsTwiceAlike();
};

// One record covers the node cases: a volume with chapters, unsafe names, a note, a missing
// parent, a trashed chapter and a folder inside that trashed chapter.
void TestLegacyBook::legacyRecordIsConverted()
{
    BookFixture f;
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
    // No separate conversion call is made here; loading a book whose project record holds `nodes`
    // is what starts the conversion.
    f.put(u".zentora/project.json"_s, legacy);
    f.load();

    QCOMPARE(f.bytes(u"第一卷/第1章.md"_s), u8(u"他来了。"_s));
    // Both '/' and '?' in the name "a/b?" become '_', giving a_b_.md inside the volume's folder.
    QCOMPARE(f.bytes(u"第一卷/a_b_.md"_s), QByteArray("x"));
    // A note whose name already has an extension keeps that name, and no .md is added.
    QCOMPARE(f.bytes(u"笔记.txt"_s), QByteArray("n"));
    // c4 names a parent that does not exist and has the bare name "...", so it lands at the root
    // under the fallback name 无题.md.
    QVERIFY(f.exists(u"无题.md"_s));
    // The trashed chapter t1 is skipped, yet its child folder f2 is still made, at the root.
    QVERIFY(QFileInfo(f.abs(u"孤儿"_s)).isDir());
    QVERIFY(!f.exists(u"废稿.md"_s));
    // The record's sessions move to their own file, pretty-printed with two-space indents and with
    // keys in their original order.
    QCOMPARE(f.bytes(u".zentora/chats.json"_s), u8(u"{\n  \"sessions\": [\n    {\n      \"id\": \"s1\",\n    "
                                                   u"  \"title\": \"对话\",\n      \"messages\": []\n"
                                                   u"    }\n  ]\n}"_s));

    const auto& s = f.store->state();
    QCOMPARE(s.targetWords, 50000);
    // Only the volume's "revising" and c1's "done" are kept, keyed by folder path and file path;
    // c2's "draft" leaves no entry.
    QCOMPARE(s.statusByPath.keys(), (QStringList{u"第一卷"_s, u"第一卷/第1章.md"_s}));
    QCOMPARE(s.statusByPath.value(u"第一卷/第1章.md"_s), u"done"_s);
    // 4 from c1's text, 1 from c2's "x" and 0 from the empty c4; the .txt note adds nothing.
    QCOMPARE(s.totalWords, 4 + 1 + 0);
    // The record is rewritten in the ordinary form, keeping the goal and the day given to the
    // conversion.
    const auto record = parseProjectRecord(f.bytes(u".zentora/project.json"_s));
    QVERIFY(record);
    QCOMPARE(record->today, u"2026-03-14"_s);
    QCOMPARE(record->targetWords, 50000);

    // The next load finds an ordinary book.
    BookFixture again;
    // A second fixture over the same folder proves the target and statuses were written to disk,
    // not only held in memory.
    again.book = f.book;
    again.load();
    QCOMPARE(again.store->state().targetWords, 50000);
    QCOMPARE(again.store->state().statusByPath, s.statusByPath);
}

// Files already on disk win every name clash, and the converted items take suffixed names.
void TestLegacyBook::legacyConversionReplacesNothing()
{
    BookFixture f;
    f.put(u"第一卷/第1章.md"_s, u8(u"作者后来写的"_s));
    f.put(u"第一卷/第1章 (2).md"_s, u8(u"也是作者的"_s));
    // A plain file holds the name the record gives a folder, so that folder becomes "设定 (2)".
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
    // "(2)" already belongs to the author, so c1 takes "(3)" and c2, with the same name, takes
    // "(4)".
    QCOMPARE(f.bytes(u"第一卷/第1章 (3).md"_s), u8(u"旧一"_s));
    QCOMPARE(f.bytes(u"第一卷/第1章 (4).md"_s), u8(u"旧二"_s));
    QCOMPARE(f.bytes(u"设定"_s), QByteArray("a file where the record has a folder"));
    QCOMPARE(f.bytes(u"设定 (2)/人物.md"_s), u8(u"人"_s));
    const auto& s = f.store->state();
    QCOMPARE(s.statusByPath.value(u"第一卷/第1章 (3).md"_s), u"done"_s);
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

void TestLegacyBook::legacyConversionRunsTwiceAlike()
{
    // Rewriting the record may fail, so the next load converts the same record
    // again: it must find its own work and change nothing.
    BookFixture f;
    // Two volumes with one name, two identical chapters at the root, an empty chapter, and
    // sessions lacking a title or an id.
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
    // Called directly with the file layer, the book folder, the raw record and the day; the result
    // must test true and carries statusByPath.
    const auto first = convertLegacyNodes(*f.files, f.book, legacy, u"2026-03-14"_s);
    QVERIFY(first);
    const auto once = snapshot(f.book);
    QCOMPARE(once.value(u"卷/章.md"_s), u8(u"一"_s));
    QCOMPARE(once.value(u"卷 (2)/章.md"_s), u8(u"二"_s));
    QCOMPARE(once.value(u"同.md"_s), u8(u"同样"_s));
    // Equal content does not merge the nodes, so c4 still gets its own suffixed file.
    QCOMPARE(once.value(u"同 (2).md"_s), u8(u"同样"_s));
    QVERIFY(once.contains(u"空.md"_s));

    // A second run must map each node back to the file the first run made, so no new suffixes or
    // writes appear.
    const auto second = convertLegacyNodes(*f.files, f.book, legacy, u"2026-03-14"_s);
    QVERIFY(second);
    QCOMPARE(snapshot(f.book), once);
    QCOMPARE(second->statusByPath, first->statusByPath);

    // Text the author wrote since the first run is never replaced.
    f.put(u"卷/章.md"_s, u8(u"改过"_s));
    // A third run after an edit still leaves the edited file as it is.
    QVERIFY(convertLegacyNodes(*f.files, f.book, legacy, u"2026-03-14"_s));
    QCOMPARE(f.bytes(u"卷/章.md"_s), u8(u"改过"_s));
}

// Builds main on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestLegacyBook)
#include "tst_legacybook.moc"
