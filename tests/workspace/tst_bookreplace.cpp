/*
 * Tests the book-wide replace against real book folders built by BookFixture. Each test previews a
 * query, may uncheck hits, runs replaceAll through QCoro::waitFor, then checks bytes on disk, the
 * store's open and cached text, the outcome counts and the undo. The open chapter is always read
 * through the store, so its unsaved text is both previewed and replaced. Preview must finish
 * before replaceAll, and undo only follows a replace on the same BookReplace.
 */
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include "bookfixture.h"
#include "waitresult.h"
#include "workspace/bookreplace.h"
#include "workspace/chapterhistory.h"

using namespace Qt::StringLiterals;

namespace {

// Waits for the preview of `query` and answers its files.
const QList<ReplaceFile>& previewed(BookReplace& replace, const TextQuery& query)
{
    // Preview runs in the background. The loop blocks on new events until busy() turns false. The
    // returned reference points into the BookReplace, so it holds only while that object lives and
    // is not previewed again.
    replace.preview(query);
    while (replace.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return replace.files();
}

ReplaceOutcome run(BookReplace& replace)
{
    // Blocks until the replace coroutine finishes, spinning the event loop so its queued work and
    // progress signals run.
    return QCoro::waitFor(replace.replaceAll());
}

// Every file of the book but the program's own folder, by relative path.
QMap<QString, QByteArray> chapters(const BookFixture& f)
{
    // snapshot lists hidden entries too, so the program's own folder has to be dropped by prefix
    // here.
    QMap<QString, QByteArray> all = snapshot(f.book);
    all.removeIf([](const auto& e) { return e.key().startsWith(u".zentora/"_s); });
    return all;
}

QString chapterText(int i)
{
    // Each chapter holds the query name twice, once on each of its last two lines, so a book of n
    // chapters has 2n hits before any typing.
    return u"第%1章\n林深推开门，雨还在下。\n“林深？”她问。\n"_s.arg(i);
}

} // namespace

// The book-wide replace over real book folders: what it changes and what it
// leaves, the unsaved text of the open chapter, the history, and its undo.
class TestBookReplace : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replacesAcrossTheBookWithAnUnsavedChapter();
    void regexGroupsAndUncheckedHits();
    void undoRestoresByteForByte();
    void fileChangedBetweenPreviewAndReplace();
    void fileEditedAfterReplaceIsLeftByUndo();
    void cancelLeavesEachFileWholeAndUndoCoversIt();
    void historyRecordsEachTextFirst();
};

