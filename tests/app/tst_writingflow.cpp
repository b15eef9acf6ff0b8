/*
 * Checks zen mode, the palette switch and the editor preferences in a running Application, and
 * which of them persist when the Application is destroyed and built again on the same temporary
 * home and book. init sets the dark theme, writes a one-chapter book and calls start, which builds
 * a 1280x800 window, starts on the book and waits for the chapter's text. Tests call start again
 * after resetting m_app to act as a restart. cleanup sets the dark palette back, so a light choice
 * does not carry into the next test.
 */
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "application.h"
#include "options.h"
#include "testsupport.h"
#include "ui/assistant/assistantpanel.h"
#include "ui/bottompanel/bottompanel.h"
#include "ui/editor/editorarea.h"
#include "ui/explorer/explorerpanel.h"
#include "ui/frame/activitybar.h"
#include "ui/frame/framebody.h"
#include "ui/frame/statusbar.h"
#include "ui/frame/titlebar.h"
#include "ui/palette/commandpalette.h"
#include "ui/settings/appearancepage.h"
#include "ui/settings/editorpage.h"
#include "ui/settings/settingscontrols.h"
#include "ui/settings/settingsnav.h"
#include "ui/settings/settingsview.h"
#include "ui/shared/theme.h"

// Zen mode, the palette switch and the editor preferences in the assembled
// program, as an author meets them, and what of them a restart keeps.
class TestWritingFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void zenRoundTripRestoresTheLayout_data();
    void zenRoundTripRestoresTheLayout();
    void lightPaletteReachesTheViewsAndSurvivesARestart();
    void editorPreferencesSurviveARestart();

private:
    // Also used in the middle of tests as the restart; it relies on m_config and m_book set in
    // init.
    void start();
    SettingsView* openSettingsPage(const QString& id);
    // Grabs the widget afresh on every call, so the colour is read as it is painted now.
    QColor pixel(QWidget* widget, QPoint at) const { return widget->grab().toImage().pixelColor(at); }

    std::unique_ptr<QTemporaryDir> m_dir;
    HostConfig m_config;
    std::unique_ptr<Application> m_app;
    QString m_book;
};

void TestWritingFlow::init()
{
    // The look the program starts with: its style paints the surfaces.
    Theme::apply(*qApp, Theme::Mode::Dark);
    m_dir = std::make_unique<QTemporaryDir>();
    m_config.folders = testFolders(m_dir->path() + QStringLiteral("/home"));
    m_config.permissions = testPermissions(m_dir->path() + QStringLiteral("/home"));
    m_book = m_dir->path() + QStringLiteral("/夜航");
    writeFixture(m_book + QStringLiteral("/第1章.md"), "开头。\n第二段。");
    start();
}

void TestWritingFlow::start()
{
    m_app = std::make_unique<Application>(m_config);
    m_app->window().resize(1280, 800);
    m_app->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
    StartOptions options;
    options.book = m_book;
    QCoro::waitFor(m_app->start(options));
    m_app->book().openDoc(m_book + QStringLiteral("/第1章.md"));
    QTRY_COMPARE(m_app->book().state().content, QStringLiteral("开头。\n第二段。"));
}

void TestWritingFlow::cleanup()
{
    m_app.reset();
    // The palette is set for the whole process, so it is put back to dark here.
    Theme::usePalette(Theme::Mode::Dark);
    m_dir.reset();
}

// Returns nullptr when the settings view is not found or does not become visible within qWaitFor's
// default timeout; callers check with QVERIFY.
SettingsView* TestWritingFlow::openSettingsPage(const QString& id)
{
    QTest::keyClick(&m_app->window(), Qt::Key_Comma, Qt::ControlModifier);
    auto* settings = m_app->window().findChild<SettingsView*>();
    if (!settings || !QTest::qWaitFor([&] { return settings->isVisible(); }))
        return nullptr;
    QTest::mouseClick(settings->nav()->entry(id), Qt::LeftButton);
    return settings;
}

void TestWritingFlow::zenRoundTripRestoresTheLayout_data()
{
    QTest::addColumn<int>("leaveKey");
    QTest::addColumn<bool>("maximized");
    // Escape and F11 both leave zen mode; the maximized row also checks that the maximized state
    // comes back.
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    QTest::newRow("F11") << int(Qt::Key_F11) << false;
    QTest::newRow("F11, maximized") << int(Qt::Key_F11) << true;
}

