/*
 * Tests DialogPresenter, which puts UiStore's dialog requests on a DialogView and sends the
 * answers back. ask and confirm return QCoro tasks, and record awaits each task and stores the
 * result in an Outcome, so a test can check later whether the asker was answered and with what.
 * init builds one window that parents the store, the view and the presenter, and cleanup frees all
 * of them by deleting that window. The tests check that an answer on screen reaches the shown
 * request, that a newer request cancels the older one, and that a request resolved outside the
 * view leaves the screen while a resolve with an old id does nothing.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QCoro/QCoroTask>

#include <optional>

#include "ui/frame/dialogpresenter.h"
#include "ui/frame/dialogview.h"
#include "workspace/uistore.h"

namespace {

// The answer an asker got, once it got one.
template <typename T> struct Outcome
{
    // Separates "not answered yet" from an answer that equals the default value, such as false or
    // an empty optional.
    bool done = false;
    T value{};
};

// The coroutine runs until it reaches the co_await and finishes when the task answers. out is held
// by reference, so it must outlive that answer.
template <typename T> QCoro::Task<> record(QCoro::Task<T> task, Outcome<T>& out)
{
    out.value = co_await std::move(task);
    out.done = true;
}

QString shownTitle(const DialogView& view)
{
    // Labels with empty text are skipped. If every label is empty, an empty string comes back.
    for (QLabel* label : view.box()->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            return label->text(); // the title comes first
    }
    return {};
}

} // namespace

// The interface store's dialog on screen: the view always shows the request the
// answer goes to.
class TestDialogPresenter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void answersGoToTheShownRequest();
    void newerRequestReplacesTheShownOne_data();
    void newerRequestReplacesTheShownOne();
    void requestAnsweredElsewhereLeavesTheScreen();

private:
    QWidget* m_window = nullptr;
    DialogView* m_view = nullptr;
    UiStore* m_ui = nullptr;
};

void TestDialogPresenter::init()
{
    m_window = new QWidget;
    m_window->resize(800, 600);
    m_ui = new UiStore(m_window);
    m_view = new DialogView(m_window);
    // Not kept in a member: the window parents the presenter, so it lives until cleanup.
    new DialogPresenter(*m_ui, *m_view, m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Makes the window active, so key clicks and focus go to the view's widgets.
    QApplication::setActiveWindow(m_window);
}

void TestDialogPresenter::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestDialogPresenter::answersGoToTheShownRequest()
{
    Outcome<std::optional<QString>> name;
    // The third field of the request shows in the text field, preselected, as checked below.
    record(m_ui->ask({QStringLiteral("新建章节 New Chapter"), {}, QStringLiteral("第一章"), {}, {}}), name);
    QVERIFY(m_view->isOpen());
    QCOMPARE(shownTitle(*m_view), QStringLiteral("新建章节 New Chapter"));
    QTRY_COMPARE(m_view->field()->selectedText(), QStringLiteral("第一章"));
    // Typing replaces the selected 第一章, so the answer is just "Prologue".
    QTest::keyClicks(m_view->field(), QStringLiteral("Prologue"));
    QTest::keyClick(m_view->field(), Qt::Key_Return);
    QTRY_VERIFY(name.done);
    QCOMPARE(name.value, std::optional<QString>(QStringLiteral("Prologue")));
    QVERIFY(!m_view->isVisible());
    // Once answered, the store no longer holds a dialog.
    QVERIFY(!m_ui->state().dialog);
}

void TestDialogPresenter::newerRequestReplacesTheShownOne_data()
{
    QTest::addColumn<bool>("firstIsPrompt");
    QTest::newRow("a prompt, then a confirm") << true;
    QTest::newRow("a confirm, then a confirm") << false;
}

void TestDialogPresenter::newerRequestReplacesTheShownOne()
{
    QFETCH(bool, firstIsPrompt);
    Outcome<std::optional<QString>> name;
    Outcome<bool> first;
    if (firstIsPrompt)
        record(m_ui->ask({QStringLiteral("新建章节 New Chapter"), {}, QStringLiteral("第一章"), {}, {}}),
               name);
    else
        record(m_ui->confirm({QStringLiteral("关闭 Close"), {}, {}, false}), first);
    QVERIFY(m_view->isOpen());

    // A second question arrives while the first is on screen.
    Outcome<bool> erase;
    // The second field is the message, and a fourth field of true gives the OK button the danger
    // variant checked below.
    record(m_ui->confirm({QStringLiteral("永久删除 Delete Forever"), QStringLiteral("无法恢复。"), {}, true}),
           erase);

    // The earlier asker is told "cancelled"; the view shows the newer request.
    QTRY_VERIFY(firstIsPrompt ? name.done : first.done);
    // Both outcomes are checked in both rows. The one that was never asked keeps its default,
    // which matches a cancelled answer.
    QCOMPARE(name.value, std::optional<QString>());
    QCOMPARE(first.value, false);
    QVERIFY(m_view->isOpen());
    QCOMPARE(shownTitle(*m_view), QStringLiteral("永久删除 Delete Forever"));
    // A confirm shows no text field.
    QVERIFY(!m_view->field()->isVisible());
    QCOMPARE(m_view->okButton()->property("variant").toString(), QStringLiteral("danger"));

    // Enter, meant for the prompt the author was typing into, confirms nothing.
    QWidget* focused = QApplication::focusWidget();
    // Falls back to the view when nothing has focus, so the key is always sent somewhere.
    QTest::keyClick(focused ? focused : m_view, Qt::Key_Return);
    // Lets any queued handling run, so a stray answer would show up before the checks.
    QCoreApplication::processEvents();
    QVERIFY(!erase.done);
    // The delete request is still pending in the store.
    QVERIFY(m_ui->state().dialog);

    // Answered on screen, the answer reaches the request shown.
    QTest::mouseClick(m_view->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(erase.done);
    QCOMPARE(erase.value, false);
    QVERIFY(!m_view->isVisible());
}

void TestDialogPresenter::requestAnsweredElsewhereLeavesTheScreen()
{
    Outcome<bool> asked;
    record(m_ui->confirm({QStringLiteral("确认 Confirm"), {}, {}, false}), asked);
    QVERIFY(m_view->isVisible());
    // Resolving with an empty string from outside the view counts as a yes for a confirm.
    m_ui->resolve(QString());
    QTRY_VERIFY(asked.done);
    QVERIFY(asked.value);
    QVERIFY(!m_view->isVisible());
    QVERIFY(!m_view->isOpen());

    // An answer for a request that is gone answers nothing newer.
    Outcome<bool> next;
    record(m_ui->confirm({QStringLiteral("下一个 Next"), {}, {}, true}), next);
    // The id of the request now shown. One less than it names an older request.
    const quint64 shown = m_ui->state().dialogId;
    // The id does not match the shown request, so neither the request nor the view changes.
    m_ui->resolve(shown - 1, QString());
    QCoreApplication::processEvents();
    QVERIFY(!next.done);
    QCOMPARE(shownTitle(*m_view), QStringLiteral("下一个 Next"));
}

QTEST_MAIN(TestDialogPresenter)
#include "tst_dialogpresenter.moc"
