/*
 * Tests book export both through the GUI and through the program's export command line. init
 * writes a book with 序章, 第2章 and 第10章, a rules file under .zentora, and an empty out folder. The
 * GUI rows call startProgram to launch Application, while the command-line rows run the built
 * executable as a separate process through QProcess. The dialog test opens ExportDialog by one of
 * three routes, exports a docx and reads its word/document.xml with libzip. The command-line tests
 * compare the written bytes or zip entry names, or check the error line and the empty out folder.
 */
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include "application.h"
#include "options.h"
#include "testsupport.h"
#include "ui/export/exportdialog.h"
#include "ui/frame/framebody.h"
#include "ui/frame/mainwindow.h"
#include "ui/frame/titlebar.h"
#include "ui/palette/commandpalette.h"
#include "ui/shared/popupmenu.h"
#include "workspace/bookstore.h"
#include "workspace/uistore.h"

using namespace Qt::StringLiterals;

namespace {

// Entry names come back in archive order; an archive that cannot be opened gives an empty list, so
// checks on its names fail.
QStringList zipNames(const QString& path)
{
    QStringList names;
    int error = 0;
    zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!z)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0)));
    // zip_discard closes the archive without writing; it was opened read-only.
    zip_discard(z);
    return names;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Export in the assembled program (the palette's entry, Ctrl+E, the File
// menu) and from the command line.
class TestExportFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void dialogOpensAndExports_data();
    void dialogOpensAndExports();
    void commandLineExports_data();
    void commandLineExports();
    void commandLineFailures_data();
    void commandLineFailures();

private:
    void startProgram();
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_book;
    HostConfig m_config;
    std::unique_ptr<Application> m_app;
};

void TestExportFlow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_book = m_dir->path() + u"/长夜"_s;
    // Reading order differs from plain string order: as strings, 序章 < 第10章 < 第2章, but the export
    // must put 第2章 before 第10章.
    writeFixture(m_book + u"/第10章.md"_s, u"十。"_s.toUtf8());
    writeFixture(m_book + u"/第2章.md"_s, u"# 第2章 雨\n\n雨还在下。"_s.toUtf8());
    writeFixture(m_book + u"/序章.md"_s, u"天色将晚。"_s.toUtf8());
    // The rules file under .zentora is part of the book folder but must not appear in any export.
    writeFixture(m_book + u"/.zentora/rules.md"_s, "rules");
    // The out folder starts empty, and commandLineFailures checks that it stays empty.
    QDir().mkpath(m_dir->path() + u"/out"_s);
}

void TestExportFlow::cleanup()
{
    m_app.reset();
    m_dir.reset();
}

void TestExportFlow::startProgram()
{
    // Only the dialog rows call this; the command-line rows never create an Application in this
    // process.
    m_config.folders = testFolders(m_dir->path() + u"/home"_s);
    m_config.permissions = testPermissions(m_dir->path() + u"/home"_s);
    m_app = std::make_unique<Application>(m_config);
    m_app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
    StartOptions withBook;
    withBook.book = m_book;
    QCoro::waitFor(m_app->start(withBook));
    QTRY_VERIFY(m_app->frame().body()->workbench()->isVisible());
    // Four tree items: three chapters and the .zentora folder.
    QTRY_COMPARE(m_app->book().state().tree.size(), qsizetype(4));
}

void TestExportFlow::dialogOpensAndExports_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("suffix"); // the format the dialog starts with
    QTest::newRow("the palette's entry") << "palette"
                                         << "docx";
    QTest::newRow("Ctrl+E") << "ctrl+e"
                            << "docx";
    QTest::newRow("the File menu") << "menu"
                                   << "docx";
}

