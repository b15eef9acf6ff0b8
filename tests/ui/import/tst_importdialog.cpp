// The import dialog as the author meets it: files, encoding, heading pattern,
// preview, target folder, progress and cancel, over a real book on disk.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "host/dialogs.h"
#include "support/bookfixture.h"
#include "testsupport.h"
#include "ui/import/importdialog.h"
#include "ui/shared/theme.h"
#include "widgetinput.h"
#include "workspace/chapterhistory.h"
#include "workspace/filetree.h"
#include "workspace/paths.h"

using namespace Qt::StringLiterals;
using WidgetInput::type;

namespace {

// The native file picker, answering with the files a test names.
class PickedFiles : public Dialogs
{
public:
    using Dialogs::Dialogs;
    // The files showFilesPicker hands back; a test sets this before clicking browse.
    QStringList answer;

protected:
    // The other dialogs answer at once with nothing, so no test ever waits on them.
    QCoro::Task<> showMessage(QString, QString) override { co_return; }
    QCoro::Task<std::optional<QString>> showFolderPicker(QString, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> showSaveDialog(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<QStringList> showFilesPicker(QString, QString) override { co_return answer; }
};

// The titles the preview lists, a volume's chapters as "volume/title", with their word counts.
QStringList listed(QTreeWidget* tree)
{
    // A top-level item with no children is a chapter outside any volume and lists under its own
    // title. A volume lists each child as volume/title and is not listed itself.
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->childCount() == 0)
            out.append(item->text(0) + u" · "_s + item->text(1));
        for (int c = 0; c < item->childCount(); ++c)
            out.append(item->text(0) + u'/' + item->child(c)->text(0) + u" · "_s + item->child(c)->text(1));
    }
    return out;
}

// Five lines come before the first heading and make the preface; then come one volume heading, two
// chapters and an extra. As the tests count it, the preface is 22 characters (2 + 5 + 9 + 3 + 3,
// newlines left out), and the chapters are 4, 9 and 2 with the full-width indent not counted,
// which makes the summary's 37.
const QString novelText = u"长夜\n作者：某人\n简介：一个人的夜。\n第四行\n第五行\n\n"
                          u"第一卷 风起\n第一章 开端\n　　他来了。\n第二章 归来\n　　她走了，又回来了。\n"
                          u"番外 雨夜\n　　雨。"_s;

// Every entry of the book's tree, by path relative to the book.
QStringList treeEntries(const FileTree& tree)
{
    // Walks the tree depth first, each node before its children.
    QStringList out;
    for (const FileNode& node : tree) {
        out.append(node.rel);
        out.append(treeEntries(node.children));
    }
    return out;
}

} // namespace

class TestImportDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void previewShowsTheSplit();
    void encodingCanBeChanged();
    void invalidPatternSaysWhy();
    void docxPreviewListsWhatIsLeftOut();
    void browseFillsThePath();
    void importWritesIntoTheChosenFolder();
    void previewNamesFilesAsTheyWillBeWritten_data();
    void previewNamesFilesAsTheyWillBeWritten();
    void cancelDuringImportLeavesTheBookAsItWas();

private:
    ImportDialog* open();
    void typePath(const QString& path);

    std::unique_ptr<BookFixture> m_book;
    std::unique_ptr<ChapterHistory> m_history;
    std::unique_ptr<PickedFiles> m_dialogs;
    std::unique_ptr<QWidget> m_window;
    // The novel file, written by init in GB18030 in the book root.
    QString m_novel;
};

void TestImportDialog::initTestCase()
{
    Theme::apply(*qApp);
}

void TestImportDialog::init()
{
    m_book = std::make_unique<BookFixture>();
    // One chapter is already in the book, so tests can check that an import leaves it alone.
    m_book->put(u"正文/旧章.md"_s, "old");
    m_book->load();
    m_history = std::make_unique<ChapterHistory>();
    // The history is bound to the book and set on the store, so an import records the files it
    // writes.
    m_history->setBook(m_book->book);
    m_book->store->setHistory(m_history.get());
    // The picker stub is built over the fixture's permissions and hands the dialog whatever a test
    // puts in answer.
    m_dialogs = std::make_unique<PickedFiles>(*m_book->permissions);
    m_window = std::make_unique<QWidget>();
    m_window->resize(1100, 760);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_novel = m_book->root.filePath(u"长夜.txt"_s);
    // Encoded in GB18030, so the dialog has to detect the encoding itself.
    writeFixture(m_novel, gb18030(novelText));
}

