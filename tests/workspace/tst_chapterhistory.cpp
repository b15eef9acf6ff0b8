/*
 * Tests the per-chapter history, which stores replaced chapter texts in a git repository at
 * .zentora/history.git under the book. init attaches a ChapterHistory to the fixture's store, with
 * a clock that reads the fixture's `now`. The store's writes (assistant edits, saves, tab closes,
 * renames, trashing, loading another book) then record states, each carrying a cause label. Reads
 * go through states(), which waits for idle first and lists newest first, and through text().
 * Pruning, packing and the keep-by-age rule are driven through HistoryRepo and statesToKeep
 * directly. Other cases damage or block the repository, or point it elsewhere, and check that
 * chapters are still written and nothing outside is touched.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

#include <git2.h>

#include <QCoro/QCoroTask>

#include "bookfixture.h"
#include "testsupport.h"
#include "waitresult.h"
#include "workspace/chapterhistory.h"
#include "workspace/historyprune.h"
#include "workspace/historyrepo.h"
#include "workspace/paths.h"

namespace {

// One kind of write that the store makes; each data row picks one.
enum class Write
{
    AiEdit,
    Revert,
    Restore,
    AuthorSave,
    TabClose,
    EncodingConversion,
};

// What stands in the way of one record.
enum class Obstacle
{
    LiveLock,          // another writer holds the chapter line's lock
    StaleLock,         // a lock left by a process that ended
    ObjectFolderTaken, // the object cannot be written where it goes
    DiskFull,
};

// Used to build the ages fed to the pruning rule and the spacing between saves.
constexpr qint64 minuteMs = 60 * 1000;
constexpr qint64 dayMs = 24 * 60 * minuteMs;

// Keeps the order of the states, which is newest first.
QStringList causesOf(const QList<HistoryState>& states)
{
    QStringList causes;
    for (const HistoryState& s : states)
        causes.append(s.cause);
    return causes;
}

// The loose object file git keeps `text` in as a blob.
QString blobFile(const QString& gitDir, const QString& text)
{
    // Hashes the text as a blob without writing anything. The loose object goes in a folder named
    // by the first two hex digits, under a file named by the rest.
    const QByteArray bytes = text.toUtf8();
    git_oid id;
    git_odb_hash(&id, bytes.constData(), size_t(bytes.size()), GIT_OBJECT_BLOB);
    const QString hex = QString::fromLatin1(git_oid_tostr_s(&id));
    return gitDir + u"/objects/"_qs + hex.left(2) + u'/' + hex.mid(2);
}

QStringList setAside(const BookFixture& book)
{
    // An empty list means no damaged history was moved aside.
    return QDir(book.abs(u".zentora"_qs)).entryList(QStringList{u"history.damaged-*"_qs}, QDir::AllEntries);
}

// Text that does not compress: every character drawn at random.
QString randomText(qsizetype length)
{
    // The fixed seed gives the same text on every run. Each code point from 0x4E00 up to 0x9C1F
    // takes 3 bytes in UTF-8, so 50000 characters come to about 150000 bytes.
    QRandomGenerator random(42);
    QString text;
    for (qsizetype i = 0; i < length; ++i)
        text.append(QChar(char16_t(0x4E00 + random.bounded(20000))));
    return text;
}

void setModified(const QString& path, const QDateTime& when)
{
    // git writes its objects read-only.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    QFile f(path);
    // Opening for append does not truncate the file, and setFileTime needs an open file. QVERIFY
    // here returns from this helper only.
    QVERIFY(f.open(QIODevice::Append));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

// Registers the enums so they can be test data columns.
Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(Obstacle)

class TestChapterHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyWriteRecordsWhatItReplaces_data();
    void everyWriteRecordsWhatItReplaces();
    void equalTextIsRecordedOnce();
    void authorWorkAtMostEveryTenMinutes();
    void leavingTheBookRecordsEditedChapters();
    void renamedChapterKeepsItsHistory_data();
    void renamedChapterKeepsItsHistory();
    void pruneKeepsByAge_data();
    void pruneKeepsByAge();
    void prunedRepositoryKeepsTexts();
    void openBookIsPrunedAfterAWhile();
    void damagedRepositoryIsMovedAside_data();
    void damagedRepositoryIsMovedAside();
    void authorsOwnGitIsUntouched();
    void obstacleSkipsOneRecord_data();
    void obstacleSkipsOneRecord();
    void linkedRepositoryIsLeftAlone_data();
    void linkedRepositoryIsLeftAlone();
    void repackKeepsAnotherInstancesObjects_data();
    void repackKeepsAnotherInstancesObjects();
    void renameOntoUsedNameKeepsOwnHistory_data();
    void renameOntoUsedNameKeepsOwnHistory();
    void trashedChapterTakesItsHistory_data();
    void trashedChapterTakesItsHistory();
    void renamedFolderMovesEveryHistory_data();
    void renamedFolderMovesEveryHistory();

private:
    QStringList textsOf(const QString& rel)
    {
        QStringList texts;
        for (const HistoryState& s : states(rel))
            texts.append(stateText(rel, s));
        return texts;
    }

    // Waits for idle so that queued records are in before the states are read.
    QList<HistoryState> states(const QString& rel)
    {
        m_history->waitForIdle();
        return m_history->states(m_book->abs(rel)).result();
    }
    QString stateText(const QString& rel, const HistoryState& s)
    {
        return m_history->text(m_book->abs(rel), s.id).result().value_or(u"<none>"_qs);
    }

    std::unique_ptr<BookFixture> m_book;
    std::unique_ptr<ChapterHistory> m_history;
};

void TestChapterHistory::init()
{
    m_book = std::make_unique<BookFixture>();
    m_history = std::make_unique<ChapterHistory>();
    // The clock reads m_book->now, so tests move time by changing that field.
    m_history->setClock([this] { return m_book->now; });
    m_book->store->setHistory(m_history.get());
}

void TestChapterHistory::cleanup()
{
    // Lets queued records finish before the history is detached. The history is reset before the
    // book, since its clock reads m_book.
    m_history->waitForIdle();
    m_book->store->setHistory(nullptr);
    m_history.reset();
    m_book.reset();
}

// Each row names a write and the causes and texts expected, newest first.
void TestChapterHistory::everyWriteRecordsWhatItReplaces_data()
{
    QTest::addColumn<Write>("write");
    QTest::addColumn<QStringList>("causes"); // newest first
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("assistant edit") << Write::AiEdit << QStringList{u"AI 写入"_qs} << QStringList{u"旧文"_qs};
    QTest::newRow("proposal revert") << Write::Revert << QStringList{u"撤销"_qs} << QStringList{u"旧文"_qs};
    QTest::newRow("restore") << Write::Restore << QStringList{u"恢复"_qs} << QStringList{u"旧文"_qs};
    QTest::newRow("author's first save")
        << Write::AuthorSave << QStringList{u"开始编辑"_qs} << QStringList{u"旧文"_qs};
    // Closing the tab adds a second state that holds the text saved before it.
    QTest::newRow("tab closed") << Write::TabClose << QStringList{u"关闭标签"_qs, u"开始编辑"_qs}
                                << QStringList{u"旧文，续写"_qs, u"旧文"_qs};
    // The chapter is stored as GB18030; the state keeps the decoded text.
    QTest::newRow("encoding conversion")
        << Write::EncodingConversion << QStringList{u"编码转换"_qs} << QStringList{legacySamples()[0].text};
}

void TestChapterHistory::everyWriteRecordsWhatItReplaces()
{
    QFETCH(Write, write);
    QFETCH(QStringList, causes);
    QFETCH(QStringList, texts);

    const QString rel = u"卷一/第1章.md"_qs;
    // A text long enough that its encoding is told with confidence.
    m_book->put(rel, write == Write::EncodingConversion ? gb18030(legacySamples()[0].text) : u8(u"旧文"_qs));
    m_book->load();
    const QString path = m_book->abs(rel);
    switch (write) {
    case Write::AiEdit:
        QVERIFY(waitResult(m_book->store->applyDocEdit(path, u"新文"_qs)).ok());
        break;
    case Write::Revert:
        QVERIFY(waitResult(m_book->store->applyDocEdit(path, u"新文"_qs, HistoryCause::Revert)).ok());
        break;
    case Write::Restore:
        QVERIFY(waitResult(m_book->store->applyDocEdit(path, u"新文"_qs, HistoryCause::Restore)).ok());
        break;
    case Write::AuthorSave:
    case Write::TabClose:
        m_book->store->openDoc(path);
        m_book->store->updateContent(u"旧文，续写"_qs);
        QVERIFY(waitResult(m_book->store->flushSave()).ok());
        if (write == Write::TabClose)
            QCoro::waitFor(m_book->store->closeTab(path));
        break;
    case Write::EncodingConversion:
        // Answers the dialog that the save shows before converting the chapter.
        m_book->dialogs->queue(u"ok"_qs);
        m_book->store->openDoc(path);
        m_book->store->updateContent(u"旧文，续写"_qs);
        QVERIFY(waitResult(m_book->store->flushSave()).ok());
        // After the save, the file is UTF-8.
        QCOMPARE(m_book->bytes(rel), u8(u"旧文，续写"_qs));
        break;
    }
    const QList<HistoryState> found = states(rel);
    QCOMPARE(causesOf(found), causes);
    QStringList foundTexts;
    for (const HistoryState& s : found)
        foundTexts.append(stateText(rel, s));
    QCOMPARE(foundTexts, texts);
    // The history is the program's own: the explorer does not list it.
    QCoro::waitFor(m_book->store->refresh());
    const FileNode* zentora = findEntry(m_book->store->state().tree, m_book->abs(u".zentora"_qs));
    QVERIFY(zentora);
    for (const FileNode& child : zentora->children)
        QVERIFY2(!child.name.startsWith(u"history"_qs), qPrintable(child.name));
}

// A record equal to the latest state is skipped, so the Revert one is lost. 原文 is recorded again
// once 改文 lies between, giving three states.
void TestChapterHistory::equalTextIsRecordedOnce()
{
    m_book->put(u"第1章.md"_qs, u8(u"原文"_qs));
    m_book->load();
    const QString path = m_book->abs(u"第1章.md"_qs);
    m_history->record(path, u"原文"_qs, HistoryCause::AiWrite);
    m_history->record(path, u"原文"_qs, HistoryCause::Revert);
    m_history->record(path, u"改文"_qs, HistoryCause::AiWrite);
    m_history->record(path, u"原文"_qs, HistoryCause::Restore);
    QCOMPARE(causesOf(states(u"第1章.md"_qs)), (QStringList{u"恢复"_qs, u"AI 写入"_qs, u"AI 写入"_qs}));
}

// The first save records 开始编辑 with the text as it was. Saves then follow at minutes 0, 4, 9, 10
// and 19. Only the one at 10 is ten minutes after a record, and it stores 开头一二三四. Minute 19 is 9
// minutes after that, so nothing is stored then.
void TestChapterHistory::authorWorkAtMostEveryTenMinutes()
{
    m_book->put(u"第1章.md"_qs, u8(u"开头"_qs));
    m_book->load();
    const QString path = m_book->abs(u"第1章.md"_qs);
    m_book->store->openDoc(path);
    const auto typeAndSave = [&](const QString& text, qint64 afterMs) {
        m_book->now = m_book->now.addMSecs(afterMs);
        m_book->store->updateContent(text);
        QVERIFY(waitResult(m_book->store->flushSave()).ok());
    };
    typeAndSave(u"开头一"_qs, 0);
    typeAndSave(u"开头一二"_qs, 4 * minuteMs);
    typeAndSave(u"开头一二三"_qs, 5 * minuteMs);
    typeAndSave(u"开头一二三四"_qs, 1 * minuteMs); // 10 minutes after the first record
    typeAndSave(u"开头一二三四五"_qs, 9 * minuteMs);
    const QList<HistoryState> found = states(u"第1章.md"_qs);
    QCOMPARE(causesOf(found), (QStringList{u"自动保存"_qs, u"开始编辑"_qs}));
    QCOMPARE(stateText(u"第1章.md"_qs, found[0]), u"开头一二三四"_qs);
    QCOMPARE(stateText(u"第1章.md"_qs, found[1]), u"开头"_qs);
    // The program ends: the latest text is recorded once.
    m_history->recordEdited(HistoryCause::ProgramEnd,
                            [&](const QString& p) { return m_book->store->cachedText(p); });
    // The second program-end call adds nothing.
    m_history->recordEdited(HistoryCause::ProgramEnd,
                            [&](const QString& p) { return m_book->store->cachedText(p); });
    QCOMPARE(causesOf(states(u"第1章.md"_qs)), (QStringList{u"退出程序"_qs, u"自动保存"_qs, u"开始编辑"_qs}));
}

void TestChapterHistory::leavingTheBookRecordsEditedChapters()
{
    m_book->put(u"第1章.md"_qs, u8(u"开头"_qs));
    m_book->put(u"第2章.md"_qs, u8(u"未动"_qs));
    m_book->load();
    const QString path = m_book->abs(u"第1章.md"_qs);
    // 第2章 is opened but never edited.
    m_book->store->openDoc(m_book->abs(u"第2章.md"_qs));
    m_book->store->openDoc(path);
    m_book->store->updateContent(u"开头，写完"_qs);
    // Loading the book again leaves it: the pending text is saved, then recorded.
    m_book->load();
    QCOMPARE(causesOf(states(u"第1章.md"_qs)), (QStringList{u"离开作品"_qs, u"开始编辑"_qs}));
    // A chapter that was only opened gets no state.
    QVERIFY(states(u"第2章.md"_qs).isEmpty());
}

// The chapter itself is renamed, or the folder that holds it.
void TestChapterHistory::renamedChapterKeepsItsHistory_data()
{
    QTest::addColumn<QString>("renamed"); // rel of what is renamed
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("after"); // the chapter's rel afterwards
    QTest::newRow("chapter") << u"卷一/第1章.md"_qs << u"开端"_qs << u"卷一/开端.md"_qs;
    QTest::newRow("its folder") << u"卷一"_qs << u"第一卷"_qs << u"第一卷/第1章.md"_qs;
}

// After the move, the next edit adds to the same history. The old relative path has none.
void TestChapterHistory::renamedChapterKeepsItsHistory()
{
    QFETCH(QString, renamed);
    QFETCH(QString, newName);
    QFETCH(QString, after);
    m_book->put(u"卷一/第1章.md"_qs, u8(u"第一版"_qs));
    m_book->load();
    QVERIFY(waitResult(m_book->store->applyDocEdit(m_book->abs(u"卷一/第1章.md"_qs), u"第二版"_qs)).ok());
    QCoro::waitFor(m_book->store->renameNode(m_book->abs(renamed), newName));
    QVERIFY(m_book->exists(after));
    QVERIFY(waitResult(m_book->store->applyDocEdit(m_book->abs(after), u"第三版"_qs)).ok());
    const QList<HistoryState> found = states(after);
    QCOMPARE(found.size(), 2);
    QCOMPARE(stateText(after, found[0]), u"第二版"_qs);
    QCOMPARE(stateText(after, found[1]), u"第一版"_qs);
    QVERIFY(states(u"卷一/第1章.md"_qs).isEmpty());
}

// Ages are in ms before now and newest first; a flag tells whether each one is kept.
void TestChapterHistory::pruneKeepsByAge_data()
{
    QTest::addColumn<QList<qint64>>("ages"); // ms before now, newest first
    QTest::addColumn<QList<bool>>("kept");

    QTest::newRow("last day all kept")
        << QList<qint64>{0, minuteMs, 23 * 60 * minuteMs} << QList<bool>{true, true, true};
    // now is 12:00 UTC: 13 and 20 hours before lie on the previous day.
    QTest::newRow("one a day for 30 days")
        << QList<qint64>{25 * 60 * minuteMs, 26 * 60 * minuteMs, 40 * 60 * minuteMs, 3 * dayMs,
                         3 * dayMs + minuteMs}
        << QList<bool>{true, false, true, true, false};
    // now is a Thursday noon, and weeks begin on Thursdays. 40 days back is Saturday noon and 41
    // days back is Friday noon, the same week, so only the newer 40 is kept. 100 days back is a
    // Tuesday in another week.
    QTest::newRow("one a week after")
        << QList<qint64>{40 * dayMs, 40 * dayMs + minuteMs, 41 * dayMs, 100 * dayMs}
        << QList<bool>{true, false, false, true};
}

// statesToKeep takes the times, newest first, and now, and returns one flag for each.
void TestChapterHistory::pruneKeepsByAge()
{
    QFETCH(QList<qint64>, ages);
    QFETCH(QList<bool>, kept);
    // A Thursday noon, so that weeks (counted from 1970-01-01, a Thursday) and days line up.
    const qint64 now = QDateTime(QDate(2026, 3, 12), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    QList<qint64> times;
    for (const qint64 age : ages)
        times.append(now - age);
    QCOMPARE(statesToKeep(times, now), kept);
}

// Records 60 daily states and 3 more on the last day, 63 in all, then prunes at 10 minutes past
// the last day's start.
void TestChapterHistory::prunedRepositoryKeepsTexts()
{
    const std::unique_ptr<HistoryRepo> owned = HistoryRepo::open(m_book->book);
    HistoryRepo& repo = *owned;
    const qint64 start = m_book->now.toMSecsSinceEpoch();
    // A state every day for 60 days, four on the last one.
    for (int day = 0; day < 60; ++day)
        QVERIFY(repo.record(u"第1章.md"_qs, u"第 %1 天"_qs.arg(day), u"自动保存"_qs, start + day * dayMs)
                    .value());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(repo.record(u"第1章.md"_qs, u"最后一天 %1"_qs.arg(i), u"自动保存"_qs,
                            start + 59 * dayMs + i * minuteMs)
                    .value());
    const qint64 now = start + 59 * dayMs + 10 * minuteMs;
    const int dropped = repo.prune(now);
    QVERIFY(dropped > 0);
    const QList<HistoryState> left = repo.states(u"第1章.md"_qs);
    QCOMPARE(left.size(), 63 - dropped);
    QList<qint64> times;
    for (const HistoryState& s : left)
        times.append(s.timeMs);
    // Applying the rule again to what is left drops nothing.
    QCOMPARE(statesToKeep(times, now), QList<bool>(left.size(), true));
    // Each kept state still reads its own text, and the last day is whole.
    QCOMPARE(repo.text(u"第1章.md"_qs, left[0].id), u"最后一天 3"_qs);
    // Indices 0 to 2 are the last day's three extra states, newest first. Index 3 is day 59, so
    // that day is whole.
    QCOMPARE(repo.text(u"第1章.md"_qs, left[3].id), u"第 59 天"_qs);
    QCOMPARE(repo.text(u"第1章.md"_qs, left.last().id),
             u"第 %1 天"_qs.arg((left.last().timeMs - start) / dayMs));
    // Pruning packed the repository: the kept states are no longer loose.
    QDir objects(repo.gitDir() + u"/objects"_qs);
    for (const HistoryState& s : left)
        QVERIFY(!QFile::exists(objects.filePath(s.id.left(2) + u'/' + s.id.mid(2))));
    // What the dropped states held stays loose for a while (another instance
    // could be about to use it), and goes with the next packing after that.
    const QStringList loose = objects.entryList(QStringList{u"??"_qs}, QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(!loose.isEmpty());
    // Back-dating the dropped objects' files by twice the grace makes the next repack remove them.
    const QDateTime past = QDateTime::currentDateTimeUtc().addMSecs(-2 * HistoryRepo::repackGraceMs);
    for (const QString& folder : loose)
        for (const QString& file : QDir(objects.filePath(folder)).entryList(QDir::Files))
            setModified(objects.filePath(folder + u'/' + file), past);
    QVERIFY(repo.repack().ok());
    QCOMPARE(objects.entryList(QStringList{u"??"_qs}, QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(repo.states(u"第1章.md"_qs).size(), left.size());
    QCOMPARE(repo.text(u"第1章.md"_qs, left.last().id),
             u"第 %1 天"_qs.arg((left.last().timeMs - start) / dayMs));
}

void TestChapterHistory::openBookIsPrunedAfterAWhile()
{
    const QString rel = u"第1章.md"_qs;
    m_book->put(rel, u8(u"今天"_qs));
    {
        const std::unique_ptr<HistoryRepo> repo = HistoryRepo::open(m_book->book);
        // Sixty daily states ending at the fixture's now.
        const qint64 start = m_book->now.toMSecsSinceEpoch() - 59 * dayMs;
        for (int day = 0; day < 60; ++day)
            QVERIFY(repo->record(rel, u"第 %1 天"_qs.arg(day), u"自动保存"_qs, start + day * dayMs).value());
    }
    m_book->load();
    // Not while the book's first frames are drawn, but by itself soon after.
    QCOMPARE(m_history->states(m_book->abs(rel)).result().size(), 60);
    QTRY_VERIFY_WITH_TIMEOUT(m_history->states(m_book->abs(rel)).result().size() < 60,
                             ChapterHistory::pruneDelayMs + 10000);
}

// The damage is one of: a file in place of the repository, junk in the chapter's line under
// refs/chapters, every loose object overwritten, or the folder deleted.
void TestChapterHistory::damagedRepositoryIsMovedAside_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("a file in its place") << u"file"_qs;
    QTest::newRow("garbage chapter line") << u"ref"_qs;
    QTest::newRow("corrupt state") << u"object"_qs;
    QTest::newRow("deleted while open") << u"deleted"_qs;
}

void TestChapterHistory::damagedRepositoryIsMovedAside()
{
    QFETCH(QString, damage);
    m_book->put(u"第1章.md"_qs, u8(u"第一版"_qs));
    m_book->load();
    const QString path = m_book->abs(u"第1章.md"_qs);
    const QString gitDir = m_book->abs(u".zentora/history.git"_qs);
    QVERIFY(waitResult(m_book->store->applyDocEdit(path, u"第二版"_qs)).ok());
    QCOMPARE(states(u"第1章.md"_qs).size(), 1);
    if (damage == u"file") {
        QVERIFY(QDir(gitDir).removeRecursively());
        writeFixture(gitDir, "not a repository");
    } else if (damage == u"ref") {
        const QDir refs(gitDir + u"/refs/chapters"_qs);
        const QStringList lines = refs.entryList(QDir::Files);
        QCOMPARE(lines.size(), 1);
        writeFixture(refs.filePath(lines[0]), "\x01\x02garbage");
    } else if (damage == u"object") {
        // Every object of the repository is overwritten with junk.
        QDir objects(gitDir + u"/objects"_qs);
        for (const QString& folder :
             objects.entryList(QStringList{u"??"_qs}, QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& file : QDir(objects.filePath(folder)).entryList(QDir::Files)) {
                const QString f = objects.filePath(folder + u'/' + file);
                // Write access is restored first, because git writes objects read-only.
                QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
                writeFixture(f, "junk");
            }
    } else {
        QVERIFY(QDir(gitDir).removeRecursively());
    }
    // The history being unusable never stops the chapter being written; a
    // damaged one (not a missing one) is logged.
    if (damage != u"deleted")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[history\\] "_qs));
    m_book->load();
    QVERIFY(waitResult(m_book->store->applyDocEdit(path, u"第三版"_qs)).ok());
    QCOMPARE(m_book->bytes(u"第1章.md"_qs), u8(u"第三版"_qs));
    const QList<HistoryState> found = states(u"第1章.md"_qs);
    QCOMPARE(found.size(), 1);
    // The new history holds only 第二版, the text that 第三版 replaced.
    QCOMPARE(stateText(u"第1章.md"_qs, found[0]), u"第二版"_qs);
    const QStringList aside =
        QDir(m_book->abs(u".zentora"_qs)).entryList(QStringList{u"history.damaged-*"_qs}, QDir::AllEntries);
    // Something is moved aside only when something damaged was there.
    QCOMPARE(aside.size(), damage == u"deleted" ? 0 : 1);
}

// The author's own repository sits in the book folder as .git, and it must match its snapshot
// after a recorded edit.
void TestChapterHistory::authorsOwnGitIsUntouched()
{
    m_book->put(u"第1章.md"_qs, u8(u"原文"_qs));
    // Paired with the shutdown, because libgit2 is called here directly.
    git_libgit2_init();
    git_repository* own = nullptr;
    QCOMPARE(git_repository_init(&own, QFile::encodeName(m_book->book).constData(), 0), 0);
    git_repository_free(own);
    git_libgit2_shutdown();
    const auto before = snapshot(m_book->abs(u".git"_qs));
    m_book->load();
    QVERIFY(waitResult(m_book->store->applyDocEdit(m_book->abs(u"第1章.md"_qs), u"新文"_qs)).ok());
    QCOMPARE(states(u"第1章.md"_qs).size(), 1);
    QCOMPARE(snapshot(m_book->abs(u".git"_qs)), before);
    QVERIFY(QFile::exists(m_book->abs(u".zentora/history.git/HEAD"_qs)));
}

// Tells whether the second text is still recorded despite the obstacle.
void TestChapterHistory::obstacleSkipsOneRecord_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("line locked by another writer") << Obstacle::LiveLock << false;
    QTest::newRow("lock left by a crash") << Obstacle::StaleLock << true;
    QTest::newRow("object folder taken") << Obstacle::ObjectFolderTaken << false;
#ifdef Q_OS_UNIX
    QTest::newRow("disk full") << Obstacle::DiskFull << false;
#endif
}

void TestChapterHistory::obstacleSkipsOneRecord()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(bool, recorded);
    const QString rel = u"第1章.md"_qs;
    m_book->put(rel, u8(u"第一版"_qs));
    m_book->load();
    const QString path = m_book->abs(rel);
    const QString gitDir = m_book->abs(u".zentora/history.git"_qs);
    m_history->record(path, u"第一版"_qs, HistoryCause::AiWrite);
    QCOMPARE(states(rel).size(), 1);

    QString text = u"第二版"_qs;
    QString blocker; // the file that stands in the way
    switch (obstacle) {
    case Obstacle::LiveLock:
    case Obstacle::StaleLock: {
        const QDir lines(gitDir + u"/refs/chapters"_qs);
        const QStringList names = lines.entryList(QDir::Files);
        QCOMPARE(names.size(), 1);
        // A .lock file beside the chapter's line file. A fresh one blocks the record.
        blocker = lines.filePath(names[0] + u".lock"_qs);
        writeFixture(blocker, "");
        if (obstacle == Obstacle::StaleLock)
            setModified(blocker, QDateTime::currentDateTimeUtc().addSecs(-3600));
        break;
    }
    case Obstacle::ObjectFolderTaken:
        // Puts a file where the folder for the next blob goes.
        blocker = parentPath(blobFile(gitDir, text));
        // The folder must not exist yet, so that the file can take its place.
        QVERIFY(!QFileInfo::exists(blocker));
        writeFixture(blocker, "not a folder");
        break;
    case Obstacle::DiskFull:
        // About 150000 bytes of text that does not compress, well over the 16 KiB limit.
        text = randomText(50000);
        break;
    }
    if (!recorded)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[history\\] record failed"_qs));
#ifdef Q_OS_UNIX
    // A file-size limit makes writing the object fail part-way, as a full disk would.
    rlimit saved{};
    if (obstacle == Obstacle::DiskFull) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 16 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
#endif
    m_history->record(path, text, HistoryCause::AiWrite);
    m_history->waitForIdle();
#ifdef Q_OS_UNIX
    if (obstacle == Obstacle::DiskFull)
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
#endif

    // Only that one record is missed: the history stays where it is, whole.
    QCOMPARE(setAside(*m_book), QStringList());
    // The failed record leaves the earlier state readable, and 第二版 is never stored.
    QCOMPARE(textsOf(rel), recorded ? (QStringList{text, u"第一版"_qs}) : QStringList{u"第一版"_qs});
    if (obstacle == Obstacle::StaleLock) {
        QVERIFY(!QFileInfo::exists(blocker));
        return;
    }
    if (!blocker.isEmpty()) {
        // The history leaves the blocker in place. Once it is removed, recording works again.
        QVERIFY(QFileInfo::exists(blocker));
        QVERIFY(QFile::remove(blocker));
    }
    m_history->record(path, u"第三版"_qs, HistoryCause::AiWrite);
    QCOMPARE(textsOf(rel), (QStringList{u"第三版"_qs, u"第一版"_qs}));
}

void TestChapterHistory::linkedRepositoryIsLeftAlone_data()
{
    QTest::addColumn<bool>("repository"); // the link leads to a repository, else to other files
    QTest::newRow("link to another repository") << true;
    QTest::newRow("link to other files") << false;
}

// .zentora/history.git is made a link to 别处. There sits either a bare repository with a blob that
// no reference reaches, or plain files. Loading, editing and loading again, which prunes and
// packs, must leave 别处 exactly as it was.
void TestChapterHistory::linkedRepositoryIsLeftAlone()
{
    QFETCH(bool, repository);
    const QString elsewhere = m_book->root.path() + u"/别处"_qs;
    if (repository) {
        // Someone's repository with an object no line reaches.
        git_libgit2_init();
        git_repository* other = nullptr;
        QCOMPARE(git_repository_init(&other, QFile::encodeName(elsewhere).constData(), 1), 0);
        git_oid id;
        QCOMPARE(git_blob_create_from_buffer(&id, other, "draft", 5), 0);
        git_repository_free(other);
        git_libgit2_shutdown();
    } else {
        writeFixture(elsewhere + u"/笔记.txt"_qs, u8(u"作者的笔记"_qs));
    }
    const QString gitDir = m_book->abs(u".zentora/history.git"_qs);
    QVERIFY(QDir().mkpath(m_book->abs(u".zentora"_qs)));
    QVERIFY(QFile::link(elsewhere, gitDir));
    const auto before = snapshot(elsewhere);
    m_book->put(u"第1章.md"_qs, u8(u"第一版"_qs));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[history\\] "_qs));
    m_book->load();
    QVERIFY(waitResult(m_book->store->applyDocEdit(m_book->abs(u"第1章.md"_qs), u"第二版"_qs)).ok());
    // The chapter is still written.
    QCOMPARE(m_book->bytes(u"第1章.md"_qs), u8(u"第二版"_qs));
    // Opening the book again prunes and packs the history it uses.
    m_book->load();
    m_history->waitForIdle();
    QCOMPARE(snapshot(elsewhere), before);
    QVERIFY(QFileInfo(gitDir).isSymLink());
    QCOMPARE(setAside(*m_book), QStringList());
}

void TestChapterHistory::repackKeepsAnotherInstancesObjects_data()
{
    QTest::addColumn<bool>("packed"); // the other instance put its object in a pack of its own
    QTest::newRow("object of a record under way") << false;
    QTest::newRow("pack of another instance") << true;
}

// One state is recorded, then a second libgit2 handle writes a blob that no line reaches, the way
// another instance would before moving its line. In the packed case the blob goes into a pack of
// its own and its loose copy is removed. Repacking must keep it readable.
void TestChapterHistory::repackKeepsAnotherInstancesObjects()
{
    QFETCH(bool, packed);
    const std::unique_ptr<HistoryRepo> owned = HistoryRepo::open(m_book->book);
    HistoryRepo& repo = *owned;
    const qint64 now = m_book->now.toMSecsSinceEpoch();
    QVERIFY(repo.record(u"第1章.md"_qs, u"第一版"_qs, u"自动保存"_qs, now).value());

    // A second instance of the program has written an object that no line
    // reaches yet: it is about to point its chapter's line at it.
    git_repository* other = nullptr;
    const QByteArray gitDir = QFile::encodeName(repo.gitDir());
    QCOMPARE(git_repository_open_bare(&other, gitDir.constData()), 0);
    git_oid id;
    const QByteArray text = u8(u"另一个实例刚写下的"_qs);
    QCOMPARE(git_blob_create_from_buffer(&id, other, text.constData(), size_t(text.size())), 0);
    if (packed) {
        git_packbuilder* pack = nullptr;
        QCOMPARE(git_packbuilder_new(&pack, other), 0);
        QCOMPARE(git_packbuilder_insert(pack, &id, nullptr), 0);
        const QByteArray packs = gitDir + "/objects/pack";
        QCOMPARE(git_packbuilder_write(pack, packs.constData(), 0, nullptr, nullptr), 0);
        git_packbuilder_free(pack);
        const QString hex = QString::fromLatin1(git_oid_tostr_s(&id));
        // Leaves the blob only in the new pack.
        QVERIFY(QFile::remove(repo.gitDir() + u"/objects/"_qs + hex.left(2) + u'/' + hex.mid(2)));
    }
    git_repository_free(other);

    QVERIFY(repo.repack().ok());
    QCOMPARE(git_repository_open_bare(&other, gitDir.constData()), 0);
    git_blob* blob = nullptr;
    QCOMPARE(git_blob_lookup(&blob, other, &id), 0);
    QCOMPARE(
        QByteArray(static_cast<const char*>(git_blob_rawcontent(blob)), qsizetype(git_blob_rawsize(blob))),
        text);
    git_blob_free(blob);
    git_repository_free(other);
    const QList<HistoryState> left = repo.states(u"第1章.md"_qs);
    QCOMPARE(left.size(), 1);
    QCOMPARE(repo.text(u"第1章.md"_qs, left[0].id), u"第一版"_qs);
}

void TestChapterHistory::renameOntoUsedNameKeepsOwnHistory_data()
{
    QTest::addColumn<bool>(
        "trashed"); // the chapter that had the name went to the trash, else was deleted outside
    QTest::newRow("name of a trashed chapter") << true;
    QTest::newRow("name of a chapter deleted outside the program") << false;
}

// 第3章 gets a state, then is trashed, or deleted on disk and refreshed. 第3章重写 is renamed onto that
// name, and its own states must come with it with nothing of the old 第3章 mixed in.
void TestChapterHistory::renameOntoUsedNameKeepsOwnHistory()
{
    QFETCH(bool, trashed);
    m_book->put(u"第3章.md"_qs, u8(u"旧三一"_qs));
    m_book->put(u"第3章重写.md"_qs, u8(u"重写一"_qs));
    m_book->load();
    QVERIFY(waitResult(m_book->store->applyDocEdit(m_book->abs(u"第3章.md"_qs), u"旧三二"_qs)).ok());
    QVERIFY(waitResult(m_book->store->applyDocEdit(m_book->abs(u"第3章重写.md"_qs), u"重写二"_qs)).ok());
    if (trashed) {
        QCoro::waitFor(m_book->store->deleteNode(m_book->abs(u"第3章.md"_qs)));
    } else {
        QVERIFY(QFile::remove(m_book->abs(u"第3章.md"_qs)));
        QCoro::waitFor(m_book->store->refresh());
    }
    QCoro::waitFor(m_book->store->renameNode(m_book->abs(u"第3章重写.md"_qs), u"第3章"_qs));
    QCOMPARE(m_book->bytes(u"第3章.md"_qs), u8(u"重写二"_qs));
    QVERIFY(waitResult(m_book->store->applyDocEdit(m_book->abs(u"第3章.md"_qs), u"重写三"_qs)).ok());
    // 重写二 comes from the edit after the rename, 重写一 from the one before.
    QCOMPARE(textsOf(u"第3章.md"_qs), (QStringList{u"重写二"_qs, u"重写一"_qs}));
    QCOMPARE(textsOf(u"第3章重写.md"_qs), QStringList());
}

void TestChapterHistory::trashedChapterTakesItsHistory_data()
{
    QTest::addColumn<QString>("trashed"); // rel of what goes to the trash
    QTest::newRow("chapter") << u"正文/第1章.md"_qs;
    QTest::newRow("its folder") << u"正文"_qs;
}

// The chapter, or its folder, is trashed and its history goes with it. A new chapter under the
// same name then builds its own history.
void TestChapterHistory::trashedChapterTakesItsHistory()
{
    QFETCH(QString, trashed);
    const QString rel = u"正文/第1章.md"_qs;
    m_book->put(rel, u8(u"第一版"_qs));
    m_book->load();
    QVERIFY(waitResult(m_book->store->applyDocEdit(m_book->abs(rel), u"第二版"_qs)).ok());
    QCoro::waitFor(m_book->store->deleteNode(m_book->abs(trashed)));
    QVERIFY(!m_book->exists(rel));
    QCOMPARE(textsOf(rel), QStringList());

    // A new chapter under the same name starts a history of its own.
    m_book->now = m_book->now.addSecs(1);
    QVERIFY(waitResult(m_book->store->applyDocEdit(m_book->abs(rel), u"另起一章"_qs)).ok());
    // The first edit of the new file stores nothing; the second stores 另起一章.
    QVERIFY(waitResult(m_book->store->applyDocEdit(m_book->abs(rel), u"另起一章，续"_qs)).ok());
    QCOMPARE(textsOf(rel), QStringList{u"另起一章"_qs});
    QCoro::waitFor(m_book->store->deleteNode(m_book->abs(trashed)));

    // Restoring the first one brings its own history back with it.
    const QList<TrashEntry> trash = m_book->store->listTrash();
    QCOMPARE(trash.size(), 2);
    // The assertions that follow show that trash.last() is the first chapter trashed: its text and
    // its one state 第一版 come back.
    QCoro::waitFor(m_book->store->restoreTrash(trash.last()));
    QCOMPARE(m_book->bytes(rel), u8(u"第二版"_qs));
    QCOMPARE(textsOf(rel), QStringList{u"第一版"_qs});
}

void TestChapterHistory::renamedFolderMovesEveryHistory_data()
{
    QTest::addColumn<QString>("file"); // below 卷一
    QTest::newRow("a .txt note") << u"笔记.txt"_qs;
    QTest::newRow("deeper than the tree lists") << u"1/2/3/4/5/6/7/深处.md"_qs;
}

// Renaming the folder carries the history of every file under it, a .txt note or one deeper than
// the tree lists included.
void TestChapterHistory::renamedFolderMovesEveryHistory()
{
    QFETCH(QString, file);
    const QString before = u"卷一/"_qs + file;
    const QString after = u"第一卷/"_qs + file;
    m_book->put(before, u8(u"原文"_qs));
    m_book->load();
    m_history->record(m_book->abs(before), u"原文"_qs, HistoryCause::AutoSave);
    QCOMPARE(textsOf(before), QStringList{u"原文"_qs});
    QCoro::waitFor(m_book->store->renameNode(m_book->abs(u"卷一"_qs), u"第一卷"_qs));
    QVERIFY(m_book->exists(after));
    QCOMPARE(textsOf(after), QStringList{u"原文"_qs});
    QCOMPARE(textsOf(before), QStringList());
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestChapterHistory)
#include "tst_chapterhistory.moc"
