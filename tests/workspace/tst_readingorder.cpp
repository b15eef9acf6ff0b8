/*
 * Tests for reading order. chapterNumber pulls a chapter number out of a name written in Chinese
 * numerals, Arabic or full-width digits, or English. readingOrder flattens a tree of ReadingEntry
 * items into relative paths sorted by those numbers, and applySavedOrder lays an author's saved
 * order over the computed one. Further tests check that ProjectRecord writes the saved order only
 * when it is set, and that the BookFixture store writes it to the book's project.json and updates
 * it when a chapter is renamed.
 */
#include <QSignalSpy>
#include <QTest>

#include "bookfixture.h"
#include "workspace/projectrecord.h"
#include "workspace/readingorder.h"

using namespace Qt::StringLiterals;

class TestReadingOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numbers_data();
    void numbers();
    void chaptersInReadingOrder_data();
    void chaptersInReadingOrder();
    void volumesOrderedAndChaptersWithin();
    void headingGivesTheNumberWhenTheNameHasNone();
    void savedOrderHoldsAndNewChaptersKeepTheirPlace();
    void recordKeepsTheAuthorsOrder();
    void olderRecordLoadsUnchanged();
    void storeRemembersAndFollowsRenames();
};

void TestReadingOrder::numbers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("number"); // -1: none
    QTest::newRow("一") << u"第一章 初见"_s << qint64(1);
    QTest::newRow("十") << u"第十章"_s << qint64(10);
    // Text after the unit, such as .md, is ignored.
    QTest::newRow("十二") << u"第十二章.md"_s << qint64(12);
    // 十 after a digit multiplies, so 二十 is 2 × 10 = 20, while a leading 十 alone is 10.
    QTest::newRow("二十") << u"第二十章"_s << qint64(20);
    // 零 marks a skipped place and adds nothing. 一百 is 100 and 一 then adds 1, giving 101.
    QTest::newRow("一百零一") << u"第一百零一章 归来"_s << qint64(101);
    QTest::newRow("两千") << u"第两千章"_s << qint64(2000);
    QTest::newRow("一千零一十") << u"第一千零一十章"_s << qint64(1010);
    // Once 〇 appears, the numerals are read digit by digit, so 一〇一 is 101.
    QTest::newRow("〇 digit by digit") << u"第一〇一章"_s << qint64(101);
    // 万 multiplies what was read before it. 一万 is 10000 and 零五 adds 5, for 10005, while 三十万 is 30
    // × 10000.
    QTest::newRow("万") << u"第一万零五章"_s << qint64(10005);
    QTest::newRow("三十万") << u"第三十万章"_s << qint64(300000);
    QTest::newRow("arabic") << u"第2章"_s << qint64(2);
    // Leading zeros are dropped, and full-width digits read like ASCII ones.
    QTest::newRow("arabic padded") << u"第0010章"_s << qint64(10);
    QTest::newRow("full-width") << u"第１２章"_s << qint64(12);
    QTest::newRow("回") << u"第三回 风起"_s << qint64(3);
    QTest::newRow("卷") << u"第二卷 江湖"_s << qint64(2);
    // 番外 followed by a numeral takes that number without needing 第 or a unit.
    QTest::newRow("番外 with number") << u"番外二 旧事"_s << qint64(2);
    QTest::newRow("leading arabic") << u"12 重逢"_s << qint64(12);
    // A leading number counts when a separator such as a space or 、 follows. 一个 runs straight into
    // text and yields nothing.
    QTest::newRow("leading chinese with mark") << u"十二、重逢"_s << qint64(12);
    QTest::newRow("chapter in English") << u"Chapter 7"_s << qint64(7);
    QTest::newRow("word starting with 一 is no number") << u"一个人的江湖"_s << qint64(-1);
    QTest::newRow("no number") << u"人物设定"_s << qint64(-1);
    // 第 needs a number and then a unit such as 章, 回 or 卷. 第一印象 has no unit, so it yields nothing.
    QTest::newRow("第 without unit") << u"第一印象"_s << qint64(-1);
}

void TestReadingOrder::numbers()
{
    QFETCH(QString, name);
    QFETCH(qint64, number);
    const auto n = chapterNumber(name);
    // An empty optional becomes -1 so both cases fit one qint64 column.
    QCOMPARE(n.value_or(-1), number);
}