void TestBookReplace::replacesAcrossTheBookWithAnUnsavedChapter()
{
    // 2000 chapters spread over 20 volumes (i / 100 + 1), plus a note and a rules file, neither of
    // which is replaced.
    BookFixture f;
    constexpr int count = 2000;
    for (int i = 0; i < count; ++i)
        f.put(u"第%1卷/第%2章.md"_s.arg(i / 100 + 1).arg(i), u8(chapterText(i)));
    f.put(u"笔记.txt"_s, u8(u"林深的笔记"_s));
    f.put(u".zentora/rules.md"_s, u8(u"林深是主角"_s));
    f.load();
    const QString active = f.abs(u"第1卷/第0章.md"_s);
    f.store->openDoc(active);
    QTRY_COMPARE(f.store->state().content, chapterText(0));
    // Typing one more sentence with the name gives the open chapter a third hit that exists only
    // in memory: 2 × 2000 + 1 = 4001 hits.
    const QString typed = chapterText(0) + u"林深没有回答。"_s;
    f.store->updateContent(typed);
    QVERIFY(f.store->state().dirty);

    BookReplace replace(*f.store, *f.files);
    const auto& files = previewed(replace, {u"林深"_s, u"沈墨"_s});
    // Only the 2000 chapters are listed; the .txt note and the rules file under the program's
    // folder yield no file entry.
    QCOMPARE(files.size(), count);
    QCOMPARE(replace.hitCount(), 2 * count + 1);
    // The open chapter is previewed with its unsaved text.
    const auto open =
        std::find_if(files.cbegin(), files.cend(), [&](const ReplaceFile& f) { return f.path == active; });
    QVERIFY(open != files.cend());
    // The extra hit comes last because it sits at the end of the unsaved text.
    QCOMPARE(open->hits.last().before, u"林深没有回答。"_s);
    QCOMPARE(open->hits.last().after, u"沈墨没有回答。"_s);

    const ReplaceOutcome out = run(replace);
    QCOMPARE(out.replaced, 2 * count + 1);
    QCOMPARE(out.changed.size(), count);
    QVERIFY(!out.cancelled);
    QCOMPARE(out.skipped, 0);
    // The open chapter changed through the store, its unsaved text included,
    // and is written: nothing is left to save.
    const QString expected = QString(typed).replace(u"林深"_s, u"沈墨"_s);
    // The store's content holds the replaced unsaved text, and dirty is false, so the replace both
    // edited and saved the open chapter.
    QCOMPARE(f.store->state().content, expected);
    QVERIFY(!f.store->state().dirty);
    QCOMPARE(f.bytes(u"第1卷/第0章.md"_s), u8(expected));
    // 1999 / 100 + 1 = 20, so the last chapter lies in the twentieth volume.
    QCOMPARE(f.bytes(u"第20卷/第1999章.md"_s), u8(chapterText(1999).replace(u"林深"_s, u"沈墨"_s)));
    // A chapter that was never opened still has its cached text updated, so the store's cache
    // follows the replace.
    QCOMPARE(f.store->cachedText(f.abs(u"第7卷/第650章.md"_s)),
             chapterText(650).replace(u"林深"_s, u"沈墨"_s));
    // Nothing but chapters: the notes and the program's own folder stay.
    QCOMPARE(f.bytes(u"笔记.txt"_s), u8(u"林深的笔记"_s));
    QCOMPARE(f.bytes(u".zentora/rules.md"_s), u8(u"林深是主角"_s));
    QVERIFY(replace.canUndo());
}

void TestBookReplace::regexGroupsAndUncheckedHits()
{
    BookFixture f;
    f.put(u"a.md"_s, u8(u"张三对李四说。\n王五对赵六说。\n"_s));
    f.put(u"b.md"_s, u8(u"甲乙对丙丁说。\n"_s));
    f.put(u"c.md"_s, u8(u"戊己对庚辛说。\n"_s));
    f.load();
    BookReplace replace(*f.store, *f.files);
    // The last flag turns the pattern into a regular expression; the replacement swaps the two
    // captured names with $2 and $1.
    TextQuery q{u"(\\S\\S)对(\\S\\S)说"_s, u"$2听$1说"_s, false, false, true};
    const auto& files = previewed(replace, q);
    QCOMPARE(files.size(), 3);
    QCOMPARE(files[0].hits[1].before, u"王五对赵六说。"_s);
    QCOMPARE(files[0].hits[1].after, u"赵六听王五说。"_s);
    // Unchecking one hit in a.md and the whole of c.md leaves one hit in a.md and one in b.md: 2
    // hits over 2 files.
    replace.setChecked(files[0].path, files[0].hits[0], false);
    replace.setFileChecked(files[2].path, false);
    QCOMPARE(replace.checkedCount(), 2);
    QCOMPARE(replace.checkedFileCount(), 2);
    const ReplaceOutcome out = run(replace);
    QCOMPARE(out.replaced, 2);
    // Only the checked second line of a.md changes; its unchecked first line keeps the old text.
    QCOMPARE(f.bytes(u"a.md"_s), u8(u"张三对李四说。\n赵六听王五说。\n"_s));
    QCOMPARE(f.bytes(u"b.md"_s), u8(u"丙丁听甲乙说。\n"_s));
    QCOMPARE(f.bytes(u"c.md"_s), u8(u"戊己对庚辛说。\n"_s));
}

