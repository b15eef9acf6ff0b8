/*
 * Tests AiChatStore against a real book folder inside a temporary directory. init builds a chain
 * of PermissionSet, FileService, FileOps, UiStore and a BookStore with the workspace loaded, and
 * each object is handed to the next by reference, ending in the chat store. Each test writes
 * .zentora/chats.json, calls loadBook, and then checks the store's state, the bytes saved to disk,
 * or the chapter file. Proposal reverts go through UiStore's confirmation dialog, which the tests
 * answer from a slot connected to its changed signal.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "assistant/aichatstore.h"
#include "host/fileservice.h"
#include "testsupport.h"
#include "waitresult.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/uistore.h"

namespace {

// An unreadable or missing file yields an empty array, which the tests compare against expected
// content.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// s2 is listed last and becomes the active session. Message a2 carries a pending proposal whose
// newText matches the chapter written in init, and its path still holds the BOOK placeholder.
const QByteArray twoSessions = R"({
  "sessions": [
    {"id": "s1", "title": "旧", "messages": [], "createdAt": 1, "updatedAt": 2},
    {"id": "s2", "title": "改写", "messages": [
      {"id": "u1", "role": "user", "text": "改第一章", "context": ["当前章节 第1章.md"]},
      {"id": "a1", "role": "ai", "text": "好的", "model": "M", "thinking": false},
      {"id": "a2", "role": "ai", "text": "", "model": "M", "thinking": false, "reasoning": "想",
       "proposal": {"path": "BOOK/第1章.md", "name": "第1章.md", "newText": "新", "oldText": "旧", "delta": 0, "status": "pending"}}
    ], "createdAt": 3, "updatedAt": 4}
  ]
})";

} // namespace

class TestAiChatStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loadsLastConversation();
    void damagedFiles_data();
    void damagedFiles();
    void corruptFileIsBackedUp();
    void sessionsAndMessages();
    void savesInOrderAfterDelay();
    void revertAsksAfterHandEdit_data();
    void revertAsksAfterHandEdit();
    void proposalWithoutOldTextIsKept();
    void attachmentsStayInsideBook();

private:
    // Every BOOK in the fixture is replaced with the temporary book path, so the proposal path
    // points at the real chapter file.
    void writeChats(const QByteArray& json)
    {
        writeFixture(m_book + QStringLiteral("/.zentora/chats.json"),
                     QByteArray(json).replace("BOOK", m_book.toUtf8()));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_book;
    std::shared_ptr<PermissionSet> m_permissions;
    std::unique_ptr<FileService> m_service;
    std::unique_ptr<FileOps> m_files;
    std::unique_ptr<UiStore> m_ui;
    std::unique_ptr<BookStore> m_bookStore;
    std::unique_ptr<AiChatStore> m_chats;
};

void TestAiChatStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The chapter holds exactly the proposal's newText, so a revert sees no hand edit unless a
    // test rewrites it.
    m_book = m_dir->path() + QStringLiteral("/书");
    writeFixture(m_book + QStringLiteral("/第1章.md"), "新");
    m_permissions = testPermissions(m_dir->path() + QStringLiteral("/home"));
    m_service = std::make_unique<FileService>(*m_permissions);
    m_files = std::make_unique<FileOps>(*m_service);
    m_ui = std::make_unique<UiStore>();
    m_bookStore = std::make_unique<BookStore>(*m_files, *m_ui);
    // The workspace must finish loading before the chat store is built on top of it.
    QVERIFY(waitResult(m_bookStore->loadWorkspace(m_book)).ok());
    m_chats = std::make_unique<AiChatStore>(*m_bookStore, *m_files, *m_ui);
}

// The chat store goes first and the temporary directory last, so no object outlives those it was
// given and files are removed only after everything using them is gone.
void TestAiChatStore::cleanup()
{
    m_chats.reset();
    m_bookStore.reset();
    m_ui.reset();
    m_files.reset();
    m_service.reset();
    m_dir.reset();
}

void TestAiChatStore::loadsLastConversation()
{
    writeChats(twoSessions);
    m_chats->loadBook(m_book);
    QCOMPARE(m_chats->state().sessions.size(), 2);
    QCOMPARE(m_chats->state().activeSessionId, QStringLiteral("s2"));
    const auto msgs = m_chats->messages();
    QCOMPARE(msgs.size(), 3);
    QCOMPARE(msgs[0].context, QStringList{"当前章节 第1章.md"});
    // oldText and reasoning are optional fields, so value_or turns a missing value into a failed
    // comparison instead of a crash.
    QCOMPARE(msgs[2].proposal->oldText.value_or(QString()), QStringLiteral("旧"));
    QCOMPARE(msgs[2].reasoning.value_or(QString()), QStringLiteral("想"));
}

void TestAiChatStore::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("sessions");
    QTest::addColumn<int>("messages"); // in the last conversation
    // In every row the store ends with one session, and the messages column counts what survives
    // in it. In the "bad messages skipped" row, two of five entries survive even though the
    // session's title is not a string.
    QTest::newRow("empty file") << QByteArray("") << 1 << 0;
    QTest::newRow("sessions not a list") << QByteArray(R"({"sessions": {"id": "s1"}})") << 1 << 0;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << 1 << 0;
    QTest::newRow("bad messages skipped")
        << QByteArray(R"({"sessions": [{"id": "s1", "title": 5, "messages": [
             {"id": "m1", "role": "robot", "text": "x"}, {"role": "user", "text": "no id"},
             {"id": "m2", "role": "user", "text": 7}, "junk",
             {"id": "m3", "role": "ai", "proposal": {"path": 1}}]}]})")
        << 1 << 2;
    QTest::newRow("conversation without id")
        << QByteArray(R"({"sessions": [{"title": "x"}, {"id": "s9"}]})") << 1 << 0;
}

void TestAiChatStore::damagedFiles()
{
    QFETCH(QByteArray, json);
    QFETCH(int, sessions);
    QFETCH(int, messages);
    writeChats(json);
    m_chats->loadBook(m_book);
    QCOMPARE(m_chats->state().sessions.size(), sessions);
    QCOMPARE(m_chats->messages().size(), messages);
    // Nothing is written back until something changes.
    QTest::qWait(600);
    QCOMPARE(bytesOf(m_book + QStringLiteral("/.zentora/chats.json")), json);
}

void TestAiChatStore::corruptFileIsBackedUp()
{
    writeChats("{\"sessions\": [ broken");
    // The exact warning must be logged, and ignoreMessage also keeps it out of the test output.
    QTest::ignoreMessage(QtWarningMsg, "[aiChatStore] chats.json 损坏，已备份后从空会话开始");
    m_chats->loadBook(m_book);
    QCOMPARE(m_chats->state().sessions.size(), 1);
    QCOMPARE(m_chats->state().sessions[0].title, QStringLiteral("新对话 New Chat"));
    const QStringList backups =
        QDir(m_book + QStringLiteral("/.zentora")).entryList({QStringLiteral("chats.corrupt-*.json")});
    QCOMPARE(backups.size(), 1);
    QCOMPARE(bytesOf(m_book + QStringLiteral("/.zentora/") + backups[0]),
             QByteArray("{\"sessions\": [ broken"));
    // The damaged file is moved aside rather than copied: one backup holds its bytes and
    // chats.json is gone, since the fresh session has not been saved.
    QVERIFY(!QFile::exists(m_book + QStringLiteral("/.zentora/chats.json")));
}

void TestAiChatStore::sessionsAndMessages()
{
    writeChats(twoSessions);
    m_chats->loadBook(m_book);
    // Deleting a1 also removes u1 before it, leaving only a2.
    m_chats->deleteMessage(QStringLiteral("a1")); // takes the question before it along
    QCOMPARE(m_chats->messages().size(), 1);
    m_chats->deleteMessage(QStringLiteral("a2")); // no question directly before it
    QCOMPARE(m_chats->messages().size(), 0);
    m_chats->newSession();
    QCOMPARE(m_chats->state().sessions.size(), 3);
    const QString fresh = m_chats->state().activeSessionId;
    QVERIFY(fresh.startsWith('s'));
    m_chats->renameSession(fresh, QStringLiteral("新名"));
    // After s1, the active session, is deleted, the store chooses the last session still in the
    // list, which is the fresh one.
    m_chats->switchSession(QStringLiteral("s1"));
    m_chats->deleteSession(QStringLiteral("s1"));
    QCOMPARE(m_chats->state().activeSessionId, fresh); // the last remaining one
    m_chats->deleteSession(QStringLiteral("s2"));
    m_chats->deleteSession(fresh);
    // Deleting every session leaves one newly created session with a new id.
    QCOMPARE(m_chats->state().sessions.size(), 1); // never none
    QVERIFY(m_chats->state().sessions[0].id != fresh);
}

void TestAiChatStore::savesInOrderAfterDelay()
{
    writeChats(twoSessions);
    m_chats->loadBook(m_book);
    m_chats->keepProposal(QStringLiteral("a2"));
    m_chats->renameSession(QStringLiteral("s1"), QStringLiteral("第一"));
    const QString file = m_book + QStringLiteral("/.zentora/chats.json");
    // QTRY_VERIFY polls until the kept status appears on disk, and that one save must also contain
    // the rename made after it.
    QTRY_VERIFY(bytesOf(file).contains("\"kept\""));
    const QByteArray saved = bytesOf(file);
    // The saved JSON uses two-space indentation, writes id before title, and writes message keys
    // in a fixed order.
    QVERIFY(
        saved.startsWith("{\n  \"sessions\": [\n    {\n      \"id\": \"s1\",\n      \"title\": \"第一\","));
    const qsizetype a1 = saved.indexOf("\"id\": \"a1\"");
    QVERIFY(saved.indexOf("\"role\": \"ai\"", a1) < saved.indexOf("\"text\": \"好的\"", a1));
    QVERIFY(saved.indexOf("\"model\"", a1) < saved.indexOf("\"thinking\"", a1));
    // The window from a1's id to the first closing brace after it covers only a1's object, which
    // has no reasoning.
    QVERIFY(!saved.mid(a1, saved.indexOf('}', a1) - a1).contains("reasoning")); // optional fields left out
}

void TestAiChatStore::revertAsksAfterHandEdit_data()
{
    QTest::addColumn<bool>("handEdit");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("fileAfter");
    QTest::addColumn<QString>("status");
    QTest::newRow("no hand edit") << false << false << "旧"
                                  << "reverted";
    QTest::newRow("hand edit, declined") << true << false << "新，又改过"
                                         << "pending";
    QTest::newRow("hand edit, confirmed") << true << true << "旧"
                                          << "reverted";
}

// The slot counts each dialog shown and checks its text, then answers through a queued call so
// that resolve runs after the changed emission has returned. An empty string confirms and nullopt
// declines.
void TestAiChatStore::revertAsksAfterHandEdit()
{
    QFETCH(bool, handEdit);
    QFETCH(bool, confirm);
    QFETCH(QString, fileAfter);
    QFETCH(QString, status);
    writeChats(twoSessions);
    m_chats->loadBook(m_book);
    // Once the file no longer equals the proposal's newText, the store must ask before overwriting
    // it.
    if (handEdit)
        writeFixture(m_book + QStringLiteral("/第1章.md"), "新，又改过");
    int asked = 0;
    connect(m_ui.get(), &UiStore::changed, this, [&] {
        const auto& d = m_ui->state().dialog;
        // changed also fires when no dialog is open, and those emissions are skipped.
        if (!d)
            return;
        ++asked;
        QCOMPARE(d->title, QStringLiteral("撤销将丢失手动修改"));
        QCOMPARE(d->okText, QStringLiteral("仍要撤销"));
        QVERIFY(d->danger);
        QMetaObject::invokeMethod(
            m_ui.get(),
            [this, confirm] { m_ui->resolve(confirm ? std::optional<QString>(QString()) : std::nullopt); },
            Qt::QueuedConnection);
    });
    // revertProposal is wrapped in a task returning bool so that waitResult can run it to
    // completion.
    waitResult([&]() -> QCoro::Task<bool> {
        co_await m_chats->revertProposal(QStringLiteral("a2"));
        co_return true;
    }());
    // A declined revert leaves both the hand-edited file and the pending status untouched.
    QCOMPARE(asked, handEdit ? 1 : 0);
    QCOMPARE(QString::fromUtf8(bytesOf(m_book + QStringLiteral("/第1章.md"))), fileAfter);
    QCOMPARE(m_chats->messages()[2].proposal->status, status);
}

void TestAiChatStore::proposalWithoutOldTextIsKept()
{
    // Without oldText there is nothing to restore, so the revert marks the proposal kept and
    // leaves the file as it is.
    writeChats(QByteArray(twoSessions).replace("\"oldText\": \"旧\", ", ""));
    m_chats->loadBook(m_book);
    QVERIFY(!m_chats->messages()[2].proposal->oldText);
    waitResult([&]() -> QCoro::Task<bool> {
        co_await m_chats->revertProposal(QStringLiteral("a2"));
        co_return true;
    }());
    QCOMPARE(m_chats->messages()[2].proposal->status, QStringLiteral("kept"));
    QCOMPARE(bytesOf(m_book + QStringLiteral("/第1章.md")), QByteArray("新"));
}

// Of four additions, only the slash-separated chapter path ends up in the list. The backslash
// spelling, the file under .git and the .txt file add nothing more.
void TestAiChatStore::attachmentsStayInsideBook()
{
    m_chats->loadBook(m_book);
    m_chats->addAttachment(m_book + QStringLiteral("\\第1章.md"));
    m_chats->addAttachment(m_book + QStringLiteral("/第1章.md"));
    m_chats->addAttachment(m_book + QStringLiteral("/.git/x.md"));
    m_chats->addAttachment(m_book + QStringLiteral("/notes.txt"));
    QCOMPARE(m_chats->state().attachments, QStringList{m_book + QStringLiteral("/第1章.md")});
    m_chats->removeAttachment(m_book + QStringLiteral("/第1章.md"));
    QVERIFY(m_chats->state().attachments.isEmpty());
}

QTEST_GUILESS_MAIN(TestAiChatStore)
#include "tst_aichatstore.moc"
