// The book folder in the store: loading, the tree and its counts, creating and renaming entries.
#include <QDir>
#include <QFile>
#include <QTest>

#include <QCoro/QCoroTask>

#include "support/bookfixture.h"
#include "testsupport.h"
#include "workspace/paths.h"

using namespace Qt::StringLiterals;

// Qt Test runs each private slot as one test function, and a slot ending in _data fills the rows
// that the slot of the same name without the suffix is run once for.
class TestBookStoreTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadRestoresTabs_data();
    void loadRestoresTabs();
    void damagedRecordMeansDefaults_data();
    void damagedRecordMeansDefaults();
    void loadCountsChapters();
    void loadReadsNothingOutside_data();
    void loadReadsNothingOutside();
    void laterLoadWins();
    void refreshKeepsCachedTexts();
    void createFile_data();
    void createFile();
    void createFolderAndExisting();
    void renameFile_data();
    void renameFile();
    void renameFolderCarriesRecords();
    void renameRefused();
};

// Each row holds the project record as JSON, the tabs expected after loading (relative to the
// book) and the expected active one. The rows show that a tab whose file is gone is dropped, that
// an active tab which is gone falls to the last tab kept, that a .txt tab is not restored while
// .zentora/rules.md is, and that an empty list leaves nothing active.
void TestBookStoreTree::loadRestoresTabs_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("active");

    QTest::newRow("all present")
        << u"{\"openTabs\":[\"正文/第1章.md\",\"正文/第2章.md\"],\"activeRel\":\"正文/第1章.md\"}"_s
        << QStringList{u"正文/第1章.md"_s, u"正文/第2章.md"_s} << u"正文/第1章.md"_s;
    QTest::newRow("gone tab dropped, active gone: last kept")
        << u"{\"openTabs\":[\"正文/第1章.md\",\"正文/无.md\",\"正文/第2章.md\"],\"activeRel\":\"正文/无.md\"}"_s
        << QStringList{u"正文/第1章.md"_s, u"正文/第2章.md"_s} << u"正文/第2章.md"_s;
    QTest::newRow("txt tab not restored")
        << u"{\"openTabs\":[\"笔记.txt\",\"正文/第1章.md\"],\"activeRel\":\"笔记.txt\"}"_s
        << QStringList{u"正文/第1章.md"_s} << u"正文/第1章.md"_s;
    QTest::newRow("rules file is a markdown file")
        << u"{\"openTabs\":[\".zentora/rules.md\"],\"activeRel\":null}"_s
        << QStringList{u".zentora/rules.md"_s} << u".zentora/rules.md"_s;
    QTest::newRow("none") << u"{\"openTabs\":[],\"activeRel\":null}"_s << QStringList{} << QString();
}

// Writes two chapters, a note and the rules file beside the record, then loads. Expected relative
// paths are turned into absolute ones, because the state keeps absolute paths.
void TestBookStoreTree::loadRestoresTabs()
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
    // The content is the active file's text, and it is empty when no tab is active.
    QCOMPARE(s.content, active.isEmpty() ? QString() : QString::fromUtf8(f.bytes(active)));
    // Restoring tabs reads files but edits nothing, so the state must not be marked dirty.
    QVERIFY(!s.dirty);
}

// Each row is a way the record can be unusable: absent, bad JSON, cut off inside a string, raw
// bytes, a top-level array, or the right keys with values of the wrong types.
void TestBookStoreTree::damagedRecordMeansDefaults_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("malformed") << QByteArray("{\"targetWords\": 5,,}");
    QTest::newRow("truncated") << QByteArray("{\"targetWords\": 5, \"statusByPath\": {\"a.md\": \"do");
    // The length 12 is given so that the leading zero byte does not end the array. Without it the
    // array would be empty and the row would test "missing" a second time.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01\x89PNG\r\n\x1a\n", 12);
    QTest::newRow("array") << QByteArray("[1,2,3]");
    QTest::newRow("wrong types") << QByteArray(
        R"({"targetWords":"many","statusByPath":[1],"expanded":"x","openTabs":{"a":1},"activeRel":5,"wordsToday":"9","today":7})");
}

// Whatever the record holds, loading falls back to defaults. Chapters are still counted: "abc"
// gives 3.
void TestBookStoreTree::damagedRecordMeansDefaults()
{
    QFETCH(QByteArray, record);
    BookFixture f;
    f.put(u"第1章.md"_s, "abc");
    // An empty record stands for "missing": then no project.json is written at all.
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
    QCOMPARE(s.totalWords, 3);

    // The next write replaces the damaged record with a sound one.
    f.store->setStatus(u"第1章.md"_s, u"done"_s);
    // QTRY_VERIFY polls until the record holds the new status, because the file may be written
    // after setStatus has returned.
    QTRY_VERIFY(f.bytes(u".zentora/project.json"_s).contains("\"done\""));
    QVERIFY(parseProjectRecord(f.bytes(u".zentora/project.json"_s)).has_value());
}

