/*
 * Tests for the JSON form of a ProjectRecord. serializeProjectRecord writes two-space indented
 * text with keys in a set order, and parseProjectRecord reads bytes back into an optional record.
 * One test pins the exact text of a default record. Another checks that a filled record survives a
 * round trip byte for byte, with insertion order kept. A data-driven pair checks that damaged
 * input yields no record, while odd values are coerced or dropped.
 */
#include <QTest>

#include "workspace/projectrecord.h"

using namespace Qt::StringLiterals;

class TestProjectRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void seededRecordBytes();
    void roundTripKeepsOrder();
    void tolerantParse_data();
    void tolerantParse();
};

void TestProjectRecord::seededRecordBytes()
{
    // A default record writes every key, with empty containers, a null activeRel and an empty
    // today string. Any change to key order or spacing breaks this byte comparison.
    QCOMPARE(serializeProjectRecord(ProjectRecord()),
             u"{\n  \"targetWords\": 0,\n  \"statusByPath\": {},\n  \"expanded\": {},\n  \"openTabs\": [],\n"
             u"  \"activeRel\": null,\n  \"wordsToday\": 0,\n  \"today\": \"\"\n}"_s);
}

void TestProjectRecord::roundTripKeepsOrder()
{
    ProjectRecord r;
    r.targetWords = 12;
    r.statusByPath.insert(u"z.md"_s, u"done"_s);
    // The quotes and newline in this value must come out escaped in the JSON text.
    r.statusByPath.insert(u"a.md"_s, u"odd \"value\"\n"_s);
    // Re-inserting a key replaces its value but keeps its first position, so z.md stays ahead of
    // a.md in the output.
    r.statusByPath.insert(u"z.md"_s, u"revising"_s); // keeps its first place
    r.expanded.insert(u"__root__"_s, false);
    r.expanded.insert(u"正文"_s, true);
    r.openTabs = {u"正文/第1章.md"_s, u"C:/外面/x.md"_s};
    r.activeRel = u"正文/第1章.md"_s;
    r.wordsToday = 7;
    r.today = u"2026-03-14"_s;
    const QString text = serializeProjectRecord(r);
    QCOMPARE(text, uR"({
  "targetWords": 12,
  "statusByPath": {
    "z.md": "revising",
    "a.md": "odd \"value\"\n"
  },
  "expanded": {
    "__root__": false,
    "正文": true
  },
  "openTabs": [
    "正文/第1章.md",
    "C:/外面/x.md"
  ],
  "activeRel": "正文/第1章.md",
  "wordsToday": 7,
  "today": "2026-03-14"
})"_s);
    const auto back = parseProjectRecord(text.toUtf8());
    QVERIFY(back);
    QCOMPARE(back->statusByPath, r.statusByPath);
    QCOMPARE(back->expanded, r.expanded);
    QCOMPARE(back->openTabs, r.openTabs);
    QCOMPARE(back->activeRel, r.activeRel);
    // Writing the parsed record again must reproduce the same text, so parsing keeps both the
    // order and every field.
    QCOMPARE(serializeProjectRecord(*back), text);
}

void TestProjectRecord::tolerantParse_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<int>("statuses");
    QTest::newRow("empty") << QByteArray() << false << qint64(0) << 0;
    QTest::newRow("truncated") << QByteArray("{\"targetWords\": 5, \"statusByPath\": {\"a") << false
                               << qint64(0) << 0;
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10) << false << qint64(0) << 0;
    QTest::newRow("not an object") << QByteArray("\"text\"") << false << qint64(0) << 0;
    // A fractional target is truncated, 12.9 giving 12, and a negative target reads as 0.
    QTest::newRow("fraction target") << QByteArray("{\"targetWords\": 12.9}") << true << qint64(12) << 0;
    QTest::newRow("negative target") << QByteArray("{\"targetWords\": -3}") << true << qint64(0) << 0;
    // Only string statuses are kept. b, holding the number 3, is dropped, leaving 2 entries, while
    // an unknown string like custom stays.
    QTest::newRow("mixed statuses") << QByteArray(R"({"statusByPath": {"a": "done", "b": 3, "c": "custom"}})")
                                    << true << qint64(0) << 2;
    // 1e400 does not fit a double, and the whole parse is expected to fail rather than clamp.
    QTest::newRow("huge number") << QByteArray("{\"targetWords\": 1e400}") << false << qint64(0) << 0;
}

void TestProjectRecord::tolerantParse()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, parsed);
    QFETCH(qint64, target);
    QFETCH(int, statuses);
    const auto r = parseProjectRecord(json);
    QCOMPARE(r.has_value(), parsed);
    // When no record is expected there are no fields to check.
    if (!r)
        return;
    QCOMPARE(r->targetWords, target);
    QCOMPARE(r->statusByPath.size(), statuses);
}

QTEST_GUILESS_MAIN(TestProjectRecord)
#include "tst_projectrecord.moc"