void TestReadingOrder::chaptersInReadingOrder_data()
{
    QTest::addColumn<QStringList>("names"); // in the tree's order
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("chinese numerals")
        << QStringList{u"第二章.md"_s, u"第十章.md"_s, u"第一百零一章.md"_s, u"第一章.md"_s, u"第三章.md"_s}
        << QStringList{u"第一章.md"_s, u"第二章.md"_s, u"第三章.md"_s, u"第十章.md"_s, u"第一百零一章.md"_s};
    QTest::newRow("arabic") << QStringList{u"第10章.md"_s, u"第1章.md"_s, u"第2章.md"_s}
                            << QStringList{u"第1章.md"_s, u"第2章.md"_s, u"第10章.md"_s};
    QTest::newRow("mixed forms") << QStringList{u"第３章.md"_s, u"第2章.md"_s, u"第一章.md"_s,
                                                u"第十一章.md"_s}
                                 << QStringList{u"第一章.md"_s, u"第2章.md"_s, u"第３章.md"_s,
                                                u"第十一章.md"_s};
    // Per this row, 楔子 and 序章 come before the numbered chapters, and 后记, 尾声 and an unnumbered 番外
    // come after them.
    QTest::newRow("front and back") << QStringList{u"后记.md"_s, u"尾声.md"_s,   u"第二章.md"_s, u"番外.md"_s,
                                                   u"楔子.md"_s, u"第一章.md"_s, u"序章.md"_s}
                                    << QStringList{u"楔子.md"_s, u"序章.md"_s, u"第一章.md"_s, u"第二章.md"_s,
                                                   u"后记.md"_s, u"尾声.md"_s, u"番外.md"_s};
    // Numbered 番外 entries sort among themselves by number, after the main chapters.
    QTest::newRow("numbered 番外 in their order")
        << QStringList{u"番外三.md"_s, u"番外一.md"_s, u"第一章.md"_s}
        << QStringList{u"第一章.md"_s, u"番外一.md"_s, u"番外三.md"_s};
    // The sort is stable. Names with no number keep their tree order, after all the numbered ones.
    QTest::newRow("names without a number keep their order after the numbered")
        << QStringList{u"大纲.md"_s, u"第二章.md"_s, u"人物.md"_s, u"第一章.md"_s, u"地图.md"_s}
        << QStringList{u"第一章.md"_s, u"第二章.md"_s, u"大纲.md"_s, u"人物.md"_s, u"地图.md"_s};
    // 第1章 and 第一章 both give 1, so stability keeps b ahead of a.
    QTest::newRow("equal numbers keep their order")
        << QStringList{u"第1章 b.md"_s, u"第一章 a.md"_s} << QStringList{u"第1章 b.md"_s, u"第一章 a.md"_s};
    QTest::newRow("two thousand") << QStringList{u"第两千章.md"_s, u"第一千九百九十九章.md"_s,
                                                 u"第999章.md"_s}
                                  << QStringList{u"第999章.md"_s, u"第一千九百九十九章.md"_s,
                                                 u"第两千章.md"_s};
}

void TestReadingOrder::chaptersInReadingOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QList<ReadingEntry> entries;
    for (const QString& n : names)
        entries.append(ReadingEntry{n, n, {}, false, {}});
    QCOMPARE(readingOrder(entries), expected);
}

void TestReadingOrder::volumesOrderedAndChaptersWithin()
{
    const auto chapter = [](const QString& folder, const QString& name) {
        // Paths are folder/name, so the expected list shows which volume each chapter came from.
        return ReadingEntry{folder.isEmpty() ? name : folder + u'/' + name, name, {}, false, {}};
    };
    const auto volume = [&](const QString& name, const QStringList& chapters) {
        ReadingEntry v{name, name, {}, true, {}};
        for (const QString& c : chapters)
            v.children.append(chapter(name, c));
        return v;
    };
    // The tree's order: folders first, then by collation.
    const QList<ReadingEntry> tree{
        volume(u"番外篇"_s, {u"番外一.md"_s}), volume(u"第二卷 风云"_s, {u"第十一章.md"_s, u"第十章.md"_s}),
        volume(u"第一卷 初入"_s, {u"第二章.md"_s, u"第一章.md"_s}), chapter({}, u"楔子.md"_s)};
    // Volumes are ordered by their own numbers, just like chapters, and each volume's chapters are
    // flattened in its place. The loose 楔子 leads and the 番外篇 volume trails.
    QCOMPARE(readingOrder(tree),
             (QStringList{u"楔子.md"_s, u"第一卷 初入/第一章.md"_s, u"第一卷 初入/第二章.md"_s,
                          u"第二卷 风云/第十章.md"_s, u"第二卷 风云/第十一章.md"_s, u"番外篇/番外一.md"_s}));
}

