/*
 * Tests DialogView on its own, with no store or presenter. open takes a DialogRequest and a
 * callback that receives an optional string, where an empty optional means cancelled. The fixture
 * counts callback calls and keeps the last answer, so each test can check that the callback ran
 * exactly once and what it got. The tests cover prompt answers by key, button and backdrop, the
 * preselected default value, OK disabled while the field is blank, confirms that ignore keys, a
 * second open cancelling the first, and the box width following the window.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

#include "ui/frame/dialogview.h"

class TestDialogView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void promptAnswers_data();
    void promptAnswers();
    void defaultValueSelectedThenReplaced();
    void okDisabledWhileBlank();
    void confirmIgnoresKeys();
    void confirmButtonsAndBackdrop_data();
    void confirmButtonsAndBackdrop();
    void secondRequestCancelsFirst();
    void boxWidth();

private:
    void openPrompt(const QString& defaultValue = QString());
    QWidget* m_window = nullptr;
    DialogView* m_view = nullptr;
    // Reset in init, so each data row starts with no calls and no answer.
    int m_calls = 0;
    std::optional<QString> m_answer;
};

void TestDialogView::init()
{
    m_window = new QWidget;
    m_window->resize(800, 600);
    m_view = new DialogView(m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_calls = 0;
    m_answer.reset();
}

void TestDialogView::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestDialogView::openPrompt(const QString& defaultValue)
{
    DialogRequest request;
    // Set to Prompt explicitly. The confirm tests leave kind at its default and get a dialog
    // without a text field.
    request.kind = DialogRequest::Kind::Prompt;
    request.title = QStringLiteral("新建章节 New Chapter");
    request.defaultValue = defaultValue;
    request.placeholder = QStringLiteral("章节名 Chapter name");
    m_view->open(request, [this](std::optional<QString> answer) {
        ++m_calls;
        m_answer = answer;
    });
}

void TestDialogView::promptAnswers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("action");
    QTest::addColumn<std::optional<QString>>("expected");

    // Leading and trailing spaces are trimmed before the answer is passed on.
    QTest::newRow("enter trims") << QStringLiteral("  Prologue ") << QStringLiteral("enter")
                                 << std::optional<QString>(QStringLiteral("Prologue"));
    QTest::newRow("ok button") << QStringLiteral("x") << QStringLiteral("ok")
                               << std::optional<QString>(QStringLiteral("x"));
    // Enter on a field of spaces only gives no answer, yet the callback still runs once.
    QTest::newRow("enter on spaces only")
        << QStringLiteral("   ") << QStringLiteral("enter") << std::optional<QString>();
    QTest::newRow("escape") << QStringLiteral("x") << QStringLiteral("escape") << std::optional<QString>();
    QTest::newRow("cancel button") << QStringLiteral("x") << QStringLiteral("cancel")
                                   << std::optional<QString>();
    QTest::newRow("backdrop") << QStringLiteral("x") << QStringLiteral("backdrop")
                              << std::optional<QString>();
}

void TestDialogView::promptAnswers()
{
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(std::optional<QString>, expected);

    openPrompt();
    QVERIFY(m_view->isVisible());
    // The view covers the whole window, and that area is the backdrop around the box.
    QCOMPARE(m_view->geometry(), m_window->rect());
    QTest::keyClicks(m_view->field(), typed);
    QTest::keyClick(m_view->field(), Qt::Key_Tab); // the focus stays in the dialog
    QCOMPARE(QApplication::focusWidget(), m_view->field());
    if (action == QLatin1String("enter"))
        QTest::keyClick(m_view->field(), Qt::Key_Return);
    else if (action == QLatin1String("escape"))
        QTest::keyClick(m_view->field(), Qt::Key_Escape);
    else if (action == QLatin1String("ok"))
        QTest::mouseClick(m_view->okButton(), Qt::LeftButton);
    else if (action == QLatin1String("cancel"))
        QTest::mouseClick(m_view->cancelButton(), Qt::LeftButton);
    else
        QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(m_calls, 1);
    QCOMPARE(m_answer, expected);
    QVERIFY(!m_view->isVisible());
    // After answering, the view is both hidden and no longer open.
    QVERIFY(!m_view->isOpen());
}

void TestDialogView::defaultValueSelectedThenReplaced()
{
    openPrompt(QStringLiteral("第一章"));
    QCOMPARE(m_view->field()->text(), QStringLiteral("第一章"));
    // The selection is applied a little after open, so the test waits for it.
    QTRY_COMPARE(m_view->field()->selectedText(), QStringLiteral("第一章"));
    QTest::keyClicks(m_view->field(), QStringLiteral("x"));
    QCOMPARE(m_view->field()->text(), QStringLiteral("x"));
}

void TestDialogView::okDisabledWhileBlank()
{
    openPrompt();
    // A field of only spaces counts as blank, just like an empty one.
    QVERIFY(!m_view->okButton()->isEnabled());
    QTest::keyClicks(m_view->field(), QStringLiteral("  "));
    QVERIFY(!m_view->okButton()->isEnabled());
    QTest::keyClicks(m_view->field(), QStringLiteral("a"));
    QVERIFY(m_view->okButton()->isEnabled());
    // Clicking the disabled button does nothing.
    m_view->field()->clear();
    QTest::mouseClick(m_view->okButton(), Qt::LeftButton);
    QCOMPARE(m_calls, 0);
}

void TestDialogView::confirmIgnoresKeys()
{
    DialogRequest request;
    request.title = QStringLiteral("删除 Delete");
    request.message = QStringLiteral("第一行\n第二行");
    request.danger = true;
    m_view->open(request, [this](std::optional<QString> a) {
        ++m_calls;
        m_answer = a;
    });
    QVERIFY(!m_view->field()->isVisible());
    // With no okText set, the OK button shows its default label.
    QCOMPARE(m_view->okButton()->text(), QStringLiteral("确定 OK"));
    QCOMPARE(m_view->okButton()->property("variant").toString(), QStringLiteral("danger"));
    // Return, Enter, Escape and Space all leave a confirm open, so only a click can answer it.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space})
        QTest::keyClick(m_view, key);
    QCOMPARE(m_calls, 0);
    QVERIFY(m_view->isOpen());
}

void TestDialogView::confirmButtonsAndBackdrop_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("ok") << QStringLiteral("ok") << true;
    QTest::newRow("cancel") << QStringLiteral("cancel") << false;
    QTest::newRow("backdrop") << QStringLiteral("backdrop") << false;
    // A click inside the box, away from its buttons, neither answers nor closes.
    QTest::newRow("inside the box") << QStringLiteral("box") << false;
}

void TestDialogView::confirmButtonsAndBackdrop()
{
    QFETCH(QString, action);
    QFETCH(bool, confirmed);
    DialogRequest request;
    request.title = QStringLiteral("确认 Confirm");
    request.okText = QStringLiteral("知道了 OK");
    m_view->open(request, [this](std::optional<QString> a) {
        ++m_calls;
        m_answer = a;
    });
    QCOMPARE(m_view->okButton()->text(), QStringLiteral("知道了 OK"));
    if (action == QLatin1String("ok"))
        QTest::mouseClick(m_view->okButton(), Qt::LeftButton);
    else if (action == QLatin1String("cancel"))
        QTest::mouseClick(m_view->cancelButton(), Qt::LeftButton);
    else if (action == QLatin1String("backdrop"))
        QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(m_window->width() - 5, m_window->height() - 5));
    else
        QTest::mouseClick(m_view->box(), Qt::LeftButton, {}, QPoint(5, 5));

    if (action == QLatin1String("box")) {
        QCOMPARE(m_calls, 0);
        QVERIFY(m_view->isOpen());
        return;
    }
    QCOMPARE(m_calls, 1);
    // OK answers with a value; Cancel and the backdrop answer with none.
    QCOMPARE(m_answer.has_value(), confirmed);
}

void TestDialogView::secondRequestCancelsFirst()
{
    openPrompt(QStringLiteral("a"));
    std::optional<QString> second;
    DialogRequest request;
    request.title = QStringLiteral("确认 Confirm");
    // Opening a second request answers the first with no value at once, before anything else
    // happens.
    m_view->open(request, [&second](std::optional<QString> a) { second = a; });
    QCOMPARE(m_calls, 1);
    QVERIFY(!m_answer.has_value());
    // OK now answers the confirm, and the answer reaches only the second callback.
    QTest::mouseClick(m_view->okButton(), Qt::LeftButton);
    QVERIFY(second.has_value());
}

void TestDialogView::boxWidth()
{
    openPrompt();
    // In the 800 px window the box is 380 px wide. At 400 px the box shrinks to 360 and stays
    // centred.
    QCOMPARE(m_view->box()->width(), 380);
    m_window->resize(400, 500);
    // The view follows the resize through events, hence the wait.
    QTRY_COMPARE(m_view->geometry(), m_window->rect());
    QTRY_COMPARE(m_view->box()->width(), 360);
    QCOMPARE(m_view->box()->geometry().center().x(), m_view->rect().center().x());
}

QTEST_MAIN(TestDialogView)
#include "tst_dialogview.moc"
