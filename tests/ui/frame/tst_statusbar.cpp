/*
 * Covers the status bar in three layers. The NumberFormat helpers group digits, round to units of
 * ten thousand and format a progress percentage. StatusBar turns a StatusBarState into its texts,
 * and statusBarState builds that state from a BookStore state and AiSettings. A last test shows
 * the bar and checks that, after one pass of posted events, each visible label with text is at
 * least as wide as its size hint.
 */
#include <QLabel>
#include <QTest>

#include "ui/frame/statusbar.h"
#include "ui/frame/statusbarstate.h"
#include "ui/shared/numberformat.h"

class TestStatusBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grouped_data();
    void grouped();
    void tenThousands_data();
    void tenThousands();
    void percent_data();
    void percent();
    void texts_data();
    void texts();
    void fromStores_data();
    void fromStores();
    void labelsFollowTheirText();
};

void TestStatusBar::grouped_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");
    // Commas go every three digits from the right; values below 1000 stay bare.
    QTest::newRow("0") << qint64(0) << QStringLiteral("0");
    QTest::newRow("999") << qint64(999) << QStringLiteral("999");
    QTest::newRow("1000") << qint64(1000) << QStringLiteral("1,000");
    QTest::newRow("12345") << qint64(12345) << QStringLiteral("12,345");
    QTest::newRow("123456") << qint64(123456) << QStringLiteral("123,456");
    QTest::newRow("1234567") << qint64(1234567) << QStringLiteral("1,234,567");
}

void TestStatusBar::grouped()
{
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    QCOMPARE(NumberFormat::grouped(value), expected);
}

void TestStatusBar::tenThousands_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");
    // The value is divided by 10000 and rounded half up to a whole number with a w suffix: 15000
    // gives 1.5 and so 2w, 14999 gives 1w, and 25000 gives 2.5 and so 3w.
    QTest::newRow("300000") << qint64(300000) << QStringLiteral("30w");
    QTest::newRow("15000 rounds up") << qint64(15000) << QStringLiteral("2w");
    QTest::newRow("14999 rounds down") << qint64(14999) << QStringLiteral("1w");
    QTest::newRow("4999") << qint64(4999) << QStringLiteral("0w");
    QTest::newRow("25000") << qint64(25000) << QStringLiteral("3w");
}

void TestStatusBar::tenThousands()
{
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    QCOMPARE(NumberFormat::tenThousands(value), expected);
}

void TestStatusBar::percent_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<QString>("expected");
    // progress is the total over the target, capped at one, and percent shows it with one decimal.
    // 123456 / 300000 = 0.41152 gives 41.2%, and 400000 over 300000 caps at 100.0%. 1 / 400 is
    // 0.25%, which rounds up to 0.3%.
    QTest::newRow("41.2") << qint64(123456) << qint64(300000) << QStringLiteral("41.2%");
    QTest::newRow("over the target") << qint64(400000) << qint64(300000) << QStringLiteral("100.0%");
    QTest::newRow("exact half tenth rounds up") << qint64(1) << qint64(400) << QStringLiteral("0.3%");
    QTest::newRow("nothing yet") << qint64(0) << qint64(300000) << QStringLiteral("0.0%");
}

void TestStatusBar::percent()
{
    QFETCH(qint64, total);
    QFETCH(qint64, target);
    QFETCH(QString, expected);
    QCOMPARE(NumberFormat::percent(NumberFormat::progress(total, target)), expected);
}

void TestStatusBar::texts_data()
{
    QTest::addColumn<bool>("activeDoc");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<bool>("voice");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("docWords");
    QTest::addColumn<QString>("totalText");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("voiceText");

    // Inputs come first (active document, dirty, total, target, voice), then the expected texts
    // and fraction. With no active document the document count shows 0 though 12,345 is set. With
    // a target of 0 the total has no target part, the progress text is empty and the fraction is
    // 0. 20000 over 15000 caps at 1.0, and the target 15000 rounds to 2w.
    QTest::newRow("no document, dirty")
        << false << true << qint64(123456) << qint64(300000) << false << QStringLiteral("未保存 Unsaved")
        << QStringLiteral("0 字 Words") << QStringLiteral("123,456 / 30w") << QStringLiteral("41.2%")
        << 0.41152 << QStringLiteral("语音指令 Voice [未启用 Inactive]");
    QTest::newRow("document, saved, no target")
        << true << false << qint64(5000) << qint64(0) << true << QStringLiteral("已保存 Saved")
        << QStringLiteral("12,345 字 Words") << QStringLiteral("5,000") << QString() << 0.0
        << QStringLiteral("语音指令 Voice [已启用 Active]");
    QTest::newRow("past the target") << true << false << qint64(20000) << qint64(15000) << false
                                     << QStringLiteral("已保存 Saved") << QStringLiteral("12,345 字 Words")
                                     << QStringLiteral("20,000 / 2w") << QStringLiteral("100.0%") << 1.0
                                     << QStringLiteral("语音指令 Voice [未启用 Inactive]");
}

