// Saving in the store: the auto-save, flushing, the project record, and files that are not UTF-8.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <QCoro/QCoroTask>

#include "support/bookfixture.h"
#include "testsupport.h"
#include "workspace/paths.h"

using namespace Qt::StringLiterals;

class TestBookStoreSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void autoSaveWritesOnceAfterPause();
    void projectRecordFollowsChanges();
    void flushSaveWritesNow();
    void failedSaveKeepsText();
    void flushNowWritesPending();
    void lineEndingsKept_data();
    void lineEndingsKept();
    void legacyEncodingConvertsOnFirstSave_data();
    void legacyEncodingConvertsOnFirstSave();
    void originalRestoredBesideConvertedFile();
    void legacyEncodingDeclined();
    void flushSaveWaitsForTheAnswer();
    void unreadableFilesAreReadOnly_data();
    void unreadableFilesAreReadOnly();
};

void TestBookStoreSave::autoSaveWritesOnceAfterPause()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "old");
    f.load();
    f.store->openDoc(f.abs(u"第1章.md"_s));
    f.store->updateContent(u"a"_s);
    f.store->updateContent(u"ab"_s);
    f.store->updateContent(u"abc"_s);
    QVERIFY(f.store->state().dirty);
    QCOMPARE(f.bytes(u"第1章.md"_s), QByteArray("old"));
    QTRY_COMPARE(f.bytes(u"第1章.md"_s), QByteArray("abc"));
    QVERIFY(!f.store->state().dirty);
    QCOMPARE(f.store->cachedText(f.abs(u"第1章.md"_s)), u"abc"_s);
    // The save schedules the project record.
    QTRY_VERIFY(f.bytes(u".zentora/project.json"_s).contains("\"第1章.md\""));
}

void TestBookStoreSave::projectRecordFollowsChanges()
{
    BookFixture f;
    f.put(u"正文/卷一/第1章.md"_s, "abc");
    f.put(u"序.md"_s, "x");
    f.load();
    f.store->setTargetWords(300000);
    f.store->setStatus(u"正文/卷一/第1章.md"_s, u"revising"_s);
    f.store->setStatus(u"序.md"_s, u"draft"_s);
    f.store->toggleExpand(u"__root__"_s);
    f.store->openDoc(f.abs(u"序.md"_s));
    f.store->openDoc(f.abs(u"正文/卷一/第1章.md"_s));
    f.store->updateContent(u"abcd"_s);
    f.store->setExpanded(u"正文"_s, false);
    // Interface state is not part of the record.
    f.store->toggleSidebar();
    f.store->setPanelSize(u"sidebar"_s, 300);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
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

void TestBookStoreSave::flushSaveWritesNow()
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

void TestBookStoreSave::failedSaveKeepsText()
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
    QVERIFY(QDir().mkpath(f.abs(u"第1章.md/x"_s)));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[bookStore\\] save doc failed"_s));
    QTest::qWait(1000); // let the auto-save run and fail
    QVERIFY(f.store->state().dirty);

    const auto failed = [&] { QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"save doc failed"_s)); };
    failed();
    QVERIFY(!QCoro::waitFor(f.store->flushSave()).ok());
    failed();
    f.store->openDoc(f.abs(u"第2章.md"_s)); // refused: switching would drop the text
    failed();
    QCoro::waitFor(f.store->closeTab(f.abs(u"第1章.md"_s)));
    failed();
    f.store->closeAll();
    failed();
    QVERIFY(!QCoro::waitFor(f.store->loadWorkspace(f.root.path())).ok());
    const auto& s = f.store->state();
    QCOMPARE(s.workspacePath, f.book);
    QCOMPARE(s.activeDoc, f.abs(u"第1章.md"_s));
    QCOMPARE(s.openTabs.size(), 2);
    QCOMPARE(s.content, u"unsaved"_s);
    QVERIFY(s.dirty);

    // Once the place is free again the text reaches the disk.
    QVERIFY(QDir(f.abs(u"第1章.md"_s)).removeRecursively());
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    QCOMPARE(f.bytes(u"第1章.md"_s), QByteArray("unsaved"));
}

void TestBookStoreSave::flushNowWritesPending()
{
    BookFixture f;
    f.put(u"第1章.md"_s, "old");
    f.load();
    f.store->openDoc(f.abs(u"第1章.md"_s));
    f.store->updateContent(u"typed just before closing"_s);
    f.store->setStatus(u"第1章.md"_s, u"done"_s);
    f.store->flushNow();
    QCOMPARE(f.bytes(u"第1章.md"_s), QByteArray("typed just before closing"));
    QVERIFY(f.bytes(u".zentora/project.json"_s).contains("\"done\""));

    // A book folder that vanished: the write fails, logged, and the text stays.
    f.store->updateContent(u"more"_s);
    QVERIFY(QDir(f.book).removeRecursively());
    writeFixture(f.book, "a file where the book was");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[bookStore\\] save doc failed"_s));
    f.store->flushNow();
    QCOMPARE(f.store->state().content, u"more"_s);
    QVERIFY(f.store->state().dirty);
}

