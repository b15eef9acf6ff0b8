/*
 * Tests the command palette over a real book folder in a temporary directory, wired to the real
 * FileService, FileOps, BookStore, UiStore, AiSettingsStore and PipelineStore. init writes a small
 * book, builds the stores in dependency order with two models enabled and one of them the default,
 * then shows a 1280 by 800 window whose line edit holds the focus, with the palette as another
 * child. Tests open the palette through UiStore::setPalette, drive its input with keys, short
 * scripts and the mouse, and check the entries, the selection and what running an entry did to the
 * stores. cleanup deletes the window, and with it the palette, before the stores it refers to.
 */
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

#include "assistant/aisettingsstore.h"
#include "assistant/modelref.h"
#include "host/credentialstore.h"
#include "host/fileservice.h"
#include "host/localstorage.h"
#include "pipeline/pipelinestore.h"
#include "testsupport.h"
#include "ui/frame/dialogpresenter.h"
#include "ui/frame/dialogview.h"
#include "ui/palette/commandpalette.h"
#include "ui/palette/palettelist.h"
#include "ui/shared/theme.h"
#include "widgetinput.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/uistore.h"

using WidgetInput::type;

namespace {

// The two model ids are enabled in init and compared against the default after an entry runs.
const QString deepseekChat = QStringLiteral("deepseek/deepseek-chat");
const QString deepseekReasoner = QStringLiteral("deepseek/deepseek-reasoner");

// Plays a short script into the palette's input: ↓ and ↑ are the arrow keys,
// ⌫ is Backspace, anything else is typed.
void play(QWidget* input, const QString& script)
{
    // Each character is handled alone, so "work↓↓" types four letters one at a time and then
    // presses Down twice, letting the selection rules act at every step.
    for (const QChar c : script) {
        if (c == u'↓')
            QTest::keyClick(input, Qt::Key_Down);
        else if (c == u'↑')
            QTest::keyClick(input, Qt::Key_Up);
        else if (c == u'⌫')
            QTest::keyClick(input, Qt::Key_Backspace);
        else
            type(input, QString(c));
    }
}

} // namespace

// The command palette over a real book folder and the real stores, driven by
// keys and the mouse as the author drives it.
class TestCommandPalette : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void entriesFollowTheBook_data();
    void entriesFollowTheBook();
    void filterAndSelection_data();
    void filterAndSelection();
    void enterRunsTheSelectedEntry_data();
    void enterRunsTheSelectedEntry();
    void saveAndRefreshReachTheDisk();
    void exportEntryAsksForTheExportDialog();
    void closing_data();
    void closing();
    void mouseHoverSelectsAndClickRuns();
    void aDialogOverThePaletteGivesTheKeysBack();
    void entriesAreFixedWhileOpen();
    void panelStandsNearTheTopAndTheListScrolls();

private:
    // Chapter entry ids and the store's activeDoc hold paths built this way, so expectations
    // written relative to the book are turned absolute here.
    QString abs(const QString& rel) const { return m_book + QLatin1Char('/') + rel; }
    QByteArray bytes(const QString& rel) const
    {
        QFile file(abs(rel));
        // A missing or unreadable file gives empty bytes, so a QTRY_COMPARE against it keeps
        // waiting instead of erroring.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void put(const QString& rel, const QByteArray& bytes) const { writeFixture(abs(rel), bytes); }
    void loadBook();
    void open();
    QStringList shownLabels() const;
    QString selectedLabel() const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_book;
    std::shared_ptr<PermissionSet> m_permissions;
    std::unique_ptr<FileService> m_service;
    std::unique_ptr<FileOps> m_files;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<UiStore> m_ui;
    std::unique_ptr<BookStore> m_store;
    std::unique_ptr<AiSettingsStore> m_ai;
    std::unique_ptr<PipelineStore> m_pipeline;
    QWidget* m_window = nullptr;
    QLineEdit* m_field = nullptr; // had the focus before the palette opened
    CommandPalette* m_palette = nullptr;
};

void TestCommandPalette::initTestCase()
{
    // Applied once for the whole run, before any widget exists.
    Theme::apply(*qApp);
}

