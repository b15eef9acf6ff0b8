/*
 * Drives the assembled program to open the command palette from a focused field of the main window
 * by four routes, then filters by typing and presses Enter to open the second chapter. QtTest
 * calls init and cleanup around every data row, so each route gets a fresh temporary book and a
 * freshly started Application. openAChapter_data names the routes, and openAChapter branches on
 * those names.
 */
#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "application.h"
#include "options.h"
#include "testsupport.h"
#include "ui/frame/framebody.h"
#include "ui/frame/mainwindow.h"
#include "ui/frame/titlebar.h"
#include "ui/palette/commandpalette.h"
#include "ui/shared/popupmenu.h"
#include "workspace/bookstore.h"
#include "workspace/uistore.h"

// The palette in the assembled program: each way of opening it, then typing
// and Enter open a chapter of the book.
class TestCommandPaletteApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void openAChapter_data();
    void openAChapter();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_book;
    HostConfig m_config;
    std::unique_ptr<Application> m_app;
};

void TestCommandPaletteApp::init()
{
    // A new directory per row keeps each route's book separate from the others.
    m_dir = std::make_unique<QTemporaryDir>();
    m_book = m_dir->path() + QStringLiteral("/长夜");
    writeFixture(m_book + QStringLiteral("/第1章.md"), "天色将晚。");
    writeFixture(m_book + QStringLiteral("/第2章.md"), "雨还在下。");
    m_config.folders = testFolders(m_dir->path() + QStringLiteral("/home"));
    m_config.permissions = testPermissions(m_dir->path() + QStringLiteral("/home"));
    m_app = std::make_unique<Application>(m_config);
    m_app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
    StartOptions withBook;
    withBook.book = m_book;
    QCoro::waitFor(m_app->start(withBook));
    QTRY_VERIFY(m_app->frame().body()->workbench()->isVisible());
    QTRY_COMPARE(m_app->book().state().tree.size(), qsizetype(3)); // two chapters and .zentora
}

void TestCommandPaletteApp::cleanup()
{
    // The program goes first because it still uses the book folder, and the temporary directory
    // deletes that folder when it is reset.
    m_app.reset();
    m_dir.reset();
}

void TestCommandPaletteApp::openAChapter_data()
{
    QTest::addColumn<QString>("opener");
    QTest::newRow("Ctrl+K") << "ctrl+k";
    QTest::newRow("Ctrl+Shift+K") << "ctrl+shift+k";
    QTest::newRow("the title-bar button") << "button";
    QTest::newRow("the Edit menu") << "menu";
}

void TestCommandPaletteApp::openAChapter()
{
    QFETCH(QString, opener);
    MainWindow& window = m_app->window();
    auto* palette = window.findChild<CommandPalette*>();
    QVERIFY(palette);
    QVERIFY(!palette->isVisible());
    // A field of the window has the keys, as the editor would.
    auto* field = new QLineEdit(window.body());
    field->show();
    // Key clicks are delivered to the focused field, so the window is made active and the test
    // waits for focus before the opener runs.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());

    TitleBar* bar = window.titleBar();
    if (opener == QStringLiteral("ctrl+k")) {
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    } else if (opener == QStringLiteral("ctrl+shift+k")) {
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    } else if (opener == QStringLiteral("button")) {
        QTest::mouseClick(bar->paletteButton(), Qt::LeftButton);
    } else {
        QTest::mouseClick(bar->menuButton(QStringLiteral("edit")), Qt::LeftButton);
        MenuPanel* menu = bar->popup()->panel();
        // Looks the palette entry up by its id, not by a fixed index. If the id appears twice, the
        // last match wins; -1 left over means the Edit menu has no such entry.
        int entry = -1;
        for (int i = 0; i < int(menu->entries().size()); ++i) {
            if (menu->entries()[std::size_t(i)].id == QLatin1String("palette"))
                entry = i;
        }
        QVERIFY(entry >= 0);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(entry).center());
    }
    // Checked at once with no wait: both the UI store's flag and the widget must already be set
    // when the click returns.
    QVERIFY(m_app->ui().state().paletteOpen);
    QVERIFY(palette->isVisible());
    QTRY_VERIFY(palette->input()->hasFocus());

    // The keys reach the palette's input through the window's own key handling:
    // another Ctrl+K leaves it open, typing filters, Enter runs.
    QTest::keyClick(palette->input(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(palette->isVisible());
    // Each character goes as event text with Key_unknown, so the input gets the Chinese characters
    // without a key code; the filter 2章 leads Enter to 第2章.md.
    for (const QChar c : QStringLiteral("2章"))
        QTest::sendKeyEvent(QTest::Click, palette->input(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(palette->input()->text(), QStringLiteral("2章"));
    QTest::keyClick(palette->input(), Qt::Key_Return);

    QVERIFY(!palette->isVisible());
    QVERIFY(!m_app->ui().state().paletteOpen);
    QCOMPARE(m_app->book().state().activeDoc, m_book + QStringLiteral("/第2章.md"));
    QTRY_COMPARE(m_app->book().state().content, QStringLiteral("雨还在下。"));
    // The field that had focus received none of the typed text, because every key went to the
    // palette.
    QVERIFY(field->text().isEmpty());
}

QTEST_MAIN(TestCommandPaletteApp)
#include "tst_commandpalette.moc"
