/*
 * Drives ExportDialog over a BookFixture that holds six chapters, two of them in volumes, and
 * checks the listed reading order, a reorder that is saved, the chapter choice, the options for
 * each format, the question before replacing a file, cancelling, and the shared dialog box. init
 * builds the fixture, a shown 1280×800 window and a NativeDialogs tied to the fixture's
 * permissions. Each test then calls open() with a format and exportTo() with a path in the
 * fixture's 导出 folder. Replace-file questions are answered from the fixture's dialogs queue, so a
 * test queues its answer before it exports.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "bookfixture.h"
#include "testsupport.h"
#include "ui/export/exportdialog.h"
#include "ui/frame/nativedialogs.h"
#include "workspace/legacyencoding.h"
#include "workspace/projectrecord.h"

using namespace Qt::StringLiterals;

// The export dialog over a real book: the list in reading order, the
// author's own order, the choice of chapters, the formats' options, replacing
// a file, cancelling.
class TestExportDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listsChaptersInReadingOrder();
    void exportsTheWholeBookAsLaidOutGb18030();
    void movedChapterIsRememberedAndExportedInItsPlace();
    void oneVolumeOrChosenChapters();
    void unsavedEditGoesOut();
    void existingFileIsReplacedOnlyAfterTheQuestion();
    void cancelledExportLeavesNoFile();
    void keepsToTheSharedDialogBox();

private:
    // Deletes any dialog already open before building a new one, so a test can reopen to see what
    // the dialog kept. An empty format gives the palette's default, DOCX.
    ExportDialog* open(const QString& format = {});
    QStringList listed() const;
    void exportTo(const QString& path);
    // The 导出 folder is created by init, so every path built here already has a parent directory.
    QString outPath(const QString& name) const { return m_fixture->root.filePath(u"导出/"_s + name); }

    std::unique_ptr<BookFixture> m_fixture;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<NativeDialogs> m_native;
    // Kept as a raw pointer even though the window is its parent. Any path that destroys the
    // dialog some other way must set this to null, so cleanup's delete never runs twice.
    ExportDialog* m_dialog = nullptr;
};

void TestExportDialog::init()
{
    m_fixture = std::make_unique<BookFixture>();
    BookFixture& f = *m_fixture;
    // The files are written out of reading order, so the listing test cannot pass by following
    // creation order. 第十章 also has a heading and bold text, which the TXT test expects as plain
    // text.
    f.put(u"楔子.md"_s, u8(u"夜色。"_s));
    f.put(u"第一卷/第十章.md"_s, u8(u"# 第十章 归途\n\n**回家**。"_s));
    f.put(u"第一卷/第二章.md"_s, u8(u"第二。"_s));
    f.put(u"第一卷/第一章.md"_s, u8(u"第一。"_s));
    f.put(u"第二卷/第11章.md"_s, u8(u"十一。"_s));
    f.put(u"后记.md"_s, u8(u"完。"_s));
    f.load();
    // Typed destinations point into this folder, and the cancel test expects it to be empty
    // afterwards.
    QDir().mkpath(f.root.filePath(u"导出"_s));
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 800);
    m_window->show();
    // Clicks and focus changes in the tests need a window that is exposed on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_native = std::make_unique<NativeDialogs>(*f.permissions, m_window.get());
}

void TestExportDialog::cleanup()
{
    // The dialog is deleted before the window that parents it. Deleting the window first would
    // free the dialog and leave this pointer dangling.
    delete m_dialog;
    m_dialog = nullptr;
    m_native.reset();
    m_window.reset();
    m_fixture.reset();
}

ExportDialog* TestExportDialog::open(const QString& format)
{
    delete m_dialog;
    m_dialog = new ExportDialog(*m_fixture->store, m_fixture->ui, *m_native, format, m_window.get());
    return m_dialog;
}

QStringList TestExportDialog::listed() const
{
    QStringList out;
    for (int i = 0; i < m_dialog->chapterList()->count(); ++i)
        out.append(m_dialog->chapterList()->item(i)->text());
    return out;
}

void TestExportDialog::exportTo(const QString& path)
{
    QLineEdit* field = m_dialog->destinationField();
    // Selecting the suggested destination first makes the typed path replace it rather than add to
    // it.
    field->selectAll();
    // Typed as the author would (keyClicks takes Latin-1 only).
    for (const QChar c : path)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // The export runs after this returns, so callers wait with QTRY_ macros for a file or for
    // isRunning() to turn false.
    QTest::mouseClick(m_dialog->exportButton(), Qt::LeftButton);
}

void TestExportDialog::listsChaptersInReadingOrder()
{
    open();
    // The list shows names without the .md extension. Chapters inside a volume carry a "volume / "
    // prefix.
    QCOMPARE(listed(), (QStringList{u"楔子"_s, u"第一卷 / 第一章"_s, u"第一卷 / 第二章"_s,
                                    u"第一卷 / 第十章"_s, u"第二卷 / 第11章"_s, u"后记"_s}));
    QVERIFY(m_dialog->wholeBook()->isChecked());
    // With the whole book chosen, all six chapters are selected.
    QCOMPARE(m_dialog->chosenRels().size(), 6);
    // Opened from the palette: DOCX, the file named after the book.
    QCOMPARE(m_dialog->formatChoice()->currentData().toInt(), int(ExportFormat::Docx));
    QVERIFY(m_dialog->destinationField()->text().endsWith(u"/长夜.docx"_s));
    // Font is a DOCX option and encoding a TXT option, so each shows only for its own format.
    QVERIFY(m_dialog->fontChoice()->isVisibleTo(m_dialog));
    QVERIFY(!m_dialog->encodingChoice()->isVisibleTo(m_dialog));
}

void TestExportDialog::exportsTheWholeBookAsLaidOutGb18030()
{
    open(u"txt"_s);
    QVERIFY(m_dialog->destinationField()->text().endsWith(u".txt"_s));
    QVERIFY(m_dialog->encodingChoice()->isVisibleTo(m_dialog));
    m_dialog->encodingChoice()->setCurrentIndex(m_dialog->encodingChoice()->findText(u"GB18030"_s));
    // The click lands 4 px from the left edge, on the indicator, rather than at the centre of the
    // label.
    QTest::mouseClick(m_dialog->layoutCheck(), Qt::LeftButton, {},
                      QPoint(4, m_dialog->layoutCheck()->height() / 2));
    QVERIFY(m_dialog->layoutCheck()->isChecked());
    const QString out = outPath(u"长夜.txt"_s);
    exportTo(out);
    QTRY_VERIFY(!m_dialog->isRunning());
    QCOMPARE(m_dialog->statusLabel()->text(), u"已导出 Exported: "_s + out);
    // decodeFrom gives an empty optional when the bytes are not valid in the named encoding, which
    // the next check catches.
    const auto text = decodeFrom(fileBytes(out), "GB18030");
    QVERIFY(text);
    // Expected layout: each title stands alone, and each paragraph starts with two ideographic
    // spaces. Sections are separated by two blank lines, and volume titles get no body. 第十章's
    // heading "第十章 归途" replaces its file name, and the bold markers around 回家 are dropped.
    QCOMPARE(*text,
             u"楔子\n\n　　夜色。\n\n\n第一卷\n\n\n第一章\n\n　　第一。\n\n\n第二章\n\n　　第二。\n\n\n"
             u"第十章 归途\n\n　　回家。\n\n\n第二卷\n\n\n第11章\n\n　　十一。\n\n\n后记\n\n　　完。\n"_s);
}

void TestExportDialog::movedChapterIsRememberedAndExportedInItsPlace()
{
    open(u"md"_s);
    // 后记 up above 第11章.
    m_dialog->chapterList()->setCurrentRow(5);
    QTest::mouseClick(m_dialog->moveUpButton(), Qt::LeftButton);
    QCOMPARE(listed().at(4), u"后记"_s);
    // The selection moves with the row, so pressing again would keep moving the same chapter.
    QCOMPARE(m_dialog->chapterList()->currentRow(), 4);
    // Writes the project record now, so the file can be read straight away.
    m_fixture->store->flushNow();
    const auto record = parseProjectRecord(m_fixture->bytes(u".zentora/project.json"_s));
    QVERIFY(record);
    // The record stores the order as relative paths with extensions, not as the labels shown in
    // the list.
    QCOMPARE(record->readingOrder.mid(4), (QStringList{u"后记.md"_s, u"第二卷/第11章.md"_s}));

    // The next time the dialog opens, the author's order stands.
    open(u"md"_s);
    QCOMPARE(listed().mid(4), (QStringList{u"后记"_s, u"第二卷 / 第11章"_s}));
    const QString out = outPath(u"长夜.md"_s);
    exportTo(out);
    QTRY_VERIFY(QFileInfo::exists(out));
    const QString text = QString::fromUtf8(fileBytes(out));
    // In Markdown export each chapter is a level-two heading, so this compares their positions.
    QVERIFY(text.indexOf(u"## 后记"_s) < text.indexOf(u"## 第11章"_s));
}

void TestExportDialog::oneVolumeOrChosenChapters()
{
    open(u"md"_s);
    QTest::mouseClick(m_dialog->oneVolume(), Qt::LeftButton, {},
                      QPoint(4, m_dialog->oneVolume()->height() / 2));
    // Choosing one volume preselects the first volume.
    QCOMPARE(m_dialog->volumeChoice()->currentText(), u"第一卷"_s);
    QCOMPARE(m_dialog->chosenRels(),
             (QStringList{u"第一卷/第一章.md"_s, u"第一卷/第二章.md"_s, u"第一卷/第十章.md"_s}));
    // Index 1 is 第二卷, so the choice narrows to its one chapter.
    m_dialog->volumeChoice()->setCurrentIndex(1);
    QCOMPARE(m_dialog->chosenRels(), (QStringList{u"第二卷/第11章.md"_s}));

    // Ticking a chapter by hand makes the choice the author's own.
    QListWidget* list = m_dialog->chapterList();
    list->setFocus();
    list->setCurrentRow(0);
    // Space toggles the check of the current row, 楔子, which was unticked because the volume choice
    // was 第二卷.
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);
    QVERIFY(m_dialog->chosenChapters()->isChecked());
    // The chapters ticked by the volume choice stay ticked, so the hand-picked set is 楔子 plus
    // 第11章.
    QCOMPARE(m_dialog->chosenRels(), (QStringList{u"楔子.md"_s, u"第二卷/第11章.md"_s}));

    const QString out = outPath(u"选段.md"_s);
    exportTo(out);
    QTRY_VERIFY(QFileInfo::exists(out));
    // Expected output: the book title is a level-one heading, and volumes are level-one headings
    // too. 楔子 sits outside any volume, so it gets no volume heading.
    QCOMPARE(QString::fromUtf8(fileBytes(out)),
             u"# 长夜\n\n## 楔子\n\n夜色。\n\n# 第二卷\n\n## 第11章\n\n十一。\n"_s);
}

void TestExportDialog::unsavedEditGoesOut()
{
    BookStore& store = *m_fixture->store;
    store.openDoc(m_fixture->abs(u"后记.md"_s));
    // openDoc loads the file later, so the test waits until the store holds its text.
    QTRY_COMPARE(store.state().content, u"完。"_s);
    // This edit exists only in the store; nothing is written to 后记.md.
    store.updateContent(u"全书完。"_s);
    open(u"md"_s);
    const QString out = outPath(u"长夜.md"_s);
    exportTo(out);
    QTRY_VERIFY(QFileInfo::exists(out));
    QVERIFY(QString::fromUtf8(fileBytes(out)).endsWith(u"## 后记\n\n全书完。\n"_s));
    QCOMPARE(m_fixture->bytes(u"后记.md"_s), u8(u"完。"_s)); // exporting saves nothing
}

void TestExportDialog::existingFileIsReplacedOnlyAfterTheQuestion()
{
    const QString out = outPath(u"长夜.md"_s);
    // Plants an older file at the destination so the export has to ask before replacing it.
    writeFixture(out, "earlier");
    open(u"md"_s);
    // Each queued answer goes to the next question shown.
    m_fixture->dialogs->queue(std::nullopt); // No
    exportTo(out);
    QTRY_COMPARE(m_fixture->dialogs->seen().size(), 1);
    QCOMPARE(m_fixture->dialogs->seen().first().title, u"替换已有文件？ Replace file?"_s);
    QVERIFY(!m_dialog->exportButton()->isEnabled()); // while the question is open
    QTRY_VERIFY(m_dialog->exportButton()->isEnabled());
    // Answering No leaves no dialog in the interface store and no export running.
    QVERIFY(!m_fixture->ui.state().dialog);
    QVERIFY(!m_dialog->isRunning());
    QCOMPARE(fileBytes(out), QByteArray("earlier"));

    m_fixture->dialogs->queue(QString()); // Yes
    QTest::mouseClick(m_dialog->exportButton(), Qt::LeftButton);
    // On failure, prints the status label, which says why the export did not replace the file.
    QTRY_VERIFY2(fileBytes(out).startsWith("# 长夜"), qPrintable(m_dialog->statusLabel()->text()));
    // The second click asks again rather than reusing the earlier No.
    QCOMPARE(m_fixture->dialogs->seen().size(), 2);
}

void TestExportDialog::cancelledExportLeavesNoFile()
{
    // A book big enough that the export is still running when Cancel is pressed.
    BookFixture& f = *m_fixture;
    // Each paragraph is 400 characters plus a newline, and each chapter holds six of them. That
    // makes 1500 chapters of about 2,400 characters, roughly 3.6 million in all.
    const QString paragraph = u"这一段文字写得很长，"_s.repeated(40) + u'\n';
    for (int i = 1; i <= 1500; ++i)
        f.put(u"正文/第%1章.md"_s.arg(i), u8(u"# 第%1章\n\n"_s.arg(i) + paragraph.repeated(6)));
    // Loading again picks up the new files: 6 + 1500 = 1506 chapters.
    f.load();
    open(u"epub"_s);
    QCOMPARE(m_dialog->chapterList()->count(), 1506);
    const QString out = outPath(u"长夜.epub"_s);
    exportTo(out);
    // Checked straight after the click, so the export must still be in progress here.
    QVERIFY(m_dialog->isRunning());
    QCOMPARE(m_dialog->cancelButton()->text(), u"取消导出 Cancel"_s);
    QTest::mouseClick(m_dialog->cancelButton(), Qt::LeftButton);
    // Cancelling may take effect only at the export's next check, hence the long timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isRunning(), 60000);
    QCOMPARE(m_dialog->statusLabel()->text(), u"导出已取消 Export cancelled"_s);
    QVERIFY(!QFileInfo::exists(out));
    // Hidden entries are listed too, so a leftover temporary file would also fail this check.
    QCOMPARE(
        QDir(f.root.filePath(u"导出"_s)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
    // Once idle, the same button closes the dialog.
    QCOMPARE(m_dialog->cancelButton()->text(), u"关闭 Close"_s);
}

void TestExportDialog::keepsToTheSharedDialogBox()
{
    open();
    QWidget* box = m_dialog->box();
    // The box every dialog has, centred over the window at the export's width.
    QCOMPARE(box->objectName(), u"dialogBox"_s);
    QCOMPARE(box->width(), 560);
    QCOMPARE(box->geometry().center().x(), m_dialog->rect().center().x());
    // Tab goes round the box's own controls and comes back, never below the backdrop.
    auto* below = new QLineEdit(m_window.get());
    below->lower();
    below->show();
    QLineEdit* start = m_dialog->destinationField();
    start->setFocus();
    QTRY_VERIFY(start->hasFocus());
    bool back = false;
    // Forty presses is a cap, so a focus chain that never returns fails instead of looping
    // forever.
    for (int i = 0; i < 40 && !back; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(box->isAncestorOf(QApplication::focusWidget()));
        back = start->hasFocus();
    }
    QVERIFY(back);
    // A click on the backdrop closes the dialog like its cancel button.
    QPointer<ExportDialog> dialog = m_dialog;
    QTest::mouseClick(m_dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!dialog);
    // The dialog is already gone, so cleanup must not delete it again.
    m_dialog = nullptr;
}

QTEST_MAIN(TestExportDialog)
#include "tst_exportdialog.moc"