void TestBookReplace::undoRestoresByteForByte()
{
    BookFixture f;
    // CRLF line ends and mixed case test that undo gives back the exact original bytes, line ends
    // included.
    f.put(u"第一卷/一.md"_s, "Lin said: lin\r\nLIN left.\r\n");
    f.put(u"第一卷/二.md"_s, u8(u"没有那个名字。"_s));
    f.put(u"三.md"_s, u8(u"Lin, Linda and lin."_s));
    f.put(u"四.md"_s, u8(u"开头 lin"_s));
    f.load();
    const QString active = f.abs(u"四.md"_s);
    f.store->openDoc(active);
    QTRY_COMPARE(f.store->state().content, u"开头 lin"_s);
    f.store->updateContent(u"开头 lin，未保存的 lin"_s);
    const QMap<QString, QByteArray> before = chapters(f);

    BookReplace replace(*f.store, *f.files);
    // The flags ignore case and match whole words only: 一.md has 3 hits (Lin, lin, LIN), 三.md has
    // 2 because Linda is not a whole word, and the unsaved text of 四.md has 2, giving 7.
    previewed(replace, {u"lin"_s, u"Shen"_s, false, true, false});
    QCOMPARE(replace.hitCount(), 7);
    // Three files change: 一.md, 三.md and the open 四.md. 二.md has no hit.
    QCOMPARE(run(replace).changed.size(), 3);
    QCOMPARE(f.bytes(u"第一卷/一.md"_s), QByteArray("Shen said: Shen\r\nShen left.\r\n"));
    QCOMPARE(f.bytes(u"三.md"_s), QByteArray("Shen, Linda and Shen."));

    const UndoOutcome undone = QCoro::waitFor(replace.undo());
    QCOMPARE(undone.restored.size(), 3);
    QVERIFY(undone.leftAlone.isEmpty());
    QMap<QString, QByteArray> after = chapters(f);
    // The open chapter's unsaved text was written by the replace; its undo
    // writes back that text, the author's, not the older file.
    QCOMPARE(after.take(u"四.md"_s), u8(u"开头 lin，未保存的 lin"_s));
    QMap<QString, QByteArray> expected = before;
    expected.remove(u"四.md"_s);
    QCOMPARE(after, expected);
    QCOMPARE(f.store->state().content, u"开头 lin，未保存的 lin"_s);
    // A single undo uses up the recorded replace.
    QVERIFY(!replace.canUndo());
}

void TestBookReplace::fileChangedBetweenPreviewAndReplace()
{
    BookFixture f;
    f.put(u"a.md"_s, u8(u"林深来了。\n雨停了。\n林深走了。\n"_s));
    f.put(u"b.md"_s, u8(u"林深在。\n"_s));
    f.load();
    BookReplace replace(*f.store, *f.files);
    previewed(replace, {u"林深"_s, u"沈墨"_s});
    QCOMPARE(replace.hitCount(), 3);
    // Another program changes a.md: one hit's line is rewritten, a line is added before the other.
    f.put(u"a.md"_s, u8(u"序。\n林深来了又走。\n雨停了。\n林深走了。\n"_s));
    const ReplaceOutcome out = run(replace);
    QCOMPARE(out.replaced, 2);
    // The rewritten line no longer holds the previewed text, so its hit is skipped and the file is
    // named in skippedIn.
    QCOMPARE(out.skipped, 1);
    QCOMPARE(out.skippedIn, QStringList{u"a.md"_s});
    // The rewritten line keeps its old name; only the hit whose line is unchanged is replaced.
    QCOMPARE(f.bytes(u"a.md"_s), u8(u"序。\n林深来了又走。\n雨停了。\n沈墨走了。\n"_s));
    QCOMPARE(f.bytes(u"b.md"_s), u8(u"沈墨在。\n"_s));
}

void TestBookReplace::fileEditedAfterReplaceIsLeftByUndo()
{
    BookFixture f;
    f.put(u"a.md"_s, u8(u"林深。"_s));
    f.put(u"b.md"_s, u8(u"林深，林深。"_s));
    f.put(u"c.md"_s, u8(u"还是林深。"_s));
    f.load();
    const QString c = f.abs(u"c.md"_s);
    f.store->openDoc(c);
    QTRY_COMPARE(f.store->state().content, u"还是林深。"_s);
    BookReplace replace(*f.store, *f.files);
    previewed(replace, {u"林深"_s, u"沈墨"_s});
    QCOMPARE(run(replace).changed.size(), 3);
    // Since the replace: b.md changed on disk, and the author typed into c.md.
    f.put(u"b.md"_s, u8(u"沈墨，沈墨。后来又写了一句。"_s));
    f.store->updateContent(u"还是沈墨。又添一句。"_s);
    const UndoOutcome out = QCoro::waitFor(replace.undo());
    QCOMPARE(out.restored, QStringList{u"a.md"_s});
    QStringList leftAlone = out.leftAlone;
    // The order of leftAlone is not fixed, so it is sorted before comparing.
    leftAlone.sort();
    QCOMPARE(leftAlone, (QStringList{u"b.md"_s, u"c.md"_s}));
    QCOMPARE(f.bytes(u"a.md"_s), u8(u"林深。"_s));
    QCOMPARE(f.bytes(u"b.md"_s), u8(u"沈墨，沈墨。后来又写了一句。"_s));
    // The typed text in the editor is kept as it is.
    QCOMPARE(f.store->state().content, u"还是沈墨。又添一句。"_s);
}

