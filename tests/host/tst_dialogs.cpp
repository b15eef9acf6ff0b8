/*
 * Tests that Dialogs checks permissions before any dialog reaches the platform. ScriptedDialogs
 * overrides the three platform hooks, records each title it is asked to show and answers folder
 * and save requests from a queue, so a test sees both what got through and in what order. The
 * public calls are awaited with QCoro::waitFor, and a refused call must leave the shown list
 * empty.
 */
#include <QTest>

#include <QCoro/QCoroTask>

#include <deque>

#include "host/dialogs.h"
#include "host/permissionset.h"
#include "testsupport.h"

namespace {

// Stands in for the operating system's dialogs: answers queued paths.
class ScriptedDialogs : public Dialogs
{
public:
    using Dialogs::Dialogs;
    // Taken front first by both folder and save requests, in call order; an empty queue answers
    // nullopt.
    std::deque<std::optional<QString>> answers;
    // Titles passed to the hooks in call order, which shows which calls got past the permission
    // check.
    QStringList shown;

protected:
    QCoro::Task<> showMessage(QString title, QString) override
    {
        shown.append(title);
        co_return;
    }
    QCoro::Task<std::optional<QString>> showFolderPicker(QString title, QString) override
    {
        shown.append(title);
        co_return next();
    }
    QCoro::Task<std::optional<QString>> showSaveDialog(QString title, QString) override
    {
        shown.append(title);
        co_return next();
    }

private:
    // Shared by both pickers, so answers are consumed strictly in the order the hooks run.
    std::optional<QString> next()
    {
        if (answers.empty())
            return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void allowedOperationsReachThePlatform()
    {
        const auto permissions = testPermissions(QStringLiteral("/nonexistent-root"));
        ScriptedDialogs dialogs(*permissions);
        // The first answer goes to pickFolder and the second to saveFile, because both draw from
        // the same queue.
        dialogs.answers = {QStringLiteral("/books/a"), QStringLiteral("/books/b")};
        QVERIFY(QCoro::waitFor(dialogs.message(QStringLiteral("m"), QStringLiteral("text"))));
        QCOMPARE(QCoro::waitFor(dialogs.pickFolder(QStringLiteral("open"))), QStringLiteral("/books/a"));
        QCOMPARE(QCoro::waitFor(dialogs.saveFile(QStringLiteral("save"), QStringLiteral("x"))),
                 QStringLiteral("/books/b"));
        // All three titles appear in call order, so message, pickFolder and saveFile each passed
        // the permission check.
        QCOMPARE(dialogs.shown,
                 (QStringList{QStringLiteral("m"), QStringLiteral("open"), QStringLiteral("save")}));
    }

    void yesNoQuestionIsRefused()
    {
        const auto permissions = testPermissions(QStringLiteral("/nonexistent-root"));
        ScriptedDialogs dialogs(*permissions);
        // ask is refused under the test permissions with the ACL message and never reaches a hook.
        const Status answer = QCoro::waitFor(dialogs.ask(QStringLiteral("Sure?"), QStringLiteral("really")));
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error(), QStringLiteral("Command ask not allowed by ACL"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    void refusedOperationShowsNothing()
    {
        auto permissions = testPermissions(QStringLiteral("/nonexistent-root"));
        // Only open and message are denied; save stays allowed but is not called here.
        permissions->denyCommand(QStringLiteral("dialog"), QStringLiteral("open"));
        permissions->denyCommand(QStringLiteral("dialog"), QStringLiteral("message"));
        ScriptedDialogs dialogs(*permissions);
        dialogs.answers = {QStringLiteral("/books/a")};
        // A refused pick yields nullopt without calling the hook, so the queued answer stays
        // unused; a refused message reports the ACL error instead.
        QCOMPARE(QCoro::waitFor(dialogs.pickFolder(QStringLiteral("open"))), std::nullopt);
        const Status shown = QCoro::waitFor(dialogs.message(QStringLiteral("m"), QString()));
        QCOMPARE(shown.error(), QStringLiteral("Command message not allowed by ACL"));
        QVERIFY(dialogs.shown.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDialogs)
#include "tst_dialogs.moc"