void TestCommandPalette::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    // The book sits two folders below the temporary root, apart from the user folder that holds
    // permissions and storage.
    m_book = m_root->path() + QStringLiteral("/书库/长夜");
    // Folders first, then names in zh-CN order (二 before 一); the .zentora folder
    // and the .txt file hold no chapters.
    put(QStringLiteral("序章.md"), "夜色");
    put(QStringLiteral("卷一/第一章.md"), "雨落");
    // An upper-case .MD extension still counts as a chapter, as entriesFollowTheBook expects.
    put(QStringLiteral("卷一/第二章.MD"), "风起");
    put(QStringLiteral("设定.txt"), "人物");
    put(QStringLiteral(".zentora/rules.md"), "规则");
    m_permissions = testPermissions(m_root->path() + QStringLiteral("/user"));
    m_service = std::make_unique<FileService>(*m_permissions);
    m_files = std::make_unique<FileOps>(*m_service);
    m_storage = std::make_unique<LocalStorage>(m_root->path() + QStringLiteral("/user/storage.json"));
    m_ui = std::make_unique<UiStore>();
    m_store = std::make_unique<BookStore>(*m_files, *m_ui);
    // The credential store is never reached: no key is set here.
    m_ai = std::make_unique<AiSettingsStore>(*m_storage, CredentialStore());
    // Both models are enabled before the chat one becomes default, so switch model and cycleModel
    // have somewhere to move.
    m_ai->toggleModel(deepseekChat, true);
    m_ai->toggleModel(deepseekReasoner, true);
    m_ai->setDefaultModel(deepseekChat);
    m_pipeline = std::make_unique<PipelineStore>();

    // Not owned by a smart pointer: the window owns the field and the palette and is deleted by
    // hand in cleanup.
    m_window = new QWidget;
    m_window->resize(1280, 800);
    m_field = new QLineEdit(m_window);
    m_field->setGeometry(20, 20, 200, 28);
    m_palette = new CommandPalette(*m_ui, *m_store, *m_ai, *m_pipeline, m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Focus requests only take effect in the active window; QTRY waits because focus arrives
    // through events.
    QApplication::setActiveWindow(m_window);
    m_field->setFocus();
    QTRY_VERIFY(m_field->hasFocus());
}

void TestCommandPalette::cleanup()
{
    // Deleting the window first removes the palette, which holds references to the stores reset
    // below.
    delete m_window;
    m_window = nullptr;
    m_pipeline.reset();
    m_ai.reset();
    m_store.reset();
    m_ui.reset();
    m_storage.reset();
    m_files.reset();
    m_service.reset();
    m_root.reset();
}

void TestCommandPalette::loadBook()
{
    // QCoro::waitFor runs the event loop until the load finishes, so the tree is ready when this
    // returns.
    const Status loaded = QCoro::waitFor(m_store->loadWorkspace(m_book));
    QVERIFY(loaded.ok());
}

void TestCommandPalette::open()
{
    // The palette opens from UiStore state, not a shortcut; it must show at once, while its focus
    // may arrive later.
    m_ui->setPalette(true);
    QVERIFY(m_palette->isVisible());
    QTRY_VERIFY(m_palette->input()->hasFocus());
}

QStringList TestCommandPalette::shownLabels() const
{
    QStringList labels;
    // Walks only the filtered matches, in the order the selection holds them.
    const PaletteSelection& s = m_palette->selection();
    for (int row = 0; row < s.matchCount(); ++row)
        labels.append(s.match(row).label);
    return labels;
}

QString TestCommandPalette::selectedLabel() const
{
    const PaletteEntry* e = m_palette->selection().selectedEntry();
    // Empty when nothing is selected, as after a query that matches nothing.
    return e ? e->label : QString();
}

