// Importing in the assembled program: `zentora import` without a window, and
// the dialog opened from the File menu and from the data page.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "application.h"
#include "options.h"
#include "testsupport.h"
#include "ui/frame/titlebar.h"
#include "ui/import/importdialog.h"
#include "ui/settings/datapage.h"
#include "ui/settings/settingsnav.h"
#include "ui/settings/settingsview.h"
#include "ui/shared/popupmenu.h"
#include "ui/shared/theme.h"
#include "waitresult.h"
#include "widgetinput.h"
#include "workspace/chapterhistory.h"
#include "workspace/filetree.h"

using namespace Qt::StringLiterals;
using WidgetInput::choose;
using WidgetInput::type;

namespace {

// Every file below `folder` with its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // Hidden files are included, so a change inside the book's program folder also shows up when
    // two snapshots are compared.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // Keys are paths relative to the folder, and an unreadable file maps to empty bytes.
        files.insert(QDir(folder).relativeFilePath(path),
                     f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return files;
}

QByteArray gbk(const QString& text)
{
    // The fixtures are GB18030 bytes, not UTF-8, as the wrong-encoding row below shows; the import
    // without --encoding still reads them.
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

// Two chapters; the first has the same title as the chapter init already puts in the book.
const QString novel = u"第一章 开端\n他来了。\n第二章 归来\n她走了。\n"_s;

// A whole novel as authors pass it around: a title block, volumes, a heading-like sentence.
const QString fullNovel =
    u"长夜\n作者：林深\n简介：一座城，一个人，一夜未眠。\n本书首发于某文学网。\n\n"
    u"第一卷 风起\n第一章 "
    u"开端\n　　夜色沉沉，他推开那扇旧木门，屋里的灯还亮着。\n　　母亲坐在桌边缝衣服，听见声音抬起头来。\n"
    u"第二章 归来\n　　她走了，又回来了。\n第三章的时候，他已经离开了这座城市。\n"
    u"第二卷 云涌\n第三章 雨夜\n　　雨落在青石板上，远处传来钟声。\n第四章 城门\n　　城门开了。\n"
    u"番外 旧事\n　　很多年以前，这里还没有城。\n"_s;

} // namespace

class TestImportFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void commandLineImportPrintsWhatItWrote();
    void commandLineRefusesAndWritesNothing_data();
    void commandLineRefusesAndWritesNothing();
    void fileMenuImportsIntoTheBook();
    void dataPageOpensTheImport();

private:
    int run(const QStringList& args, QByteArray* out, QByteArray* err);
    void start();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_book;
    QString m_source;
    HostConfig m_config;
    std::unique_ptr<Application> m_app;
};

void TestImportFlow::init()
{
    // The look the program starts with, for the screenshot.
    Theme::apply(*qApp);
    m_dir = std::make_unique<QTemporaryDir>();
    m_book = m_dir->path() + u"/长夜"_s;
    // This existing chapter takes the name the novel's first chapter would get, so the import has
    // to pick another name.
    writeFixture(m_book + u"/正文/第一章 开端.md"_s, "mine");
    m_source = m_dir->path() + u"/来稿/长夜.txt"_s;
    writeFixture(m_source, gbk(novel));
    m_config.folders = testFolders(m_dir->path() + u"/home"_s);
    m_config.permissions = testPermissions(m_dir->path() + u"/home"_s);
}

void TestImportFlow::cleanup()
{
    m_app.reset();
    m_dir.reset();
}

