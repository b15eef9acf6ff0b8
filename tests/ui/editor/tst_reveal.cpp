/*
 * Exercises RevealDriver, which plays an assistant's write into the open document a few characters
 * per frame, with a caret mark at the end. While it runs, the surface is read-only and a typing
 * pill is shown. beginAiTyping(doc, text) opens the document and starts the driver, and
 * applyDocEdit stores the text. markAiTypingDone lets the reveal end once it has caught up, while
 * endAiTyping drops the record at once. The tests count frames through the stepped signal, which
 * carries the number of characters shown. They check the step sizes, cancelling, switching
 * documents, refused author input, a write that never landed and an undo history free of the
 * reveal.
 */
#include <QClipboard>
#include <QSignalSpy>

#include "editor/editorfixture.h"
#include "ui/editor/revealdriver.h"
#include "ui/editor/typingpill.h"

// The assistant's write shown in the open document, frame by frame.
class TestReveal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp); }
    void revealsInStepsAndEndsOnlyWhenDone_data();
    void revealsInStepsAndEndsOnlyWhenDone();
    void clearedRecordEndsWithoutFinalStep();
    void anotherDocumentStopsAndReturningRestarts();
    void authorCannotTypeDuringReveal();
    void failedWriteShowsStoredText();
    void undoAfterRevealKeepsTheWrite();
    void insertsRefusedDuringReveal_data();
    void insertsRefusedDuringReveal();
};

namespace {

// The mark the surface appends after the revealed text while a reveal runs; a surface ending with
// it is mid-reveal.
const QString mark = QString(EditorSurface::caretMark);

// Builds exactly n characters by repeating a 13-character line, newline included, and cutting. For
// prose(1000) there are 84 copies (1092 characters), cut to 1000, which leaves 76 newlines.
QString prose(int n)
{
    return QString(QStringLiteral("风雪夜归人，柴门闻犬吠。\n")).repeated(n / 12 + 1).left(n);
}

// A book of one chapter, "旧文", open in the editor; its path, or nothing
// when the book did not open.
QString openOldChapter(EditorFixture& f)
{
    // Used by the tests that need only one chapter; a failed open returns an empty path, which
    // each caller checks.
    f.put(QStringLiteral("第1章.md"), QStringLiteral("旧文"));
    if (!f.open())
        return {};
    const QString doc = f.abs(QStringLiteral("第1章.md"));
    f.store->openDoc(doc);
    return doc;
}

} // namespace

void TestReveal::revealsInStepsAndEndsOnlyWhenDone_data()
{
    QTest::addColumn<bool>("doneAtOnce");
    QTest::newRow("done while streaming") << false;
    QTest::newRow("done before the reveal caught up") << true;
}

void TestReveal::revealsInStepsAndEndsOnlyWhenDone()
{
    QFETCH(bool, doneAtOnce);
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), QStringLiteral("旧文"));
    f.put(QStringLiteral("第2章.md"), QStringLiteral("二"));
    QVERIFY(f.open());
    // The second chapter is open first so the check below shows that beginning the record switches
    // to the first chapter.
    f.store->openDoc(f.abs(QStringLiteral("第2章.md")));
    const QString doc = f.abs(QStringLiteral("第1章.md"));
    const QString text = prose(1000);
    QList<qsizetype> shown;
    // Records every step's shown length; the step-size check below walks this list.
    connect(f.editor->reveal(), &RevealDriver::stepped, this, [&shown](qsizetype n) { shown << n; });

    // The record opens its document; nothing changes before the first frame.
    f.store->beginAiTyping(doc, text);
    QCOMPARE(f.state().activeDoc, doc);
    QVERIFY(f.editor->reveal()->running());
    QCOMPARE(f.surface()->plainText(), QStringLiteral("旧文"));
    QVERIFY(f.surface()->isReadOnly());
    QVERIFY(f.editor->typingPill()->isVisible());
    // The pill's count leaves out line breaks: the 1000 characters hold 76 newlines, and 1000 − 76
    // = 924.
    QCOMPARE(f.editor->typingPill()->text(), QStringLiteral("✦ AI 正在输入… 924 字"));
    // In this row the write is stored and marked done before any frame, so the reveal has to
    // finish on its own.
    if (doneAtOnce) {
        QVERIFY(waitResult(f.store->applyDocEdit(doc, text)).ok());
        f.store->markAiTypingDone();
    }

    // Thirty seconds because 1000 characters at six a frame take over 160 frames.
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last() == text.size(), 30000);
    if (!doneAtOnce) {
        // Caught up but not done: the mark stays and the reveal waits.
        QVERIFY(f.surface()->plainText().endsWith(mark));
        QCOMPARE(f.surface()->plainText(), text + mark);
        QVERIFY(f.editor->reveal()->running());
        // Only now, with the reveal caught up, is the write stored and marked done.
        QVERIFY(waitResult(f.store->applyDocEdit(doc, text)).ok());
        f.store->markAiTypingDone();
    }
    // The reveal ends when the record is done, not when the last character is shown.
    QTRY_VERIFY_WITH_TIMEOUT(!f.state().aiTyping, 10000);

    // Six a frame until fewer than 41 remain, then ceil(remaining / 8).
    qsizetype before = 0;
    for (qsizetype n : shown) {
        const qsizetype remaining = text.size() - before;
        // Tracing 1000 characters: after 160 steps of six, 40 remain. The next steps are 5, 5, 4,
        // 4, 3, 3, 2, 2, 2, 2, then 1 at a time to the end.
        const qsizetype expected = remaining >= 41 ? 6 : (remaining + 7) / 8;
        QCOMPARE(n - before, expected);
        before = n;
    }
    // At the end the mark is gone, the surface is editable again, and the stored write is on disk.
    QCOMPARE(f.surface()->plainText(), text);
    QVERIFY(!f.surface()->isReadOnly());
    QVERIFY(!f.editor->typingPill()->isVisible());
    QCOMPARE(f.disk(QStringLiteral("第1章.md")), text);
}

