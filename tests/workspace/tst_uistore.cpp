/*
 * Checks UiStore's dialog flow. ask, confirm and notify each put one DialogRequest into
 * state().dialog and return a task that finishes when resolve is called. changed is emitted when
 * the dialog appears and again when it clears. ask trims the reply and gives nullopt for blank or
 * cancelled input, while confirm and notify treat any string as OK. A new question answers a
 * pending one as cancelled, and the palette flag emits only on a real change.
 */
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include "workspace/uistore.h"

class TestUiStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void promptAnswers_data()
    {
        QTest::addColumn<std::optional<QString>>("reply");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("text is trimmed") << std::optional<QString>(QStringLiteral("  第一卷 \n"))
                                         << std::optional<QString>(QStringLiteral("第一卷"));
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral(" \t ")) << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString()) << std::optional<QString>();
        QTest::newRow("cancelled") << std::optional<QString>() << std::optional<QString>();
    }

    void promptAnswers()
    {
        QFETCH(std::optional<QString>, reply);
        QFETCH(std::optional<QString>, expected);
        UiStore ui;
        QSignalSpy changed(&ui, &UiStore::changed);
        // Passes the title, an empty message, the default value, 章节名 and the OK text; the cancel
        // text is left out and comes back as 取消 Cancel.
        auto answer = ui.ask({QStringLiteral("新建章节 New Chapter"),
                              {},
                              QStringLiteral("无题 Untitled"),
                              QStringLiteral("章节名"),
                              QStringLiteral("创建 Create")});
        QVERIFY(ui.state().dialog);
        const DialogRequest& shown = *ui.state().dialog;
        QCOMPARE(shown.kind, DialogRequest::Kind::Prompt);
        QCOMPARE(shown.defaultValue, QStringLiteral("无题 Untitled"));
        QCOMPARE(shown.okText, QStringLiteral("创建 Create"));
        QCOMPARE(shown.cancelText, QStringLiteral("取消 Cancel"));
        // A nullopt reply is a cancel; any string is the user's text before trimming.
        ui.resolve(reply);
        QCOMPARE(QCoro::waitFor(std::move(answer)), expected);
        QVERIFY(!ui.state().dialog);
        // One signal fires on showing the dialog and one on resolving it.
        QCOMPARE(changed.count(), 2);
    }

    void confirmAnswers_data()
    {
        QTest::addColumn<std::optional<QString>>("reply");
        QTest::addColumn<bool>("expected");
        // For a confirm, any string, even an empty one, means OK, and nullopt means cancel.
        QTest::newRow("ok") << std::optional<QString>(QString()) << true;
        QTest::newRow("cancel") << std::optional<QString>() << false;
    }

    void confirmAnswers()
    {
        QFETCH(std::optional<QString>, reply);
        QFETCH(bool, expected);
        UiStore ui;
        // Passes a title, a message, no OK text and danger set; the empty OK text becomes 确定 OK.
        auto answer = ui.confirm({QStringLiteral("删除 Delete"), QStringLiteral("确定？"), {}, true});
        QVERIFY(ui.state().dialog);
        QCOMPARE(ui.state().dialog->kind, DialogRequest::Kind::Confirm);
        QCOMPARE(ui.state().dialog->okText, QStringLiteral("确定 OK"));
        QVERIFY(ui.state().dialog->danger);
        ui.resolve(reply);
        QCOMPARE(QCoro::waitFor(std::move(answer)), expected);
    }

    void secondQuestionCancelsTheFirst()
    {
        UiStore ui;
        auto first = ui.ask({QStringLiteral("first")});
        // The confirm is asked while the ask is still pending.
        auto second = ui.confirm({QStringLiteral("second")});
        // The first asker is answered "cancelled" at once; the second is shown.
        QCOMPARE(QCoro::waitFor(std::move(first)), std::nullopt);
        QVERIFY(ui.state().dialog);
        QCOMPARE(ui.state().dialog->title, QStringLiteral("second"));
        ui.resolve(QString());
        QCOMPARE(QCoro::waitFor(std::move(second)), true);
        QVERIFY(!ui.state().dialog);
    }

    void replacedAndAnsweredBeforeTheLoopRuns()
    {
        // Both answers are pending at once: each asker gets its own, once, and
        // the first asker, finished, receives nothing more.
        UiStore ui;
        // Twenty rounds of replacing and answering in quick succession; a stray or doubled answer
        // would leave a wrong result, or an open dialog at the end.
        for (int round = 0; round < 20; ++round) {
            auto first = ui.ask({QStringLiteral("first")});
            auto second = ui.confirm({QStringLiteral("second")});
            ui.resolve(QString());
            QCOMPARE(QCoro::waitFor(std::move(first)), std::nullopt);
            QCOMPARE(QCoro::waitFor(std::move(second)), true);
            // notify also completes on a nullopt reply, and it clears the dialog before the next
            // round.
            auto third = ui.notify(QStringLiteral("third"), QString());
            ui.resolve(std::nullopt);
            QCoro::waitFor(std::move(third));
        }
        QVERIFY(!ui.state().dialog);
    }

    void noticeIsAConfirmWithItsOwnButton()
    {
        UiStore ui;
        auto notice = ui.notify(QStringLiteral("创建失败"), QStringLiteral("已存在同名项：\na"));
        QVERIFY(ui.state().dialog);
        QCOMPARE(ui.state().dialog->kind, DialogRequest::Kind::Confirm);
        // notify uses the Confirm kind with its own OK text and passes the message through, line
        // break included.
        QCOMPARE(ui.state().dialog->okText, QStringLiteral("知道了 OK"));
        QCOMPARE(ui.state().dialog->message, QStringLiteral("已存在同名项：\na"));
        ui.resolve(std::nullopt);
        QCoro::waitFor(std::move(notice));
        QVERIFY(!ui.state().dialog);
    }

    void paletteFlag()
    {
        UiStore ui;
        QSignalSpy changed(&ui, &UiStore::changed);
        ui.setPalette(true);
        // Setting the same value again emits nothing, so two calls with true and one with false
        // give two signals.
        ui.setPalette(true);
        QVERIFY(ui.state().paletteOpen);
        ui.setPalette(false);
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestUiStore)
#include "tst_uistore.moc"