// Runs the built executable's import command; the result is its exit code, or -1 when it times out
// or does not exit normally.
int TestImportFlow::run(const QStringList& args, QByteArray* out, QByteArray* err)
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir->path() + u"/home"_s;
    // HOME and the XDG folders point into the temporary home, so the process reads and writes its
    // settings there.
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
    env.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
    // No window: the command needs no display at all.
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_dir->path());
    p.start(QStringLiteral(ZENTORA_EXECUTABLE), QStringList{u"import"_s} + args);
    // Waits up to 60000 ms; on timeout neither stream is read.
    if (!p.waitForFinished(60000))
        return -1;
    *out = p.readAllStandardOutput();
    *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void TestImportFlow::commandLineImportPrintsWhatItWrote()
{
    QByteArray out, err;
    // The source named relative to the working folder, the folder relative to the book.
    const int status = run({u"--book"_s, m_book, u"--into"_s, u"正文"_s, u"来稿/长夜.txt"_s}, &out, &err);
    QCOMPARE(status, 0);
    QCOMPARE(err, QByteArray());
    // Standard output lists each written file, one per line; the colliding first chapter gets a
    // (2) suffix.
    QCOMPARE(QString::fromUtf8(out),
             m_book + u"/正文/第一章 开端 (2).md\n"_s + m_book + u"/正文/第二章 归来.md\n"_s);
    // The author's own chapter keeps its bytes.
    QCOMPARE(snapshot(m_book).value(u"正文/第一章 开端.md"_s), QByteArray("mine"));
    QCOMPARE(QString::fromUtf8(snapshot(m_book).value(u"正文/第二章 归来.md"_s)),
             u"# 第二章 归来\n\n她走了。\n"_s);
    // Recorded in the chapter history the program shows.
    ChapterHistory history;
    history.setBook(m_book);
    history.waitForIdle();
    const QList<HistoryState> states = history.states(m_book + u"/正文/第二章 归来.md"_s).result();
    QCOMPARE(states.size(), 1);
    QCOMPARE(states[0].cause, u"导入"_s);
}

void TestImportFlow::commandLineRefusesAndWritesNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("status");
    // The missing book is a relative name that does not exist under the working folder; the other
    // rows use BOOK, replaced with the real book path.
    QTest::newRow("missing book") << QStringList{u"--book"_s, u"没有这本书"_s, u"来稿/长夜.txt"_s}
                                  << u"Book folder not found"_s << 1;
    QTest::newRow("unreadable file") << QStringList{u"--book"_s, u"BOOK"_s, u"来稿/没有.txt"_s}
                                     << u"Cannot read"_s << 1;
    QTest::newRow("unknown format") << QStringList{u"--book"_s, u"BOOK"_s, u"来稿/长夜.pdf"_s}
                                    << u"Unsupported file"_s << 1;
    QTest::newRow("unknown encoding")
        << QStringList{u"--book"_s, u"BOOK"_s, u"--encoding"_s, u"klingon"_s, u"来稿/长夜.txt"_s}
        << u"Unknown encoding: klingon"_s << 1;
    QTest::newRow("wrong encoding") << QStringList{u"--book"_s, u"BOOK"_s, u"--encoding"_s, u"utf-8"_s,
                                                   u"来稿/长夜.txt"_s}
                                    << u"is not valid utf-8 text"_s << 1;
    QTest::newRow("into the program's folder")
        << QStringList{u"--book"_s, u"BOOK"_s, u"--into"_s, u".zentora"_s, u"来稿/长夜.txt"_s}
        << u"Import only into a folder of the book"_s << 1;
    // Usage mistakes exit with 2; the errors about the book, the file or its encoding exit with 1.
    QTest::newRow("no file") << QStringList{u"--book"_s, u"BOOK"_s} << u"no file to import"_s << 2;
    QTest::newRow("unknown option") << QStringList{u"--book"_s, u"BOOK"_s, u"--fast"_s, u"来稿/长夜.txt"_s}
                                    << u"unknown option --fast"_s << 2;
}

void TestImportFlow::commandLineRefusesAndWritesNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(int, status);
    // Every row writes this small pdf fixture, so the unknown format row finds a readable file
    // with a pdf extension.
    writeFixture(m_dir->path() + u"/来稿/长夜.pdf"_s, "%PDF");
    args.replaceInStrings(u"BOOK"_s, m_book);
    const auto before = snapshot(m_book);
    QByteArray out, err;
    QCOMPARE(run(args, &out, &err), status);
    QCOMPARE(out, QByteArray());
    // One line saying what went wrong.
    QVERIFY2(err.endsWith('\n') && err.count('\n') == 1, err.constData());
    QVERIFY2(QString::fromUtf8(err).contains(error), err.constData());
    // Whatever went wrong, the book's files are byte for byte as before the run.
    QCOMPARE(snapshot(m_book), before);
}

