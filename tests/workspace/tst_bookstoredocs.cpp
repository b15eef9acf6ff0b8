// Documents and tabs in the store, the AI's writes and typing, and the view state.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include "support/bookfixture.h"
#include "testsupport.h"
#include "workspace/paths.h"

using namespace Qt::StringLiterals;

class TestBookStoreDocs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openDocShowsCachedText();
    void closingTabs();
    void tabOutsideBook();
    void linksOutOfTheBook();
    void wordsTodayFollowsTyping();
    void wordsTodayRestartsOnNewUtcDay();
    void applyDocEdit_data();
    void applyDocEdit();
    void applyDocEditKeepsUnsavedCount();
    void selectionEdits();
    void replaceSelectionWhereMade_data();
    void replaceSelectionWhereMade();
    void aiTyping();
    void interfaceState();
};

void TestBookStoreDocs::openDocShowsCachedText()
{
    BookFixture f;
    f.put(u"正文/第1章.md"_s, "one");
    f.put(u"笔记.txt"_s, "note");
    f.load();
    f.store->openDoc(f.abs(u"正文"_s)); // a folder: nothing
    QVERIFY(f.store->state().activeDoc.isEmpty());
    f.store->openDoc(f.abs(u"笔记.txt"_s)); // not cached: read
    QCOMPARE(f.store->state().content, u"note"_s);
    f.store->openDoc(f.abs(u"正文/第1章.md"_s));
    QCOMPARE(f.store->state().content, u"one"_s);
    // Opening a chapter inside 正文 also marks that folder expanded.
    QVERIFY(f.store->state().expanded.value(u"正文"_s));
    f.store->updateContent(u"one!"_s);
    f.store->setView(u"settings"_s);
    // The settings view was set just before; reopening the active document switches back to the
    // workbench without rereading the file.
    f.store->openDoc(f.abs(u"正文/第1章.md"_s)); // already active: edits stay
    QCOMPARE(f.store->state().activeView, u"workbench"_s);
    QVERIFY(f.store->state().dirty);
    QCOMPARE(f.store->state().content, u"one!"_s);
    f.store->openDoc(f.abs(u"笔记.txt"_s)); // switching writes the edits first
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), QByteArray("one!"));
    // Both documents stay open as tabs after the switch.
    QCOMPARE(f.store->state().openTabs.size(), 2);
}

void TestBookStoreDocs::closingTabs()
{
    BookFixture f;
    for (const auto& n : {u"a.md"_s, u"b.md"_s, u"c.md"_s})
        f.put(n, n.toUtf8());
    f.load();
    for (const auto& n : {u"a.md"_s, u"b.md"_s, u"c.md"_s})
        f.store->openDoc(f.abs(n));
    f.store->openDoc(f.abs(u"b.md"_s));
    f.store->updateContent(u"b edited"_s);
    // Closing the active tab that has unsaved typing writes it to disk first.
    QCoro::waitFor(f.store->closeTab(f.abs(u"b.md"_s)));
    QCOMPARE(f.bytes(u"b.md"_s), QByteArray("b edited"));
    QCOMPARE(f.store->state().openTabs, (QStringList{f.abs(u"a.md"_s), f.abs(u"c.md"_s)}));
    // Each file holds its own name, so content equal to "c.md" shows that the tab after the closed
    // one became active and was loaded.
    QCOMPARE(f.store->state().activeDoc, f.abs(u"c.md"_s));
    QCOMPARE(f.store->state().content, u"c.md"_s);

    QCoro::waitFor(f.store->closeTab(f.abs(u"a.md"_s))); // not active
    QCOMPARE(f.store->state().activeDoc, f.abs(u"c.md"_s));
    f.store->openDoc(f.abs(u"a.md"_s));
    f.store->openDoc(f.abs(u"b.md"_s));
    // a.md, opened just before, stays the only tab and becomes the active document.
    f.store->closeOthers(f.abs(u"a.md"_s));
    QCOMPARE(f.store->state().openTabs, QStringList{f.abs(u"a.md"_s)});
    QCOMPARE(f.store->state().content, u"a.md"_s);
    f.store->updateContent(u"a edited"_s);
    // closeAll writes the active document's edits before it clears the tabs, the active document
    // and the content.
    f.store->closeAll();
    QCOMPARE(f.bytes(u"a.md"_s), QByteArray("a edited"));
    QVERIFY(f.store->state().openTabs.isEmpty());
    QVERIFY(f.store->state().activeDoc.isEmpty());
    QCOMPARE(f.store->state().content, QString());
    // Closing a tab that is no longer open has no result checked; the call only has to complete.
    QCoro::waitFor(f.store->closeTab(f.abs(u"a.md"_s)));
}