void TestCommandPalette::entriesFollowTheBook_data()
{
    QTest::addColumn<bool>("withBook");
    QTest::addColumn<QStringList>("firstLabels");
    QTest::addColumn<QStringList>("firstIds"); // chapter ids as "open-" and the path in the book
    // Chapters come first in tree order: the folder's two, 第二章 before 第一章, then 序章; the .txt file
    // and the .zentora folder add none.
    QTest::newRow("chapters first, in tree order")
        << true << QStringList{"第二章", "第一章", "序章", "刷新资源管理器 Refresh Explorer"}
        << QStringList{"open-卷一/第二章.MD", "open-卷一/第一章.md", "open-序章.md", "refresh"};
    // With no book loaded there are no chapter entries, so the list starts at refresh.
    QTest::newRow("no book: refresh comes first")
        << false << QStringList{"刷新资源管理器 Refresh Explorer", "全项目搜索 Search Book"}
        << QStringList{"refresh", "search"};
}

void TestCommandPalette::entriesFollowTheBook()
{
    QFETCH(bool, withBook);
    QFETCH(QStringList, firstLabels);
    QFETCH(QStringList, firstIds);
    if (withBook)
        loadBook();
    open();
    const QList<PaletteEntry>& entries = m_palette->selection().entries();
    for (int i = 0; i < firstLabels.size(); ++i) {
        QCOMPARE(entries[i].label, firstLabels[i]);
        QString id = firstIds[i];
        // mid(5) drops the five characters of "open-", so "open-序章.md" becomes "open-" plus the
        // absolute path of 序章.md.
        if (id.startsWith(QStringLiteral("open-")))
            id = QStringLiteral("open-") + abs(id.mid(5));
        QCOMPARE(entries[i].id, id);
    }
    if (withBook) {
        QCOMPARE(entries[0].group, QStringLiteral("切换 Switch"));
        QCOMPARE(entries[0].hint, QStringLiteral("打开文档 Open Document"));
    }
    // The last two entries are the same whether or not a book is loaded.
    QCOMPARE(entries[entries.size() - 2].label, QStringLiteral("工作流画布 Workflow"));
    QCOMPARE(entries.last().label, QStringLiteral("写作统计 Statistics"));
    // The model entry names the current default.
    const auto model = std::find_if(entries.begin(), entries.end(),
                                    [](const PaletteEntry& e) { return e.id == QStringLiteral("model"); });
    QVERIFY(model != entries.end());
    QCOMPARE(model->hint, QStringLiteral("当前 DeepSeek Chat (V3) · 深度求索"));
    QCOMPARE(m_palette->input()->placeholderText(), QStringLiteral("输入命令 Type a command…"));
}

void TestCommandPalette::filterAndSelection_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("selected");
    const QStringList work{"运行工作流 Run Workflow", "写作工作台 Workbench", "工作流画布 Workflow"};
    // Three labels contain "work" in some case; the first match is selected.
    QTest::newRow("labels match in any case") << "WORK" << work << work[0];
    QTest::newRow("surrounding spaces are dropped") << "  save " << QStringList{"保存 Save"} << "保存 Save";
    QTest::newRow("Chinese text matches") << "工作流" << QStringList{work[0], work[2]} << work[0];
    QTest::newRow("a chapter by name") << "二章" << QStringList{"第二章"} << "第二章";
    QTest::newRow("hints and groups are not searched") << "ctrl" << QStringList{} << QString();
    // Five Downs over three matches stop at index 2, the last.
    QTest::newRow("down stops at the last match") << "work↓↓↓↓↓" << work << work[2];
    QTest::newRow("up stops at the first match") << "work↓↑↑↑" << work << work[0];
    // From the third row, a query leaving three matches keeps the third position.
    QTest::newRow("selection keeps its position") << "↓↓work" << work << work[2];
    // Five Downs reach row 5; the query leaves two matches, so the selection is pulled to index 1,
    // which is work[2].
    QTest::newRow("fewer matches pull the selection to the last")
        << "↓↓↓↓↓工作流" << QStringList{work[0], work[2]} << work[2];
    // "zz" leaves no match; the two Backspaces bring back three matches and the selection restarts
    // at row 0, not the earlier row 2.
    QTest::newRow("after no match the first is selected") << "work↓↓zz⌫⌫" << work << work[0];
}