void TestWritingFlow::zenRoundTripRestoresTheLayout()
{
    QFETCH(int, leaveKey);
    QFETCH(bool, maximized);
    MainWindow& window = m_app->window();
    BookStore& book = m_app->book();
    // The panel sizes are set through the store, before anything is measured.
    book.setPanelSize(QStringLiteral("sidebar"), 300);
    book.setPanelSize(QStringLiteral("aiPanel"), 410);
    book.setPanelSize(QStringLiteral("bottom"), 190);
    if (maximized)
        window.showMaximized();
    // Lets the maximize and the new sizes take effect before the widths are read.
    QApplication::processEvents();
    auto* explorer = window.findChild<ExplorerPanel*>();
    auto* assistant = window.findChild<AssistantPanel*>();
    auto* bottom = window.findChild<BottomPanel*>();
    auto* activity = window.findChild<ActivityBar*>();
    auto* editor = window.findChild<EditorArea*>();
    QTRY_COMPARE(explorer->width(), 300);
    QTRY_COMPARE(assistant->width(), 410);
    // Height, geometry, window state, editor width and layout are recorded now, to compare after
    // leaving zen mode.
    const int bottomHeight = bottom->height();
    const QRect geometry = window.geometry();
    const Qt::WindowStates states = window.windowState();
    const int editorWidth = editor->width();
    const PanelLayout layout = book.state().layout;

    editor->surface()->setFocus();
    // F11 on the surface enters zen mode and full screen.
    QTest::keyClick(editor->surface(), Qt::Key_F11);
    QVERIFY(window.windowState() & Qt::WindowFullScreen);
    QTRY_VERIFY(!explorer->isVisible());
    QVERIFY(!assistant->isVisible());
    QVERIFY(!bottom->isVisible());
    QVERIFY(!activity->isVisible());
    QVERIFY(!window.statusBar()->isVisible());
    QVERIFY(editor->isVisible());
    // F11 is the frame's, not the text's.
    QCOMPARE(book.state().content, QStringLiteral("开头。\n第二段。"));
    // The author may still work with the panels' state in zen mode without
    // them appearing.
    book.toggleBottom();
    book.toggleBottom();
    QApplication::processEvents();
    QVERIFY(!bottom->isVisible());

    QTest::keyClick(editor->surface(), Qt::Key(leaveKey));
    QTRY_VERIFY(explorer->isVisible());
    QVERIFY(!(window.windowState() & Qt::WindowFullScreen));
    QCOMPARE(window.windowState(), states);
    QVERIFY(assistant->isVisible());
    QVERIFY(bottom->isVisible());
    QVERIFY(activity->isVisible());
    QVERIFY(window.statusBar()->isVisible());
    // Geometry and editor width are awaited, because leaving full screen settles later.
    QTRY_COMPARE(window.geometry(), geometry);
    QTRY_COMPARE(editor->width(), editorWidth);
    QCOMPARE(explorer->width(), 300);
    QCOMPARE(assistant->width(), 410);
    QCOMPARE(bottom->height(), bottomHeight);
    QCOMPARE(book.state().layout.sidebar, layout.sidebar);
    QCOMPARE(book.state().layout.aiPanel, layout.aiPanel);
    QCOMPARE(book.state().layout.bottom, layout.bottom);
    // Escape outside zen mode is the focused widget's again.
    QTest::keyClick(editor->surface(), Qt::Key_Escape);
    QVERIFY(explorer->isVisible());
}