void TestImportDialog::cleanup()
{
    // The window goes first, deleting any open dialog while the history and stub it refers to
    // still exist.
    m_window.reset();
    m_history.reset();
    m_dialogs.reset();
    m_book.reset();
}

ImportDialog* TestImportDialog::open()
{
    // The dialog takes the store, history and picker by reference; parented to the window, it is
    // deleted at cleanup.
    auto* dialog = new ImportDialog(*m_book->store, *m_history, *m_dialogs, m_window.get());
    dialog->show();
    return dialog;
}

void TestImportDialog::typePath(const QString& path)
{
    // Found through the window, so this works on whichever dialog the test opened.
    auto* dialog = m_window->findChild<ImportDialog*>();
    // The spy starts before typing, so previews settled by this path are counted. The wait needs
    // at least one settle and reading to be over.
    QSignalSpy settled(dialog, &ImportDialog::previewSettled);
    dialog->pathField()->setFocus();
    // Selecting first makes typing replace any path already there.
    dialog->pathField()->selectAll();
    type(dialog->pathField(), path);
    QTRY_VERIFY(settled.count() > 0 && !dialog->isReading());
}

void TestImportDialog::previewShowsTheSplit()
{
    ImportDialog* dialog = open();
    // With no file chosen, there is nothing to import.
    QVERIFY(!dialog->importButton()->isEnabled());
    typePath(m_novel);
    QVERIFY(dialog->importButton()->isEnabled());
    // No encoding was chosen, so GB18030 was read from the file's bytes.
    QCOMPARE(dialog->encodingBox()->currentText(), u"GB18030"_s);
    // The preface is not one of the 3 chapters, but its 22 characters are in the 37: 22 + 4 + 9 +
    // 2.
    QCOMPARE(dialog->summary()->text(), u"3 章 chapters · 37 字 · 1 卷 volumes"_s);
    QCOMPARE(listed(dialog->chapterList()),
             (QStringList{u"前言 · 22 字"_s, u"第一卷 风起/第一章 开端 · 4 字"_s,
                          u"第一卷 风起/第二章 归来 · 9 字"_s, u"第一卷 风起/番外 雨夜 · 2 字"_s}));
    // The first lines of the text before the first heading, and a mark that more follows.
    QVERIFY(dialog->prefaceLabel()->isVisible());
    // The preview shows the preface's first four lines, with an ellipsis for the fifth.
    QCOMPARE(dialog->prefaceLabel()->text(), u"长夜\n作者：某人\n简介：一个人的夜。\n第四行\n…"_s);
    QVERIFY(!dialog->leftOutLabel()->isVisible());
    QVERIFY(!dialog->errorLabel()->isVisible());
    // Nothing is written before the author imports.
    QCOMPARE(snapshot(m_book->book).keys().filter(u".md"_s), QStringList{u"正文/旧章.md"_s});
}

void TestImportDialog::encodingCanBeChanged()
{
    ImportDialog* dialog = open();
    typePath(m_novel);
    // Made after the first preview, so this spy counts only previews caused by the encoding
    // changes.
    QSignalSpy settled(dialog, &ImportDialog::previewSettled);
    // The author says the file is UTF-8: it is not, and the preview says so.
    QComboBox* box = dialog->encodingBox();
    box->setFocus();
    // Home picks the first entry, UTF-8, and Down the next, GB18030; the test depends on that
    // order.
    QTest::keyClick(box, Qt::Key_Home);
    QCOMPARE(box->currentText(), u"UTF-8"_s);
    QTRY_VERIFY(settled.count() == 1 && !dialog->isReading());
    QVERIFY(dialog->errorLabel()->isVisible());
    QVERIFY(dialog->errorLabel()->text().contains(u"不是有效的 UTF-8 文本"_s));
    QVERIFY(!dialog->importButton()->isEnabled());
    // A failed read leaves the chapter list empty and the import button off.
    QCOMPARE(dialog->chapterList()->topLevelItemCount(), 0);
    // Back to GB18030: the split is shown again, and marked as chosen.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), u"GB18030"_s);
    QTRY_VERIFY(settled.count() == 2 && !dialog->isReading());
    QVERIFY(!dialog->errorLabel()->isVisible());
    // The plan counts the three chapters, without the preface.
    QCOMPARE(dialog->plan()->chapterCount(), 3);
    QVERIFY(dialog->importButton()->isEnabled());
}