void TestCommandPalette::filterAndSelection()
{
    QFETCH(QString, script);
    QFETCH(QStringList, shown);
    QFETCH(QString, selected);
    loadBook();
    open();
    play(m_palette->input(), script);
    QCOMPARE(shownLabels(), shown);
    QCOMPARE(selectedLabel(), selected);
    // The list takes a fixed height with no matches and its wanted height otherwise.
    QCOMPARE(m_palette->list()->height(),
             shown.isEmpty() ? int(PaletteList::emptyHeight) : m_palette->list()->wantedHeight());
    if (shown.isEmpty()) {
        // Enter with nothing to run leaves the palette open.
        QTest::keyClick(m_palette->input(), Qt::Key_Return);
        // The palette must stay open both in UiStore state and on screen.
        QVERIFY(m_ui->state().paletteOpen);
        QVERIFY(m_palette->isVisible());
    }
}

void TestCommandPalette::enterRunsTheSelectedEntry_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("bottomTab");
    QTest::addColumn<QString>("activeDoc"); // in the book; empty for none
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("running");
    // The view is set to extensions before opening, so entries that change no view leave it there.
    const QString ext = QStringLiteral("extensions");
    const QString log = QStringLiteral("log");
    QTest::newRow("a chapter opens") << "第一章"
                                     << "workbench" << log << "卷一/第一章.md" << deepseekChat << false;
    QTest::newRow("search") << "search book" << ext << "search"
                            << "" << deepseekChat << false;
    QTest::newRow("export closes the palette") << "export" << ext << log << "" << deepseekChat << false;
    QTest::newRow("switch model") << "switch model" << ext << log << "" << deepseekReasoner << false;
    QTest::newRow("run workflow") << "run workflow"
                                  << "workflow" << log << "" << deepseekChat << true;
    QTest::newRow("settings") << "open settings"
                              << "settings" << log << "" << deepseekChat << false;
    QTest::newRow("workbench") << "workbench"
                               << "workbench" << log << "" << deepseekChat << false;
    QTest::newRow("workflow canvas") << "工作流画布"
                                     << "workflow" << log << "" << deepseekChat << false;
    QTest::newRow("statistics") << "写作统计"
                                << "statistics" << log << "" << deepseekChat << false;
}

void TestCommandPalette::enterRunsTheSelectedEntry()
{
    QFETCH(QString, query);
    QFETCH(QString, view);
    QFETCH(QString, bottomTab);
    QFETCH(QString, activeDoc);
    QFETCH(QString, model);
    QFETCH(bool, running);
    loadBook();
    // Set after loading, so any view an entry chooses shows as a change.
    m_store->setView(QStringLiteral("extensions"));
    open();
    type(m_palette->input(), query);
    // Each query narrows the list to exactly one entry, so Return can run nothing else.
    QCOMPARE(m_palette->selection().matchCount(), 1);
    QTest::keyClick(m_palette->input(), Qt::Key_Return);

    // Whatever entry runs, the palette closes in state and on screen.
    QVERIFY(!m_ui->state().paletteOpen);
    QVERIFY(!m_palette->isVisible());
    QCOMPARE(m_store->state().activeView, view);
    QCOMPARE(m_store->state().bottomTab, bottomTab);
    QCOMPARE(m_store->state().activeDoc, activeDoc.isEmpty() ? QString() : abs(activeDoc));
    QCOMPARE(m_ai->state().defaultModel, model);
    QCOMPARE(m_pipeline->state().running, running);
}

void TestCommandPalette::exportEntryAsksForTheExportDialog()
{
    loadBook();
    // The spy is attached before opening so the request cannot be missed.
    QSignalSpy asked(m_ui.get(), &UiStore::exportRequested);
    open();
    type(m_palette->input(), QStringLiteral("导出"));
    QTest::keyClick(m_palette->input(), Qt::Key_Return);
    QVERIFY(!m_palette->isVisible());
    QCOMPARE(asked.count(), 1);
    // The signal's first argument names the export format.
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("docx"));
}