void TestBookStoreDocs::tabOutsideBook()
{
    BookFixture f;
    f.put(u"a.md"_s, "a");
    const QString outside = f.root.path() + u"/别处/x.md"_s;
    writeFixture(outside, "x");
    // The record names the outside file by absolute path, both as a tab and as the active
    // document.
    f.put(u".zentora/project.json"_s, u8(uR"({"openTabs":["a.md","%1"],"activeRel":"%1"})"_s.arg(outside)));
    f.load();
    // A tab outside the book is neither restored nor opened.
    QCOMPARE(f.store->state().openTabs, QStringList{f.abs(u"a.md"_s)});
    QCOMPARE(f.store->state().activeDoc, f.abs(u"a.md"_s));
    f.store->openDoc(outside);
    f.store->beginAiTyping(outside, u"x"_s);
    QCOMPARE(f.store->state().activeDoc, f.abs(u"a.md"_s));
    QVERIFY(!f.store->state().aiTyping);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    const auto record = parseProjectRecord(f.bytes(u".zentora/project.json"_s));
    QVERIFY(record);
    // After the flush the record keeps only the tab inside the book, stored relative to it.
    QCOMPARE(record->openTabs, QStringList{u"a.md"_s});
    f.store->closeAll();
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    // With no document active, the record writes activeRel as JSON null.
    QVERIFY(f.bytes(u".zentora/project.json"_s).contains("\"activeRel\": null"));
}

void TestBookStoreDocs::linksOutOfTheBook()
{
    BookFixture f;
    const QString outside = f.root.path() + u"/别处"_s;
    writeFixture(outside + u"/secret.md"_s, "outside text");
    f.put(u"a.md"_s, "a");
    // A file link to a text outside the book and, on the next line, a folder link, so both kinds
    // of link are tried.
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
        QCOMPARE(QCoro::waitFor(f.store->applyDocEdit(f.abs(rel), u"AI"_s)).error(),
                 u"越权路径：AI 只能编辑当前书稿文件夹内的 .md 文件"_s);
    }
    // closeOthers naming a link closes nothing useful: a.md stays active.
    f.store->closeOthers(f.abs(u"link.md"_s));
    QCOMPARE(f.store->state().activeDoc, f.abs(u"a.md"_s));

    // An open document replaced by a link is not saved through it.
    f.store->updateContent(u"typed"_s);
    QVERIFY(QFile::remove(f.abs(u"a.md"_s)));
    // a.md is swapped for a link to the outside file after typing, so the next save would go
    // through the link.
    QVERIFY(QFile::link(outside + u"/secret.md"_s, f.abs(u"a.md"_s)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[bookStore\\] save doc failed"_s));
    QVERIFY(!QCoro::waitFor(f.store->flushSave()).ok());
    QCOMPARE(fileBytes(outside + u"/secret.md"_s), QByteArray("outside text"));
    // The refused save leaves the outside file as it was and keeps the typing marked unsaved.
    QVERIFY(f.store->state().dirty);
}

void TestBookStoreDocs::wordsTodayFollowsTyping()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "");
    f.put(u".zentora/project.json"_s, R"({"wordsToday": 100, "today": "2026-03-13"})");
    f.load();
    // The stored 100 belongs to another day than the fixture's, so the count starts at 0.
    QCOMPARE(f.store->state().wordsToday, 0); // an earlier day's count

    f.store->openDoc(f.abs(u"第1章.md"_s));
    f.store->updateContent(u"一二三四五六七八九十"_s);
    f.store->updateContent(u"一二三四五六"_s);
    f.store->updateContent(u"一二三四五六甲乙丙丁"_s);
    // Only gains count as typed: 10 characters, then 4 deleted (not subtracted), then 4 added,
    // gives 10 + 4 = 14, while the file holds 10.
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
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());

    // The same day's count survives reopening.
    BookFixture again;
    // A second fixture on the same book folder reads the record that flushSave wrote.
    again.book = f.book;
    again.load();
    QCOMPARE(again.store->state().wordsToday, f.store->state().wordsToday);
}

void TestBookStoreDocs::wordsTodayRestartsOnNewUtcDay()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "");
    // One second before midnight UTC, with 3 characters typed on the 14th.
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
    // Going from 3 to 5 characters gains 2, counted on the new day, so the count restarts at 2
    // rather than going to 5.
    QCOMPARE(f.store->state().wordsToday, 2);
}