void TestImportDialog::invalidPatternSaysWhy()
{
    ImportDialog* dialog = open();
    typePath(m_novel);
    QSignalSpy settled(dialog, &ImportDialog::previewSettled);
    QLineEdit* pattern = dialog->patternField();
    pattern->setFocus();
    // Moves to the end of the default pattern before appending an unbalanced parenthesis.
    QTest::keyClick(pattern, Qt::Key_End);
    type(pattern, u"("_s);
    QTRY_VERIFY(settled.count() == 1);
    QVERIFY(dialog->errorLabel()->isVisible());
    QVERIFY(dialog->errorLabel()->text().startsWith(u"章节标题规则有误 Invalid heading pattern: "_s));
    QVERIFY(!dialog->importButton()->isEnabled());
    // The author's own pattern: every line of the form "番外 …" is a heading.
    pattern->selectAll();
    type(pattern, u"番外.*"_s);
    QTRY_VERIFY(settled.count() == 2 && !dialog->isReading());
    QCOMPARE(listed(dialog->chapterList()), (QStringList{u"前言 · 50 字"_s, u"番外 雨夜 · 2 字"_s}));
}

void TestImportDialog::docxPreviewListsWhatIsLeftOut()
{
    // pandoc makes the .docx from Markdown while the test runs; the test fails if pandoc is not on
    // the path.
    const QString pandoc = QStandardPaths::findExecutable(u"pandoc"_s);
    QVERIFY2(!pandoc.isEmpty(), "pandoc is needed to make the document (scripts/packages.txt)");
    const QString md = m_book->root.filePath(u"稿.md"_s);
    const QString docx = m_book->root.filePath(u"稿.docx"_s);
    // One heading, a paragraph with bold and a table; the preview reports the table as left out.
    writeFixture(md, u8(u"# 第一章\n\n他**来**了。\n\n| 甲 | 乙 |\n|---|---|\n| 1 | 2 |\n"_s));
    QProcess p;
    p.start(pandoc, {u"-o"_s, docx, md});
    // Waits up to 60 seconds for pandoc to finish.
    QVERIFY(p.waitForFinished(60000));
    ImportDialog* dialog = open();
    typePath(docx);
    QCOMPARE(listed(dialog->chapterList()), QStringList{u"第一章 · 8 字"_s});
    QVERIFY(dialog->leftOutLabel()->isVisible());
    QCOMPARE(dialog->leftOutLabel()->text(), u"未导入 Left out: 1 个表格 tables"_s);
}

void TestImportDialog::browseFillsThePath()
{
    const QString a = m_book->root.filePath(u"甲.md"_s);
    const QString b = m_book->root.filePath(u"乙.md"_s);
    writeFixture(a, u8(u"# 甲\n\n正文甲。"_s));
    writeFixture(b, u8(u"乙的正文。"_s));
    // The stub hands back both files, so one browse picks two files.
    m_dialogs->answer = {a, b};
    ImportDialog* dialog = open();
    QSignalSpy settled(dialog, &ImportDialog::previewSettled);
    QTest::mouseClick(dialog->browseButton(), Qt::LeftButton);
    // Browsing fills the dialog's file list in the order the files were picked.
    QTRY_COMPARE(dialog->files(), (QStringList{a, b}));
    QTRY_VERIFY(settled.count() > 0 && !dialog->isReading());
    // The preview lists one chapter per file; the second file has no heading and is listed as 乙,
    // its file name.
    QCOMPARE(listed(dialog->chapterList()), (QStringList{u"甲 · 6 字"_s, u"乙 · 5 字"_s}));
}

