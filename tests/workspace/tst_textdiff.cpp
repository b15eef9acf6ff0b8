/*
 * Checks the paragraph diff in workspace/textdiff. diffHunks splits an old and a new text into
 * hunks, each carrying a wordDelta, and applyHunks rebuilds a text that takes the new version only
 * for the hunks whose indices are listed in kept. Each data row fixes the hunk count, the kept
 * indices, the exact expected text and the per-hunk deltas. Every row is also checked with all
 * hunks kept and with none kept.
 */
#include <QTest>

#include "workspace/textdiff.h"

class TestTextDiff : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keptHunksGiveExactText_data();
    void keptHunksGiveExactText();
    void equalTextsHaveNoHunks();
};

void TestTextDiff::keptHunksGiveExactText_data()
{
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<int>("hunks");
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<QString>("expected");
    // In these rows a delta is characters added minus characters removed, with punctuation counted
    // and line breaks not: inserting "，加一句" gives 4, and replacing "。" by "——" gives +1.
    QTest::addColumn<QList<qsizetype>>("wordDeltas");

    QTest::newRow("insertion") << u"第一段。\n第二段。"_qs << u"第一段，加一句。\n第二段。"_qs << 1
                               << QList<int>{0} << u"第一段，加一句。\n第二段。"_qs << QList<qsizetype>{4};
    QTest::newRow("insertion reverted") << u"第一段。\n第二段。"_qs << u"第一段，加一句。\n第二段。"_qs << 1
                                        << QList<int>{} << u"第一段。\n第二段。"_qs << QList<qsizetype>{4};
    QTest::newRow("deletion") << u"甲乙丙。\n丁戊己。"_qs << u"甲丙。\n丁戊己。"_qs << 1 << QList<int>{0}
                              << u"甲丙。\n丁戊己。"_qs << QList<qsizetype>{-1};
    QTest::newRow("replacement") << u"他走了。"_qs << u"她跑了。"_qs << 1 << QList<int>{0} << u"她跑了。"_qs
                                 << QList<qsizetype>{0};
    QTest::newRow("three hunks, first and last kept")
        << u"春天来了。\n夏天很热。\n秋天凉爽。\n冬天下雪。"_qs
        << u"春天终于来了。\n夏天很热。\n秋天很凉爽！\n冬天下大雪。"_qs << 3 << QList<int>{0, 2}
        << u"春天终于来了。\n夏天很热。\n秋天凉爽。\n冬天下大雪。"_qs << QList<qsizetype>{2, 1, 1};
    QTest::newRow("three hunks, middle kept")
        << u"春天来了。\n夏天很热。\n秋天凉爽。\n冬天下雪。"_qs
        << u"春天终于来了。\n夏天很热。\n秋天很凉爽！\n冬天下大雪。"_qs << 3 << QList<int>{1}
        << u"春天来了。\n夏天很热。\n秋天很凉爽！\n冬天下雪。"_qs << QList<qsizetype>{2, 1, 1};
    // The exclamation swap and the added clause sit on one line, so they merge into a single hunk
    // whose delta is 0 + 5 = 5.
    QTest::newRow("two changes in one paragraph are one hunk")
        << u"他说：“你好。”她笑了。\n第二段。"_qs << u"他说：“你好！”她笑了，转身走开。\n第二段。"_qs << 1
        << QList<int>{} << u"他说：“你好。”她笑了。\n第二段。"_qs << QList<qsizetype>{5};
    QTest::newRow("chinese punctuation, second paragraph kept")
        << u"他说：“你好。”\n她笑了。\n……"_qs << u"他说：“你好！”\n她笑了——\n……"_qs << 2 << QList<int>{1}
        << u"他说：“你好。”\n她笑了——\n……"_qs << QList<qsizetype>{0, 1};
    QTest::newRow("paragraph inserted")
        << u"一。\n二。"_qs << u"一。\n插入的一段。\n二。"_qs << 1 << QList<int>{0}
        << u"一。\n插入的一段。\n二。"_qs << QList<qsizetype>{6};
    // There are three hunks, in order: the edit to the "一" line, the removed line, and the edit to
    // the "三" line. Keeping only index 1 applies just the removal.
    QTest::newRow("paragraph deleted, others changed")
        << u"一。\n删掉我。\n二。\n三。"_qs << u"一！\n二。\n三！"_qs << 3 << QList<int>{1}
        << u"一。\n二。\n三。"_qs << QList<qsizetype>{0, -4, 0};
    // A character outside the BMP takes two UTF-16 units, and the kept text must still carry the
    // whole new character.
    QTest::newRow("character outside the BMP")
        << u"字\U00020000字"_qs << u"字\U00020001字"_qs << 1 << QList<int>{0} << u"字\U00020001字"_qs
        << QList<qsizetype>{0};
    // A null old text is set against a heading, a blank line and a body; the delta 6 counts 第一章
    // and 开头。 and none of the line breaks.
    QTest::newRow("new chapter") << QString() << u"第一章\n\n开头。"_qs << 1 << QList<int>{0}
                                 << u"第一章\n\n开头。"_qs << QList<qsizetype>{6};
    // Neither text ends in a line break, and reverting the only hunk must not add one.
    QTest::newRow("no final line break")
        << u"甲\n乙"_qs << u"甲\n乙丙"_qs << 1 << QList<int>{} << u"甲\n乙"_qs << QList<qsizetype>{1};
}

void TestTextDiff::keptHunksGiveExactText()
{
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(int, hunks);
    QFETCH(QList<int>, kept);
    QFETCH(QString, expected);
    QFETCH(QList<qsizetype>, wordDeltas);

    // Hunks come back in text order, and their index in found is what kept refers to.
    const QList<DiffHunk> found = diffHunks(oldText, newText);
    QCOMPARE(found.size(), hunks);
    QList<qsizetype> deltas;
    for (const DiffHunk& h : found)
        deltas.append(h.wordDelta);
    QCOMPARE(deltas, wordDeltas);
    QCOMPARE(applyHunks(oldText, newText, found, kept).toUtf8(), expected.toUtf8());
    // Every hunk kept is the new text, none the old one.
    QList<int> all;
    for (int i = 0; i < found.size(); ++i)
        all.append(i);
    QCOMPARE(applyHunks(oldText, newText, found, all), newText);
    QCOMPARE(applyHunks(oldText, newText, found, {}), oldText);
}

void TestTextDiff::equalTextsHaveNoHunks()
{
    QVERIFY(diffHunks(u"同样。"_qs, u"同样。"_qs).isEmpty());
}

QTEST_GUILESS_MAIN(TestTextDiff)
#include "tst_textdiff.moc"