// Only .md chapters count, and the suffix is matched in any case, so 第2章.MD counts. The .txt note,
// the rules file and the chapter eight folders down do not, which leaves exactly two entries in
// wordsByPath.
void TestBookStoreTree::loadCountsChapters()
{
    BookFixture f;
    f.put(u"正文/第1章.md"_s, u8(u"第一章 开端\n他来了。"_s));
    f.put(u"正文/第2章.MD"_s, u8(u"😀 x"_s));
    f.put(u"笔记.txt"_s, "not counted");
    f.put(u".zentora/rules.md"_s, "not a chapter");
    f.put(u"1/2/3/4/5/6/7/deep.md"_s, "too deep");
    f.load();
    const auto& s = f.store->state();
    // The totals here match one per non-space character: 第一章 开端 他来了。 has 9, and 😀 x gives 3.
    QCOMPARE(s.totalWords, 9 + 3);
    QCOMPARE(s.wordsByPath.size(), 2);
    QCOMPARE(s.wordsByPath.value(f.abs(u"正文/第1章.md"_s)), 9);
    QCOMPARE(f.store->cachedText(f.abs(u"正文/第2章.MD"_s)), u"😀 x"_s);
    QVERIFY(!f.store->isCached(f.abs(u"笔记.txt"_s)));
    // The rules file is not a chapter, yet it is still listed in the tree.
    QVERIFY(findEntry(s.tree, f.abs(u".zentora/rules.md"_s)));
}

void TestBookStoreTree::loadReadsNothingOutside_data()
{
    // Links are made before the book loads; "out:" targets lie beside the
    // book, "book:" ones inside it. `read` is what the store holds for the
    // link's chapter (null: nothing, it is not a chapter). `others` more
    // chapters make a book large enough to be read on two threads.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("chapter"); // the chapter to look up, relative to the book
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("others");
    // Adds each case twice: once alone, and once with 300 extra chapters under a name ending ",
    // whole book".
    const auto row = [](const char* name, const char* link, const char* target, const char* chapter,
                        const QString& read) {
        for (const int others : {0, 300})
            QTest::addRow("%s%s", name, others ? ", whole book" : "")
                << QString::fromUtf8(link) << QString::fromUtf8(target) << QString::fromUtf8(chapter) << read
                << others;
    };
    row("chapter linked out", "链接.md", "out:secret.md", "链接.md", QString());
    row("folder linked out", "外部", "out:", "外部/secret.md", QString());
    row("folder linked out, deeper", "卷/外部", "out:", "卷/外部/secret.md", QString());
    row("dangling link", "断.md", "out:missing.md", "断.md", QString());
    // For links that point inside the book, the chapter reached through the link holds 正文, the
    // text of the target.
    row("chapter linked in", "别名.md", "book:正文/第1章.md", "别名.md", u"正文"_s);
    row("folder linked in", "卷", "book:正文", "卷/第1章.md", u"正文"_s);
    row("chapter in a folder linked in", "卷/合订", "book:正文", "卷/合订/第1章.md", u"正文"_s);
}