void TestBookStoreDocs::applyDocEdit_data()
{
    // Each row is a path relative to the book and whether the AI's write there should succeed; .md
    // files under the book, in new folders too, and .zentora/rules.md are allowed, while other
    // hidden folders, other extensions and paths leaving the book are refused.
    QTest::addColumn<QString>("rel");
    QTest::addColumn<bool>("ok");
    QTest::newRow("chapter") << u"正文/第1章.md"_s << true;
    QTest::newRow("new chapter in new folder") << u"正文/新卷/第9章.md"_s << true;
    QTest::newRow("rules") << u".zentora/rules.md"_s << true;
    QTest::newRow("other hidden folder") << u".git/x.md"_s << false;
    QTest::newRow("txt") << u"正文/笔记.txt"_s << false;
    QTest::newRow("dot dot") << u"正文/../../外面.md"_s << false;
    QTest::newRow("sibling folder") << u"../长夜2/x.md"_s << false;
}

void TestBookStoreDocs::applyDocEdit()
{
    QFETCH(QString, rel);
    QFETCH(bool, ok);
    BookFixture f;
    f.put(u"正文/第1章.md"_s, "old");
    f.load();
    f.store->openDoc(f.abs(u"正文/第1章.md"_s));
    // The open chapter holds unsaved typing while the AI writes.
    f.store->updateContent(u"typing"_s);
    const Status result = QCoro::waitFor(f.store->applyDocEdit(f.abs(rel), u"AI 写的"_s));
    QCOMPARE(result.ok(), ok);
    if (!ok) {
        QCOMPARE(result.error(), u"越权路径：AI 只能编辑当前书稿文件夹内的 .md 文件"_s);
        // A refused path creates nothing; cleanPath resolves the ".." parts before the check.
        QVERIFY(!QFileInfo::exists(QDir::cleanPath(f.abs(rel))));
        return;
    }
    QCOMPARE(f.bytes(rel), u8(u"AI 写的"_s));
    QCOMPARE(f.store->cachedText(f.abs(rel)), u"AI 写的"_s);
    const auto& s = f.store->state();
    QVERIFY(findEntry(s.tree, f.abs(rel)));
    // The written file's folder is expanded in the tree, except for files under .zentora.
    QVERIFY(s.expanded.value(u"正文"_s) || rel.startsWith(u".zentora"_s));
    if (rel == u"正文/第1章.md"_s) {
        QCOMPARE(s.content, u"AI 写的"_s);
        QVERIFY(!s.dirty);
        // Writing into the open chapter replaces its unsaved typing and leaves it saved.
        QCOMPARE(s.totalWords, 4);
    }
    // Only the typing counts: "old" (3) to "typing" (6) gained 3; the AI's text adds nothing.
    QCOMPARE(s.wordsToday, 3); // the AI's words do not count as typed
}

void TestBookStoreDocs::applyDocEditKeepsUnsavedCount()
{
    BookFixture f;
    f.put(u"a.md"_s, "aaaa");
    f.put(u"b.md"_s, "b");
    f.load();
    f.store->openDoc(f.abs(u"a.md"_s));
    f.store->updateContent(u"aaaaaa"_s);
    QVERIFY(QCoro::waitFor(f.store->applyDocEdit(f.abs(u"b.md"_s), u"bb"_s)).ok());
    // a.md's count comes from its unsaved 6 characters, not the 4 on disk, so the total is 6 + 2
    // for "bb" = 8.
    QCOMPARE(f.store->state().wordsByPath.value(f.abs(u"a.md"_s)), 6);
    QCOMPARE(f.store->state().totalWords, 8);
    f.store->updateContent(u"aaaaaaa"_s);
    // Typing one more character adds 1 to the 2 gained earlier, giving 3.
    QCOMPARE(f.store->state().wordsToday, 3);
}

void TestBookStoreDocs::selectionEdits()
{
    BookFixture f;
    f.put(u"a.md"_s, "他来了。\n她走了。");
    f.load();
    f.store->replaceSelection(u"x"_s); // no document: nothing
    f.store->openDoc(f.abs(u"a.md"_s));
    f.store->setSelection(u"走"_s);
    f.store->replaceSelection(u"留下"_s);
    QCOMPARE(f.store->state().content, u"他来了。\n她留下了。"_s);
    // A selection whose line breaks differ from the text leaves it intact.
    f.store->setSelection(u"他来了。\r\n她"_s);
    // The selection holds "\r\n" where the content holds "\n", so it is not found and nothing
    // changes.
    f.store->replaceSelection(u"$& 替换"_s);
    QCOMPARE(f.store->state().content, u"他来了。\n她留下了。"_s);
    f.store->setSelection(u"他"_s);
    f.store->replaceSelection(u"$&"_s); // taken literally
    QCOMPARE(f.store->state().content, u"$&来了。\n她留下了。"_s);

    f.store->insertText(u"尾"_s);
    // Without an editor inserter the text is appended after a blank line.
    QCOMPARE(f.store->state().content, u"$&来了。\n她留下了。\n\n尾"_s);
    f.store->setEditorInserter([](const QString& t) { return std::optional<QString>(u"["_s + t + u"]"_s); });
    f.store->insertText(u"中"_s);
    // Once an inserter is set, the string it returns becomes the whole content, here "[中]".
    QCOMPARE(f.store->state().content, u"[中]"_s);
}