void TestWritingFlow::lightPaletteReachesTheViewsAndSurvivesARestart()
{
    MainWindow& window = m_app->window();
    SettingsView* settings = openSettingsPage(QStringLiteral("appearance"));
    QVERIFY(settings);
    auto* page = qobject_cast<AppearancePage*>(settings->page());
    QVERIFY(page);
    // Button 1 of the theme choice is light; button 0 is dark.
    QTest::mouseClick(page->themeChoice()->button(1), Qt::LeftButton);
    QCOMPARE(m_app->aiSettings().state().theme, QStringLiteral("light"));
    QCOMPARE(Theme::mode(), Theme::Mode::Light);

    const Theme::Palette& light = Theme::lightPalette;
    // The application palette changes as well, not only widgets that paint themselves.
    QCOMPARE(QApplication::palette().color(QPalette::Window), light.inkBg);
    // Painted surfaces: the title bar, the settings navigation and page.
    QCOMPARE(pixel(window.titleBar(), QPoint(window.titleBar()->width() / 2, 4)), light.inkPanel);
    QCOMPARE(pixel(settings->nav(), QPoint(4, settings->nav()->height() - 4)), light.inkPanel);
    // Labels keep a text colour of their own: theirs follows.
    for (QLabel* label : window.statusBar()->findChildren<QLabel*>()) {
        const QColor ink = label->palette().color(QPalette::WindowText);
        bool lightToken = false;
        for (const Theme::Token& t : Theme::tokens())
            lightToken = lightToken || (light.*t.colour == ink && Theme::darkPalette.*t.colour != ink);
        QVERIFY2(lightToken, qPrintable(ink.name()));
    }
    // The editor's text, and the command palette drawn over the window.
    QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
    auto* editor = window.findChild<EditorArea*>();
    QCOMPARE(editor->surface()->palette().color(QPalette::Text), light.inkText);
    // Ctrl+K opens the command palette over the window.
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    auto* palette = window.findChild<CommandPalette*>();
    QTRY_VERIFY(palette->panel()->isVisible());
    QCOMPARE(pixel(palette->panel(), QPoint(6, palette->panel()->height() - 6)), light.inkRaised);
    QTest::keyClick(palette->input(), Qt::Key_Escape);
    QTRY_VERIFY(!palette->panel()->isVisible());

    // Remembered: a new run starts light.
    m_app.reset();
    // Dark is set before the new run, so a light start can only come from the remembered setting.
    Theme::usePalette(Theme::Mode::Dark);
    start();
    QCOMPARE(Theme::mode(), Theme::Mode::Light);
    QCOMPARE(pixel(m_app->window().titleBar(), QPoint(m_app->window().titleBar()->width() / 2, 4)),
             light.inkPanel);
    // And back to dark at once.
    settings = openSettingsPage(QStringLiteral("appearance"));
    QVERIFY(settings);
    page = qobject_cast<AppearancePage*>(settings->page());
    QTest::mouseClick(page->themeChoice()->button(0), Qt::LeftButton);
    QCOMPARE(Theme::mode(), Theme::Mode::Dark);
    QCOMPARE(pixel(settings->nav(), QPoint(4, settings->nav()->height() - 4)), Theme::darkPalette.inkPanel);
}

void TestWritingFlow::editorPreferencesSurviveARestart()
{
    SettingsView* settings = openSettingsPage(QStringLiteral("editor"));
    QVERIFY(settings);
    auto* page = qobject_cast<EditorPage*>(settings->page());
    QVERIFY(page);
    QTest::mouseClick(page->typewriterSwitch(), Qt::LeftButton);
    QTest::mouseClick(page->focusSwitch(), Qt::LeftButton);
    // Width button 1 gives an editor column of 800.
    QTest::mouseClick(page->widthButtons()->button(1), Qt::LeftButton);
    auto* editor = m_app->window().findChild<EditorArea*>();
    // At once, in the open editor.
    QVERIFY(editor->surface()->typewriter());
    QVERIFY(editor->surface()->focusMode());
    QCOMPARE(editor->surface()->columnWidth(), 800);

    // Closing the window writes what is still waiting.
    m_app.reset();
    start();
    editor = m_app->window().findChild<EditorArea*>();
    QVERIFY(editor->surface()->typewriter());
    QVERIFY(editor->surface()->focusMode());
    QCOMPARE(editor->surface()->columnWidth(), 800);
    settings = openSettingsPage(QStringLiteral("editor"));
    page = qobject_cast<EditorPage*>(settings->page());
    QVERIFY(page->typewriterSwitch()->isOn());
    // The page reads the stored choices back after the restart as well.
    QCOMPARE(page->widthButtons()->chosen(), 1);
}

QTEST_MAIN(TestWritingFlow)
#include "tst_writingflow.moc"