// Puts secret.md in 别处, a folder beside the book, and gives the book its own chapter. It then
// makes the link from the row and loads.
void TestBookStoreTree::loadReadsNothingOutside()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QString, chapter);
    QFETCH(QString, read);
    QFETCH(int, others);

    BookFixture f;
    const QString outside = f.root.path() + u"/别处"_s;
    writeFixture(outside + u"/secret.md"_s, u"书外的文字"_s.toUtf8());
    f.put(u"正文/第1章.md"_s, u8(u"正文"_s));
    // Each of the others holds its own number once, in words: "章" and its digits.
    for (int i = 0; i < others; ++i)
        f.put(u"其余/%1.md"_s.arg(i), u8(u"章%1"_s.arg(i)));
    const QString linkPath = f.abs(link);
    // The link's parent folders have to exist first, for example 卷 for the link 卷/外部.
    QVERIFY(QDir().mkpath(QFileInfo(linkPath).path()));
    // Strips the prefix: "out:secret.md" becomes 别处/secret.md, and a bare "out:" points at 别处
    // itself. "book:正文" becomes the book's own 正文 folder.
    const QString to = target.startsWith(u"out:"_s) ? outside + u'/' + target.mid(4) : f.abs(target.mid(5));
    QVERIFY(QFile::link(to, linkPath));
    f.load();

    const auto& s = f.store->state();
    // A link that leads out of the book, or a dangling one, leaves its chapter neither cached nor
    // counted.
    QCOMPARE(f.store->isCached(f.abs(chapter)), !read.isNull());
    QCOMPARE(s.wordsByPath.contains(f.abs(chapter)), !read.isNull());
    if (!read.isNull())
        QCOMPARE(f.store->cachedText(f.abs(chapter)), read);
    // The book's own chapters are read as ever, each once, and nothing from outside counts.
    QCOMPARE(f.store->cachedText(f.abs(u"正文/第1章.md"_s)), u"正文"_s);
    qint64 otherWords = 0;
    for (int i = 0; i < others; ++i) {
        const QString path = f.abs(u"其余/%1.md"_s.arg(i));
        QCOMPARE(f.store->cachedText(path), u"章%1"_s.arg(i));
        // The count of each extra chapter is read from the map rather than worked out here.
        otherWords += s.wordsByPath.value(path);
    }
    // The map holds the book's own chapter, the extra chapters, and also the linked chapter when
    // it was read.
    QCOMPARE(s.wordsByPath.size(), 1 + others + (read.isNull() ? 0 : 1));
    // 正文 counts 2 once; it counts 2 again (4 in all) when the linked path is read as a second
    // chapter.
    QCOMPARE(s.totalWords, (read.isNull() ? 2 : 4) + otherWords);
}

// A second book is made under 书库/晨光 with one chapter of "aaaa", while the fixture's book holds
// 乙.md.
void TestBookStoreTree::laterLoadWins()
{
    BookFixture f;
    const QString other = f.root.path() + u"/书库/晨光"_s;
    writeFixture(other + u"/甲.md"_s, "aaaa");
    f.put(u"乙.md"_s, "bb");
    // Both loads start before either finishes; the later book must stay.
    auto first = f.store->loadWorkspace(f.book);
    auto second = f.store->loadWorkspace(other);
    // Both loads are awaited only after both have started, so their work overlaps.
    QVERIFY(QCoro::waitFor(std::move(first)).ok());
    QVERIFY(QCoro::waitFor(std::move(second)).ok());
    // The short wait lets queued work from the first load run, so it would show up if it replaced
    // the second book.
    QTest::qWait(50);
    const auto& s = f.store->state();
    QCOMPARE(s.workspacePath, other);
    QCOMPARE(s.totalWords, 4);
    QVERIFY(findEntry(s.tree, other + u"/甲.md"_s));
    QVERIFY(!findEntry(s.tree, f.abs(u"乙.md"_s)));
}

// a.md is changed on disk after loading. Refresh keeps the cached "aaaa" (4) instead of reading it
// again, and reads the new b.md (2), so the total is 6.
void TestBookStoreTree::refreshKeepsCachedTexts()
{
    BookFixture f;
    f.put(u"a.md"_s, "aaaa");
    f.load();
    f.put(u"a.md"_s, "changed by another program");
    f.put(u"b.md"_s, "bb");
    QCoro::waitFor(f.store->refresh());
    QCOMPARE(f.store->state().wordsByPath.value(f.abs(u"a.md"_s)), 4);
    QCOMPARE(f.store->state().totalWords, 6);
    QCOMPARE(f.store->cachedText(f.abs(u"b.md"_s)), u"bb"_s);
}

// An empty answer is queued as a cancelled prompt, and then nothing is made. The rows agree with
// this rule: unsafe characters and slashes become _, leading dots are dropped, and a name left
// empty becomes 无题. For example, "../../x" turns into .._.._x and then into _.._x.
void TestBookStoreTree::createFile_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("rel");
    QTest::newRow("md appended") << QString() << u"第1章"_s << u"第1章.md"_s;
    QTest::newRow("txt kept") << QString() << u"notes.txt"_s << u"notes.txt"_s;
    QTest::newRow("upper case MD kept") << u"正文"_s << u"尾声.MD"_s << u"正文/尾声.MD"_s;
    QTest::newRow("only dots") << QString() << u"..."_s << u"无题.md"_s;
    QTest::newRow("unsafe characters") << u"正文"_s << u" a/b:c*?\"<>| "_s << u"正文/a_b_c______.md"_s;
    QTest::newRow("no escape upwards") << QString() << u"../../x"_s << u"_.._x.md"_s;
    QTest::newRow("cancelled") << QString() << QString() << QString();
}