void TestBookStoreSave::lineEndingsKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("typedSaved"); // after "，续" is typed at the end of the first line
    QTest::addColumn<QByteArray>("aiSaved");    // after the assistant writes "甲\n乙"

    QTest::newRow("CRLF") << u8(u"第一行\r\n第二行\r\n"_s) << u8(u"第一行，续\r\n第二行\r\n"_s)
                          << u8(u"甲\r\n乙"_s);
    QTest::newRow("CR") << u8(u"第一行\r第二行\r"_s) << u8(u"第一行，续\r第二行\r"_s) << u8(u"甲\r乙"_s);
    QTest::newRow("LF") << u8(u"第一行\n第二行\n"_s) << u8(u"第一行，续\n第二行\n"_s) << u8(u"甲\n乙"_s);
    // Mixed: written with the break the file uses most.
    QTest::newRow("mostly CRLF") << u8(u"第一行\r\n第二行\n第三行\r\n"_s)
                                 << u8(u"第一行，续\r\n第二行\r\n第三行\r\n"_s) << u8(u"甲\r\n乙"_s);
}

void TestBookStoreSave::lineEndingsKept()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, typedSaved);
    QFETCH(QByteArray, aiSaved);
    BookFixture f;
    f.put(u"第1章.md"_s, bytes);
    f.load();
    f.store->openDoc(f.abs(u"第1章.md"_s));
    // The editor holds "\n" breaks, as its surface does.
    const auto& s = f.store->state();
    QVERIFY(!s.content.contains(u'\r'));
    const qsizetype lineEnd = s.content.indexOf(u'\n');
    f.store->updateContent(QString(s.content).insert(lineEnd, u"，续"_s));
    QTRY_COMPARE(f.bytes(u"第1章.md"_s), typedSaved);
    QVERIFY(!s.dirty);

    QVERIFY(QCoro::waitFor(f.store->applyDocEdit(f.abs(u"第1章.md"_s), u"甲\n乙"_s)).ok());
    QCOMPARE(f.bytes(u"第1章.md"_s), aiSaved);
    QCOMPARE(s.content, u"甲\n乙"_s);
    // A new file takes the break of the text written.
    QVERIFY(QCoro::waitFor(f.store->applyDocEdit(f.abs(u"新.md"_s), u"丙\r\n丁"_s)).ok());
    QCOMPARE(f.bytes(u"新.md"_s), u8(u"丙\r\n丁"_s));
    QCOMPARE(f.store->cachedText(f.abs(u"新.md"_s)), u"丙\n丁"_s);
}

void TestBookStoreSave::legacyEncodingConvertsOnFirstSave_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lineBreak");
    for (const LegacySample& sample : legacySamples())
        QTest::addRow("%s", sample.encoding)
            << QString::fromLatin1(sample.encoding) << sample.text << u"\n"_s;
    QTest::newRow("GB18030 with CRLF") << u"GB18030"_s << legacySamples()[0].text << u"\r\n"_s;
}

