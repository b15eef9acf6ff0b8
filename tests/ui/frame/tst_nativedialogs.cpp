/*
 * Exercises NativeDialogs, whose pickFolder, saveFile and message return coroutine tasks that
 * resolve once the dialog they open is closed. Each test starts the task and polls the parent
 * window's children until the dialog is visible. It then checks how the dialog was set up, ends it
 * with done() and blocks on the task with QCoro::waitFor to read the answer. The dialogs turn up
 * as children of the window passed to NativeDialogs, which is where shownDialog looks for them.
 */
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "host/permissionset.h"
#include "testsupport.h"
#include "ui/frame/nativedialogs.h"

namespace {

// The dialog of type T shown over `parent`, once it is open.
template <typename T> T* shownDialog(QWidget& parent)
{
    // Returns the first visible child of type T, or null while none is open yet; hidden children
    // are skipped.
    for (T* d : parent.findChildren<T*>())
        if (d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class TestNativeDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The file dialog remembers its history in the settings below the home folder.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void folderPickerAnswersTheChosenFolder_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void folderPickerAnswersTheChosenFolder()
    {
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const auto permissions = testPermissions(dir.path());
        QWidget window;
        window.show();
        NativeDialogs dialogs(*permissions, &window);
        auto picked = dialogs.pickFolder(QStringLiteral("打开作品文件夹 Open Folder"), dir.path());

        QFileDialog* shown = nullptr;
        // Polled, because the dialog appears only after the task has started running.
        QTRY_VERIFY((shown = shownDialog<QFileDialog>(window)));
        QCOMPARE(shown->windowTitle(), QStringLiteral("打开作品文件夹 Open Folder"));
        QCOMPARE(shown->fileMode(), QFileDialog::Directory);
        // Opened with open(), not exec(): the window stays responsive.
        QCOMPARE(shown->windowModality(), Qt::WindowModal);
        shown->selectFile(dir.path());
        // done() is called through the QDialog base to end the dialog with this row's result. A
        // rejected dialog must answer std::nullopt and an accepted one the selected folder.
        static_cast<QDialog*>(shown)->done(accepted ? QDialog::Accepted : QDialog::Rejected);
        const auto answer = QCoro::waitFor(std::move(picked));
        if (accepted)
            QCOMPARE(answer, dir.path());
        else
            QCOMPARE(answer, std::nullopt);
    }

    void saveDialogProposesTheName()
    {
        QTemporaryDir dir;
        const auto permissions = testPermissions(dir.path());
        QWidget window;
        window.show();
        NativeDialogs dialogs(*permissions, &window);
        auto chosen = dialogs.saveFile(QStringLiteral("新建作品文件夹 New Folder"),
                                       dir.filePath(QStringLiteral("a_b")));

        QFileDialog* shown = nullptr;
        QTRY_VERIFY((shown = shownDialog<QFileDialog>(window)));
        QCOMPARE(shown->windowTitle(), QStringLiteral("新建作品文件夹 New Folder"));
        QCOMPARE(shown->acceptMode(), QFileDialog::AcceptSave);
        // The proposed path is preselected as the dialog's first selected file, so accepting at
        // once answers that path.
        QCOMPARE(shown->selectedFiles().value(0), dir.filePath(QStringLiteral("a_b")));
        static_cast<QDialog*>(shown)->done(QDialog::Accepted);
        QCOMPARE(QCoro::waitFor(std::move(chosen)), dir.filePath(QStringLiteral("a_b")));
    }

    void messageBoxIsAwaited()
    {
        // The permission root need not exist for a message box.
        const auto permissions = testPermissions(QStringLiteral("/nonexistent-root"));
        QWidget window;
        window.show();
        NativeDialogs dialogs(*permissions, &window);
        auto shownTask = dialogs.message(QStringLiteral("提示"), QStringLiteral("完成"));
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = shownDialog<QMessageBox>(window)));
        QCOMPARE(box->text(), QStringLiteral("完成"));
        box->done(QMessageBox::Ok);
        // The task's result must convert to true once the box is closed with Ok.
        QVERIFY(QCoro::waitFor(std::move(shownTask)));
    }
};

QTEST_MAIN(TestNativeDialogs)
#include "tst_nativedialogs.moc"