// Checks the prompt's texts, then that the new file is empty, active, in the tabs and in the tree.
void TestBookStoreTree::createFile()
{
    QFETCH(QString, parent);
    QFETCH(QString, answer);
    QFETCH(QString, rel);
    BookFixture f;
    f.put(u"正文/第0章.md"_s, "zero");
    f.load();
    // std::nullopt is how a cancelled prompt is queued.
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
    // 正文 is expanded only when the file was made inside it.
    QCOMPARE(s.expanded.value(u"正文"_s), !parent.isEmpty());
    // The new file is empty, so the total stays at the 4 of "zero".
    QCOMPARE(s.totalWords, 4);
}

// The created folder is expanded at once.
void TestBookStoreTree::createFolderAndExisting()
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
    // When the name is passed as the second argument, no prompt is shown. The two requests seen
    // afterwards are both notices, and each is answered by a queued "ok".
    QVERIFY(!QCoro::waitFor(f.store->createFolder(QString(), u"正文"_s)));
    f.dialogs->queue(u"ok"_s);
    QVERIFY(!QCoro::waitFor(f.store->createFile(u"正文"_s, u"第1章"_s)));
    QCOMPARE(f.dialogs->seen().size(), 2);
    QCOMPARE(f.dialogs->seen()[0].title, u"创建失败"_s);
    QCOMPARE(f.dialogs->seen()[0].message, u"已存在同名项：\n正文"_s);
    QCOMPARE(f.dialogs->seen()[0].okText, u"知道了 OK"_s);
    // The file name gets .md before the name is checked, so "第1章" clashes with the existing
    // 第1章.md.
    QCOMPARE(f.dialogs->seen()[1].message, u"已存在同名文件：\n第1章.md"_s);
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), QByteArray("one"));

    // A failing write: a notice with the error.
    f.dialogs->clear();
    // A plain file named 文件 stands where the parent folder should be, so the write fails.
    writeFixture(f.abs(u"文件"_s), "a file, not a folder");
    QVERIFY(!QCoro::waitFor(f.store->createFile(u"文件"_s, u"x"_s)));
    QCOMPARE(f.dialogs->seen().size(), 1);
    QCOMPARE(f.dialogs->seen()[0].title, u"新建章节失败"_s);
    QVERIFY(!f.dialogs->seen()[0].message.isEmpty());

    // Without a book nothing is asked.
    f.dialogs->clear();
    // Once the workspace is cleared, createFile returns nothing and opens no dialog.
    f.store->clearWorkspace();
    QVERIFY(!QCoro::waitFor(f.store->createFile(QString())));
    QVERIFY(f.dialogs->seen().isEmpty());
}

// A chapter gets .md unless the name gives .txt. A .txt chapter renamed without a suffix becomes
// .md, a non-chapter keeps the bare name, and "..a/b" is cleaned to a_b.md.
void TestBookStoreTree::renameFile_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("to");
    QTest::newRow("md appended") << u"第1章.md"_s << u"序章"_s << u"序章.md"_s;
    QTest::newRow("txt becomes md") << u"notes.txt"_s << u"笔记"_s << u"笔记.md"_s;
    QTest::newRow("txt name kept") << u"第1章.md"_s << u"草稿.txt"_s << u"草稿.txt"_s;
    QTest::newRow("other file no suffix") << u"图.png"_s << u"插图"_s << u"插图"_s;
    QTest::newRow("sanitised") << u"第1章.md"_s << u"..a/b"_s << u"a_b.md"_s;
}

// The status, which is keyed by relative path, moves with the file. For a chapter left open with
// an unsaved edit, the edit is written before the move, and the tab and active path follow it.
void TestBookStoreTree::renameFile()
{
    QFETCH(QString, from);
    QFETCH(QString, name);
    QFETCH(QString, to);
    BookFixture f;
    f.put(from, "text");
    f.load();
    if (hasChapterSuffix(from)) {
        f.store->openDoc(f.abs(from));
        f.store->updateContent(u"text!"_s);
    }
    f.store->setStatus(from, u"done"_s);
    QCoro::waitFor(f.store->renameNode(f.abs(from), name));
    QVERIFY(!f.exists(from));
    QVERIFY(f.exists(to));
    const auto& s = f.store->state();
    QCOMPARE(s.statusByPath.value(to), u"done"_s);
    QVERIFY(!s.statusByPath.contains(from));
    if (hasChapterSuffix(from)) {
        QCOMPARE(f.bytes(to), QByteArray("text!")); // flushed before the move
        QCOMPARE(s.activeDoc, f.abs(to));
        QCOMPARE(s.openTabs, QStringList{f.abs(to)});
        QCOMPARE(f.store->cachedText(f.abs(to)), u"text!"_s);
    }
}