void TestCommandPalette::saveAndRefreshReachTheDisk()
{
    loadBook();
    m_store->openDoc(abs(QStringLiteral("序章.md")));
    // QTRY waits for the document to load before its content is replaced.
    QTRY_COMPARE(m_store->state().content, QStringLiteral("夜色"));
    // Changes only the content in memory; the file still holds the old text until save runs.
    m_store->updateContent(QStringLiteral("夜色更深"));
    open();
    type(m_palette->input(), QStringLiteral("保存"));
    QTest::keyClick(m_palette->input(), Qt::Key_Return);
    // Compared as raw UTF-8 bytes, waiting because the save reaches the disk later.
    QTRY_COMPARE(bytes(QStringLiteral("序章.md")), QStringLiteral("夜色更深").toUtf8());

    // A chapter written behind the program's back is offered after a refresh.
    put(QStringLiteral("卷二/第三章.md"), "雪");
    open();
    type(m_palette->input(), QStringLiteral("刷新"));
    QTest::keyClick(m_palette->input(), Qt::Key_Return);
    // After refresh the tree read from disk holds four chapters: the three from init and the new
    // one.
    QTRY_VERIFY(!listChapters(m_store->state().tree).isEmpty() &&
                listChapters(m_store->state().tree).size() == 4);
    open();
    type(m_palette->input(), QStringLiteral("第三章"));
    // Key_Enter runs the selected entry just as Key_Return does.
    QTest::keyClick(m_palette->input(), Qt::Key_Enter);
    QCOMPARE(m_store->state().activeDoc, abs(QStringLiteral("卷二/第三章.md")));
}

void TestCommandPalette::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Escape") << "escape" << true;
    QTest::newRow("a click on the backdrop") << "backdrop" << true;
    QTest::newRow("a click inside the panel") << "panel" << false;
    QTest::newRow("Enter with nothing matching") << "no match" << false;
    QTest::newRow("Tab keeps to the palette") << "tab" << false;
}

void TestCommandPalette::closing()
{
    QFETCH(QString, how);
    QFETCH(bool, closes);
    open();
    QWidget* input = m_palette->input();
    if (how == QStringLiteral("escape")) {
        QTest::keyClick(input, Qt::Key_Escape);
    } else if (how == QStringLiteral("backdrop")) {
        // The palette covers the whole window, and this point lies outside the panel on the
        // backdrop.
        QTest::mouseClick(m_palette, Qt::LeftButton, {}, QPoint(100, 700));
    } else if (how == QStringLiteral("panel")) {
        QWidget* panel = m_palette->panel();
        // A point near the panel's bottom-right corner, still inside it.
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() - 10, panel->height() - 5));
    } else if (how == QStringLiteral("no match")) {
        type(input, QStringLiteral("zzz"));
        QTest::keyClick(input, Qt::Key_Return);
    } else {
        QTest::keyClick(input, Qt::Key_Tab);
    }
    QCOMPARE(m_ui->state().paletteOpen, !closes);
    QCOMPARE(m_palette->isVisible(), !closes);
    // Closed, the keys go back to the field that had them; open, they stay in the palette.
    QTRY_VERIFY(closes ? m_field->hasFocus() : input->hasFocus());
    // Keys pressed in the palette, Tab and the typed "zzz" among them, must never reach the field.
    QVERIFY(m_field->text().isEmpty());
}

void TestCommandPalette::mouseHoverSelectsAndClickRuns()
{
    open();
    PaletteList* list = m_palette->list();
    // With no book loaded, row 2 is save and row 3 export; hovering is enough to select.
    QTest::mouseMove(list->viewport(), list->rowRect(2).center());
    QTRY_COMPARE(selectedLabel(), QStringLiteral("保存 Save"));
    // Keys go on from the hovered row.
    QTest::keyClick(m_palette->input(), Qt::Key_Down);
    QCOMPARE(selectedLabel(), QStringLiteral("导出为 docx Export"));

    // Row 5 is run workflow; a single click runs it and closes the palette.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(5).center());
    QVERIFY(!m_ui->state().paletteOpen);
    QCOMPARE(m_store->state().activeView, QStringLiteral("workflow"));
    QVERIFY(m_pipeline->state().running);
}