void TestImportDialog::importWritesIntoTheChosenFolder()
{
    QPointer<ImportDialog> dialog = open();
    typePath(m_novel);
    // The folders of the book are offered; a new one may be typed.
    QVERIFY(dialog->folderBox()->findText(u"正文"_s) >= 0);
    dialog->folderBox()->setFocus();
    dialog->folderBox()->lineEdit()->selectAll();
    type(dialog->folderBox()->lineEdit(), u"正文/导入"_s);
    QSignalSpy finished(dialog.data(), &ImportDialog::importFinished);
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    QTRY_COMPARE(finished.count(), 1);
    // The first argument of importFinished is true for an import that ran to the end.
    QCOMPARE(finished[0][0].toBool(), true);
    // Written, shown in the tree with its folders open, and recorded.
    const QString into = m_book->abs(u"正文/导入"_s);
    // The preface becomes 前言.md and the volume a folder holding its chapters, all under the typed
    // folder.
    const QStringList expected{into + u"/前言.md"_s, into + u"/第一卷 风起/第一章 开端.md"_s,
                               into + u"/第一卷 风起/第二章 归来.md"_s,
                               into + u"/第一卷 风起/番外 雨夜.md"_s};
    // A finished import closes and deletes the dialog.
    QTRY_VERIFY(!dialog);
    for (const QString& path : expected)
        QVERIFY2(findEntry(m_book->store->state().tree, path), qPrintable(path));
    // Each chapter is written as a Markdown heading, a blank line and its body with the full-width
    // indent kept, ending in a newline.
    QCOMPARE(m_book->bytes(u"正文/导入/第一卷 风起/第二章 归来.md"_s),
             u8(u"# 第二章 归来\n\n　　她走了，又回来了。\n"_s));
    // The new volume's folder is expanded in the tree.
    QVERIFY(m_book->store->state().expanded.value(u"正文/导入/第一卷 风起"_s));
    m_history->waitForIdle();
    // The first chapter has exactly one state, recorded with the cause 导入.
    const QList<HistoryState> states = m_history->states(expected[1]).result();
    QCOMPARE(states.size(), 1);
    QCOMPARE(states[0].cause, u"导入"_s);
}

void TestImportDialog::previewNamesFilesAsTheyWillBeWritten_data()
{
    QTest::addColumn<QStringList>("existing"); // files already in the book
    QTest::addColumn<QStringList>("shown");    // the preview once 正文 is the target

    // The counts match previewShowsTheSplit; only the names change between rows.
    const QString one = u" · 4 字"_s, two = u" · 9 字"_s, extra = u" · 2 字"_s, preface = u" · 22 字"_s;
    QTest::newRow("nothing taken") << QStringList{}
                                   << QStringList{u"前言"_s + preface, u"第一卷 风起/第一章 开端"_s + one,
                                                  u"第一卷 风起/第二章 归来"_s + two,
                                                  u"第一卷 风起/番外 雨夜"_s + extra};
    // 前言 and 前言 (2) are taken, so the preface becomes 前言 (3); the volume's folder is free, so its
    // chapters keep their names.
    QTest::newRow("a chapter's name taken twice")
        << QStringList{u"正文/前言.md"_s, u"正文/前言 (2).md"_s}
        << QStringList{u"前言 (3)"_s + preface, u"第一卷 风起/第一章 开端"_s + one,
                       u"第一卷 风起/第二章 归来"_s + two, u"第一卷 风起/番外 雨夜"_s + extra};
    // The volume goes into a new folder, so its chapters keep their names.
    QTest::newRow("a volume's folder taken")
        << QStringList{u"正文/第一卷 风起/第一章 开端.md"_s}
        << QStringList{u"前言"_s + preface, u"第一卷 风起 (2)/第一章 开端"_s + one,
                       u"第一卷 风起 (2)/第二章 归来"_s + two, u"第一卷 风起 (2)/番外 雨夜"_s + extra};
}

