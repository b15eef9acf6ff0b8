/*
 * Drives the assistant panel through an author's actions, on top of a PanelFixture. Helpers build
 * messages and conversations, write them into the book's chats file and reload it, or send drags
 * and input-method commits straight to widgets. Each test either queues scripted stream replies on
 * the loopback server and sends, or loads saved conversations. It then checks the views
 * MessageList holds, the chip row, the pop-overs and the store state. Widgets are read after
 * syncNow, and QTRY waits cover streams, timers and layout passes that complete later.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <QWindow>

#include "assistant/modelref.h"
#include "panelfixture.h"
#include "ui/assistant/actionrow.h"
#include "ui/assistant/assistantheader.h"
#include "ui/assistant/elidedlabel.h"
#include "ui/assistant/historypopover.h"
#include "ui/assistant/inputarea.h"
#include "ui/assistant/markdownview.h"
#include "ui/assistant/messagelist.h"
#include "ui/assistant/modelswitcher.h"
#include "ui/assistant/panelbutton.h"
#include "ui/assistant/promptedit.h"
#include "ui/assistant/proposalcard.h"
#include "ui/assistant/relativetime.h"
#include "ui/assistant/replycard.h"
#include "ui/assistant/thinkingblock.h"
#include "ui/assistant/userbubble.h"
#include "ui/assistant/waitingindicator.h"
#include "ui/shared/theme.h"

namespace {

// Each context string becomes a tag on the user bubble, as userBubbleTags checks.
ChatMessage userMessage(const QString& id, const QString& text, const QStringList& context = {})
{
    ChatMessage m;
    m.id = id;
    m.role = QStringLiteral("user");
    m.text = text;
    m.context = context;
    return m;
}

// Every AI message built here carries the same fixed model label.
ChatMessage aiMessage(const QString& id, const QString& text)
{
    ChatMessage m;
    m.id = id;
    m.role = QStringLiteral("ai");
    m.text = text;
    m.model = QStringLiteral("DeepSeek Chat (V3) · 深度求索");
    return m;
}

// Both timestamps take the single value given, in milliseconds. The history list's relative times
// are computed from updatedAt.
Conversation conversation(const QString& id, const QString& title, QList<ChatMessage> messages,
                          qint64 updatedAt)
{
    Conversation c;
    c.id = id;
    c.title = title;
    c.messages = std::move(messages);
    c.createdAt = updatedAt;
    c.updatedAt = updatedAt;
    return c;
}

// Opens the book again with these conversations in its chats file.
void loadConversations(PanelFixture& f, const QList<Conversation>& sessions)
{
    // The chats file lives under .zentora in the book, and loadBook reads it back. syncNow brings
    // the panel up to date before the caller inspects any widget.
    writeFixture(f.abs(QStringLiteral(".zentora/chats.json")), serializeChats(sessions).toUtf8());
    f.chats.loadBook(f.book);
    f.panel->syncNow();
}

// The rows a pop-over shows now (rows it replaced wait to be deleted).
QList<QWidget*> shownRows(QWidget* popover, const QString& name)
{
    QList<QWidget*> out;
    for (QWidget* w : popover->findChildren<QWidget*>(name)) {
        // isVisible would be false for every row while the pop-over is unexposed, so the check is
        // only whether a row was explicitly hidden. A row never shown or hidden either way counts
        // as shown.
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide) || !w->isHidden())
            out.append(w);
    }
    return out;
}

template <typename T> T* viewAt(PanelFixture& f, qsizetype i)
{
    const auto& views = f.panel->messages()->views();
    // Returns null both when i is past the end and when the view there has another type, so a
    // single QVERIFY covers both cases.
    return i < qsizetype(views.size()) ? qobject_cast<T*>(views[size_t(i)]) : nullptr;
}

void dragAndDrop(QWidget* target, const QString& path)
{
    QMimeData mime;
    // The panel's own drag type carries the path as UTF-8. Plain-text drags are refused, as
    // dropOnInput checks.
    mime.setData(InputArea::dragType, path.toUtf8());
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A real drag delivers the drop only after its enter was accepted, so the helper requires both
    // events to be taken.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

// Text as a Chinese input method commits it.
void typeText(QWidget* edit, const QString& text)
{
    // The text arrives as an input-method commit rather than as key presses, so no key handling
    // such as Enter runs on it.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
}

ChatMessage proposalMessage(const QString& id, const QString& path, const QString& name,
                            const QString& newText, qint64 delta, const QString& status)
{
    // Starts from an AI message with empty text. oldText is the first chapter's fixture content,
    // which a revert writes back to disk.
    ChatMessage m = aiMessage(id, QString());
    ChangeProposal p;
    p.path = path;
    p.name = name;
    p.newText = newText;
    p.oldText = QStringLiteral("第一章的正文。");
    p.delta = delta;
    p.status = status;
    m.proposal = p;
    return m;
}

} // namespace

// The panel as an author meets it, over real stores and a real book.
class TestAssistantPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs each slot once per row of its matching _data slot, and runs the other slots
    // once.
    void chipRow_data();
    void chipRow();
    void dropOnInput_data();
    void dropOnInput();
    void droppedLinkLeadingOutIsNotSent();
    void enterSendsShiftEnterBreaks();
    void attachmentsOnlySendsFixedText();
    void reasoningFirstReply();
    void proposalFileBox_data();
    void proposalFileBox();
    void keepAndOpenProposal();
    void clicksOnRevert_data();
    void clicksOnRevert();
    void replyActions();
    void userBubbleTags();
    void relativeTimes_data();
    void relativeTimes();
    void historyRows();
    void historyDelete_data();
    void historyDelete();
    void switcher_data();
    void switcher();
    void longConversationOpensLazily();
    void longReplyOpensAtItsEnd();
    void streamingFollowsTheEnd();
    void viewsAboveTheWindowAreReleased();
    void deeplyNestedReplyOpens();
    void popoverRowsTakeClicksWhileAReplyStreams_data();
    void popoverRowsTakeClicksWhileAReplyStreams();
    void shortConversationShowsEveryMessage();
    void copiedBookShowsItsOwnConversation();
};

// Columns are: whether quoting stays on, the files attached, the file quoted, whether the chip row
// shows, the expected chip texts, and the text of the context switch. A chip starting with @
// stands for an absolute path that the test builds.
void TestAssistantPanel::chipRow_data()
{
    QTest::addColumn<bool>("contextOn");
    QTest::addColumn<QStringList>("attach");
    QTest::addColumn<QString>("quote");
    QTest::addColumn<bool>("rowShown");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QString>("switchText");

    const QStringList none;
    // With quoting on, the row shows even with no chips, holding just the switch. With quoting off
    // and nothing picked, the row hides and the lone button takes its place.
    QTest::newRow("context on, nothing picked") << true << none << QString() << true << none << " 上下文 ON";
    QTest::newRow("context off, nothing picked") << false << none << QString() << false << none << QString();
    QTest::newRow("context off, one attachment") << false << QStringList{"正文/第1章.md"} << QString() << true
                                                 << QStringList{"第1章.md"} << " 上下文 OFF";
    QTest::newRow("context off, a quoted chapter")
        << false << none << "正文/第2章.md" << true << QStringList{"第2章.md"} << " 上下文 OFF";
    // 笔记.txt is outside 正文, so its chip shows the whole path rather than just the file name.
    QTest::newRow("quoted file outside the chapters shows its path")
        << true << none << "笔记.txt" << true << QStringList{"@笔记.txt"} << " 上下文 ON";
}

void TestAssistantPanel::chipRow()
{
    QFETCH(bool, contextOn);
    QFETCH(QStringList, attach);
    QFETCH(QString, quote);
    QFETCH(bool, rowShown);
    QFETCH(QStringList, chips);
    QFETCH(QString, switchText);

    PanelFixture f;
    f.panel->show();
    // The fixture starts with quoting on, so one toggle turns it off.
    if (!contextOn)
        f.chats.toggleQuote();
    for (const QString& rel : attach)
        f.chats.addAttachment(f.abs(rel));
    if (!quote.isEmpty())
        f.chats.setContextRef(f.abs(quote));
    // Applies the store changes to the widgets before any visibility is read.
    f.panel->syncNow();

    InputArea* input = f.panel->input();
    QCOMPARE(input->chipRow()->isVisible(), rowShown);
    QCOMPARE(input->loneContextButton()->isVisible(), !rowShown);
    // The temporary book's path differs on every run, so @ expectations are expanded here.
    for (QString& chip : chips) {
        if (chip.startsWith(u'@'))
            chip = f.abs(chip.mid(1));
    }
    QCOMPARE(input->chipTexts(), chips);
    if (rowShown) {
        QCOMPARE(input->contextSwitch()->text(), switchText);
        QCOMPARE(input->contextSwitch()->isHighlighted(), contextOn);
    } else {
        QCOMPARE(input->loneContextButton()->text(), QStringLiteral(" 上下文 OFF"));
        QCOMPARE(input->loneContextButton()->toolTip(), QStringLiteral("开启上下文引用 Enable Context"));
        // With the row hidden, the lone button is the only control that turns quoting back on.
        QTest::mouseClick(input->loneContextButton(), Qt::LeftButton);
        QVERIFY(f.chats.state().quoteActive);
    }
}

// Only Markdown files become chips. A second drop of the same file collapses into the first chip,
// and chips keep the order of the drops.
void TestAssistantPanel::dropOnInput_data()
{
    QTest::addColumn<QStringList>("drops");
    QTest::addColumn<QStringList>("chips");

    QTest::newRow("a folder adds nothing") << QStringList{"正文"} << QStringList{};
    QTest::newRow("a text file that is not Markdown adds nothing")
        << QStringList{"笔记.txt"} << QStringList{};
    QTest::newRow("the same chapter twice adds one chip")
        << QStringList{"正文/第1章.md", "正文/第1章.md"} << QStringList{"第1章.md"};
    QTest::newRow("two chapters in the order dropped")
        << QStringList{"正文/第2章.md", "正文/第1章.md"} << QStringList{"第2章.md", "第1章.md"};
}

void TestAssistantPanel::dropOnInput()
{
    QFETCH(QStringList, drops);
    QFETCH(QStringList, chips);

    PanelFixture f;
    f.chats.toggleQuote(); // context off: the row shows only for attachments
    f.panel->show();
    InputArea* input = f.panel->input();
    // Drops go to the edit's viewport, which is the widget that receives drag events for a scroll
    // area.
    for (const QString& rel : drops)
        dragAndDrop(input->edit()->viewport(), f.abs(rel));
    f.panel->syncNow();
    QCOMPARE(input->chipTexts(), chips);
    QCOMPARE(input->chipRow()->isVisible(), !chips.isEmpty());
    // No drag-leave follows a drop, so the drop itself must clear the drag-over highlight.
    QVERIFY(!input->dragOver());
    if (!chips.isEmpty()) {
        // The first chip's cross takes its attachment away.
        QList<PanelButton*> crosses;
        // The context switch is also a PanelButton in this row, so it is skipped and the remaining
        // buttons are chip crosses.
        for (PanelButton* b : input->chipRow()->findChildren<PanelButton*>()) {
            if (b != input->contextSwitch())
                crosses.append(b);
        }
        QTest::mouseClick(crosses.first(), Qt::LeftButton);
        // One cross removes one attachment, even after duplicate drops. For example, two chapters
        // dropped leave one.
        QCOMPARE(f.chats.state().attachments.size(), chips.size() - 1);
    }

    // A drag of anything else is refused.
    QMimeData text;
    text.setText(QStringLiteral("正文/第1章.md"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Accepted is cleared explicitly, so only the target's own handling can set it.
    enter.setAccepted(false);
    // Sent to the box rather than the viewport, so the whole input area has to refuse a plain-text
    // drag.
    QApplication::sendEvent(input->box(), &enter);
    QVERIFY(!enter.isAccepted());
}

void TestAssistantPanel::droppedLinkLeadingOutIsNotSent()
{
    // The explorer lists a link that leads out of the book, so it can be
    // dragged onto the input; what it leads to never goes with a message.
    PanelFixture f;
    writeFixture(f.dir.path() + QStringLiteral("/别处/secret.md"), "书外的秘密 OUTSIDE-5e07");
    // A link under 正文 pointing at the file outside the book.
    QVERIFY(
        QFile::link(f.dir.path() + QStringLiteral("/别处/secret.md"), f.abs(QStringLiteral("正文/秘密.md"))));
    // After the refresh the tree lists the link, so it can be dragged like any chapter.
    QCoro::waitFor(f.bookStore.refresh());
    QVERIFY(findEntry(f.bookStore.state().tree, f.abs(QStringLiteral("正文/秘密.md"))));
    f.server.enqueue(ScriptedResponse::sse({Sse::text("读完了。"), Sse::finish("stop")}));
    f.panel->show();
    InputArea* input = f.panel->input();
    dragAndDrop(input->edit()->viewport(), f.abs(QStringLiteral("正文/秘密.md")));
    dragAndDrop(input->edit()->viewport(), f.abs(QStringLiteral("正文/第1章.md")));
    f.panel->syncNow();
    // Only the chapter becomes a chip; the drop of the link is ignored.
    QCOMPARE(input->chipTexts(), QStringList{QStringLiteral("第1章.md")});

    QTest::mouseClick(input->sendButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.chats.state().streaming, 10000);
    // The sent message's context names only the chapter attachment.
    QCOMPARE(f.chats.messages().first().context, QStringList{QStringLiteral("附件 第1章.md")});
    QCOMPARE(f.server.requests().size(), 1);
    // The marker from the outside file is absent from the single request body.
    QVERIFY(!f.server.requests().first().body.contains("OUTSIDE-5e07"));
}

void TestAssistantPanel::enterSendsShiftEnterBreaks()
{
    PanelFixture f;
    f.server.enqueue(ScriptedResponse::sse({Sse::text("好的。"), Sse::finish("stop")}));
    f.panel->show();
    // Waiting for the window to be exposed lets focus and key handling behave as they would on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    InputArea* input = f.panel->input();
    PromptEdit* edit = input->edit();
    QCOMPARE(edit->placeholderText(),
             QStringLiteral("让 AI 帮你续写、改写、润色… 可从左侧拖入文件 · 输入 \"/\" 查看指令"));
    // An empty input keeps send disabled.
    QVERIFY(!input->sendButton()->isEnabled());
    edit->setFocus();

    // Enter on an empty or blank input sends nothing.
    QTest::keyClicks(edit, QStringLiteral("  "));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(f.chats.messages().isEmpty());

    // The two spaces typed above are still in the edit, so the text becomes "  续写\n第二行".
    typeText(edit, QStringLiteral("续写"));
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    typeText(edit, QStringLiteral("第二行"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("  续写\n第二行"));
    // Every character is counted, including the spaces and the break: 2 + 2 + 1 + 3 = 8.
    QCOMPARE(input->countLabel()->text(), QStringLiteral("8 字"));
    QVERIFY(input->sendButton()->isEnabled());
    // Each Shift+Enter adds a line, and the edit grows until it stops at PromptEdit::maxHeight.
    const int oneRow = edit->height();
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(edit->height() > oneRow);
    QCOMPARE(edit->height(), PromptEdit::maxHeight);
    // Puts back the two-line text, so the extra breaks are not part of the send.
    edit->setPlainText(QStringLiteral("  续写\n第二行"));

    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->toPlainText(), QString());
    // The leading spaces are trimmed from what is sent, while the inner line break is kept.
    QCOMPARE(f.chats.messages().first().text, QStringLiteral("续写\n第二行"));
    f.panel->syncNow();
    // While the reply streams, stop takes the place of send.
    QVERIFY(input->stopButton()->isVisible());
    QVERIFY(!input->sendButton()->isVisible());
    QCOMPARE(input->stopButton()->toolTip(), QStringLiteral("停止生成 Stop"));

    // While the reply runs, Enter sends nothing more.
    typeText(edit, QStringLiteral("再来"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Text typed during the stream stays in the edit, ready for the next send.
    QCOMPARE(edit->toPlainText(), QStringLiteral("再来"));

    QTRY_VERIFY_WITH_TIMEOUT(!f.chats.state().streaming, 10000);
    f.panel->syncNow();
    // Views follow the messages: index 0 is the user bubble and index 1 the reply.
    auto* bubble = viewAt<UserBubble>(f, 0);
    QVERIFY(bubble);
    QCOMPARE(bubble->text(), QStringLiteral("续写\n第二行"));
    auto* reply = viewAt<ReplyCard>(f, 1);
    QVERIFY(reply);
    QCOMPARE(reply->markdown()->plainText(), QStringLiteral("好的。"));
    QVERIFY(input->sendButton()->isVisible());
}

void TestAssistantPanel::attachmentsOnlySendsFixedText()
{
    PanelFixture f;
    f.server.enqueue(ScriptedResponse::sse({Sse::text("读完了。"), Sse::finish("stop")}));
    f.panel->show();
    f.chats.addAttachment(f.abs(QStringLiteral("正文/第1章.md")));
    f.panel->syncNow();
    InputArea* input = f.panel->input();
    // An attachment on its own enables send while the edit is empty.
    QVERIFY(input->sendButton()->isEnabled());
    QTest::mouseClick(input->sendButton(), Qt::LeftButton);
    // The store sends a fixed request in place of the empty prompt, and it clears the attachments
    // when it sends.
    QCOMPARE(f.chats.messages().first().text, QStringLiteral("请先阅读附件文件，等待我的后续指令。"));
    QVERIFY(f.chats.state().attachments.isEmpty());
    // The stream is left to finish before the fixture goes away.
    QTRY_VERIFY_WITH_TIMEOUT(!f.chats.state().streaming, 10000);
}

void TestAssistantPanel::reasoningFirstReply()
{
    PanelFixture f;
    // Two reasoning pieces and no answer text. Because hold is set, the stream does not end after
    // them.
    ScriptedResponse stream = ScriptedResponse::sse({Sse::reasoning("先想"), Sse::reasoning("一想")});
    stream.hold = true; // the answer comes later
    f.server.enqueue(stream);
    f.panel->show();
    // Sends through the store directly. The reply card exists straight away, before any chunk
    // arrives.
    f.chats.send(QStringLiteral("写个开头"));
    f.panel->syncNow();

    // Before anything arrives: only the waiting indicator.
    auto* reply = viewAt<ReplyCard>(f, 1);
    QVERIFY(reply);
    QVERIFY(reply->waiting());
    // The elapsed time starts at 0s.
    QCOMPARE(reply->waiting()->text(), QStringLiteral("思考中… 0s"));
    QVERIFY(!reply->thinking());
    QVERIFY(!reply->markdown());
    QVERIFY(!reply->actions()->isVisible());

    // Reasoning first: an open, live block with the caret.
    QTRY_VERIFY_WITH_TIMEOUT(reply->thinking() && reply->thinking()->shownText().startsWith("先想一想"),
                             10000);
    ThinkingBlock* block = reply->thinking();
    QVERIFY(!reply->waiting());
    QVERIFY(block->isLive());
    QVERIFY(block->isOpen());
    QCOMPARE(block->header()->text(), QStringLiteral("正在思考…"));
    // The two chunks are joined, and a caret follows them while the block is live.
    QCOMPARE(block->shownText(), QStringLiteral("先想一想▍"));

    // The first answer text: the block is no longer live and closes, once.
    const Conversation* s = f.chats.activeSession();
    // Feeds answer text into the streaming reply, which is message 1, just as a chunk would.
    f.chats.applyReplyDelta(s->id, s->messages.at(1).id, false, QStringLiteral("夜色"));
    QTRY_VERIFY(!block->isLive());
    QCOMPARE(block->header()->text(), QStringLiteral("思考过程 Thinking"));
    QVERIFY(!block->isOpen());
    // Once the block is no longer live the caret is gone.
    QCOMPARE(block->shownText(), QStringLiteral("先想一想"));
    QVERIFY(!reply->waiting());
    QCOMPARE(reply->markdown()->plainText(), QStringLiteral("夜色"));
    // The author opens it again; more text does not close it a second time.
    QTest::mouseClick(block->header(), Qt::LeftButton);
    // Opening the block by hand is remembered, so later answer text leaves it open.
    QVERIFY(block->isOpen());
    f.chats.applyReplyDelta(s->id, s->messages.at(1).id, false, QStringLiteral("如墨。"));
    QTRY_COMPARE(reply->markdown()->plainText(), QStringLiteral("夜色如墨。"));
    QVERIFY(block->isOpen());

    // Stopping marks the reply; its actions appear once the send has ended.
    QTest::mouseClick(f.panel->input()->stopButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.chats.state().streaming, 10000);
    f.panel->syncNow();
    // The stopped badge and the actions appear only after the send has ended and the panel has
    // synced.
    QVERIFY(reply->stoppedBadge()->isVisible());
    QVERIFY(reply->actions()->isVisible());
}

// length is the number of 夜 characters in the proposed text. A negative delta shows in
// Theme::stateFailed, zero in inkFaint, and a positive delta in stateDone with a plus sign. A text
// longer than ProposalCard::previewLength is cut, and its preview ends with the total count, for
// example "夜 …共 1000 字".
void TestAssistantPanel::proposalFileBox_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<QString>("deltaText");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("previewEnd");

    QTest::newRow("a long text, words removed")
        << 1000 << qint64(-35) << "-35 字" << Theme::stateFailed << QStringLiteral("夜 …共 1000 字");
    QTest::newRow("no change in words")
        << 600 << qint64(0) << "0 字" << Theme::inkFaint << QStringLiteral("夜夜");
    QTest::newRow("words added") << 12 << qint64(12) << "+12 字" << Theme::stateDone
                                 << QStringLiteral("夜夜");
}

void TestAssistantPanel::proposalFileBox()
{
    QFETCH(int, length);
    QFETCH(qint64, delta);
    QFETCH(QString, deltaText);
    QFETCH(QColor, colour);
    QFETCH(QString, previewEnd);

    PanelFixture f;
    const QString path = f.abs(QStringLiteral("正文/第1章.md"));
    loadConversations(
        f, {conversation(QStringLiteral("s1"), QStringLiteral("改写"),
                         {userMessage(QStringLiteral("u1"), QStringLiteral("改写第一章")),
                          proposalMessage(QStringLiteral("a1"), path, QStringLiteral("正文/第1章.md"),
                                          QString(length, u'夜'), delta, QStringLiteral("pending"))},
                         1000)});
    f.panel->show();
    auto* card = viewAt<ProposalCard>(f, 1);
    QVERIFY(card);
    QCOMPARE(card->nameLabel()->fullText(), QStringLiteral("正文/第1章.md"));
    QCOMPARE(card->deltaLabel()->text(), deltaText);
    QCOMPARE(card->deltaLabel()->palette().color(QPalette::WindowText), colour);
    const QString preview = card->preview()->toPlainText();
    QVERIFY(preview.endsWith(previewEnd));
    // The preview holds min(length, previewLength) characters, so the 600 row passes only if all
    // 600 fit uncut.
    QCOMPARE(preview.count(u'夜'), std::min(length, int(ProposalCard::previewLength)));
    // However long the text, the preview never grows taller than maxPreviewHeight.
    QVERIFY(card->preview()->height() <= ProposalCard::maxPreviewHeight);
}

void TestAssistantPanel::keepAndOpenProposal()
{
    PanelFixture f;
    const QString path = f.abs(QStringLiteral("正文/第1章.md"));
    auto reasoned = proposalMessage(QStringLiteral("a1"), path, QStringLiteral("正文/第1章.md"),
                                    QStringLiteral("新的正文"), 1, QStringLiteral("pending"));
    // A proposal card can also carry reasoning and reply text. Markdown bold is rendered, so the
    // plain text loses its asterisks.
    reasoned.reasoning = QStringLiteral("先读一遍");
    reasoned.text = QStringLiteral("改好了，**请过目**。");
    loadConversations(
        f, {conversation(QStringLiteral("s1"), QStringLiteral("改写"),
                         {userMessage(QStringLiteral("u1"), QStringLiteral("改写")), reasoned}, 1000)});
    f.panel->show();
    auto* card = viewAt<ProposalCard>(f, 1);
    QVERIFY(card);
    QVERIFY(card->thinking());
    QVERIFY(!card->thinking()->isLive());
    QCOMPARE(card->thinking()->header()->text(), QStringLiteral("思考过程 Thinking"));
    QCOMPARE(card->markdown()->plainText(), QStringLiteral("改好了，请过目。"));
    QVERIFY(card->keepButton()->isVisible());
    QVERIFY(card->revertButton()->isVisible());
    QVERIFY(!card->keptBadge()->isVisible());

    // Open makes the proposed file the editor's active document. That happens asynchronously,
    // hence the QTRY.
    QTest::mouseClick(card->openButton(), Qt::LeftButton);
    QTRY_COMPARE(f.bookStore.state().activeDoc, path);

    QTest::mouseClick(card->keepButton(), Qt::LeftButton);
    // Keep changes the status in the store at once, without a sync.
    QCOMPARE(f.chats.messages().at(1).proposal->status, QStringLiteral("kept"));
    f.panel->syncNow();
    QCOMPARE(viewAt<ProposalCard>(f, 1), card); // the same view, updated
    QVERIFY(!card->keepButton()->isVisible());
    QVERIFY(card->keptBadge()->isVisible());
    QVERIFY(!card->revertedBadge()->isVisible());
    // After keeping, the keep button gives way to the kept badge, and open is still offered.
    QVERIFY(card->openButton()->isVisible());
}

void TestAssistantPanel::clicksOnRevert_data()
{
    QTest::addColumn<bool>("handEdit");
    // Nothing edited: no question, however quickly the second click follows.
    QTest::newRow("unedited chapter") << false;
    // Edited by hand: one question, open until answered, the buttons closed meanwhile.
    QTest::newRow("chapter edited by hand") << true;
}

void TestAssistantPanel::clicksOnRevert()
{
    QFETCH(bool, handEdit);
    PanelFixture f;
    const QString path = f.abs(QStringLiteral("正文/第1章.md"));
    // The chapter on disk holds the proposed text, with or without an extra hand edit. That
    // difference decides whether revert asks first.
    writeFixture(path, handEdit ? "新的正文，又改过" : "新的正文");
    loadConversations(
        f, {conversation(QStringLiteral("s1"), QStringLiteral("改写"),
                         {userMessage(QStringLiteral("u1"), QStringLiteral("改写")),
                          proposalMessage(QStringLiteral("a1"), path, QStringLiteral("正文/第1章.md"),
                                          QStringLiteral("新的正文"), 1, QStringLiteral("pending"))},
                         1000)});
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    auto* card = viewAt<ProposalCard>(f, 1);
    QVERIFY(card && card->revertButton()->isVisible());
    QStringList asked;
    // Appends the dialog's title on every store change while a dialog is set. A second question,
    // or a repeated change while the question is open, would show up as an extra entry.
    connect(&f.ui, &UiStore::changed, this, [&] {
        if (const auto& dialog = f.ui.state().dialog)
            asked.append(dialog->title);
    });

    // A double click on the window: both clicks reach the button at once.
    const QPoint at = card->revertButton()->mapTo(f.panel.get(), card->revertButton()->rect().center());
    QTest::mouseDClick(f.panel->windowHandle(), Qt::LeftButton, {}, at);
    if (handEdit) {
        QCOMPARE(asked, QStringList{QStringLiteral("撤销将丢失手动修改")});
        QVERIFY(!card->revertButton()->isEnabled());
        QVERIFY(!card->keepButton()->isEnabled());
        // Answering the question lets the revert go ahead, as the badge check below shows.
        f.ui.resolve(QString());
    }
    QTRY_VERIFY(card->revertedBadge()->isVisible());
    // At most one question is asked, even though two clicks arrived.
    QCOMPARE(asked.size(), handEdit ? 1 : 0);
    QCOMPARE(f.chats.messages().at(1).proposal->status, QStringLiteral("reverted"));
    // Revert writes the proposal's oldText back over the chapter.
    QCOMPARE(readAll(path), QByteArray("第一章的正文。"));
}

void TestAssistantPanel::replyActions()
{
    PanelFixture f;
    loadConversations(f,
                      {conversation(QStringLiteral("s1"), QStringLiteral("对话"),
                                    {userMessage(QStringLiteral("u1"), QStringLiteral("问")),
                                     aiMessage(QStringLiteral("a1"), QStringLiteral("第一句。\n\n第二句。")),
                                     userMessage(QStringLiteral("u2"), QStringLiteral("再问")),
                                     aiMessage(QStringLiteral("a2"), QStringLiteral("答。"))},
                                    1000)});
    f.panel->show();
    auto* reply = viewAt<ReplyCard>(f, 1);
    QVERIFY(reply && reply->actions()->isVisible());
    QVERIFY(!reply->replaceButton()->isEnabled()); // nothing selected in the editor

    QTest::mouseClick(reply->copyButton(), Qt::LeftButton);
    // Copy puts the reply's raw text, paragraph breaks included, on the clipboard.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("第一句。\n\n第二句。"));

    // Insert with the chapter open: without a caret in the editor the reply
    // goes after a blank line.
    f.bookStore.openDoc(f.abs(QStringLiteral("正文/第1章.md")));
    // openDoc loads asynchronously, and insert needs the content to be loaded first.
    QTRY_COMPARE(f.bookStore.state().content, QStringLiteral("第一章的正文。"));
    QTest::mouseClick(reply->insertButton(), Qt::LeftButton);
    // The result is the old content, then "\n\n", then the reply.
    QCOMPARE(f.bookStore.state().content, QStringLiteral("第一章的正文。\n\n第一句。\n\n第二句。"));

    // A selection in the editor enables replace after the next sync.
    f.bookStore.setSelection(QStringLiteral("第一章"));
    f.panel->syncNow();
    QVERIFY(reply->replaceButton()->isEnabled());

    // Discard takes the author's message before the reply with it.
    QTest::mouseClick(reply->discardButton(), Qt::LeftButton);
    // The four messages become two: u1 and a1 go, while u2 and a2 remain.
    QCOMPARE(f.chats.messages().size(), 2);
    f.panel->syncNow();
    QCOMPARE(f.panel->messages()->views().size(), size_t(2));
    QCOMPARE(f.panel->messages()->views().front()->messageId(), QStringLiteral("u2"));
}

void TestAssistantPanel::userBubbleTags()
{
    PanelFixture f;
    loadConversations(
        f,
        {conversation(QStringLiteral("s1"), QStringLiteral("对话"),
                      {userMessage(QStringLiteral("u1"), QStringLiteral("<b>不是</b> **Markdown**"),
                                   {QStringLiteral("当前章节 第1章.md"), QStringLiteral("附件 第2章.md")})},
                      1000)});
    f.panel->show();
    auto* bubble = viewAt<UserBubble>(f, 0);
    QVERIFY(bubble);
    // The text is shown as written, with neither HTML nor Markdown interpreted.
    QCOMPARE(bubble->text(), QStringLiteral("<b>不是</b> **Markdown**"));
    // Each context entry becomes a tag prefixed with 引用 and a space.
    QCOMPARE(bubble->tags(),
             (QStringList{QStringLiteral("引用 当前章节 第1章.md"), QStringLiteral("引用 附件 第2章.md")}));
}

// ago is in milliseconds. 59999 still reads as just now, and minutes are floored, so 3599999 gives
// 59. Two hours plus 5 ms gives 2, and 86400000 gives one day.
void TestAssistantPanel::relativeTimes_data()
{
    QTest::addColumn<qint64>("ago");
    QTest::addColumn<QString>("text");
    QTest::newRow("under a minute") << qint64(59999) << "刚刚 just now";
    QTest::newRow("one minute") << qint64(60000) << "1 分钟前";
    QTest::newRow("just under an hour") << qint64(3599999) << "59 分钟前";
    QTest::newRow("hours") << qint64(2 * 3600000 + 5) << "2 小时前";
    QTest::newRow("a day") << qint64(86400000) << "1 天前";
}

void TestAssistantPanel::relativeTimes()
{
    QFETCH(qint64, ago);
    QFETCH(QString, text);
    // relativeTime takes now first, then the moment, so 1e9 - ago lies ago milliseconds in the
    // past.
    QCOMPARE(relativeTime(1'000'000'000, 1'000'000'000 - ago), text);
}

void TestAssistantPanel::historyRows()
{
    PanelFixture f;
    // A fixed now of ten days in milliseconds. The pop-over's clock is set to it below, so the
    // relative times come out exact.
    const qint64 now = 10LL * 86400000;
    // s1 is three days and 5 ms old, which gives 3 天前. s2 is one hour old, and s3 is 59999 ms old,
    // just under a minute.
    loadConversations(
        f, {conversation(QStringLiteral("s1"), QStringLiteral("很久以前"), {}, now - 3 * 86400000 - 5),
            conversation(QStringLiteral("s2"), QStringLiteral("一小时前"),
                         {userMessage(QStringLiteral("u1"), QStringLiteral("问"))}, now - 3600000),
            conversation(QStringLiteral("s3"), QStringLiteral("刚才"), {}, now - 59999)});
    f.panel->show();
    AssistantHeader* header = f.panel->header();
    QCOMPARE(header->historyButton()->text(), QStringLiteral("3"));
    QCOMPARE(header->newButton()->toolTip(), QStringLiteral("新对话 New Chat"));
    // New chat adds a fourth conversation and makes it active.
    QTest::mouseClick(header->newButton(), Qt::LeftButton);
    QCOMPARE(f.chats.state().sessions.size(), 4);
    f.panel->syncNow();
    QCOMPARE(header->historyButton()->text(), QStringLiteral("4"));
    QVERIFY(f.panel->messages()->views().empty()); // the new conversation is empty and active
    QCOMPARE(header->historyButton()->toolTip(), QStringLiteral("历史会话 Chat History"));
    QTest::mouseClick(header->historyButton(), Qt::LeftButton);
    HistoryPopover* history = header->history();
    QVERIFY(history && history->isOpen());
    QVERIFY(header->historyButton()->isHighlighted());
    QCOMPARE(history->width(), HistoryPopover::popoverWidth);
    // The new conversation's updatedAt is the real current time, later than the fixed now, and it
    // still reads as just now. rebuild makes the rows use the new clock.
    history->setClock([now] { return now; });
    history->rebuild();

    const auto rows = shownRows(history, QStringLiteral("historyRow"));
    // The rows come in this order: s1, s2, s3, then the new conversation.
    QCOMPARE(rows.size(), 4);
    QStringList lines;
    for (QWidget* row : rows)
        lines.append(row->accessibleName() + u'|' + row->accessibleDescription());
    QCOMPARE(lines, (QStringList{QStringLiteral("很久以前|3 天前 · 0 条"),
                                 QStringLiteral("一小时前|1 小时前 · 1 条"),
                                 QStringLiteral("刚才|刚刚 just now · 0 条"),
                                 QStringLiteral("新对话 New Chat|刚刚 just now · 0 条")}));
    // Switching from a row closes the list.
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(20, 10));
    // Clicking the body of a row switches to that conversation and closes the list.
    QCOMPARE(f.chats.state().activeSessionId, QStringLiteral("s1"));
    QVERIFY(!history->isOpen());
    QVERIFY(!header->historyButton()->isHighlighted());

    // A press outside closes it; the history button toggles it.
    QTest::mouseClick(header->historyButton(), Qt::LeftButton);
    QVERIFY(history->isOpen());
    QTest::mouseClick(header->historyButton(), Qt::LeftButton);
    QVERIFY(!history->isOpen());
    QTest::mouseClick(header->historyButton(), Qt::LeftButton);
    QVERIFY(history->isOpen());
    // A bare press on another widget in the panel closes the list; no release is needed.
    QTest::mousePress(f.panel->input()->edit()->viewport(), Qt::LeftButton);
    QVERIFY(!history->isOpen());
}

void TestAssistantPanel::historyDelete_data()
{
    QTest::addColumn<int>("count");
    // With a single conversation the delete button stays hidden, even under the mouse.
    QTest::newRow("one conversation: nothing to delete") << 1;
    QTest::newRow("two: deleting the active one activates the other") << 2;
}

void TestAssistantPanel::historyDelete()
{
    QFETCH(int, count);
    PanelFixture f;
    QList<Conversation> sessions;
    for (int i = 1; i <= count; ++i)
        sessions.append(
            conversation(QStringLiteral("s%1").arg(i), QStringLiteral("对话%1").arg(i), {}, 1000 * i));
    loadConversations(f, sessions);
    f.panel->show();
    QTest::mouseClick(f.panel->header()->historyButton(), Qt::LeftButton);
    HistoryPopover* history = f.panel->header()->history();
    const auto rows = shownRows(history, QStringLiteral("historyRow"));
    QCOMPARE(rows.size(), count);
    QWidget* active = rows.last(); // the last conversation is active after loading
    // An enter event stands in for hovering, after which the delete button's visibility is
    // checked.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(active, &enter);
    auto buttons = active->findChildren<PanelButton*>();
    // The row holds exactly one PanelButton, the delete button.
    QCOMPARE(buttons.size(), 1);
    PanelButton* remove = buttons.first();
    QCOMPARE(remove->isVisible(), count > 1);
    if (count == 1)
        return;
    QCOMPARE(remove->toolTip(), QStringLiteral("删除会话 Delete"));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(f.chats.state().sessions.size(), 1);
    // Deleting the active s2 makes s1, the one left, active.
    QCOMPARE(f.chats.state().activeSessionId, QStringLiteral("s1"));
    f.panel->syncNow();
    QCOMPARE(f.panel->header()->historyButton()->text(), QStringLiteral("1"));
}

// enabled lists model refs in the order they are turned on. The switcher groups them under
// provider headings and orders both the groups and the rows by the catalogue, not by the order
// they were enabled.
void TestAssistantPanel::switcher_data()
{
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("no enabled models") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("groups in catalogue order")
        << QStringList{"qwen/qwen-plus", "deepseek/deepseek-reasoner", "deepseek/deepseek-chat"}
        << QStringList{"深度求索", "通义千问"}
        << QStringList{"deepseek/deepseek-chat", "deepseek/deepseek-reasoner", "qwen/qwen-plus"};
}

void TestAssistantPanel::switcher()
{
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, rows);

    PanelFixture f;
    // Every model the stored settings have enabled is turned off, then each ref in the row is
    // turned on.
    for (const QString& ref : f.settings.state().enabledModels)
        f.settings.toggleModel(ref, false);
    for (const QString& ref : enabled)
        f.settings.toggleModel(ref, true);
    // The last enabled ref becomes the default. With none enabled, glm/glm-4-air is set as the
    // default and then disabled, leaving a default that is not in the enabled list.
    f.settings.setDefaultModel(enabled.isEmpty() ? QStringLiteral("glm/glm-4-air") : enabled.last());
    if (enabled.isEmpty())
        f.settings.toggleModel(QStringLiteral("glm/glm-4-air"), false); // default kept, nothing enabled
    f.panel->show();
    f.panel->syncNow();
    const QString defaultName = modelDisplayName(f.settings.state().defaultModel);
    // The header shows the display name of the default model.
    QCOMPARE(f.panel->header()->modelName(), defaultName);

    InputArea* input = f.panel->input();
    QCOMPARE(input->modelButton()->text(), defaultName);
    QTest::mouseClick(input->modelButton(), Qt::LeftButton);
    ModelSwitcher* switcher = input->switcher();
    QVERIFY(switcher && switcher->isOpen());
    QCOMPARE(switcher->width(), ModelSwitcher::popoverWidth);
    // It opens above its button.
    QVERIFY(switcher->geometry().bottom() < input->modelButton()->mapTo(f.panel.get(), QPoint(0, 0)).y());

    // Headings and rows are found by object name, and only the ones not explicitly hidden are
    // counted.
    QStringList shownGroups;
    for (QWidget* l : shownRows(switcher, QStringLiteral("groupHeading")))
        shownGroups.append(static_cast<QLabel*>(l)->text());
    QCOMPARE(shownGroups, groups);
    const auto rowWidgets = shownRows(switcher, QStringLiteral("modelRow"));
    QStringList shownRows;
    // Each model row's tooltip is its model ref.
    for (QWidget* r : rowWidgets)
        shownRows.append(r->toolTip());
    QCOMPARE(shownRows, rows);
    QCOMPARE(switcher->findChild<QLabel*>(QStringLiteral("emptyText")) != nullptr, enabled.isEmpty());
    // Collects the text of every label that is not explicitly hidden, so the check does not depend
    // on the pop-over having been exposed.
    const QStringList texts = [&] {
        QStringList out;
        for (QLabel* l : switcher->findChildren<QLabel*>()) {
            if (!l->testAttribute(Qt::WA_WState_ExplicitShowHide) || !l->isHidden())
                out.append(l->text());
        }
        return out;
    }();
    QVERIFY(texts.contains(QStringLiteral("选择模型 MODEL")));
    QVERIFY(texts.contains(QStringLiteral("在设置 Settings 中配置 API Key 与启用模型")));
    if (enabled.isEmpty()) {
        QVERIFY(texts.contains(QStringLiteral("暂无已启用模型，请先在设置中配置 API Key 并勾选模型")));
        return;
    }
    // A row makes its model the default and closes the switcher.
    QTest::mouseClick(rowWidgets.first(), Qt::LeftButton);
    QCOMPARE(f.settings.state().defaultModel, rows.first());
    QVERIFY(!switcher->isOpen());
    f.panel->syncNow();
    QCOMPARE(input->modelButton()->text(), modelDisplayName(rows.first()));
}

void TestAssistantPanel::longConversationOpensLazily()
{
    PanelFixture f;
    QList<ChatMessage> many;
    // 1000 messages alternating from u0: user messages at even indices, AI messages at odd ones,
    // ending with a999.
    for (int i = 0; i < 1000; ++i) {
        many.append(i % 2 ? aiMessage(QStringLiteral("a%1").arg(i), QStringLiteral("答 **%1**").arg(i))
                          : userMessage(QStringLiteral("u%1").arg(i), QStringLiteral("问 %1").arg(i)));
    }
    loadConversations(f, {conversation(QStringLiteral("long"), QStringLiteral("长对话"), many, 1000),
                          conversation(QStringLiteral("short"), QStringLiteral("短"), {}, 2000)});
    f.panel->show();
    // Loading left the last conversation, short, active; switching to long builds its views.
    f.chats.switchSession(QStringLiteral("long"));
    f.panel->syncNow();
    MessageList* list = f.panel->messages();
    // Only the newest MessageList::batch messages get views, ending at a999.
    QCOMPARE(list->views().size(), size_t(MessageList::batch));
    QCOMPARE(list->views().back()->messageId(), QStringLiteral("a999"));
    // It shows the end of the conversation.
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    QTRY_COMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());

    // Scrolling to the top adds the older messages above, a batch at a time.
    list->verticalScrollBar()->setValue(0);
    // Moving to the top loads one more batch above at once, so the front becomes u(1000 - 2 *
    // batch).
    QCOMPARE(list->views().size(), size_t(2 * MessageList::batch));
    QCOMPARE(list->views().front()->messageId(), QStringLiteral("u%1").arg(1000 - 2 * MessageList::batch));
    // The scroll value moves off 0 because the reader's place is kept while content is added above
    // it.
    QTRY_VERIFY(list->verticalScrollBar()->value() > 0); // the view stays where it was
}

void TestAssistantPanel::longReplyOpensAtItsEnd()
{
    PanelFixture f;
    // 120 sections, each with a heading, bold text and a code block, followed by a closing line.
    QString text;
    for (int i = 1; i <= 120; ++i)
        text += QStringLiteral("### 第%1节\n\n林夜在雨里站了很久，**苏白**没有来。\n\n```\nwait(%1)\n```\n\n")
                    .arg(i);
    text += QStringLiteral("全文完。");
    loadConversations(f, {conversation(QStringLiteral("s1"), QStringLiteral("长回复"),
                                       {userMessage(QStringLiteral("u1"), QStringLiteral("写吧")),
                                        aiMessage(QStringLiteral("a1"), text)},
                                       1000)});
    // The reply's view exists right after loading, before the panel is shown.
    auto* reply = viewAt<ReplyCard>(f, 1);
    QVERIFY(reply && reply->markdown());
    // Opening it renders none of its finished blocks up front.
    QVERIFY(reply->markdown()->pendingPages() > 10);
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    // The end is on screen and stays there while the rest fills in above it.
    QTRY_COMPARE(reply->markdown()->pendingPages(), 0);
    MessageList* list = f.panel->messages();
    // The list sits at its maximum once all pages are done.
    QTRY_COMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    QVERIFY(reply->markdown()->plainText().contains(QStringLiteral("第120节")));
    // The closing line is present after page-by-page rendering.
    QVERIFY(reply->markdown()->plainText().endsWith(QStringLiteral("全文完。")));
}

void TestAssistantPanel::streamingFollowsTheEnd()
{
    PanelFixture f;
    // Ten long replies, so the list already scrolls before the new exchange arrives.
    QList<ChatMessage> earlier;
    for (int i = 0; i < 10; ++i)
        earlier.append(
            aiMessage(QStringLiteral("a%1").arg(i), QString(QStringLiteral("很长的一段话。")).repeated(20)));
    loadConversations(f, {conversation(QStringLiteral("s1"), QStringLiteral("对话"), earlier, 1000)});
    f.server.enqueue(ScriptedResponse::sse(
        {Sse::text("第一段。\n\n"), Sse::text("第二段，"), Sse::text("写完了。"), Sse::finish("stop")}));
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    MessageList* list = f.panel->messages();
    f.chats.send(QStringLiteral("继续"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.chats.state().streaming, 10000);
    f.panel->syncNow();
    auto* reply = qobject_cast<ReplyCard*>(list->views().back());
    QVERIFY(reply && reply->markdown());
    // The paragraph break between the first two pieces shows as a single newline in plain text.
    // The last two pieces join within one paragraph.
    QCOMPARE(reply->markdown()->plainText(), QStringLiteral("第一段。\n第二段，写完了。"));
    // The list followed the stream, so it ends at its maximum.
    QTRY_COMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    // A maximum above zero means the list really scrolls, which gives the previous check its
    // meaning.
    QVERIFY(list->verticalScrollBar()->maximum() > 0);
}

// A long session keeps views for the newest messages only while the author
// follows the end; the older ones come back when the author scrolls up.
void TestAssistantPanel::viewsAboveTheWindowAreReleased()
{
    PanelFixture f;
    loadConversations(f, {conversation(QStringLiteral("s1"), QStringLiteral("对话"),
                                       {userMessage(QStringLiteral("u0"), QStringLiteral("开头"))}, 1000)});
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    MessageList* list = f.panel->messages();
    // batch exchanges add 2 * batch messages after the opening one, which is more messages than
    // one batch of views.
    const int exchanges = MessageList::batch;
    for (int i = 0; i < exchanges; ++i) {
        // One long reply is queued before each send, and the loop waits for it to finish before
        // the next one.
        f.server.enqueue(ScriptedResponse::sse(
            {Sse::text(QString(QStringLiteral("第%1段回复。").arg(i)).repeated(30).toStdString()),
             Sse::finish("stop")}));
        f.chats.send(QStringLiteral("问题 %1").arg(i));
        QTRY_VERIFY_WITH_TIMEOUT(!f.chats.state().streaming, 10000);
        f.panel->syncNow();
    }
    const qsizetype total = f.chats.activeSession()->messages.size();
    // The opening message plus a question and a reply for each exchange.
    QCOMPARE(total, 1 + 2 * exchanges);
    QTRY_COMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    // While following the end, the list holds only batch views, the newest ones, and the last
    // matches the last message.
    QCOMPARE(list->views().size(), size_t(MessageList::batch));
    QCOMPARE(list->views().back()->messageId(), f.chats.activeSession()->messages.back().id);

    // Scrolled to the top, the released views are made again.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Each retry sets the scroll to the top again, loading one more batch each time, until
            // u0 has a view.
            list->verticalScrollBar()->setValue(0);
            return list->views().front()->messageId() == QStringLiteral("u0");
        }(),
        10000);
    // At the top, every message has a view again.
    QCOMPARE(list->views().size(), size_t(total));
}

void TestAssistantPanel::deeplyNestedReplyOpens()
{
    // A model caught in a loop wrote a quotation nested thirty thousand
    // levels deep; the book's conversation still opens and shows it.
    PanelFixture f;
    // 30000 quote markers followed by a single word.
    const QString reply = QStringLiteral("> ").repeated(30000) + QStringLiteral("尽头");
    loadConversations(f, {conversation(QStringLiteral("s1"), QStringLiteral("循环"),
                                       {userMessage(QStringLiteral("u1"), QStringLiteral("写吧")),
                                        aiMessage(QStringLiteral("a1"), reply)},
                                       1000)});
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    auto* card = viewAt<ReplyCard>(f, 1);
    QVERIFY(card && card->markdown());
    // The quote markers are markup, so only the word remains in the plain text.
    QCOMPARE(card->markdown()->plainText(), QStringLiteral("尽头"));
}

void TestAssistantPanel::popoverRowsTakeClicksWhileAReplyStreams_data()
{
    QTest::addColumn<bool>("history");
    QTest::newRow("a conversation in the history list") << true;
    QTest::newRow("a model in the switcher") << false;
}

void TestAssistantPanel::popoverRowsTakeClicksWhileAReplyStreams()
{
    QFETCH(bool, history);
    PanelFixture f;
    loadConversations(f, {conversation(QStringLiteral("s1"), QStringLiteral("旧对话"), {}, 1000),
                          conversation(QStringLiteral("s2"), QStringLiteral("当前"), {}, 2000)});
    // A second model is enabled, so the switcher offers a row other than the default.
    f.settings.toggleModel(QStringLiteral("deepseek/deepseek-reasoner"), true);
    // A reply that keeps coming, a piece every few milliseconds.
    QList<QByteArray> pieces;
    // 400 pieces at pauseMs intervals of 25 ms take about ten seconds, and hold keeps the stream
    // going beyond that. The reply is therefore still streaming throughout the clicks.
    for (int i = 0; i < 400; ++i)
        pieces.append(Sse::text("夜"));
    ScriptedResponse stream = ScriptedResponse::sse(pieces);
    stream.pauseMs = 25;
    stream.hold = true;
    f.server.enqueue(stream);
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    f.chats.send(QStringLiteral("写吧"));
    f.panel->syncNow();
    auto* reply = viewAt<ReplyCard>(f, 1);
    QVERIFY(reply);
    // Waits for the first text so that the clicks happen mid-stream.
    QTRY_VERIFY_WITH_TIMEOUT(reply->markdown() && !reply->markdown()->plainText().isEmpty(), 10000);

    QWidget* row = nullptr;
    if (history) {
        QTest::mouseClick(f.panel->header()->historyButton(), Qt::LeftButton);
        // value(0) gives null when no row is shown, which the next check catches. The first row is
        // the older conversation, s1.
        row = shownRows(f.panel->header()->history(), QStringLiteral("historyRow")).value(0);
        QVERIFY(row && row->accessibleName() == QStringLiteral("旧对话"));
    } else {
        QTest::mouseClick(f.panel->input()->modelButton(), Qt::LeftButton);
        for (QWidget* r : shownRows(f.panel->input()->switcher(), QStringLiteral("modelRow"))) {
            if (r->toolTip() == QStringLiteral("deepseek/deepseek-reasoner"))
                row = r;
        }
        QVERIFY(row);
    }
    // The press and the release come through the window, as the mouse's
    // do; between them the reply goes on and the panel shows it.
    QWindow* window = f.panel->windowHandle();
    // A point 30 pixels into the row and halfway down it, mapped to panel coordinates for the
    // window.
    const QPoint at = row->mapTo(f.panel.get(), QPoint(30, row->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    // Between the press and the release the reply has to grow, so the panel keeps updating while
    // the button is held.
    const qsizetype shown = reply->markdown()->plainText().size();
    QTRY_VERIFY(reply->markdown()->plainText().size() > shown);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    // The click took effect while the reply was still streaming.
    QVERIFY(f.chats.state().streaming);
    if (history) {
        QCOMPARE(f.chats.state().activeSessionId, QStringLiteral("s1"));
        QVERIFY(!f.panel->header()->history()->isOpen());
    } else {
        QCOMPARE(f.settings.state().defaultModel, QStringLiteral("deepseek/deepseek-reasoner"));
        QVERIFY(!f.panel->input()->switcher()->isOpen());
    }
}

void TestAssistantPanel::shortConversationShowsEveryMessage()
{
    // Thirty short messages fit without a scroll bar, so no scrolling up
    // can ask for the older ones: the list shows them all by itself.
    PanelFixture f;
    QList<ChatMessage> messages;
    for (int i = 0; i < 30; ++i)
        messages.append(userMessage(QStringLiteral("u%1").arg(i), QString::number(i)));
    loadConversations(f, {conversation(QStringLiteral("s1"), QStringLiteral("短句"), messages, 1000)});
    // 1600 pixels tall, enough room for thirty short bubbles.
    f.panel->resize(320, 1600);
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    MessageList* list = f.panel->messages();
    // Views grow past the first batch until all thirty exist.
    QTRY_COMPARE(list->views().size(), size_t(30));
    QCOMPARE(list->views().front()->messageId(), QStringLiteral("u0"));
    // A maximum of zero means there is no scroll bar to use.
    QCOMPARE(list->verticalScrollBar()->maximum(), 0);
}

void TestAssistantPanel::copiedBookShowsItsOwnConversation()
{
    // A copy of the book made early has the same conversation with only its
    // first two messages. Each book opens its conversation at its end, with
    // the newest messages shown, whatever the other showed.
    PanelFixture f;
    QList<ChatMessage> messages;
    // Each message is long, so thirty of them need scrolling and only the newest batch shows at
    // first.
    for (int i = 0; i < 30; ++i)
        messages.append(
            userMessage(QStringLiteral("u%1").arg(i),
                        QStringLiteral("第%1句，").arg(i) + QStringLiteral("很长的话。").repeated(40)));
    const QString copy = f.dir.path() + QStringLiteral("/长夜副本");
    // The copy is a second book next to the first. Its chats file holds only the first two
    // messages of the same conversation id, s1.
    writeFixture(copy + QStringLiteral("/正文/第1章.md"), "第一章的正文。");
    writeFixture(
        copy + QStringLiteral("/.zentora/chats.json"),
        serializeChats({conversation(QStringLiteral("s1"), QStringLiteral("对话"), messages.mid(0, 2), 1000)})
            .toUtf8());
    loadConversations(f, {conversation(QStringLiteral("s1"), QStringLiteral("对话"), messages, 1000)});
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    MessageList* list = f.panel->messages();
    const auto shownIds = [list] {
        QStringList ids;
        for (MessageView* v : list->views())
            ids.append(v->messageId());
        return ids;
    };
    QStringList newest;
    // The ids of the newest batch, from u(30 - batch) through u29.
    for (int i = 30 - MessageList::batch; i < 30; ++i)
        newest.append(QStringLiteral("u%1").arg(i));
    QTRY_COMPARE(shownIds(), newest);

    // Switching books loads the workspace, then that book's chats, then syncs the panel.
    const auto open = [&f](const QString& book) {
        QVERIFY(waitResult(f.bookStore.loadWorkspace(book)).ok());
        f.chats.loadBook(book);
        f.panel->syncNow();
    };
    open(copy);
    // The copy shows its own two messages, even though it shares the conversation id with what was
    // on screen.
    QTRY_COMPARE(shownIds(), (QStringList{QStringLiteral("u0"), QStringLiteral("u1")}));
    open(f.book);
    QTRY_COMPARE(shownIds(), newest);
    // Back in the first book, the list is at its end again.
    QTRY_COMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
}

// QTEST_MAIN creates the QApplication that the widgets need and runs the test slots.
QTEST_MAIN(TestAssistantPanel)
#include "tst_assistantpanel.moc"