void TestBookStoreSave::legacyEncodingConvertsOnFirstSave()
{
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    QFETCH(QString, lineBreak);
    const auto onDisk = [&](const QString& t) { return QString(t).replace(u"\n"_s, lineBreak); };
    BookFixture f;
    f.now = QDateTime::fromMSecsSinceEpoch(1718000000000, Qt::UTC);
    const QByteArray original = encoded(onDisk(text), encoding.toLatin1().constData());
    f.put(u"正文/第1章.md"_s, original);
    f.load();
    // Counted and shown as the text it is, editable.
    QCOMPARE(f.store->state().totalWords, countWords(text));
    f.store->openDoc(f.abs(u"正文/第1章.md"_s));
    const auto& s = f.store->state();
    QCOMPARE(s.content, text);
    QCOMPARE(s.docForm, TextForm::Legacy);
    QVERIFY(!s.readOnly);
    QVERIFY(f.dialogs->seen().isEmpty()); // opening asks nothing

    // The first save asks, naming the encoding; yes moves the original bytes to the trash.
    f.dialogs->queue(u"yes"_s);
    f.store->updateContent(text + u"她也来了。"_s);
    QTRY_COMPARE(f.bytes(u"正文/第1章.md"_s), u8(onDisk(text + u"她也来了。"_s)));
    QVERIFY(!s.dirty);
    QCOMPARE(s.docForm, TextForm::Utf8);
    QCOMPARE(f.dialogs->seen().size(), 1);
    const DialogRequest asked = f.dialogs->seen().first();
    QCOMPARE(asked.kind, DialogRequest::Kind::Confirm);
    QCOMPARE(asked.title, u"转换为 UTF-8 Convert to UTF-8"_s);
    QCOMPARE(asked.okText, u"转换 Convert"_s);
    QVERIFY(asked.message.contains(u"第1章.md"_s));
    QVERIFY2(asked.message.contains(u"是 %1 编码"_s.arg(encoding)), qPrintable(asked.message));
    const auto trash = f.store->listTrash();
    QCOMPARE(trash.size(), 1);
    QCOMPARE(trash[0].name, u"1718000000000_第1章.md"_s);
    QCOMPARE(trash[0].rel, u"正文/第1章.md"_s);
    QCOMPARE(fileBytes(trash[0].path), original);

    // Asked once: later saves just write.
    f.store->updateContent(u"改\n改"_s);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), u8(onDisk(u"改\n改"_s)));
    QCOMPARE(f.dialogs->seen().size(), 1);

    // The converted file moved aside, a restore brings the original bytes back.
    f.now = f.now.addMSecs(5);
    QCoro::waitFor(f.store->deleteNode(f.abs(u"正文/第1章.md"_s)));
    const auto entries = f.store->listTrash();
    QCOMPARE(entries.size(), 2);
    QCoro::waitFor(f.store->restoreTrash(entries.last()));
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), original);
    // Read afresh, not from what was cached for the converted file: still protected.
    QCOMPARE(s.totalWords, countWords(text));
    f.store->openDoc(f.abs(u"正文/第1章.md"_s));
    QCOMPARE(s.docForm, TextForm::Legacy);
    QCOMPARE(s.content, text);
}

void TestBookStoreSave::originalRestoredBesideConvertedFile()
{
    BookFixture f;
    const LegacySample big5 = legacySamples()[1];
    const QByteArray original = encoded(big5.text, big5.encoding);
    f.put(u"正文/第1章.md"_s, original);
    f.load();
    f.store->openDoc(f.abs(u"正文/第1章.md"_s));
    f.store->setStatus(u"正文/第1章.md"_s, u"done"_s);
    f.dialogs->queue(u"yes"_s);
    f.store->updateContent(u"转换后的文字"_s);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), u8(u"转换后的文字"_s));

    // The converted file holds the original's place: the original comes back
    // beside it under a name of its own, and the author is told.
    const auto trash = f.store->listTrash();
    QCOMPARE(trash.size(), 1);
    QCoro::waitFor(f.store->restoreTrash(trash[0]));
    QCOMPARE(f.bytes(u"正文/第1章（Big5 原文）.md"_s), original);
    QCOMPARE(f.bytes(u"正文/第1章.md"_s), u8(u"转换后的文字"_s));
    QVERIFY(f.store->listTrash().isEmpty());
    QTRY_COMPARE(f.dialogs->seen().size(), 2);
    const DialogRequest told = f.dialogs->seen()[1];
    QCOMPARE(told.title, u"已用新名称恢复 Restored under a new name"_s);
    QVERIFY2(told.message.contains(u"「第1章（Big5 原文）.md」"_s), qPrintable(told.message));
    // The mark stays with the file at the place.
    QCOMPARE(f.store->state().statusByPath.value(u"正文/第1章.md"_s), u"done"_s);
    QVERIFY(!f.store->state().statusByPath.contains(u"正文/第1章（Big5 原文）.md"_s));
    f.store->openDoc(f.abs(u"正文/第1章（Big5 原文）.md"_s));
    QCOMPARE(f.store->state().docForm, TextForm::Legacy);
    QCOMPARE(f.store->state().content, big5.text);

    // A second original of the same place takes the next free name.
    f.put(u"正文/第1章.md"_s, original);
    QVERIFY(QCoro::waitFor(f.store->loadWorkspace(f.book)).ok());
    f.store->openDoc(f.abs(u"正文/第1章.md"_s));
    f.dialogs->queue(u"yes"_s);
    f.store->updateContent(u"再次转换"_s);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    QCoro::waitFor(f.store->restoreTrash(f.store->listTrash().at(0)));
    QCOMPARE(f.bytes(u"正文/第1章（Big5 原文 2）.md"_s), original);
}

