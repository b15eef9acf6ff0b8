/*
 * Checks that JsonStringFieldReader, fed a growing text one delta at a time, always reports the
 * same optional value as extractJsonStringField does on that same text. The table-driven test
 * appends each row's deltas in turn and compares both readers after every step. It then checks the
 * final whole-text result against the row's expected found flag and value. The random test builds
 * texts from the tokens that matter to the parser and cuts them at random prefixes.
 */
#include <QRandomGenerator>
#include <QTest>

#include "assistant/jsonfield.h"

// The live edit preview reads `path` and `content` out of the arguments while
// they stream in. The incremental reader must give, after every delta, what
// the whole-text reading gives for the text so far.
class TestAgentPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extracts_data();
    void extracts();
    void randomSplitsAgree();
};

// Each row gives the deltas in arrival order, the field to read, and what the whole-text reading
// of the joined deltas should find.
void TestAgentPreview::extracts_data()
{
    QTest::addColumn<QStringList>("deltas");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    QTest::newRow("complete") << QStringList{R"({"path":"a.md","content":"x"})"} << "path" << true << "a.md";
    // The first delta alone must already yield "ab", because an unfinished string reports the
    // characters read so far.
    QTest::newRow("unfinished string gives its prefix")
        << QStringList{R"({"content":"ab)", "c"} << "content" << true << "abc";
    QTest::newRow("empty string") << QStringList{R"({"content":"")"} << "content" << true << "";
    QTest::newRow("escapes") << QStringList{R"({"content":"\n\t\r\"\\\/\b\f\x")"} << "content" << true
                             << "\n\t\r\"\\/\b\fx";
    QTest::newRow("escape split after the backslash")
        << QStringList{R"({"content":"a\)", "nb"} << "content" << true << "a\nb";
    // A lone trailing backslash is held back rather than shown, so the value stays "ab" until the
    // escaped character arrives.
    QTest::newRow("backslash last") << QStringList{R"({"content":"ab\)"} << "content" << true << "ab";
    QTest::newRow("unicode escape") << QStringList{R"({"content":"\u4f60\u597D")"} << "content" << true
                                    << "你好";
    QTest::newRow("unicode escape split")
        << QStringList{R"({"content":"\u4)", "f", "6", R"(0!")"} << "content" << true << "你!";
    QTest::newRow("surrogate pair split across deltas")
        << QStringList{R"({"content":"a\ud8)", R"(3d\u)", "de", R"(00b")"} << "content" << true
        << QString::fromUtf8("a\xF0\x9F\x98\x80"
                             "b");
    QTest::newRow("unicode escape cut after two digits")
        << QStringList{R"({"content":"ab\u00)"} << "content" << true << "ab";
    // Here the escape digits run 0, 0, z, and reading stops at "ab" even though more text and a
    // closing quote follow.
    QTest::newRow("unicode escape with a bad digit ends the value")
        << QStringList{R"({"content":"ab\u0)", R"(0zz more")"} << "content" << true << "ab";
    QTest::newRow("content before path")
        << QStringList{R"({"content":"x","pa)", R"(th":"b)"} << "path" << true << "b";
    QTest::newRow("name split across deltas")
        << QStringList{R"({"pa)", R"(th":"x"})"} << "path" << true << "x";
    QTest::newRow("white space around the colon")
        << QStringList{R"({"path")", " :", "\n ", R"("x)"} << "path" << true << "x";
    QTest::newRow("name missing") << QStringList{R"({"paths":"x"})"} << "path" << false << "";
    QTest::newRow("no colon yet") << QStringList{R"({"path")"} << "path" << false << "";
    QTest::newRow("value not a string") << QStringList{R"({"path": 12, "x":"y"})"} << "path" << false << "";
    QTest::newRow("only white space after the colon")
        << QStringList{R"({"path":   )"} << "path" << false << "";
    // Matching is textual: the quoted path here is a value, yet the row expects y, the string that
    // follows the next colon.
    QTest::newRow("first quoted occurrence wins, even as a value")
        << QStringList{R"({"a":"path" , "b":"y"})"} << "path" << true << "y";
    // Only the first unescaped closing quote ends the value, and later quoted text is ignored.
    QTest::newRow("text after the closing quote")
        << QStringList{R"({"path":"a"} "more" ")"} << "path" << true << "a";
}

// A single reader sees every prefix in order, so any state it carries between updates is
// exercised.
void TestAgentPreview::extracts()
{
    QFETCH(QStringList, deltas);
    QFETCH(QString, field);
    QFETCH(bool, found);
    QFETCH(QString, value);

    JsonStringFieldReader reader(field);
    QString raw;
    for (const QString& delta : deltas) {
        raw += delta;
        // update receives the whole text accumulated so far, not just the new delta.
        reader.update(raw);
        QCOMPARE(reader.value(), extractJsonStringField(raw, field));
    }
    // Only the whole-text reader is checked against the row, because the per-delta comparisons
    // already tie the incremental reader to it.
    const auto whole = extractJsonStringField(raw, field);
    QCOMPARE(whole.has_value(), found);
    if (found)
        QCOMPARE(*whole, value);
}

void TestAgentPreview::randomSplitsAgree()
{
    // Texts built from the pieces that matter, cut at random places.
    const QStringList pieces{R"("path")", R"("content")", ":",  " ",  "\"", "\\", "n", "u", "0",  "4",
                             "f",         "d8",           "3d", "de", "z",  "{",  "}", ",", "你", "a"};
    // A fixed seed makes every run produce the same texts, so a failure that prints the field, cut
    // position and text can be reproduced.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // bounded excludes its upper limit, so each text has 1 to 39 pieces.
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(pieces.size())];
        // Each field gets a fresh reader, because a reader is bound to one field name.
        for (const QString field : {QStringLiteral("path"), QStringLiteral("content")}) {
            JsonStringFieldReader reader(field);
            qsizetype at = 0;
            while (at < text.size()) {
                // Steps of 1 to 5 characters can cut inside a name, an escape or a hex pair, and
                // the clamp makes the last prefix the full text.
                at = qMin(text.size(), at + random.bounded(1, 6));
                reader.update(QStringView(text).left(at));
                const auto expected = extractJsonStringField(QStringView(text).left(at), field);
                if (reader.value() != expected)
                    QFAIL(
                        qPrintable(QStringLiteral("differs for %1 at %2: %3").arg(field).arg(at).arg(text)));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestAgentPreview)
#include "tst_agentpreview.moc"