void TestReveal::clearedRecordEndsWithoutFinalStep()
{
    EditorFixture f;
    const QString doc = openOldChapter(f);
    QVERIFY(!doc.isEmpty());
    QSignalSpy steps(f.editor->reveal(), &RevealDriver::stepped);
    f.store->beginAiTyping(doc, prose(600));
    QTRY_VERIFY(steps.size() >= 3);
    QVERIFY(f.surface()->plainText().endsWith(mark));
    // Dropping the record stops the driver with no final step. The surface falls back to the
    // stored text, since nothing was applied, and loses the mark.
    f.store->endAiTyping();
    QVERIFY(!f.editor->reveal()->running());
    QCOMPARE(f.surface()->plainText(), QStringLiteral("旧文"));
    QVERIFY(!f.surface()->isReadOnly());
    QVERIFY(!f.editor->typingPill()->isVisible());
}

void TestReveal::anotherDocumentStopsAndReturningRestarts()
{
    EditorFixture f;
    f.put(QStringLiteral("第1章.md"), QStringLiteral("旧文"));
    f.put(QStringLiteral("第2章.md"), QStringLiteral("第二章"));
    QVERIFY(f.open());
    const QString doc = f.abs(QStringLiteral("第1章.md"));
    QList<qsizetype> shown;
    connect(f.editor->reveal(), &RevealDriver::stepped, this, [&shown](qsizetype n) { shown << n; });
    f.store->beginAiTyping(doc, prose(800));
    QTRY_VERIFY(shown.size() >= 3);

    // Opening another document stops the reveal and shows that document editable.
    f.store->openDoc(f.abs(QStringLiteral("第2章.md")));
    QVERIFY(!f.editor->reveal()->running());
    QCOMPARE(f.surface()->plainText(), QStringLiteral("第二章"));
    QVERIFY(!f.surface()->isReadOnly());

    shown.clear();
    // Coming back restarts from the beginning: the first step is six again, and far less than the
    // 800 characters is shown.
    f.store->openDoc(doc);
    QVERIFY(f.editor->reveal()->running());
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown.first(), qsizetype(6));
    QVERIFY(f.surface()->plainText().size() < 800);
}

void TestReveal::authorCannotTypeDuringReveal()
{
    EditorFixture f;
    const QString doc = openOldChapter(f);
    QVERIFY(!doc.isEmpty());
    f.focusSurface();
    QSignalSpy steps(f.editor->reveal(), &RevealDriver::stepped);
    f.store->beginAiTyping(doc, prose(300));
    QTRY_VERIFY(steps.size() >= 2);
    // Snapshot of the stored content once the reveal is under way; author input must leave it as
    // it is.
    const QString content = f.state().content;
    // Both the typed characters and the Backspace are refused; the surface still ends with the
    // mark.
    EditorFixture::type(f.surface(), QStringLiteral("插话"));
    QTest::keyClick(f.surface(), Qt::Key_Backspace);
    QVERIFY(!f.surface()->plainText().contains(QStringLiteral("插话")));
    QVERIFY(f.surface()->plainText().endsWith(mark));
    QCOMPARE(f.state().content, content);
    QVERIFY(!f.state().dirty);
    // Nor can anything be put in at the caret.
    f.store->insertText(QStringLiteral("插入"));
    QVERIFY(!f.surface()->plainText().contains(QStringLiteral("插入")));
    QCOMPARE(f.state().content, content);
}