void TestExportFlow::dialogOpensAndExports()
{
    QFETCH(QString, opener);
    QFETCH(QString, suffix);
    startProgram();
    MainWindow& window = m_app->window();
    QApplication::setActiveWindow(&window);
    QVERIFY(!window.findChild<ExportDialog*>());
    if (opener == u"palette"_s) {
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        auto* palette = window.findChild<CommandPalette*>();
        QTRY_VERIFY(palette->input()->hasFocus());
        // Typing 导出 into the palette filters it, and Enter runs the export entry.
        for (const QChar c : u"导出"_s)
            QTest::sendKeyEvent(QTest::Click, palette->input(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(palette->input(), Qt::Key_Return);
        QVERIFY(!palette->isVisible());
    } else if (opener == u"ctrl+e"_s) {
        QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    } else {
        TitleBar* bar = window.titleBar();
        QTest::mouseClick(bar->menuButton(u"file"_s), Qt::LeftButton);
        MenuPanel* menu = bar->popup()->panel();
        int entry = -1;
        for (int i = 0; i < int(menu->entries().size()); ++i)
            if (menu->entries()[std::size_t(i)].id == QLatin1String("export"))
                entry = i;
        QVERIFY(entry >= 0);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(entry).center());
    }
    auto* dialog = window.findChild<ExportDialog*>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The default destination the dialog fills in already ends with the format's suffix.
    QVERIFY(dialog->destinationField()->text().endsWith(u"."_s + suffix));

    const QString out = m_dir->path() + u"/out/长夜.docx"_s;
    // selectAll and then typed characters replace the default path with a file in the out folder.
    dialog->destinationField()->selectAll();
    for (const QChar c : out)
        QTest::sendKeyEvent(QTest::Click, dialog->destinationField(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    QTRY_VERIFY(QFileInfo::exists(out));
    // The file existing is not enough; the dialog must also stop running before the archive is
    // read.
    QTRY_VERIFY(!dialog->isRunning());
    QVERIFY(zipNames(out).contains(u"word/document.xml"_s));
    // Reads one entry: its size from zip_stat, a buffer of that size, and then one zip_fread into
    // it.
    const QString document = [&] {
        zip_t* z = zip_open(out.toLocal8Bit().constData(), ZIP_RDONLY, nullptr);
        zip_stat_t st;
        zip_stat(z, "word/document.xml", 0, &st);
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen(z, "word/document.xml", 0);
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        zip_discard(z);
        return QString::fromUtf8(bytes);
    }();
    // The chapters in reading order.
    QVERIFY(document.indexOf(u"序章"_s) < document.indexOf(u"第2章 雨"_s));
    QVERIFY(document.indexOf(u"第2章 雨"_s) < document.indexOf(u"第10章"_s));

    // Closing leaves the window as it was.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Cancel destroys the dialog as well as hiding it, so findChild returns nothing.
    QTRY_VERIFY(!window.findChild<ExportDialog*>());
}

void TestExportFlow::commandLineExports_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("outName");
    QTest::addColumn<QByteArray>("expected"); // the file's bytes; empty: a zip, checked by its names
    // For txt, each chapter is a title line, a blank line and its text, with two blank lines
    // between chapters; the heading of 第2章 becomes its title, and 第10章, which has no heading,
    // takes its file name.
    QTest::newRow("txt")
        << QStringList{u"--format"_s, u"txt"_s} << u"长夜.txt"_s
        << u"序章\n\n天色将晚。\n\n\n第2章 雨\n\n雨还在下。\n\n\n第10章\n\n十。\n"_s.toUtf8();
    // The expected output is given as raw bytes because --encoding gb18030 writes a file that is
    // not UTF-8.
    QTest::newRow("txt gb18030 laid out")
        << QStringList{u"--format"_s, u"txt"_s, u"--encoding"_s, u"gb18030"_s, u"--layout"_s} << u"长夜.txt"_s
        << QByteArray("\xd0\xf2\xd5\xc2\n\n\xa1\xa1\xa1\xa1\xcc\xec\xc9\xab\xbd\xab\xcd\xed\xa1\xa3\n\n\n"
                      "\xb5\xda"
                      "2\xd5\xc2 \xd3\xea\n\n\xa1\xa1\xa1\xa1\xd3\xea\xbb\xb9\xd4\xda\xcf\xc2\xa1\xa3\n\n\n"
                      "\xb5\xda"
                      "10\xd5\xc2\n\n\xa1\xa1\xa1\xa1\xca\xae\xa1\xa3\n");
    // For md, the book's name is the top heading and each chapter is a second-level heading.
    QTest::newRow("md")
        << QStringList{u"--format"_s, u"md"_s} << u"长夜.md"_s
        << u"# 长夜\n\n## 序章\n\n天色将晚。\n\n## 第2章 雨\n\n雨还在下。\n\n## 第10章\n\n十。\n"_s.toUtf8();
    // An empty expected value selects the check by entry names in commandLineExports.
    QTest::newRow("zip") << QStringList{u"--format"_s, u"zip"_s} << u"长夜.zip"_s << QByteArray();
}

void TestExportFlow::commandLineExports()
{
    QFETCH(QStringList, options);
    QFETCH(QString, outName);
    QFETCH(QByteArray, expected);
    const QString out = m_dir->path() + u"/out/"_s + outName;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME points into the temporary folder, so the child process works against the test's own
    // home.
    env.insert(u"HOME"_s, m_dir->path() + u"/home"_s);
    p.setProcessEnvironment(env);
    // ZENTORA_EXECUTABLE is a macro holding the path of the built program; the test's arguments
    // follow export, --book and --out.
    p.start(QStringLiteral(ZENTORA_EXECUTABLE),
            QStringList{u"export"_s, u"--book"_s, m_book, u"--out"_s, out} + options);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // On a non-zero exit, standard error becomes the failure message.
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    if (expected.isEmpty()) {
        QStringList names = zipNames(out);
        names.sort();
        // Sorted by code unit, the names run 序章, 第10章, 第2章; the rules file is not among them.
        QCOMPARE(names, (QStringList{u"长夜/序章.md"_s, u"长夜/第10章.md"_s, u"长夜/第2章.md"_s}));
    } else {
        QCOMPARE(fileBytes(out), expected);
    }
}

void TestExportFlow::commandLineFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Capitalised tokens are replaced by commandLineFailures: BOOK and MISSING with the book and a
    // folder that does not exist, OUT with a file in out, and NOWHERE with a folder that does not
    // exist.
    const QString out = u"OUT"_s;
    QTest::newRow("missing book") << QStringList{u"--book"_s, u"MISSING"_s, u"--format"_s,
                                                 u"txt"_s,    u"--out"_s,   out}
                                  << u"no book folder"_s;
    QTest::newRow("unknown format") << QStringList{u"--book"_s, u"BOOK"_s,  u"--format"_s,
                                                   u"pdf"_s,    u"--out"_s, out}
                                    << u"unknown format pdf"_s;
    QTest::newRow("unknown encoding") << QStringList{u"--book"_s,     u"BOOK"_s, u"--format"_s, u"txt"_s,
                                                     u"--encoding"_s, u"big5"_s, u"--out"_s,    out}
                                      << u"unknown encoding big5"_s;
    QTest::newRow("no out") << QStringList{u"--book"_s, u"BOOK"_s, u"--format"_s, u"txt"_s}
                            << u"--out is missing"_s;
    QTest::newRow("unknown volume") << QStringList{u"--book"_s,   u"BOOK"_s,   u"--format"_s, u"md"_s,
                                                   u"--volume"_s, u"第九卷"_s, u"--out"_s,    out}
                                    << u"no volume named 第九卷"_s;
    // An empty message matches any error text, so this row checks only the exit code, the single
    // line and the empty out folder.
    QTest::newRow("folder to write into is missing")
        << QStringList{u"--book"_s, u"BOOK"_s, u"--format"_s, u"md"_s, u"--out"_s, u"NOWHERE/x.md"_s}
        << u""_s;
}

void TestExportFlow::commandLineFailures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const QString out = m_dir->path() + u"/out/x.txt"_s;
    for (QString& a : args) {
        a.replace(u"BOOK"_s, m_book).replace(u"MISSING"_s, m_dir->path() + u"/无"_s);
        a.replace(u"OUT"_s, out).replace(u"NOWHERE"_s, m_dir->path() + u"/无处"_s);
    }
    QProcess p;
    p.start(QStringLiteral(ZENTORA_EXECUTABLE), QStringList{u"export"_s} + args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(p.exitCode() != 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Exactly one newline means the error is a single line.
    QCOMPARE(err.count(u'\n'), 1);
    QVERIFY2(err.startsWith(u"zentora export: "_s) && err.contains(message), qPrintable(err));
    QVERIFY(p.readAllStandardOutput().isEmpty());
    // Hidden entries are listed too, so even a leftover temporary file in out would fail the
    // check.
    QCOMPARE(
        QDir(m_dir->path() + u"/out"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
}

QTEST_MAIN(TestExportFlow)
#include "tst_exportflow.moc"
