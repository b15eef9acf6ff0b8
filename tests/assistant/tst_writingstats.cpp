/*
 * Exercises WritingStats through a real book. A StatsFixture wires one stats object to the book
 * store and the chat store, and pins its clock to a time the test moves with at(). Edits go
 * through openDoc/updateContent, and proposals go through keepProposal, revertProposal and
 * reviewProposal. The data-driven tests run a Script lambda on a fresh fixture, then compare the
 * per-day author/ai/minutes lines or a chapter's word count and assistant share. Other tests check
 * that records follow renames and the trash, that .zentora/stats.json is written after a delay and
 * read back, that books stay apart, and that a damaged file is moved aside.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <functional>

#include "assistant/aichatstore.h"
#include "bookfixture.h"
#include "testsupport.h"
#include "waitresult.h"
#include "workspace/writingstats.h"

namespace {

// The assistant rewrote both paragraphs of 第1章.md: 8 words became 14.
const QByteArray proposalChats = R"({
  "sessions": [
    {"id": "s1", "title": "改写", "messages": [
      {"id": "u1", "role": "user", "text": "改第一章", "context": []},
      {"id": "a1", "role": "ai", "text": "", "model": "M", "thinking": false,
       "proposal": {"path": "BOOK/第1章.md", "name": "第1章.md", "newText": "第一段改写了。\n\n第二段也改了。",
                    "oldText": "第一段。\n\n第二段。", "delta": 6, "status": "pending"}}
    ], "createdAt": 1, "updatedAt": 2}
  ]
})";

// Builds a local time in a fixed month, so the day number alone picks the calendar day; the tests
// move between the 14th and the 15th to cross midnight.
QDateTime localTime(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

} // namespace

// The book store, the conversations and the statistics over a real book, on
// a clock the test sets.
struct StatsFixture
{
    StatsFixture()
    {
        // Every edit is stamped 9:00 on the 14th until a script calls at().
        f.now = localTime(14, 9, 0);
        // 第1章 already holds the proposal's new text (14 words, each 。 counted), as a pending
        // proposal leaves it; 第2章 starts at 4 words.
        f.put(QStringLiteral("第1章.md"), u8(QStringLiteral("第一段改写了。\n\n第二段也改了。")));
        f.put(QStringLiteral("卷一/第2章.md"), u8(QStringLiteral("甲乙丙丁")));
        // The placeholder in the proposal path becomes the book's absolute path, so the chat store
        // can match it against the chapter file.
        f.put(QStringLiteral(".zentora/chats.json"),
              QByteArray(proposalChats).replace("BOOK", f.book.toUtf8()));
        // The lambda reads f.now on each call, so at() changes the time of every later edit.
        stats.setClock([this] { return f.now; });
        // The store's load() also brings the stats to the book (see the book switch test), so
        // setStats must come before it.
        f.store->setStats(&stats);
        chats.setStats(&stats);
        f.load();
        chats.loadBook(f.book);
    }
    // Members are destroyed after this body, stats before f; clearing the store's pointer keeps
    // the store from reaching a destroyed stats while f is torn down.
    ~StatsFixture() { f.store->setStats(nullptr); }
    // Types `text` at the end of the chapter (opening it first).
    void type(const QString& rel, const QString& text)
    {
        // Opening first makes the named chapter the store's current document, whose content
        // updateContent then replaces; the stats count the change as typed words.
        f.store->openDoc(f.abs(rel));
        f.store->updateContent(f.store->state().content + text);
    }
    // Deletes the last `n` characters of the chapter.
    void erase(const QString& rel, int n)
    {
        f.store->openDoc(f.abs(rel));
        // chopped(n) drops n characters from the end: for 甲乙丙丁戊, chopping 3 leaves 甲乙, a loss of
        // three words.
        f.store->updateContent(f.store->state().content.chopped(n));
    }
    void at(const QDateTime& t) { f.now = t; }
    // "2026-03-14 author/ai/minutes", one day per line.
    QString days() const
    {
        // Builds one line per recorded day, in the order the stats map yields them; with no days
        // the join gives an empty string, which several rows expect.
        QStringList lines;
        for (auto it = stats.days().cbegin(); it != stats.days().cend(); ++it)
            lines.append(QStringLiteral("%1 %2/%3/%4")
                             .arg(it.key().toString(Qt::ISODate))
                             .arg(it->author)
                             .arg(it->ai)
                             .arg(it->minutes));
        return lines.join(u'\n');
    }

    // Declaration order matters here: stats and chats take references into f, so f must be built
    // first.
    BookFixture f;
    WritingStats stats{*f.files};
    AiChatStore chats{*f.store, *f.files, f.ui};
};

using Script = std::function<void(StatsFixture&)>;
// Lets the QTest data columns carry a lambda of this type.
Q_DECLARE_METATYPE(Script)

class TestWritingStats : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dailyFigures_data();
    void dailyFigures();
    void chapterShare_data();
    void chapterShare();
    void recordsFollowTheChapter_data();
    void recordsFollowTheChapter();
    void writtenAfterDelayAndReadBack();
    void bookSwitchKeepsBooksApart();
    void damagedFileIsSetAside();
};

void TestWritingStats::dailyFigures_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("days");

    // 戊己庚 is three words and 辛 one; the space and the newline add none, so author is 4. Minutes
    // are 2 because 9:00:00 and 9:00:40 share a minute and 9:03 is another.
    QTest::newRow("typing") << Script([](StatsFixture& s) {
        s.type(QStringLiteral("卷一/第2章.md"), QStringLiteral("戊己 庚"));
        s.at(localTime(14, 9, 0, 40)); // the same minute
        s.type(QStringLiteral("卷一/第2章.md"), QStringLiteral("辛"));
        s.at(localTime(14, 9, 3));
        s.type(QStringLiteral("卷一/第2章.md"), QStringLiteral("\n"));
    }) << "2026-03-14 4/0/2";
    // One word is typed, then 丙丁戊 is erased: +1 − 3 gives −2, so a day's author figure can go
    // below zero.
    QTest::newRow("deleting subtracts") << Script([](StatsFixture& s) {
        s.type(QStringLiteral("卷一/第2章.md"), QStringLiteral("戊"));
        s.erase(QStringLiteral("卷一/第2章.md"), 3);
    }) << "2026-03-14 -2/0/1";
    // Keeping credits the proposal's delta of 6 words to the assistant, not to the author.
    QTest::newRow("kept proposal") << Script([](StatsFixture& s) {
        s.chats.keepProposal(QStringLiteral("a1"));
    }) << "2026-03-14 0/6/1";
    // Reverting restores the old text on disk and leaves no day at all: neither the change back
    // nor the proposal is counted.
    QTest::newRow("reverted proposal") << Script([](StatsFixture& s) {
        waitResult([&]() -> QCoro::Task<bool> {
            co_await s.chats.revertProposal(QStringLiteral("a1"));
            co_return true;
        }());
        QCOMPARE(s.f.bytes(QStringLiteral("第1章.md")), u8(QStringLiteral("第一段。\n\n第二段。")));
    }) << "";
    QTest::newRow("kept then reverted") << Script([](StatsFixture& s) {
        const QString path = s.f.abs(QStringLiteral("第1章.md"));
        // Credit goes straight onto the stats under an id the chat store does not know. The second
        // call, made on the 15th, takes the 6 back from the 14th, while the minute recorded there
        // stays.
        s.stats.setProposalCredit(QStringLiteral("a9"), path, {6, 6, 0, 8}, 14);
        s.at(localTime(15, 10, 0));
        s.stats.setProposalCredit(QStringLiteral("a9"), path, {}, 8); // taken back from the day it counted on
    }) << "2026-03-14 0/0/1";
    QTest::newRow("partial keep") << Script([](StatsFixture& s) {
        // Keeping paragraph 0 alone turns 第一段。 into 第一段改写了。, three more words for the assistant;
        // the second paragraph returns to its old text and no conflicts are reported.
        const QList<int> conflicts = waitResult(s.chats.reviewProposal(QStringLiteral("a1"), {0}));
        QVERIFY(conflicts.isEmpty());
        QCOMPARE(s.f.bytes(QStringLiteral("第1章.md")), u8(QStringLiteral("第一段改写了。\n\n第二段。")));
    }) << "2026-03-14 0/3/1";
    // 23:59:30 lands on the 14th; the typing and the keep at ten seconds past midnight both land
    // on the 15th, and each day gets its own minute.
    QTest::newRow("midnight splits") << Script([](StatsFixture& s) {
        s.at(localTime(14, 23, 59, 30));
        s.type(QStringLiteral("卷一/第2章.md"), QStringLiteral("一二三"));
        s.at(localTime(15, 0, 0, 10));
        s.type(QStringLiteral("卷一/第2章.md"), QStringLiteral("四五"));
        s.chats.keepProposal(QStringLiteral("a1"));
    }) << "2026-03-14 3/0/1\n2026-03-15 2/6/1";
}

void TestWritingStats::dailyFigures()
{
    QFETCH(Script, script);
    QFETCH(QString, days);
    // Each row gets a fresh fixture, so no figures carry over between rows.
    StatsFixture s;
    script(s);
    QCOMPARE(s.days(), days);
}

void TestWritingStats::chapterShare_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<qint64>("words");
    QTest::addColumn<double>("ai");

    // After the keep the chapter has 14 words, and the proposal's 6 of them are the assistant's.
    QTest::newRow("kept: the new words are the assistant's")
        << Script([](StatsFixture& s) { s.chats.keepProposal(QStringLiteral("a1")); }) << qint64(14) << 6.0;
    // Six more typed words raise the count to 20, while the assistant's share stays at 6.
    QTest::newRow("the author types on") << Script([](StatsFixture& s) {
        s.chats.keepProposal(QStringLiteral("a1"));
        s.type(QStringLiteral("第1章.md"), QStringLiteral("作者续写六字"));
    }) << qint64(20) << 6.0;
    // Erasing half the words halves the assistant's share too, from 6 to 3, instead of taking the
    // loss from the author first.
    QTest::newRow("deleting takes from both alike") << Script([](StatsFixture& s) {
        s.chats.keepProposal(QStringLiteral("a1"));
        s.erase(QStringLiteral("第1章.md"), 7); // half of the 14 words
    }) << qint64(7) << 3.0;
    // Keeping paragraph 1 alone gives 4 words for 第一段。 plus 7 for 第二段也改了。, 11 in all, with the 3
    // added words as the assistant's share.
    QTest::newRow("partial keep") << Script([](StatsFixture& s) {
        (void)waitResult(s.chats.reviewProposal(QStringLiteral("a1"), {1}));
    }) << qint64(11) << 3.0;
}

void TestWritingStats::chapterShare()
{
    QFETCH(Script, script);
    QFETCH(qint64, words);
    QFETCH(double, ai);
    StatsFixture s;
    script(s);
    const auto chapter = s.stats.chapter(s.f.abs(QStringLiteral("第1章.md")));
    QVERIFY(chapter);
    QCOMPARE(chapter->words, words);
    QCOMPARE(chapter->ai, ai);
    // The chapter record, looked up by absolute path, must agree with the store's own word count
    // for the file.
    QCOMPARE(chapter->words, s.f.store->state().wordsByPath.value(s.f.abs(QStringLiteral("第1章.md"))));
}

void TestWritingStats::recordsFollowTheChapter_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("at"); // where the record lies afterwards, relative to the book

    // Renaming to 序章 is expected to keep the .md suffix, and the record moves with the file.
    QTest::newRow("chapter renamed") << Script([](StatsFixture& s) {
        waitResult([&]() -> QCoro::Task<bool> {
            co_await s.f.store->renameNode(s.f.abs(QStringLiteral("第1章.md")), QStringLiteral("序章"));
            co_return true;
        }());
    }) << "序章.md";
    QTest::newRow("folder renamed") << Script([](StatsFixture& s) {
        // An empty second chapter in the folder makes the rename carry more than one file.
        s.f.put(QStringLiteral("卷一/第1章.md"), "");
        waitResult([&]() -> QCoro::Task<bool> {
            co_await s.f.store->renameNode(s.f.abs(QStringLiteral("卷一")), QStringLiteral("上卷"));
            co_return true;
        }());
    }) << "上卷/第2章.md";
    // A trashed file gets a prefix on its name under .zentora/trash; the * in the expected path
    // stands for that prefix.
    QTest::newRow("trashed") << Script([](StatsFixture& s) {
        waitResult([&]() -> QCoro::Task<bool> {
            co_await s.f.store->deleteNode(s.f.abs(QStringLiteral("卷一/第2章.md")));
            co_return true;
        }());
    }) << ".zentora/trash/*_第2章.md";
    // Trashing the folder and restoring the first trash entry must bring the record back to its
    // old path.
    QTest::newRow("trashed and restored") << Script([](StatsFixture& s) {
        waitResult([&]() -> QCoro::Task<bool> {
            co_await s.f.store->deleteNode(s.f.abs(QStringLiteral("卷一")));
            co_await s.f.store->restoreTrash(s.f.store->listTrash().first());
            co_return true;
        }());
    }) << "卷一/第2章.md";
}

void TestWritingStats::recordsFollowTheChapter()
{
    QFETCH(Script, script);
    QFETCH(QString, at);
    StatsFixture s;
    // Two records exist before each script: 第2章 at 6 words, and 第1章 at 14 after the keep.
    s.type(QStringLiteral("卷一/第2章.md"), QStringLiteral("戊己"));
    s.chats.keepProposal(QStringLiteral("a1"));
    const qsizetype before = s.stats.chapters().size();
    script(s);
    // A move carries records; it must neither add one nor drop one.
    QCOMPARE(s.stats.chapters().size(), before);
    // The expected path is a wildcard, turned into an anchored pattern so that the whole key must
    // match; exactly one record may match it.
    const QRegularExpression wanted(
        QRegularExpression::anchoredPattern(QRegularExpression::wildcardToRegularExpression(s.f.abs(at))));
    QStringList found;
    for (auto it = s.stats.chapters().cbegin(); it != s.stats.chapters().cend(); ++it)
        if (wanted.match(it.key()).hasMatch())
            found.append(it.key());
    QCOMPARE(found.size(), 1);
    const ChapterStats moved = s.stats.chapters().value(found.first());
    // Either count shows that the record moved as it was instead of being rebuilt.
    QVERIFY(moved.words == 6 || moved.words == 14); // 第2章's or 第1章's record, carried whole
    // The days are not touched by a move.
    QCOMPARE(s.days(), QStringLiteral("2026-03-14 2/6/1"));
}

void TestWritingStats::writtenAfterDelayAndReadBack()
{
    StatsFixture s;
    s.type(QStringLiteral("卷一/第2章.md"), QStringLiteral("戊己"));
    s.stats.setDailyTarget(3000);
    const QString file = s.f.abs(QStringLiteral(".zentora/stats.json"));
    // The write waits for a delay, so the file is absent right after the edit; QTRY_VERIFY then
    // polls, running the event loop, until the file appears.
    QVERIFY(!QFile::exists(file)); // not at once: with the project record's delay
    QTRY_VERIFY(QFile::exists(file));
    // A second stats object on the same files must read back the same days, target and chapter
    // figures.
    WritingStats again(*s.f.files);
    again.loadBook(s.f.book);
    QCOMPARE(again.days(), s.stats.days());
    QCOMPARE(again.dailyTarget(), qint64(3000));
    QCOMPARE(again.chapter(s.f.abs(QStringLiteral("卷一/第2章.md")))->words, qint64(6));
}

void TestWritingStats::bookSwitchKeepsBooksApart()
{
    StatsFixture s;
    // A second book under the fixture root, holding one chapter of one word.
    const QString other = s.f.root.path() + QStringLiteral("/书库/短篇");
    writeFixture(other + QStringLiteral("/一.md"), "春");
    s.type(QStringLiteral("卷一/第2章.md"), QStringLiteral("戊己"));
    // Switching writes what is pending for the book left, at once.
    QVERIFY(waitResult(s.f.store->loadWorkspace(other)).ok());
    QVERIFY(QFile::exists(s.f.abs(QStringLiteral(".zentora/stats.json"))));
    // The new book starts with no days, although it is the same stats object.
    QCOMPARE(s.days(), QString());
    s.f.store->openDoc(other + QStringLiteral("/一.md"));
    s.f.store->updateContent(QStringLiteral("春夏秋冬"));
    // 春 becoming 春夏秋冬 adds three words, to this book only.
    QCOMPARE(s.days(), QStringLiteral("2026-03-14 3/0/1"));
    // Loading the first book again reads its 2/0/1 back from the file written at the switch, and
    // the other book's chapter is no longer known.
    s.f.load();
    QCOMPARE(s.days(), QStringLiteral("2026-03-14 2/0/1"));
    QCOMPARE(s.stats.chapter(s.f.abs(QStringLiteral("卷一/第2章.md")))->words, qint64(6));
    QVERIFY(!s.stats.chapter(other + QStringLiteral("/一.md")));
}

void TestWritingStats::damagedFileIsSetAside()
{
    StatsFixture s;
    // The damaged file is put in place and the book is loaded again, so that the stats read it.
    s.f.put(QStringLiteral(".zentora/stats.json"), "{\"days\": { broken");
    s.f.load();
    QCOMPARE(s.days(), QString());
    // The damaged bytes must be kept unchanged under exactly one stats.corrupt-*.json name, while
    // the book starts with no days.
    const QStringList backups =
        QDir(s.f.abs(QStringLiteral(".zentora"))).entryList({QStringLiteral("stats.corrupt-*.json")});
    QCOMPARE(backups.size(), 1);
    QCOMPARE(fileBytes(s.f.abs(QStringLiteral(".zentora/") + backups.first())),
             QByteArray("{\"days\": { broken"));
    // Writing goes on in a fresh file.
    s.type(QStringLiteral("卷一/第2章.md"), QStringLiteral("戊"));
    // The next edit is written to a new stats.json that holds the single typed word.
    QTRY_VERIFY(s.f.bytes(QStringLiteral(".zentora/stats.json")).contains("\"author\": 1"));
}

QTEST_GUILESS_MAIN(TestWritingStats)
#include "tst_writingstats.moc"