void TestBookReplace::cancelLeavesEachFileWholeAndUndoCoversIt()
{
    BookFixture f;
    constexpr int count = 400;
    for (int i = 0; i < count; ++i)
        f.put(u"卷/%1.md"_s.arg(i, 3, 10, QLatin1Char('0')), u8(chapterText(i)));
    f.load();
    const QMap<QString, QByteArray> before = chapters(f);
    BookReplace replace(*f.store, *f.files);
    previewed(replace, {u"林深"_s, u"沈墨"_s});
    // Cancels from the progress signal once half the files are done; progress carries the count
    // done and the total.
    QObject::connect(&replace, &BookReplace::progress, &replace, [&replace](int done, int) {
        if (done == count / 2)
            replace.cancel();
    });
    const ReplaceOutcome out = run(replace);
    QVERIFY(out.cancelled);
    QCOMPARE(out.changed.size(), count / 2);
    const QMap<QString, QByteArray> after = chapters(f);
    int replaced = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Each file must be either untouched or fully replaced. A half-replaced file would match
        // neither of the two byte strings.
        const QByteArray whole = QString::fromUtf8(it.value()).replace(u"林深"_s, u"沈墨"_s).toUtf8();
        const QByteArray now = after.value(it.key());
        QVERIFY2(now == it.value() || now == whole, qPrintable(it.key()));
        if (now == whole) {
            ++replaced;
            // Every fully replaced file must also be listed in changed, so the outcome covers
            // exactly what reached the disk.
            QVERIFY(out.changed.contains(it.key()));
        }
    }
    QCOMPARE(replaced, count / 2);
    const UndoOutcome undone = QCoro::waitFor(replace.undo());
    QCOMPARE(undone.restored.size(), count / 2);
    // Undo after a cancel restores the 200 changed files, and the book then matches its snapshot
    // byte for byte.
    QCOMPARE(chapters(f), before);
}

void TestBookReplace::historyRecordsEachTextFirst()
{
    BookFixture f;
    ChapterHistory history;
    // The history is attached before load and detached at the end, so the store never holds a
    // pointer to the history object after it is gone.
    f.store->setHistory(&history);
    f.put(u"a.md"_s, u8(u"林深。"_s));
    f.load();
    BookReplace replace(*f.store, *f.files);
    previewed(replace, {u"林深"_s, u"沈墨"_s});
    QCOMPARE(run(replace).changed.size(), 1);
    (void)QCoro::waitFor(replace.undo());
    // History writes are asynchronous; waiting for idle makes the two states readable.
    history.waitForIdle();
    const QString a = f.abs(u"a.md"_s);
    const QList<HistoryState> states = history.states(a).result();
    // The newest state comes first. Each state holds the text as it was before its change: the
    // undo state holds the replaced text and the replace state holds the original.
    QCOMPARE(states.size(), 2);
    QCOMPARE(states[0].cause, u"撤销替换"_s);
    QCOMPARE(history.text(a, states[0].id).result(), std::optional<QString>(u"沈墨。"_s));
    QCOMPARE(states[1].cause, u"替换"_s);
    QCOMPARE(history.text(a, states[1].id).result(), std::optional<QString>(u"林深。"_s));
    f.store->setHistory(nullptr);
}

QTEST_GUILESS_MAIN(TestBookReplace)
#include "tst_bookreplace.moc"
