/*
 * Checks the editor inside the assembled program. Typed text reaches the file even when the window
 * closes before the delayed save. A streamed edit_file call from a loopback model server is
 * revealed step by step into the open chapter and recorded as a proposal. Menu-bar commands leave
 * the caret and keyboard focus in the editor, and a refused tab switch is explained in the status
 * bar. init writes one chapter holding 旧的开头, starts Application on the book and opens that
 * chapter; chunk and toolArgs build the streamed response bodies.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include "application.h"
#include "assistant/agentservice.h"
#include "assistant/aisettingsstore.h"
#include "assistant/bookstoreaccess.h"
#include "assistant/skillsstore.h"
#include "host/credentialstore.h"
#include "host/fileservice.h"
#include "host/httpclient.h"
#include "host/localstorage.h"
#include "loopbackserver.h"
#include "options.h"
#include "testsupport.h"
#include "ui/editor/editorarea.h"
#include "ui/editor/revealdriver.h"
#include "ui/editor/tabstrip.h"
#include "ui/frame/mainwindow.h"
#include "ui/frame/statusbar.h"
#include "ui/frame/titlebar.h"
#include "ui/shared/popupmenu.h"
#include "widgetinput.h"
#include "workspace/fileops.h"

using Json = nlohmann::ordered_json;

using WidgetInput::choose;
using WidgetInput::type;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Builds one streamed chat chunk: a single choice at index 0 whose delta is `delta`, with
// finish_reason null unless `finish` is given. For example, chunk(Json::object(), "stop") ends a
// turn.
QByteArray chunk(Json delta, const char* finish = nullptr)
{
    Json choice;
    choice["index"] = 0;
    choice["delta"] = std::move(delta);
    choice["finish_reason"] = finish ? Json(finish) : Json(nullptr);
    Json c;
    c["choices"] = Json::array({choice});
    return QByteArray::fromStdString(c.dump());
}

// Only the first piece carries the call id, type and function name; later pieces carry arguments
// alone under the same index 0, so all pieces join into one call.
QByteArray toolArgs(const std::string& args, bool first)
{
    Json call;
    call["index"] = 0;
    if (first) {
        call["id"] = "call_1";
        call["type"] = "function";
        call["function"] = {{"name", "edit_file"}, {"arguments", args}};
    } else {
        call["function"] = {{"arguments", args}};
    }
    return chunk({{"tool_calls", Json::array({call})}});
}

// Right-clicks `widget` the way the platform does: a context menu event.
void rightClick(QWidget* widget, QPoint pos)
{
    // The event carries the local position and its global counterpart; sendEvent is synchronous,
    // so any menu it opens is already open when this returns.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
}

} // namespace

// The editor inside the assembled program: what the author types is never lost,
// and the assistant's write is typed into the open chapter.
class TestEditorFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void typingThenClosingWritesTheText();
    void modelWriteIsRevealedAndRecorded();
    void menuBarCommandsKeepTheCaret_data();
    void menuBarCommandsKeepTheCaret();
    void refusedSwitchIsExplained_data();
    void refusedSwitchIsExplained();

private:
    QString chapter() const { return m_book + QStringLiteral("/正文/第1章.md"); }
    // Looked up on each call rather than stored, so it always reflects the EditorArea the window
    // holds now.
    EditorArea* editor() const { return m_app->window().findChild<EditorArea*>(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_book;
    HostConfig m_config;
    // The same set is placed in m_config, so a test can widen the permissions of the running
    // program through this pointer.
    std::shared_ptr<PermissionSet> m_permissions;
    std::unique_ptr<Application> m_app;
};

void TestEditorFlow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_book = m_dir->path() + QStringLiteral("/长夜");
    writeFixture(chapter(), "旧的开头");
    m_config.folders = testFolders(m_dir->path() + QStringLiteral("/home"));
    m_permissions = testPermissions(m_dir->path() + QStringLiteral("/home"));
    m_config.permissions = m_permissions;
    m_app = std::make_unique<Application>(m_config);
    m_app->window().show();
    // Waits for an active window, not just an exposed one, because these tests type into the
    // editor and need keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(&m_app->window()));
    StartOptions options;
    options.book = m_book;
    QCoro::waitFor(m_app->start(options));
    QVERIFY(m_app->book().hasBook());
    // Opens the chapter so every test starts with its text on the editor surface.
    m_app->book().openDoc(chapter());
    QVERIFY(editor());
}

void TestEditorFlow::cleanup()
{
    m_app.reset();
    m_permissions.reset();
    m_dir.reset();
}

void TestEditorFlow::typingThenClosingWritesTheText()
{
    EditorSurface* surface = editor()->surface();
    QCOMPARE(surface->plainText(), QStringLiteral("旧的开头"));
    surface->setFocus(Qt::OtherFocusReason);
    // The caret moves to the end so the typed clause is appended after the existing text.
    surface->moveCursor(QTextCursor::End);
    type(surface, QStringLiteral("，新写的一句。"));
    // Closed at once, well within the 800 ms before the delayed save.
    m_app->window().close();
    // No wait comes between close() and this read, so the file must already hold the text when
    // close() returns.
    QCOMPARE(fileText(chapter()), QStringLiteral("旧的开头，新写的一句。"));
}

void TestEditorFlow::modelWriteIsRevealedAndRecorded()
{
    LoopbackServer server;
    m_permissions->allowHttpOrigin({QStringLiteral("http"), QStringLiteral("127.0.0.1"), int(server.port())});
    FileService files(*m_config.permissions);
    FileOps ops(files);
    HttpClient http(*m_config.permissions);
    AgentService agent(http);
    LocalStorage storage(m_dir->path() + QStringLiteral("/storage.json"));
    // The credential store gets a name of its own, so the key set below belongs only to this test.
    AiSettingsStore settings(storage, CredentialStore(QStringLiteral("zentora-test-editorflow")));
    settings.setProviderKey(QStringLiteral("deepseek"), QStringLiteral("sk-test"));
    settings.setDefaultModel(QStringLiteral("deepseek/deepseek-chat"));
    SkillsStore skills(storage);
    BookStoreAccess access(m_app->book(), ops);
    const QString endpoint = server.baseUrl() + QStringLiteral("/v1");
    // The assistant stack is built from this function's local services and wired to the running
    // book through BookStoreAccess; the endpoint lambda ignores its argument and sends every
    // provider's request to the loopback /v1.
    m_app->chats().setAssistant(
        {&agent, &settings, &skills, &access, [endpoint](const QString&) { return endpoint; }});

    const QString line = QStringLiteral("雪落无声，灯火可亲。");
    // The line has 10 characters, so 12 repeats give 120; that is the length the reveal must
    // reach.
    const QString written = line.repeated(12);
    // The streamed call is: a first chunk with the name and empty arguments, the JSON prefix up to
    // the content's opening quote, twelve copies of the line, the closing quote and brace, and
    // then finish_reason tool_calls.
    QList<QByteArray> events{toolArgs("", true),
                             toolArgs("{\"path\":\"正文/第1章.md\",\"content\":\"", false)};
    for (int i = 0; i < 12; ++i)
        events << toolArgs(line.toStdString(), false);
    events << toolArgs("\"}", false) << chunk(Json::object(), "tool_calls");
    ScriptedResponse write = ScriptedResponse::sse(events);
    // pauseMs spaces the events out, so the write is still arriving while the reveal steps.
    write.pauseMs = 20;
    server.enqueue(write);
    // The second response answers the turn after the tool result and ends with stop.
    server.enqueue(ScriptedResponse::sse({chunk({{"content", "已改写。"}}), chunk(Json::object(), "stop")}));

    RevealDriver* reveal = editor()->reveal();
    QSignalSpy steps(reveal, &RevealDriver::stepped);
    bool sawMark = false;
    // Records whether any step showed the caret mark at the end of the surface text while the
    // reveal was typing.
    connect(reveal, &RevealDriver::stepped, this, [&] {
        sawMark = sawMark || editor()->surface()->plainText().endsWith(EditorSurface::caretMark);
    });
    m_app->chats().send(QStringLiteral("改写第一章"));
    QTRY_VERIFY_WITH_TIMEOUT(steps.size() > 0, 20000);
    QVERIFY(editor()->surface()->isReadOnly());
    // Done only when both the chat stream and the book's aiTyping flag are off.
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->chats().state().streaming && !m_app->book().state().aiTyping, 30000);

    QVERIFY(sawMark);
    // The first argument of the last step is the revealed length, which must equal all 120
    // characters.
    QCOMPARE(steps.last().at(0).value<qsizetype>(), written.size());
    QCOMPARE(editor()->surface()->plainText(), written);
    QVERIFY(!editor()->surface()->isReadOnly());
    QCOMPARE(fileText(chapter()), written);
    const auto messages = m_app->chats().messages();
    QVERIFY(!messages.isEmpty() && messages.last().proposal);
    // oldText is optional; value_or lets a missing value fail the comparison with the chapter's
    // text before the write.
    QCOMPARE(messages.last().proposal->oldText.value_or(QString()), QStringLiteral("旧的开头"));
    QCOMPARE(messages.last().proposal->newText, written);
    // Clears the assistant before the stack-local services it points to are destroyed at the end
    // of this function.
    m_app->chats().setAssistant({});
}

void TestEditorFlow::menuBarCommandsKeepTheCaret_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("selected");     // characters selected after the caret
    QTest::addColumn<QString>("expected"); // the chapter after the command and typing "字"
    // The chapter reads 旧的开头, the caret after 旧的; the clipboard holds 粘.
    QTest::newRow("paste at the caret") << "edit"
                                        << "paste" << 0 << QStringLiteral("旧的粘字开头");
    QTest::newRow("bold keeps the selection") << "edit"
                                              << "bold" << 2 << QStringLiteral("旧的字");
    QTest::newRow("save leaves the caret") << "file"
                                           << "save" << 0 << QStringLiteral("旧的字开头");
}

void TestEditorFlow::menuBarCommandsKeepTheCaret()
{
    QFETCH(QString, menu);
    QFETCH(QString, entry);
    QFETCH(int, selected);
    QFETCH(QString, expected);
    EditorSurface* surface = editor()->surface();
    QCOMPARE(surface->plainText(), QStringLiteral("旧的开头"));
    surface->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(surface->hasFocus());
    // Anchor at 2 and position at 2 + selected: with selected 2, the characters 开头 are selected.
    QTextCursor caret = surface->textCursor();
    caret.setPosition(2);
    caret.setPosition(2 + selected, QTextCursor::KeepAnchor);
    surface->setTextCursor(caret);
    QApplication::clipboard()->setText(QStringLiteral("粘"));

    TitleBar* bar = m_app->window().titleBar();
    QTest::mouseClick(bar->menuButton(menu), Qt::LeftButton);
    QVERIFY(bar->popup() && bar->popup()->isOpen());
    QVERIFY(choose(bar->popup()->panel(), entry));
    QVERIFY(!bar->popup()->isOpen());

    // The keyboard is still the editor's: the next key lands at its caret.
    QVERIFY(surface->hasFocus());
    // Typed into whatever widget has focus, so the text only reaches the chapter if the menu
    // handed focus back to the surface.
    type(QApplication::focusWidget(), QStringLiteral("字"));
    // Both the book state and the surface must show the result, so the edit reached the store as
    // well.
    QCOMPARE(m_app->book().state().content, expected);
    QCOMPARE(surface->plainText(), expected);
    QVERIFY(bar->openMenuId().isEmpty());
}

void TestEditorFlow::refusedSwitchIsExplained_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("another tab") << QStringLiteral("tab");
    QTest::newRow("close others") << QStringLiteral("others");
    QTest::newRow("close all") << QStringLiteral("all");
}

void TestEditorFlow::refusedSwitchIsExplained()
{
    QFETCH(QString, how);
    BookStore& book = m_app->book();
    const QString second = m_book + QStringLiteral("/正文/第2章.md");
    writeFixture(second, "二");
    // refresh picks up the new file; opening it and then the first chapter leaves 第1章 active and
    // its tab first.
    QCoro::waitFor(book.refresh());
    book.openDoc(second);
    book.openDoc(chapter());
    EditorSurface* surface = editor()->surface();
    surface->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(surface->hasFocus());
    surface->moveCursor(QTextCursor::End);
    // Unsaved text is added, so switching away needs a save first.
    type(surface, QStringLiteral("，改"));
    // The chapter's place is taken by a folder: its text cannot be written.
    QVERIFY(QFile::remove(chapter()));
    QVERIFY(QDir().mkpath(chapter() + QStringLiteral("/x")));

    QWidget* tab = editor()->tabStrip()->tabFor(second);
    QVERIFY(tab);
    // The tab row clicks the other tab directly; the other rows open the tab's context menu and
    // choose close others or close all by id.
    if (how == QLatin1String("tab")) {
        QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(8, 12));
    } else {
        rightClick(tab, QPoint(6, 6));
        QVERIFY(editor()->popupMenu() && editor()->popupMenu()->isOpen());
        QVERIFY(choose(editor()->popupMenu()->panel(), how));
    }
    // Every route leaves the same state: chapter 1 still active, both tabs open in this order, and
    // the unsaved text kept.
    QCOMPARE(book.state().activeDoc, chapter());
    QCOMPARE(book.state().openTabs, (QStringList{chapter(), second}));
    QCOMPARE(book.state().content, QStringLiteral("旧的开头，改"));

    // The status bar says why nothing happened.
    auto* notice = m_app->window().statusBar()->findChild<QLabel*>(QStringLiteral("statusNotice"));
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    QVERIFY(notice->text().contains(QStringLiteral("第1章.md")));
    QVERIFY(notice->text().contains(QStringLiteral("未能保存")));

    // Once the text can be written, the notice goes and the switch works.
    QVERIFY(QDir(chapter()).removeRecursively());
    // Ctrl+S on the surface saves at once, so the file holds the kept text and the notice is
    // hidden by the next line.
    QTest::keyClick(surface, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fileText(chapter()), QStringLiteral("旧的开头，改"));
    QVERIFY(!notice->isVisible());
    // The tab widget is looked up again rather than reused from before the save.
    QTest::mouseClick(editor()->tabStrip()->tabFor(second), Qt::LeftButton, {}, QPoint(8, 12));
    QCOMPARE(book.state().activeDoc, second);
}

QTEST_MAIN(TestEditorFlow)
#include "tst_editorflow.moc"
