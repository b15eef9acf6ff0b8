/*
 * Exercises the library store, which keeps the list of recent books and opens, creates, switches,
 * renames, removes and closes them through the book store. Each test builds a LibraryFixture: its
 * fake dialogs return queued answers and record what was shown, and it records every book whose
 * conversations were loaded. The fixture's init() starts the store, and restart() followed by
 * init() stands for quitting and starting again over the same files. Store calls are coroutines,
 * driven to completion with QCoro::waitFor. Their results are checked against the saved library
 * document, the files seeded into each book and the book store's state. The last tests cover the
 * static helpers that turn a path or argument into a folder or title, and makeId.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "support/libraryfixture.h"
#include "testsupport.h"
#include "workspace/ids.h"

using Json = nlohmann::ordered_json;

namespace {

// Gives the compact dump of the saved document. ordered_json keeps insertion order, so comparing
// the strings also checks the order of the keys.
QString text(const Json& value)
{
    return QString::fromStdString(value.dump());
}

} // namespace

class TestLibrary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points Qt's standard locations at test folders, away from the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Picking a folder adds the book and opens it, loads its conversations, seeds the missing
    // files and saves the library.
    void openFolderAddsAndOpensTheBook()
    {
        LibraryFixture f;
        f.init();
        QVERIFY(f.library->state().ready);
        const QString folder = f.makeBook(QStringLiteral("长夜"), {QStringLiteral("第一卷/第1章.md")});
        // The fake picker hands out queued answers in order; the next test queues none and gets a
        // cancelled picker.
        f.dialogs->answers = {folder};
        QCoro::waitFor(f.library->openFolder());

        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.dialogs->shown.at(0).kind, QStringLiteral("folder"));
        QCOMPARE(f.dialogs->shown.at(0).title, QStringLiteral("打开作品文件夹 Open Folder"));
        const auto& list = f.library->state().workspaces;
        QCOMPARE(list.size(), 1);
        const WorkspaceEntry e = list.first();
        QVERIFY(e.id.startsWith(QLatin1Char('w')));
        QCOMPARE(e.path, folder);
        QCOMPARE(e.title, QStringLiteral("长夜"));
        QVERIFY(e.createdAt > 0);
        QCOMPARE(f.library->state().activeId, e.id);
        QCOMPARE(f.book->state().workspacePath, folder);
        // Conversations are loaded once, for exactly the opened folder.
        QCOMPARE(f.conversationsLoaded, QStringList{folder});
        // A book that had neither gets the rules file and a seeded project record.
        QCOMPARE(QString::fromUtf8(f.bytes(folder + QStringLiteral("/.zentora/rules.md"))),
                 expectedRulesSeed());
        QVERIFY(f.exists(folder + QStringLiteral("/.zentora/project.json")));

        const Json saved = f.savedLibrary();
        // The document holds the list, then the active id, and each entry holds its five fields in
        // this order.
        QCOMPARE(text(saved),
                 QStringLiteral(R"({"workspaces":[{"id":"%1","path":"%2","title":"长夜","createdAt":%3,)"
                                R"("updatedAt":%4}],"activeId":"%1"})")
                     .arg(e.id, folder)
                     .arg(e.createdAt)
                     .arg(e.updatedAt));
    }

    // The picker is still shown once, yet no entry appears and changed never fires.
    void cancelledFolderPickerDoesNothing()
    {
        LibraryFixture f;
        f.init();
        QSignalSpy changed(f.library.get(), &LibraryStore::changed);
        QCoro::waitFor(f.library->openFolder());
        QCOMPARE(f.dialogs->shown.size(), 1);
        QVERIFY(f.library->state().workspaces.isEmpty());
        QCOMPARE(changed.count(), 0);
    }

    void openingAListedFolderSwitchesToIt()
    {
        LibraryFixture f;
        f.init();
        const QString a = f.makeBook(QStringLiteral("a"));
        const QString b = f.makeBook(QStringLiteral("b"));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a)));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(b)));
        // New books go to the front, so a, which was opened first, sits at index 1.
        const QString idA = f.library->state().workspaces.at(1).id;
        QCOMPARE(f.titles(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

        // A path that is already listed switches to its entry instead of adding another.
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a)));
        QCOMPARE(f.library->state().workspaces.size(), 2);
        QCOMPARE(f.library->state().activeId, idA);
        QCOMPARE(f.book->state().workspacePath, a);

        // The open book again: nothing at all.
        const WorkspaceEntry before = *f.library->activeEntry();
        QSignalSpy changed(f.library.get(), &LibraryStore::changed);
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a)));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(*f.library->activeEntry(), before);
        QCOMPARE(f.conversationsLoaded, (QStringList{a, b, a}));

        // Paths compare exactly: a trailing slash makes another entry.
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a + QLatin1Char('/'))));
        QCOMPARE(f.library->state().workspaces.size(), 3);
    }

    void overlappingSwitchesEndOnTheLast()
    {
        LibraryFixture f;
        f.init();
        const QString a = f.makeBook(QStringLiteral("a"), {QStringLiteral("1.md")});
        const QString b = f.makeBook(QStringLiteral("b"), {QStringLiteral("2.md")});
        // The second starts while the first may still be loading.
        auto first = f.library->openWorkspace(a);
        auto second = f.library->openWorkspace(b);
        QVERIFY(QCoro::waitFor(std::move(first)).ok());
        QVERIFY(QCoro::waitFor(std::move(second)).ok());
        QCOMPARE(f.library->activeEntry()->path, b);
        QCOMPARE(f.book->state().workspacePath, b);
        // Conversations only ever follow the book actually loaded (when the
        // first load finishes at once, a's come before b's), and b's come last.
        QCOMPARE(f.conversationsLoaded.filter(QStringLiteral("not loaded: ")), QStringList());
        QCOMPARE(f.conversationsLoaded.last(), b);
    }

    void theOpenBookIsLeftBeforeItChanges()
    {
        // A running reply is stopped through this hook while the old book is
        // still the open one, on every switch and on closing.
        LibraryFixture f;
        f.init();
        const QString a = f.makeBook(QStringLiteral("a"), {QStringLiteral("1.md")});
        const QString b = f.makeBook(QStringLiteral("b"), {QStringLiteral("2.md")});
        QStringList left;
        // The hook logs the open book's path at each call: empty on the first open, since no book
        // was open yet, a when switching to b, and b on closing; reopening b adds nothing.
        f.library->setBookLeaving([&] { left << f.book->state().workspacePath; });
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a)));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(b)));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(b))); // already open: nothing is left
        QVERIFY(QCoro::waitFor(f.library->closeWorkspace()));
        QCOMPARE(left, (QStringList{QString(), a, b}));
    }

    // Switching keeps the list order but raises the entry's updatedAt, a new book still goes to
    // the front, and an unknown id returns false.
    void switchingMovesNoEntry()
    {
        LibraryFixture f;
        f.init();
        for (const char* name : {"one", "two", "three"})
            QVERIFY(QCoro::waitFor(f.library->openWorkspace(f.makeBook(QLatin1String(name)))));
        const QString oneId = f.library->state().workspaces.last().id;
        const qint64 updated = f.library->state().workspaces.last().updatedAt;
        QVERIFY(QCoro::waitFor(f.library->switchTo(oneId)));
        QCOMPARE(f.titles(),
                 (QStringList{QStringLiteral("three"), QStringLiteral("two"), QStringLiteral("one")}));
        QVERIFY(f.library->activeEntry()->updatedAt > updated);
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(f.makeBook(QStringLiteral("four")))));
        QCOMPARE(f.titles().first(), QStringLiteral("four"));
        QCOMPARE(f.titles().last(), QStringLiteral("one"));
        QVERIFY(!QCoro::waitFor(f.library->switchTo(QStringLiteral("w-unknown"))));
    }

    // Each row holds the typed name, the folder name the save dialog proposes and the title that
    // gets listed.
    void createBook_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("title");
        QTest::newRow("colon") << QStringLiteral("a:b") << QStringLiteral("a_b") << QStringLiteral("a:b");
        QTest::newRow("nine characters")
            << QStringLiteral(R"(1\2/3:4*5?6"7<8>9|0)") << QStringLiteral("1_2_3_4_5_6_7_8_9_0")
            << QStringLiteral(R"(1\2/3:4*5?6"7<8>9|0)");
        // Surrounding spaces are trimmed from both, but a leading dot stays.
        QTest::newRow("trimmed, dots kept")
            << QStringLiteral("  .星河  ") << QStringLiteral(".星河") << QStringLiteral(".星河");
    }

    void createBook()
    {
        QFETCH(QString, typed);
        QFETCH(QString, folderName);
        QFETCH(QString, title);
        LibraryFixture f;
        f.init();
        const QString folder = f.path(folderName);
        // The prompt's queue takes the typed name, and the save dialog's queue takes the chosen
        // folder.
        f.answers->replies = {typed};
        f.dialogs->answers = {folder};
        QCoro::waitFor(f.library->createWorkspace());

        QCOMPARE(f.answers->seen.size(), 1);
        const DialogRequest& prompt = f.answers->seen.first();
        QCOMPARE(prompt.kind, DialogRequest::Kind::Prompt);
        QCOMPARE(prompt.title, QStringLiteral("新建作品 New Book"));
        QCOMPARE(
            prompt.message,
            QStringLiteral(
                "作品名称将作为文件夹名，创建在磁盘上。\n书名会成为工作区文件夹，内部结构完全由你组织。"));
        QCOMPARE(prompt.defaultValue, QStringLiteral("新作品"));
        QCOMPARE(prompt.placeholder, QStringLiteral("书名 Book title"));
        QCOMPARE(prompt.okText, QStringLiteral("创建 Create"));
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.dialogs->shown.at(0).kind, QStringLiteral("save"));
        QCOMPARE(f.dialogs->shown.at(0).title, QStringLiteral("新建作品文件夹 New Folder"));
        // The save dialog proposes the cleaned name, not the typed one.
        QCOMPARE(f.dialogs->shown.at(0).proposed, folderName);

        QVERIFY(QFileInfo(folder).isDir());
        // A new book gets both the seeded project record and the rules file.
        QCOMPARE(f.bytes(folder + QStringLiteral("/.zentora/project.json")), expectedSeedRecord());
        QCOMPARE(QString::fromUtf8(f.bytes(folder + QStringLiteral("/.zentora/rules.md"))),
                 expectedRulesSeed());
        QCOMPARE(f.titles(), QStringList{title});
        QCOMPARE(f.library->activeEntry()->path, folder);
        QCOMPARE(f.book->state().workspacePath, folder);
    }

    void createBookInAnExistingFolder_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("open it") << true;
        QTest::newRow("declined") << false;
    }

    // The chosen folder already holds a book with a record, so creating a book there asks before
    // opening it.
    void createBookInAnExistingFolder()
    {
        QFETCH(bool, confirmed);
        LibraryFixture f;
        f.init();
        const QString folder = f.makeBook(QStringLiteral("旧作"), {QStringLiteral("序章.md")});
        const QByteArray record = R"({"targetWords": 50000, "statusByPath": {"序章.md": "done"}})";
        writeFixture(folder + QStringLiteral("/.zentora/project.json"), record);
        // The second reply answers the confirm: any value confirms and nullopt declines.
        f.answers->replies = {QStringLiteral("旧作"),
                              confirmed ? std::optional<QString>(QString()) : std::nullopt};
        f.dialogs->answers = {folder};
        QCoro::waitFor(f.library->createWorkspace());

        QCOMPARE(f.answers->seen.size(), 2);
        const DialogRequest& ask = f.answers->seen.at(1);
        QCOMPARE(ask.kind, DialogRequest::Kind::Confirm);
        QCOMPARE(ask.title, QStringLiteral("文件夹已存在 Folder Exists"));
        QCOMPARE(
            ask.message,
            QStringLiteral(
                "该文件夹已存在，作为工作区打开？\nThis folder already exists. Open it as a workspace?"));
        QCOMPARE(ask.okText, QStringLiteral("打开 Open"));
        // The existing record is not overwritten, whether or not the book is opened.
        QCOMPARE(f.bytes(folder + QStringLiteral("/.zentora/project.json")), record);
        if (!confirmed) {
            QVERIFY(f.library->state().workspaces.isEmpty());
            // When declined there is no entry and nothing is seeded.
            QVERIFY(!f.exists(folder + QStringLiteral("/.zentora/rules.md")));
            return;
        }
        QCOMPARE(f.titles(), QStringList{QStringLiteral("旧作")});
        // The record's own target is loaded in place of a fresh seed.
        QCOMPARE(f.book->state().targetWords, 50000);
        QCOMPARE(QString::fromUtf8(f.bytes(folder + QStringLiteral("/.zentora/rules.md"))),
                 expectedRulesSeed());
    }

    // A cancelled prompt and a name that trims to nothing both stop before the save dialog; a
    // cancelled save dialog stops after it.
    void createBookStopsWhenCancelled_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<int>("saveDialogs");
        QTest::newRow("prompt cancelled") << std::optional<QString>() << 0;
        QTest::newRow("blank name") << std::optional<QString>(QStringLiteral("   ")) << 0;
        QTest::newRow("save dialog cancelled") << std::optional<QString>(QStringLiteral("新书")) << 1;
    }

    void createBookStopsWhenCancelled()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(int, saveDialogs);
        LibraryFixture f;
        f.init();
        f.answers->replies = {name};
        QCoro::waitFor(f.library->createWorkspace());
        QCOMPARE(f.dialogs->shown.size(), saveDialogs);
        QVERIFY(f.library->state().workspaces.isEmpty());
        // The fixture's base folder, the path of an empty name, must not even be created.
        QVERIFY(!QDir(f.path(QString())).exists());
    }

    void createBookThatCannotBeMadeAddsNothing()
    {
        LibraryFixture f;
        f.init();
        // A file stands where the new folder's parent should be.
        writeFixture(f.path(QStringLiteral("blocker")), "x");
        f.answers->replies = {QStringLiteral("书")};
        // The chosen folder lies under a file, so it cannot be made; no entry is added and no book
        // is opened.
        f.dialogs->answers = {f.path(QStringLiteral("blocker/书"))};
        QCoro::waitFor(f.library->createWorkspace());
        QVERIFY(f.library->state().workspaces.isEmpty());
        QVERIFY(!f.library->activeEntry());
    }

    // Rules are seeded on opening or switching and only when the file is missing, but not when
    // start-up reopens the last book.
    void rulesAreSeededOnlyWhenMissingAndNotAtStart()
    {
        LibraryFixture f;
        f.init();
        const QString a = f.makeBook(QStringLiteral("a"));
        const QString b = f.makeBook(QStringLiteral("b"));
        const QString rulesA = a + QStringLiteral("/.zentora/rules.md");
        writeFixture(rulesA, "# 我自己的规则\n");
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a)));
        // The author's own rules are kept.
        QCOMPARE(f.bytes(rulesA), QByteArray("# 我自己的规则\n"));
        QFile::remove(rulesA);
        // Restarting reopens a from the saved document but leaves the deleted rules file missing.
        f.restart();
        f.init();
        QCOMPARE(f.library->activeEntry()->path, a);
        QCOMPARE(f.book->state().workspacePath, a);
        QCOMPARE(f.conversationsLoaded, QStringList{a});
        QVERIFY(!f.exists(rulesA));

        QVERIFY(QCoro::waitFor(f.library->openWorkspace(b)));
        // Switching away and back counts as opening, so the rules are seeded now.
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a)));
        QCOMPARE(QString::fromUtf8(f.bytes(rulesA)), expectedRulesSeed());
    }

    void failedSeedIsLoggedAndTheSwitchGoesOn()
    {
        LibraryFixture f;
        f.init();
        const QString folder = f.makeBook(QStringLiteral("a"), {QStringLiteral("1.md")});
        // A file takes the settings folder's name, so writing the rules fails.
        writeFixture(folder + QStringLiteral("/.zentora"), "a file, not a folder");
        // ignoreMessage fails the test unless this warning appears, and keeps it out of the
        // output.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[libraryStore\\] seed rules.md failed")));
        // The failed seed is only logged; the open still succeeds and the conversations load.
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(folder)));
        QCOMPARE(f.book->state().workspacePath, folder);
        QCOMPARE(f.conversationsLoaded, QStringList{folder});
    }

    void missingFolderIsNotRecreated()
    {
        LibraryFixture f;
        f.init();
        const QString gone = f.makeBook(QStringLiteral("gone"), {QStringLiteral("1.md")});
        const QString here = f.makeBook(QStringLiteral("here"), {QStringLiteral("2.md")});
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(gone)));
        const QString goneId = f.library->state().activeId;
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(here)));
        const QString hereId = f.library->state().activeId;
        QVERIFY(QDir(gone).removeRecursively());
        f.conversationsLoaded.clear();

        // Switching to it: a notice, the open book stays, nothing is created.
        QVERIFY(!QCoro::waitFor(f.library->switchTo(goneId)));
        QVERIFY(!f.exists(gone));
        QCOMPARE(f.library->state().activeId, hereId);
        QCOMPARE(f.book->state().workspacePath, here);
        QCOMPARE(f.library->state().workspaces.size(), 2);
        QVERIFY(f.conversationsLoaded.isEmpty());
        // QTRY_COMPARE keeps the event loop running until the notice is recorded.
        QTRY_COMPARE(f.answers->seen.size(), 1);
        QCOMPARE(f.answers->seen.at(0).title, QStringLiteral("作品文件夹不存在 Folder Missing"));
        QVERIFY(f.answers->seen.at(0).message.contains(gone));
        QCOMPARE(f.answers->seen.at(0).okText, QStringLiteral("知道了 OK"));

        // Reopened at start-up: the welcome screen, the entry kept, nothing created.
        QVERIFY(QCoro::waitFor(f.library->switchTo(hereId)));
        // The folder is briefly recreated so that it can be made active, then removed, so the next
        // start finds its active book gone.
        QVERIFY(QDir().mkpath(gone));
        QVERIFY(QCoro::waitFor(f.library->switchTo(goneId)));
        QVERIFY(QDir(gone).removeRecursively());
        // Closing writes no project record into a folder that is gone.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[bookStore\\] persist meta failed")));
        // restart() closes the open book, whose record can no longer be written, so the warning
        // above must appear.
        f.restart();
        f.init();
        // Start-up falls back to the welcome state: no book and no active id, with both entries
        // kept.
        QVERIFY(f.library->state().ready);
        QVERIFY(!f.book->hasBook());
        QVERIFY(f.library->state().activeId.isEmpty());
        QCOMPARE(f.library->state().workspaces.size(), 2);
        QVERIFY(!f.exists(gone));
        QTRY_COMPARE(f.answers->seen.size(), 1);
        QCOMPARE(f.answers->seen.at(0).title, QStringLiteral("作品文件夹不存在 Folder Missing"));
        // The book store never loads a folder that is gone, whoever asks.
        QVERIFY(!QCoro::waitFor(f.book->loadWorkspace(gone)));
        QVERIFY(!f.exists(gone));

        // Opening the path afresh, it is a recent book: still nothing created.
        QVERIFY(!QCoro::waitFor(f.library->openWorkspace(gone)));
        QVERIFY(!f.exists(gone));
        // A path new to the list (a book named on the command line) is made.
        const QString fresh = f.path(QStringLiteral("新书"));
        // A path new to the list is created and seeded.
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(fresh)));
        QCOMPARE(f.book->state().workspacePath, fresh);
        QVERIFY(f.exists(fresh + QStringLiteral("/.zentora/rules.md")));
    }

    void failedFlushStopsSwitchAndClose()
    {
        LibraryFixture f;
        f.init();
        const QString a = f.makeBook(QStringLiteral("a"), {QStringLiteral("卷/1.md")});
        const QString b = f.makeBook(QStringLiteral("b"));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(b)));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a)));
        const QString idA = f.library->state().activeId;
        // This edit is left pending in the open document.
        f.book->openDoc(a + QStringLiteral("/卷/1.md"));
        f.book->updateContent(QStringLiteral("改过的正文"));
        // The chapter's folder turns into a file: the pending text cannot be written.
        QDir(a + QStringLiteral("/卷")).removeRecursively();
        writeFixture(a + QStringLiteral("/卷"), "x");

        const QRegularExpression saveFailed(QStringLiteral("^\\[bookStore\\] save doc failed"));
        QTest::ignoreMessage(QtWarningMsg, saveFailed);
        // The switch first writes the pending text; that write fails, so the switch returns false
        // and a stays open.
        QVERIFY(!QCoro::waitFor(f.library->switchTo(f.library->state().workspaces.at(1).id)));
        QCOMPARE(f.library->state().activeId, idA);
        QCOMPARE(f.book->state().workspacePath, a);
        QTest::ignoreMessage(QtWarningMsg, saveFailed);
        // Closing stops in the same way and keeps the book.
        QVERIFY(!QCoro::waitFor(f.library->closeWorkspace()));
        QCOMPARE(f.library->state().activeId, idA);
        QVERIFY(f.book->hasBook());
    }

    void removingTheOpenBook()
    {
        LibraryFixture f;
        f.init();
        const QString a = f.makeBook(QStringLiteral("a"), {QStringLiteral("1.md")});
        const QString b = f.makeBook(QStringLiteral("b"));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a)));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(b)));
        const QString idA = f.library->state().workspaces.at(1).id;
        const QString idB = f.library->state().activeId;

        // removeRecent only edits the list: no folder is deleted and the book store is not closed,
        // though the active id clears once its entry goes.
        f.library->removeRecent(idA);
        QCOMPARE(f.titles(), QStringList{QStringLiteral("b")});
        QCOMPARE(f.library->state().activeId, idB);
        f.library->removeRecent(idB);
        QVERIFY(f.library->state().workspaces.isEmpty());
        QVERIFY(!f.library->activeEntry());
        QVERIFY(f.exists(b));
        QVERIFY(f.exists(a + QStringLiteral("/1.md")));
        // The book store is left as it was.
        QCOMPARE(f.book->state().workspacePath, b);
        // With the active entry removed, the saved active id is null.
        QCOMPARE(text(f.savedLibrary()), QStringLiteral(R"({"workspaces":[],"activeId":null})"));
    }

    void renamingKeepsTheFolder()
    {
        LibraryFixture f;
        f.init();
        const QString a = f.makeBook(QStringLiteral("a"));
        const QString b = f.makeBook(QStringLiteral("b"));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a)));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(b)));
        const WorkspaceEntry before = f.library->state().workspaces.at(1);

        // Renaming an entry that is not open changes only its title and updatedAt, and the path
        // stays.
        f.library->renameWorkspace(before.id, QStringLiteral("第一部"));
        const WorkspaceEntry after = *f.library->entry(before.id);
        QCOMPARE(after.title, QStringLiteral("第一部"));
        QCOMPARE(after.path, a);
        QVERIFY(after.updatedAt > before.updatedAt);
        QCOMPARE(f.book->state().bookTitle, QStringLiteral("b")); // not the open book

        f.library->renameWorkspace(f.library->state().activeId, QStringLiteral("第二部"));
        // Renaming the open book also changes the title the book store shows.
        QCOMPARE(f.book->state().bookTitle, QStringLiteral("第二部"));
        QVERIFY(f.exists(b));
        // Reloading shows the folder's name again while the list keeps the title.
        QVERIFY(QCoro::waitFor(f.library->switchTo(before.id)));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(b)));
        QCOMPARE(f.book->state().bookTitle, QStringLiteral("b"));
        QCOMPARE(f.titles(), (QStringList{QStringLiteral("第二部"), QStringLiteral("第一部")}));
    }

    void closingTheBook()
    {
        LibraryFixture f;
        f.init();
        const QString a = f.makeBook(QStringLiteral("a"), {QStringLiteral("1.md")});
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a)));
        f.book->openDoc(a + QStringLiteral("/1.md"));
        f.book->updateContent(QStringLiteral("写到一半"));
        // Closing writes the pending text, clears each part of the book store's state, keeps the
        // entry and saves a null active id.
        QVERIFY(QCoro::waitFor(f.library->closeWorkspace()));
        QVERIFY(f.library->state().activeId.isEmpty());
        QCOMPARE(f.library->state().workspaces.size(), 1);
        QVERIFY(!f.book->hasBook());
        QVERIFY(f.book->state().openTabs.isEmpty());
        QVERIFY(f.book->state().activeDoc.isEmpty());
        QVERIFY(f.book->state().tree.isEmpty());
        QCOMPARE(f.book->state().content, QString());
        // The pending text was written before the book closed.
        QCOMPARE(QString::fromUtf8(f.bytes(a + QStringLiteral("/1.md"))), QStringLiteral("写到一半"));
        QVERIFY(f.savedLibrary()["activeId"].is_null());
    }

    // Each row holds the document, the titles expected, whether a book opens and whether a load
    // warning is expected.
    void startUpReadsTheLibraryDocument_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("bookOpen");
        QTest::addColumn<bool>("damaged");
        // The test replaces BOOK with the real folder path before writing the document.
        const QByteArray entry =
            R"({"id": "w1", "path": "BOOK", "title": "长夜", "createdAt": 1, "updatedAt": 2})";
        // The list sits under a top-level "data" object.
        QTest::newRow("active book") << QByteArray(R"({"data": {"workspaces": [)" + entry +
                                                   R"(], "activeId": "w1"}})")
                                     << QStringList{QStringLiteral("长夜")} << true << false;
        // An active id with no matching entry opens nothing, but the list is kept.
        QTest::newRow("unknown active id")
            << QByteArray(R"({"data": {"workspaces": [)" + entry + R"(], "activeId": "w9"}})")
            << QStringList{QStringLiteral("长夜")} << false << false;
        QTest::newRow("no active book")
            << QByteArray(R"({"data": {"workspaces": [)" + entry + R"(], "activeId": null}})")
            << QStringList{QStringLiteral("长夜")} << false << false;
        // Entries that are not objects or that lack required fields are dropped without a warning.
        QTest::newRow("entries of the wrong shape are skipped")
            << QByteArray(R"({"data": {"workspaces": [1, {"id": 5}, {"path": "x"}, )" + entry +
                          R"(], "activeId": "w1"}})")
            << QStringList{QStringLiteral("长夜")} << true << false;
        QTest::newRow("no document") << QByteArray() << QStringList() << false << false;
        // Only text that fails to parse counts as damaged and is warned about; a parsable document
        // of the wrong shape, as in the last two rows, just gives an empty list.
        QTest::newRow("truncated") << QByteArray("{\"data\": {\"workspaces\": [") << QStringList() << false
                                   << true;
        QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff\xfe", 5) << QStringList() << false << true;
        QTest::newRow("workspaces not a list")
            << QByteArray(R"({"data": {"workspaces": {"w1": 1}, "activeId": "w1"}})") << QStringList()
            << false << false;
        QTest::newRow("data not an object")
            << QByteArray(R"({"data": "library"})") << QStringList() << false << false;
    }

    void startUpReadsTheLibraryDocument()
    {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, titles);
        QFETCH(bool, bookOpen);
        QFETCH(bool, damaged);
        LibraryFixture f;
        const QString book = f.makeBook(QStringLiteral("长夜"), {QStringLiteral("1.md")});
        // The library document lives under the fixture's data folder.
        const QString file = testFolders(f.root.path()).data + QStringLiteral("/zentora/library.json");
        // With no document the file is simply absent.
        if (!document.isEmpty())
            writeFixture(file, QByteArray(document).replace("BOOK", book.toUtf8()));
        if (damaged)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^\\[storage\\] load library failed")));
        QSignalSpy changed(f.library.get(), &LibraryStore::changed);
        f.init();
        QVERIFY(f.library->state().ready);
        QCOMPARE(f.titles(), titles);
        QCOMPARE(f.book->hasBook(), bookOpen);
        QCOMPARE(f.conversationsLoaded, bookOpen ? QStringList{book} : QStringList());
        if (bookOpen) {
            QCOMPARE(f.library->state().activeId, QStringLiteral("w1"));
            QCOMPARE(f.book->state().workspacePath, book);
            // Reopening at start leaves updatedAt as it was stored.
            QCOMPARE(f.library->activeEntry()->updatedAt, 2);
        } else {
            QVERIFY(f.library->state().activeId.isEmpty());
        }
        // Start-up seeds nothing.
        QVERIFY(!f.exists(book + QStringLiteral("/.zentora/rules.md")));
        if (titles.isEmpty()) {
            // An empty list is written back, replacing whatever was there.
            QCOMPARE(text(f.savedLibrary()), QStringLiteral(R"({"workspaces":[],"activeId":null})"));
        }
    }

    void libraryDocumentSurvivesARestart()
    {
        LibraryFixture f;
        f.init();
        const QString a = f.makeBook(QStringLiteral("a"));
        const QString b = f.makeBook(QStringLiteral("b"));
        // The second argument sets the listed title in place of the folder name, and it too must
        // survive the restart.
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(a, QStringLiteral("甲"))));
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(b)));
        const auto before = f.library->state().workspaces;
        f.restart();
        f.init();
        QCOMPARE(f.library->state().workspaces, before);
        QCOMPARE(f.library->activeEntry()->path, b);
        QCOMPARE(f.book->state().workspacePath, b);
    }

    void aBookNamedAtStartOpensInsteadOfTheLast_data()
    {
        QTest::addColumn<bool>("namedOpens");
        QTest::newRow("the named book opens") << true;
        QTest::newRow("the named book cannot be opened") << false;
    }

    // The last book is not read only to be left, and no welcome screen shows
    // while the named one opens; a name that cannot be opened leaves the last book.
    void aBookNamedAtStartOpensInsteadOfTheLast()
    {
        QFETCH(bool, namedOpens);
        LibraryFixture f;
        f.init();
        const QString last = f.makeBook(QStringLiteral("上一本"), {QStringLiteral("1.md")});
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(last)));
        f.restart();
        // The failing case names a path beneath 1.md, which is a file, so it cannot be a folder.
        const QString named = namedOpens ? f.makeBook(QStringLiteral("这一本"), {QStringLiteral("1.md")})
                                         : f.path(QStringLiteral("上一本/1.md/不行"));
        bool welcomeShown = false;
        // Records whether any changed emission left the store showing the welcome screen.
        connect(f.library.get(), &LibraryStore::changed, this,
                [&] { welcomeShown = welcomeShown || f.library->state().showsWelcome(); });
        // NamedBook holds back the last book: init loads nothing, as the empty conversation list
        // shows.
        QCoro::waitFor(f.library->init(LibraryStore::AtStart::NamedBook));
        QVERIFY(f.library->state().ready);
        QVERIFY(f.conversationsLoaded.isEmpty());
        QCOMPARE(QCoro::waitFor(f.library->openWorkspace(named)).ok(), namedOpens);
        QVERIFY(!welcomeShown);
        QVERIFY(!f.library->state().opening);
        // When the named book fails, the last book is opened after all.
        const QString open = namedOpens ? named : last;
        QCOMPARE(f.book->state().workspacePath, open);
        QCOMPARE(f.library->activeEntry()->path, open);
        QCOMPARE(f.conversationsLoaded, QStringList{open});
    }

    void folderFromTheCommandLine()
    {
        LibraryFixture f;
        f.init();
        const QString folder = f.makeBook(QStringLiteral("命令行"));
        const QString previous = QDir::currentPath();
        // The argument is resolved against the current directory, so the fixture root is made
        // current for the call.
        QVERIFY(QDir::setCurrent(f.path(QString())));
        const QString given = LibraryStore::folderFromArgument(QStringLiteral("./x/../命令行/"));
        // The old directory is restored before any check, since a failing QCOMPARE returns at once
        // and would leave the directory changed.
        QDir::setCurrent(previous);
        // "./x/../命令行/" collapses to the absolute path of 命令行, with no trailing slash.
        QCOMPARE(given, folder);
        QVERIFY(QCoro::waitFor(f.library->openWorkspace(given)));
        QCOMPARE(f.book->state().workspacePath, folder);
        QCOMPARE(f.titles(), QStringList{QStringLiteral("命令行")});
    }

    void freshIdentifiers()
    {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString id = makeId(QStringLiteral("s"));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(QRegularExpression(QStringLiteral("^s[0-9a-z]+$")).match(id).hasMatch());
        bool ok = false;
        // The id is the prefix, then the time in milliseconds in base 36, then four more
        // characters. mid(1, size - 5) drops the prefix and those four: with eight time digits the
        // size is 13, so mid(1, 8).
        const qint64 time = id.mid(1, id.size() - 5).toLongLong(&ok, 36);
        QVERIFY(ok);
        // The decoded time must fall within the span of the call.
        QVERIFY(time >= before && time <= after);
    }

    void folderTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << QStringLiteral("/home/me/长夜") << QStringLiteral("长夜");
        // Trailing separators are ignored and both kinds of slash split the path; the root alone
        // comes back unchanged, and a bare name is its own title.
        QTest::newRow("trailing slashes") << QStringLiteral("/home/me/长夜//") << QStringLiteral("长夜");
        QTest::newRow("backslashes") << QStringLiteral("D:\\书\\长夜\\") << QStringLiteral("长夜");
        QTest::newRow("mixed") << QStringLiteral("D:/书\\长夜") << QStringLiteral("长夜");
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
        QTest::newRow("bare name") << QStringLiteral("长夜") << QStringLiteral("长夜");
    }

    void folderTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(LibraryStore::folderTitle(path), title);
    }
};

// Builds main on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