void TestImportDialog::previewNamesFilesAsTheyWillBeWritten()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, shown);
    for (const QString& rel : existing)
        m_book->put(rel, "mine");
    // Files put in by the row are included in this snapshot, which the end of the test compares
    // against.
    const QMap<QString, QByteArray> before = snapshot(m_book->book);
    QPointer<ImportDialog> dialog = open();
    typePath(m_novel);
    // Into the book folder, where nothing is in the way.
    QCOMPARE(dialog->folderBox()->currentText(), QString());
    QCOMPARE(listed(dialog->chapterList()),
             (QStringList{u"前言 · 22 字"_s, u"第一卷 风起/第一章 开端 · 4 字"_s,
                          u"第一卷 风起/第二章 归来 · 9 字"_s, u"第一卷 风起/番外 雨夜 · 2 字"_s}));
    // Another target: the names follow what is already there.
    dialog->folderBox()->setFocus();
    // The list is read right after typing, with no wait for a settle.
    type(dialog->folderBox()->lineEdit(), u"正文"_s);
    QCOMPARE(listed(dialog->chapterList()), shown);

    // What lands is what the preview said, and nothing of the author's is touched.
    QSignalSpy finished(dialog.data(), &ImportDialog::importFinished);
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(finished[0][0].toBool());
    // Collects the .md files below 正文 that were not there before, minus their .md suffix. Only
    // expected is sorted, so the comparison also relies on the order entriesBelow returns.
    QStringList landed;
    for (const QString& rel : entriesBelow(m_book->abs(u"正文"_s)))
        if (rel.endsWith(u".md"_s) && !before.contains(u"正文/"_s + rel))
            landed.append(rel.chopped(3));
    QStringList expected;
    for (const QString& line : shown)
        expected.append(line.section(u" · "_s, 0, 0));
    expected.sort();
    QCOMPARE(landed, expected);
    // Every file present before keeps its exact bytes.
    const QMap<QString, QByteArray> after = snapshot(m_book->book);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
}

void TestImportDialog::cancelDuringImportLeavesTheBookAsItWas()
{
    // A novel long enough that the import is still writing when the author stops it.
    QString novel = u"长夜\n\n"_s;
    // 10 volumes of 300 chapters, numbered (v - 1) * 300 + c, so 1 to 3000 without repeats; volume
    // 2, chapter 1 is 第301章.
    for (int v = 1; v <= 10; ++v) {
        novel += u"第%1卷\n"_s.arg(v);
        for (int c = 1; c <= 300; ++c)
            novel += u"第%1章\n　　他走进夜里，灯一盏一盏灭了。\n"_s.arg((v - 1) * 300 + c);
    }
    writeFixture(m_novel, u8(novel));
    m_history->waitForIdle(); // the history has made its own store
    // What the disk and the store's tree hold before the import, for comparison after the cancel.
    const QStringList onDisk = entriesBelow(m_book->book);
    const QStringList inTree = treeEntries(m_book->store->state().tree);

    QPointer<ImportDialog> dialog = open();
    typePath(m_novel);
    // 3000 chapters; 长夜 alone before the first volume makes the preface, not a chapter.
    QCOMPARE(dialog->plan()->chapterCount(), 3000);
    // Into folders that do not exist yet: the import makes both.
    dialog->folderBox()->setFocus();
    type(dialog->folderBox()->lineEdit(), u"新稿/导入"_s);
    QSignalSpy finished(dialog.data(), &ImportDialog::importFinished);
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    // The progress bar shows as soon as the import starts, and the cancel button now cancels the
    // import.
    QVERIFY(dialog->progressBar()->isVisible());
    QCOMPARE(dialog->cancelButton()->text(), u"取消导入 Cancel"_s);
    // Stopped once the first file is written and shown.
    QTRY_VERIFY(dialog->progressBar()->value() >= 1);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_COMPARE(finished.count(), 1);
    // false marks a cancelled import.
    QCOMPARE(finished[0][0].toBool(), false);

    // The dialog stays and says so; nothing the import wrote remains.
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(dialog->errorLabel()->isVisible());
    QCOMPARE(dialog->errorLabel()->text(), u"已取消，未写入任何文件 Cancelled, nothing was written"_s);
    // The button goes back to closing the dialog, and an import can be started again.
    QCOMPARE(dialog->cancelButton()->text(), u"取消 Cancel"_s);
    QVERIFY(dialog->importButton()->isEnabled());
    // The dialog's own list of written files is empty after the cancel.
    QVERIFY(dialog->written().isEmpty());
    QCOMPARE(entriesBelow(m_book->book), onDisk);
    // The tree is waited for rather than checked once.
    QTRY_COMPARE(treeEntries(m_book->store->state().tree), inTree);
    m_history->waitForIdle();
    // No state was kept for 前言.md, the first file the import writes.
    QVERIFY(m_history->states(m_book->abs(u"新稿/导入/前言.md"_s)).result().isEmpty());
}

QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