void TestImportFlow::start()
{
    m_app = std::make_unique<Application>(m_config);
    m_app->window().resize(1280, 800);
    m_app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
    StartOptions options;
    options.book = m_book;
    QCoro::waitFor(m_app->start(options));
    QVERIFY(m_app->book().hasBook());
}

void TestImportFlow::fileMenuImportsIntoTheBook()
{
    start();
    TitleBar* bar = m_app->window().titleBar();
    QTest::mouseClick(bar->menuButton(u"file"_s), Qt::LeftButton);
    QVERIFY(choose(bar->popup()->panel(), u"import"_s));
    ImportDialog* dialog = nullptr;
    // The dialog is looked up after the menu choice and must also be visible.
    QTRY_VERIFY((dialog = m_app->window().findChild<ImportDialog*>()) && dialog->isVisible());

    const QString source = m_dir->path() + u"/来稿/长夜全本.txt"_s;
    writeFixture(source, gbk(fullNovel));
    QSignalSpy settled(dialog, &ImportDialog::previewSettled);
    dialog->pathField()->setFocus();
    // Typing the path starts the preview; the test waits until it has settled, nothing is being
    // read and the import button is enabled.
    type(dialog->pathField(), source);
    QTRY_VERIFY(settled.count() > 0 && !dialog->isReading() && dialog->importButton()->isEnabled());
    // Five chapters: the first to fourth chapters plus the side story; the sentence beginning with
    // the third chapter's name stays in the body, or there would be six.
    QCOMPARE(dialog->plan()->chapterCount(), 5);
    // The screenshot is taken only when ZENTORA_TEST_SHOTS is set.
    if (qEnvironmentVariableIsSet("ZENTORA_TEST_SHOTS")) {
        QApplication::processEvents(); // widgets made since the last turn show there
        m_app->window().grab().save(u"/tmp/import-preview.png"_s);
    }
    QSignalSpy finished(dialog, &ImportDialog::importFinished);
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    // One import finished signal, after which the dialog is gone from the window.
    QTRY_COMPARE(finished.count(), 1);
    QTRY_VERIFY(!m_app->window().findChild<ImportDialog*>());
    // The explorer's tree holds the new chapters beside the author's own.
    const FileTree& tree = m_app->book().state().tree;
    // The title block lands in a preface file at the book root and each volume becomes a folder
    // for its chapters.
    QVERIFY(findEntry(tree, m_book + u"/前言.md"_s));
    QVERIFY(findEntry(tree, m_book + u"/第一卷 风起/第二章 归来.md"_s));
    QVERIFY(findEntry(tree, m_book + u"/第二卷 云涌/番外 旧事.md"_s));
    QVERIFY(findEntry(tree, m_book + u"/正文/第一章 开端.md"_s));
    // The store already holds the imported chapter's word count when the dialog closes.
    QCOMPARE(m_app->book().state().wordsByPath.value(m_book + u"/第一卷 风起/第二章 归来.md"_s),
             qsizetype(33));
}

void TestImportFlow::dataPageOpensTheImport()
{
    start();
    // Ctrl+, opens the settings view, the same key the frame tests use.
    QTest::keyClick(&m_app->window(), Qt::Key_Comma, Qt::ControlModifier);
    SettingsView* settings = nullptr;
    QTRY_VERIFY((settings = m_app->window().findChild<SettingsView*>()) && settings->isVisible());
    QTest::mouseClick(settings->nav()->entry(u"data"_s), Qt::LeftButton);
    auto* page = qobject_cast<DataPage*>(settings->page());
    QVERIFY(page);
    QTest::mouseClick(page->importButton(), Qt::LeftButton);
    ImportDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = m_app->window().findChild<ImportDialog*>()) && dialog->isVisible());
    // Escape closes it, writing nothing.
    const auto before = snapshot(m_book);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!m_app->window().findChild<ImportDialog*>());
    QCOMPARE(snapshot(m_book), before);
}

QTEST_MAIN(TestImportFlow)
#include "tst_importflow.moc"