void TestStatusBar::texts()
{
    QFETCH(bool, activeDoc);
    QFETCH(bool, dirty);
    QFETCH(qint64, total);
    QFETCH(qint64, target);
    QFETCH(bool, voice);

    StatusBar bar;
    StatusBarState state;
    state.documentWords = 12345;
    state.hasActiveDoc = activeDoc;
    state.dirty = dirty;
    state.totalWords = total;
    state.targetWords = target;
    state.wordsToday = 1234;
    state.modelLabel = QStringLiteral("DeepSeek-V3 · DeepSeek");
    state.voiceInput = voice;
    bar.setState(state);

    // QTEST compares each text with the column of that name in the current row.
    QTEST(bar.saveText(), "save");
    QTEST(bar.documentWordsText(), "docWords");
    QTEST(bar.totalText(), "totalText");
    QTEST(bar.progressText(), "progress");
    QFETCH(double, fraction);
    // Compared within 1e-9, as 0.41152 need not come out exact in floating point.
    QVERIFY(qAbs(bar.progressFraction() - fraction) < 1e-9);
    QTEST(bar.voiceText(), "voiceText");
    QCOMPARE(bar.todayText(), QStringLiteral("今日 Today +1,234"));
    QCOMPARE(bar.modelText(), QStringLiteral("模型 Model: DeepSeek-V3 · DeepSeek"));
    QCOMPARE(bar.height(), 24);
}

void TestStatusBar::fromStores_data()
{
    QTest::addColumn<QString>("activeDoc");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("defaultModel");
    QTest::addColumn<bool>("voice");
    QTest::addColumn<bool>("hasDoc");
    QTest::addColumn<qint64>("docWords");
    QTest::addColumn<QString>("modelLabel");
    // docWords is 1234 for every active document, even the second chapter whose wordsByPath entry
    // is 14 and the document missing from that map, so it matches contentWords. No active path
    // gives false and 0. A known model id gets a display label; an unknown one such as nowhere/x
    // is shown as it stands.
    QTest::newRow("no document") << QString() << true << QStringLiteral("deepseek/deepseek-chat") << false
                                 << false << qint64(0) << QStringLiteral("DeepSeek Chat (V3) · 深度求索");
    QTest::newRow("a chapter, its count from the store")
        << QStringLiteral("/b/第1章.md") << false << QStringLiteral("deepseek/deepseek-chat") << true << true
        << qint64(1234) << QStringLiteral("DeepSeek Chat (V3) · 深度求索");
    QTest::newRow("another chapter") << QStringLiteral("/b/第2章.md") << true << QStringLiteral("nowhere/x")
                                     << false << true << qint64(1234) << QStringLiteral("nowhere/x");
    QTest::newRow("a document that is no chapter")
        << QStringLiteral("/b/notes.txt") << false << QStringLiteral("nowhere/x") << false << true
        << qint64(1234) << QStringLiteral("nowhere/x");
}

void TestStatusBar::fromStores()
{
    QFETCH(QString, activeDoc);
    QFETCH(bool, dirty);
    QFETCH(QString, defaultModel);
    QFETCH(bool, voice);
    BookStore::State book;
    book.activeDoc = activeDoc;
    // A text that disagrees with the count: the store's count is what shows.
    book.content = QStringLiteral("不是这一章的字");
    book.contentWords = 1234;
    book.wordsByPath.insert(QStringLiteral("/b/第1章.md"), 1234);
    book.wordsByPath.insert(QStringLiteral("/b/第2章.md"), 14);
    book.dirty = dirty;
    book.totalWords = 1248;
    book.targetWords = 300000;
    book.wordsToday = 56;
    AiSettings ai;
    ai.defaultModel = defaultModel;
    ai.voiceInput = voice;

    // The dirty flag, voice setting, totals, target and today's count must pass straight through.
    const StatusBarState state = statusBarState(book, ai);
    QTEST(state.hasActiveDoc, "hasDoc");
    QTEST(state.documentWords, "docWords");
    QTEST(state.modelLabel, "modelLabel");
    QCOMPARE(state.dirty, dirty);
    QCOMPARE(state.voiceInput, voice);
    QCOMPARE(state.totalWords, qint64(1248));
    QCOMPARE(state.targetWords, qint64(300000));
    QCOMPARE(state.wordsToday, qint64(56));
}

void TestStatusBar::labelsFollowTheirText()
{
    // Every label of the bar is wide enough for its text as soon as the layout has
    // run once after a change (a book total of 14 once showed "1" and half a "4").
    StatusBar bar;
    bar.resize(1280, 24);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Totals make the texts grow and shrink between rounds: 0 with no target and so no percentage,
    // 14, a seven-digit value, then back to a single digit.
    for (const qint64 total : {qint64(0), qint64(14), qint64(1234567), qint64(7)}) {
        StatusBarState state;
        state.hasActiveDoc = true;
        state.documentWords = total * 3;
        state.totalWords = total;
        state.targetWords = total ? 300000 : 0;
        state.wordsToday = total;
        state.modelLabel = QStringLiteral("DeepSeek Chat (V3) · 深度求索");
        bar.setState(state);
        // One pass of posted events, as a screenshot or a paint gets.
        QCoreApplication::sendPostedEvents();
        for (QLabel* label : bar.findChildren<QLabel*>()) {
            // Hidden or empty labels are skipped, and a failing label is named by its text.
            if (label->isVisible() && !label->text().isEmpty())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }
}

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