// 第1章 is opened twice. The tab order is still first-open order with no duplicate, and the last
// open makes it active.
void TestBookStoreTree::renameFolderCarriesRecords()
{
    BookFixture f;
    f.put(u"正文/卷一/第1章.md"_s, "one");
    f.put(u"正文/卷一/第2章.md"_s, "two2");
    f.put(u"正文2/x.md"_s, "sibling");
    f.load();
    f.store->openDoc(f.abs(u"正文/卷一/第2章.md"_s));
    f.store->openDoc(f.abs(u"正文/卷一/第1章.md"_s));
    f.store->openDoc(f.abs(u"正文2/x.md"_s));
    f.store->openDoc(f.abs(u"正文/卷一/第1章.md"_s));
    f.store->updateContent(u"one edited"_s);
    // The folder's own status key and the keys below it are renamed. 正文2 shares the prefix 正文 but
    // is left alone.
    f.store->setStatus(u"正文"_s, u"revising"_s);
    f.store->setStatus(u"正文/卷一/第2章.md"_s, u"done"_s);
    f.store->setStatus(u"正文2/x.md"_s, u"discarded"_s);
    f.store->setExpanded(u"正文2"_s, true);

    QCoro::waitFor(f.store->renameNode(f.abs(u"正文"_s), u"主线"_s));
    QTRY_VERIFY(f.exists(u"主线/卷一/第1章.md"_s));
    const auto& s = f.store->state();
    QCOMPARE(s.activeDoc, f.abs(u"主线/卷一/第1章.md"_s));
    QCOMPARE(s.openTabs, (QStringList{f.abs(u"主线/卷一/第2章.md"_s), f.abs(u"主线/卷一/第1章.md"_s),
                                      f.abs(u"正文2/x.md"_s)}));
    QCOMPARE(s.statusByPath.value(u"主线"_s), u"revising"_s);
    QCOMPARE(s.statusByPath.value(u"主线/卷一/第2章.md"_s), u"done"_s);
    QCOMPARE(s.statusByPath.value(u"正文2/x.md"_s), u"discarded"_s);
    // Expanded keys under the folder move too, and the old key is gone.
    QVERIFY(s.expanded.value(u"主线/卷一"_s));
    QVERIFY(s.expanded.value(u"正文2"_s));
    QVERIFY(!s.expanded.contains(u"正文/卷一"_s));
    QCOMPARE(s.wordsByPath.value(f.abs(u"主线/卷一/第1章.md"_s)), countWords(u"one edited"_s));
    QCOMPARE(s.wordsByPath.value(f.abs(u"主线/卷一/第2章.md"_s)), 4);
    // The total matches one per non-space character: "one edited" 9, "two2" 4, "sibling" 7.
    QCOMPARE(s.totalWords, 9 + 4 + 7);
    QCOMPARE(f.store->cachedText(f.abs(u"主线/卷一/第2章.md"_s)), u"two2"_s);
    // The edit is still pending after the rename, so QTRY_COMPARE waits for it to be written at
    // the new path.
    QVERIFY(s.dirty);
    // The pending edit lands at the new place.
    QTRY_COMPARE(f.bytes(u"主线/卷一/第1章.md"_s), QByteArray("one edited"));
}

// Four refused renames: onto the taken name b.md, the rules file, the .zentora folder, and a path
// that does not exist. All files stay as they were and no dialog is shown.
void TestBookStoreTree::renameRefused()
{
    BookFixture f;
    f.put(u"a.md"_s, "a");
    f.put(u"b.md"_s, "b");
    f.put(u".zentora/rules.md"_s, "rules");
    f.load();
    QCoro::waitFor(f.store->renameNode(f.abs(u"a.md"_s), u"b"_s)); // taken
    QCoro::waitFor(f.store->renameNode(f.abs(u".zentora/rules.md"_s), u"x"_s));
    QCoro::waitFor(f.store->renameNode(f.abs(u".zentora"_s), u"x"_s));
    QCoro::waitFor(f.store->renameNode(f.abs(u"missing.md"_s), u"y"_s)); // the move fails
    QCOMPARE(f.bytes(u"a.md"_s), QByteArray("a"));
    QCOMPARE(f.bytes(u"b.md"_s), QByteArray("b"));
    QVERIFY(f.exists(u".zentora/rules.md"_s));
    QVERIFY(!f.exists(u"y.md"_s));
    QVERIFY(f.dialogs->seen().isEmpty());
}

QTEST_GUILESS_MAIN(TestBookStoreTree)
#include "tst_bookstoretree.moc"