void TestReadingOrder::headingGivesTheNumberWhenTheNameHasNone()
{
    // The third field is the heading. With no number in the names, 第三章 and 第一章 in the headings set
    // the order, and the 楔子 heading puts c.md first.
    const QList<ReadingEntry> entries{{u"b.md"_s, u"b.md"_s, u"# 第三章 夜行"_s, false, {}},
                                      {u"a.md"_s, u"a.md"_s, u"# 第一章 出发"_s, false, {}},
                                      {u"c.md"_s, u"c.md"_s, u"# 楔子"_s, false, {}}};
    QCOMPARE(readingOrder(entries), (QStringList{u"c.md"_s, u"a.md"_s, u"b.md"_s}));
}

void TestReadingOrder::savedOrderHoldsAndNewChaptersKeepTheirPlace()
{
    const QStringList order{u"1.md"_s, u"2.md"_s, u"new.md"_s, u"3.md"_s};
    // The author put 3 first; "gone.md" was deleted since; "new.md" came later.
    const QStringList saved{u"3.md"_s, u"gone.md"_s, u"1.md"_s, u"2.md"_s};
    // Names missing from the tree, like gone.md, are dropped. new.md keeps its slot from the
    // computed order, index 2, and the saved names fill the other slots in saved order: 3, 1, then
    // 2.
    QCOMPARE(applySavedOrder(order, saved), (QStringList{u"3.md"_s, u"1.md"_s, u"new.md"_s, u"2.md"_s}));
    // An empty saved order leaves the computed order as it is.
    QCOMPARE(applySavedOrder(order, {}), order);
}

void TestReadingOrder::recordKeepsTheAuthorsOrder()
{
    ProjectRecord r;
    // The order is kept exactly as given, even though it runs against the chapter numbers.
    r.readingOrder = {u"卷一/第二章.md"_s, u"卷一/第一章.md"_s};
    const auto back = parseProjectRecord(serializeProjectRecord(r).toUtf8());
    QVERIFY(back);
    QCOMPARE(back->readingOrder, r.readingOrder);
}

void TestReadingOrder::olderRecordLoadsUnchanged()
{
    // A record written before authors could arrange chapters has no order,
    // and is written back byte for byte as it was.
    const QString older = serializeProjectRecord(ProjectRecord());
    // An empty order writes no readingOrder key. Such a record therefore reads back with an empty
    // list and rewrites to the same text.
    QVERIFY(!older.contains(u"readingOrder"_s));
    const auto parsed = parseProjectRecord(older.toUtf8());
    QVERIFY(parsed);
    QVERIFY(parsed->readingOrder.isEmpty());
    QCOMPARE(serializeProjectRecord(*parsed), older);
}

void TestReadingOrder::storeRemembersAndFollowsRenames()
{
    BookFixture f;
    f.put(u"卷一/第一章.md"_s, "一");
    f.put(u"卷一/第二章.md"_s, "二");
    // The files are written before load so the store sees both chapters, and load must run before
    // the store is used.
    f.load();
    f.store->setReadingOrder({u"卷一/第二章.md"_s, u"卷一/第一章.md"_s});
    // flushNow writes the project record at once instead of waiting, so its bytes can be checked
    // right away.
    f.store->flushNow();
    QVERIFY(f.bytes(u".zentora/project.json"_s).contains("\"readingOrder\""));

    // renameNode is a coroutine, and waitFor runs it to the end. The saved order must then hold
    // the new name in the same slot.
    QCoro::waitFor(f.store->renameNode(f.abs(u"卷一/第二章.md"_s), u"第二章 改.md"_s));
    QCOMPARE(f.store->state().readingOrder, (QStringList{u"卷一/第二章 改.md"_s, u"卷一/第一章.md"_s}));

    // Flushing again shows that the renamed path also reaches the file on disk.
    f.store->flushNow();
    const auto record = parseProjectRecord(f.bytes(u".zentora/project.json"_s));
    QVERIFY(record);
    QCOMPARE(record->readingOrder, (QStringList{u"卷一/第二章 改.md"_s, u"卷一/第一章.md"_s}));
}

QTEST_GUILESS_MAIN(TestReadingOrder)
#include "tst_readingorder.moc"