void TestBookStoreSave::legacyEncodingDeclined()
{
    BookFixture f;
    const LegacySample gb = legacySamples()[0];
    const QByteArray original = gb18030(gb.text);
    f.put(u"第1章.md"_s, original);
    f.load();
    f.store->openDoc(f.abs(u"第1章.md"_s));
    f.dialogs->queue(std::nullopt); // no to converting, then the notice
    f.store->updateContent(gb.text + u"新字"_s);
    QTRY_COMPARE(f.dialogs->seen().size(), 2);
    const auto& s = f.store->state();
    QVERIFY(s.readOnly);
    QVERIFY(!s.readOnlyReason.isEmpty());
    QVERIFY(!s.dirty);
    QCOMPARE(s.content, gb.text); // the editor shows what the file holds
    QCOMPARE(s.totalWords, countWords(gb.text));
    QCOMPARE(f.dialogs->seen()[1].title, u"只读 Read-only"_s);
    QCOMPARE(f.dialogs->seen()[1].okText, u"知道了 OK"_s);

    // Never saved over: edits are ignored, flushes write nothing, the AI is refused.
    f.store->updateContent(u"x"_s);
    QCOMPARE(s.content, gb.text);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    f.store->flushNow();
    QVERIFY(!QCoro::waitFor(f.store->applyDocEdit(f.abs(u"第1章.md"_s), u"AI"_s)).ok());
    QCOMPARE(f.bytes(u"第1章.md"_s), original);
    QVERIFY(f.store->listTrash().isEmpty());
}

void TestBookStoreSave::flushSaveWaitsForTheAnswer()
{
    // Switching books with unsaved text in a GB18030 file asks before it goes on.
    BookFixture f;
    const QString text = legacySamples()[0].text;
    f.put(u"第1章.md"_s, gb18030(text));
    f.load();
    f.store->openDoc(f.abs(u"第1章.md"_s));
    f.store->updateContent(u"新"_s);
    f.dialogs->queue(u"yes"_s);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    QCOMPARE(f.bytes(u"第1章.md"_s), u8(u"新"_s));
    QCOMPARE(f.dialogs->seen().size(), 1);

    // An answer already being asked for (by the auto-save) is waited for too.
    f.put(u"第2章.md"_s, gb18030(u"二"_s + text));
    f.store->openDoc(f.abs(u"第2章.md"_s));
    f.store->updateContent(u"二二"_s);
    f.store->save(); // asks without waiting, as the auto-save does
    QCOMPARE(f.dialogs->seen().size(), 2);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok()); // the answer is no
    QVERIFY(f.store->state().readOnly);
    QCOMPARE(f.store->state().content, u"二"_s + text);
    QCOMPARE(f.bytes(u"第2章.md"_s), gb18030(u"二"_s + text));
}

void TestBookStoreSave::unreadableFilesAreReadOnly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<TextForm>("form");
    QTest::newRow("no encoding fits")
        << QByteArray("ab\x80\xff") << u"ab\uFFFD\uFFFD"_s << TextForm::Malformed;
    QTest::newRow("cut off GB18030") << gb18030(legacySamples()[0].text).chopped(1) << QString()
                                     << TextForm::Malformed;
    // A few characters fit several encodings (these decode as GB18030 too):
    // shown, never saved, rather than taken on a guess.
    QTest::newRow("short Big5") << encoded(u"舊文"_s, "Big5") << QString() << TextForm::Malformed;
    QTest::newRow("short Shift_JIS") << encoded(u"はじめ"_s, "Shift_JIS") << QString() << TextForm::Malformed;
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << QString()
                            << TextForm::Binary;
    QTest::newRow("UTF-16 text holds NUL bytes") << QByteArray("\xff\xfe"
                                                               "a\0b\0",
                                                               6)
                                                 << QString() << TextForm::Binary;
}

void TestBookStoreSave::unreadableFilesAreReadOnly()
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
    if (!shown.isNull())
        QCOMPARE(s.content, shown);
    if (form == TextForm::Binary)
        QCOMPARE(s.content, QString());
    QTRY_COMPARE(f.dialogs->seen().size(), 1); // a notice
    QCOMPARE(f.dialogs->seen()[0].title, u"只读 Read-only"_s);
    QCOMPARE(f.dialogs->seen()[0].message, s.readOnlyReason);

    f.store->updateContent(u"typed"_s);
    QVERIFY(!s.dirty);
    QVERIFY(QCoro::waitFor(f.store->flushSave()).ok());
    f.store->flushNow();
    QVERIFY(!QCoro::waitFor(f.store->applyDocEdit(f.abs(u"坏.md"_s), u"AI"_s)).ok());
    QCOMPARE(f.bytes(u"坏.md"_s), bytes);
}

QTEST_GUILESS_MAIN(TestBookStoreSave)
#include "tst_bookstoresave.moc"