void TestReveal::failedWriteShowsStoredText()
{
    EditorFixture f;
    const QString doc = openOldChapter(f);
    QVERIFY(!doc.isEmpty());
    f.focusSurface();
    f.store->beginAiTyping(doc, QStringLiteral("没写成的新文"));
    f.store->markAiTypingDone(); // the write failed: nothing was applied
    QTRY_VERIFY(!f.state().aiTyping);
    // With markAiTypingDone and no applyDocEdit, the reveal ends on the stored text rather than
    // the text it was playing.
    QCOMPARE(f.surface()->plainText(), QStringLiteral("旧文"));
}

void TestReveal::undoAfterRevealKeepsTheWrite()
{
    EditorFixture f;
    const QString doc = openOldChapter(f);
    QVERIFY(!doc.isEmpty());
    // The write is stored and marked done before any frame, so the reveal finishes on its own.
    const QString text = prose(120);
    f.store->beginAiTyping(doc, text);
    QVERIFY(waitResult(f.store->applyDocEdit(doc, text)).ok());
    f.store->markAiTypingDone();
    QTRY_VERIFY_WITH_TIMEOUT(!f.state().aiTyping, 10000);
    QCOMPARE(f.surface()->plainText(), text);

    // Neither the reveal's steps nor its mark are edits of the author's.
    f.focusSurface();
    // Three undos in a row: none brings back the mark or an earlier step, so the reveal put
    // nothing on the undo stack.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(f.surface(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!f.surface()->plainText().contains(mark));
        QVERIFY(!f.state().content.contains(mark));
        QCOMPARE(f.surface()->plainText(), text);
    }
    // The editor's own undo is also a no-op here and leaves the document clean.
    f.editor->undo();
    QCOMPARE(f.surface()->plainText(), text);
    QVERIFY(!f.state().dirty);
    // After flushing, the disk holds the revealed write, not the old chapter.
    QVERIFY(waitResult(f.store->flushSave()).ok());
    QCOMPARE(f.disk(QStringLiteral("第1章.md")), text);

    // What the author types afterwards is undone as usual.
    f.surface()->moveCursor(QTextCursor::End);
    EditorFixture::type(f.surface(), QStringLiteral("尾"));
    QCOMPARE(f.state().content, text + QStringLiteral("尾"));
    QTest::keyClick(f.surface(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.state().content, text);
}

void TestReveal::insertsRefusedDuringReveal_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("paste") << QStringLiteral("paste");
    QTest::newRow("scene break") << QStringLiteral("sep");
}

void TestReveal::insertsRefusedDuringReveal()
{
    QFETCH(QString, entry);
    EditorFixture f;
    const QString doc = openOldChapter(f);
    QVERIFY(!doc.isEmpty());
    // The clipboard has text so that the paste row would insert something if it were let through.
    QApplication::clipboard()->setText(QStringLiteral("剪贴板"));
    f.focusSurface();
    QSignalSpy steps(f.editor->reveal(), &RevealDriver::stepped);
    f.store->beginAiTyping(doc, prose(300));
    QTRY_VERIFY(steps.size() >= 2);

    // The surface is closed to the author: its menu puts nothing in, not even out of sight.
    f.rightClickSurface();
    // The entry is still in the menu and is clicked, so choose returns true; the unchanged content
    // shows nothing was inserted.
    QVERIFY(EditorFixture::choose(f.editor->popupMenu()->panel(), entry));
    QCOMPARE(f.state().content, QStringLiteral("旧文"));
    QVERIFY(!f.state().dirty);

    // The write fails: the chapter is as it was, on screen and on disk.
    f.store->markAiTypingDone();
    QTRY_VERIFY_WITH_TIMEOUT(!f.state().aiTyping, 10000);
    QCOMPARE(f.surface()->plainText(), QStringLiteral("旧文"));
    // Flushing confirms the disk still holds the old chapter.
    QVERIFY(waitResult(f.store->flushSave()).ok());
    QCOMPARE(f.disk(QStringLiteral("第1章.md")), QStringLiteral("旧文"));
}

QTEST_MAIN(TestReveal)
#include "tst_reveal.moc"