void TestBookStoreDocs::replaceSelectionWhereMade_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<QString>("expected");

    // Each line is 5 characters with its break, so the second "他说好" starts at 10; 7 falls inside
    // "她笑了", and 40 is past the 14-character text.
    const QString text = u"他说好。\n她笑了。\n他说好。"_s;
    QTest::newRow("the same words earlier")
        << text << u"他说好"_s << qsizetype(10) << u"他说好。\n她笑了。\n他说不。"_s;
    QTest::newRow("the first of them")
        << text << u"他说好"_s << qsizetype(0) << u"他说不。\n她笑了。\n他说好。"_s;
    QTest::newRow("text changed there since: first occurrence")
        << text << u"他说好"_s << qsizetype(7) << u"他说不。\n她笑了。\n他说好。"_s;
    QTest::newRow("place beyond the text: first occurrence")
        << text << u"他说好"_s << qsizetype(40) << u"他说不。\n她笑了。\n他说好。"_s;
    QTest::newRow("place not known: first occurrence")
        << text << u"他说好"_s << qsizetype(-1) << u"他说不。\n她笑了。\n他说好。"_s;
}

void TestBookStoreDocs::replaceSelectionWhereMade()
{
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(qsizetype, start);
    QFETCH(QString, expected);

    BookFixture f;
    f.put(u"a.md"_s, text.toUtf8());
    f.load();
    f.store->openDoc(f.abs(u"a.md"_s));
    // The second argument is where the selection began; when the selected text is not found there,
    // the first occurrence is replaced.
    f.store->setSelection(selected, start);
    f.store->replaceSelection(u"他说不"_s);
    QCOMPARE(f.store->state().content, expected);
}

void TestBookStoreDocs::aiTyping()
{
    BookFixture f;
    f.put(u"a.md"_s, "a");
    f.put(u"b.md"_s, "b");
    f.load();
    f.store->openDoc(f.abs(u"a.md"_s));
    // The path is joined with a backslash, yet it resolves to the same b.md, which becomes the
    // active document.
    f.store->beginAiTyping(f.book + u"\\b.md"_s, u"第"_s);
    const auto& s = f.store->state();
    QVERIFY(s.aiTyping);
    QCOMPARE(s.aiTyping->path, f.abs(u"b.md"_s));
    QCOMPARE(s.activeDoc, f.abs(u"b.md"_s));
    f.store->updateAiTyping(u"第一"_s);
    f.store->markAiTypingDone();
    // s is a reference to the store's state, so it shows each change after the call that made it.
    QCOMPARE(s.aiTyping->text, u"第一"_s);
    QVERIFY(s.aiTyping->done);
    f.store->endAiTyping();
    QVERIFY(!s.aiTyping);
}

void TestBookStoreDocs::interfaceState()
{
    BookFixture f;
    QSignalSpy spy(f.store.get(), &BookStore::changed);
    const auto& s = f.store->state();
    // Default panel sizes, checked before any book is loaded.
    QCOMPARE(s.layout.sidebar, 236);
    QCOMPARE(s.layout.aiPanel, 320);
    QCOMPARE(s.layout.bottom, 140);
    // The bottom panel starts open, so the first toggle closes it.
    f.store->toggleBottom();
    QVERIFY(!s.bottomOpen);
    // Choosing a bottom tab opens the panel again.
    f.store->setBottomTab(u"problems"_s);
    QVERIFY(s.bottomOpen);
    QCOMPARE(s.bottomTab, u"problems"_s);
    f.store->toggleBottom();
    // After the panel was closed again, openSearch opens it on the search tab.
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
    // The spy shows that these calls emit changed.
    QVERIFY(spy.count() > 0);
    f.store->setBookTitle(u"新名"_s);
    QCOMPARE(s.bookTitle, u"新名"_s);
}

QTEST_GUILESS_MAIN(TestBookStoreDocs)
#include "tst_bookstoredocs.moc"