void TestCommandPalette::aDialogOverThePaletteGivesTheKeysBack()
{
    auto* dialog = new DialogView(m_window);
    // The presenter is parented to the dialog and goes with it; the dialog is a child of the
    // window.
    new DialogPresenter(*m_ui, *dialog, dialog);
    open();
    auto answer = m_ui->ask({QStringLiteral("书名 Title"), QString(), QString(), QString(), QString()});
    QVERIFY(dialog->isVisible());
    QTRY_VERIFY(dialog->field()->hasFocus());
    QTest::keyClick(dialog->field(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QVERIFY(m_palette->isVisible());
    // Once the dialog is dismissed the keys must return to the palette's input, not the field
    // behind it.
    QTRY_VERIFY(m_palette->input()->hasFocus());
    type(m_palette->input(), QStringLiteral("save"));
    QCOMPARE(shownLabels(), QStringList{QStringLiteral("保存 Save")});
}

void TestCommandPalette::entriesAreFixedWhileOpen()
{
    loadBook();
    open();
    type(m_palette->input(), QStringLiteral("章"));
    // Down moves to the second of the three chapter matches.
    QTest::keyClick(m_palette->input(), Qt::Key_Down);
    // The model and the chapters change while the palette is open …
    m_ai->cycleModel();
    put(QStringLiteral("卷二/第三章.md"), "雪");
    QCoro::waitFor(m_store->refresh());
    // The entries built at opening stay: still three chapters and the old model hint.
    QCOMPARE(shownLabels(), (QStringList{"第二章", "第一章", "序章"}));
    // With three chapters the model entry sits at index 7; with four at the next opening it moves
    // to 8.
    QCOMPARE(m_palette->selection().entries()[7].hint, QStringLiteral("当前 DeepSeek Chat (V3) · 深度求索"));
    QTest::keyClick(m_palette->input(), Qt::Key_Escape);

    // … and show at the next opening, which starts from an empty query at the top.
    open();
    // Reopening starts from an empty query with row 0 selected.
    QVERIFY(m_palette->input()->text().isEmpty());
    QCOMPARE(m_palette->selection().selected(), 0);
    QCOMPARE(m_palette->selection().entries()[0].label, QStringLiteral("第三章")); // 卷二 sorts before 卷一
    QCOMPARE(m_palette->selection().entries()[8].hint,
             QStringLiteral("当前 DeepSeek Reasoner (R1) · 深度求索"));
}

void TestCommandPalette::panelStandsNearTheTopAndTheListScrolls()
{
    // Twenty chapters named 第01章 to 第20章, numbers padded to two digits, make the list long enough
    // to scroll.
    for (int i = 1; i <= 20; ++i)
        put(QStringLiteral("卷三/第%1章.md").arg(i, 2, 10, QLatin1Char('0')), "文");
    loadBook();
    open();
    QWidget* panel = m_palette->panel();
    PaletteList* list = m_palette->list();
    // The palette fills the window, whose size the panel's position is measured from.
    QCOMPARE(m_palette->geometry(), m_window->rect());
    // Centred: (1280 - 520) / 2 = 380; the top of 96 is 0.12 of the height 800.
    QCOMPARE(panel->geometry().topLeft(), QPoint((1280 - 520) / 2, 96));
    QCOMPARE(panel->width(), 520);
    // With more rows than fit, the list stays 300 high and scrolls instead.
    QCOMPARE(list->height(), 300);

    for (int i = 0; i < 15; ++i)
        QTest::keyClick(m_palette->input(), Qt::Key_Down);
    // Fifteen Downs from row 0 land on row 15.
    QCOMPARE(m_palette->selection().selected(), 15);
    // The selected row is scrolled into view, which moves the scroll bar off zero.
    QVERIFY(list->viewport()->rect().contains(list->rowRect(15)));
    QVERIFY(list->verticalScrollBar()->value() > 0);

    m_window->resize(1000, 600);
    QCOMPARE(m_palette->geometry(), m_window->rect());
    // At 1000 by 600 the left edge is (1000 - 520) / 2 = 240 and the top of 72 is again 0.12 of
    // the height.
    QCOMPARE(panel->geometry().topLeft(), QPoint((1000 - 520) / 2, 72));
}

QTEST_MAIN(TestCommandPalette)
#include "tst_commandpalette.moc"
