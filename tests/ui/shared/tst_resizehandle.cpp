/*
 * Checks ResizeHandle in two ways. dragSize is a pure function from a starting size, a pointer
 * delta and the options {direction, minimum, maximum, reset size, invert} to a new size. The
 * widget tests drive a real handle whose size is read through one callback and written through
 * another. A drag must switch the cursor while it lasts and restore it afterwards, a double click
 * must restore the reset size, and a collapsed handle must let the pointer through.
 */
#include <QApplication>
#include <QTest>

#include "ui/shared/resizehandle.h"

using Dir = ResizeHandle::Dir;

class TestResizeHandle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragSize_data();
    void dragSize();
    void drag_data();
    void drag();
    void doubleClickResets();
    void collapsedIgnoresPointer();
};

// Start 320, limits 240..560. The delta is added, or subtracted when inverted, then rounded to
// nearest and clamped: 320 + 10.4 gives 330, 320 + 10.6 gives 331, and inverted 320 − 500 clamps
// to 240.
void TestResizeHandle::dragSize_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<double>("delta");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("expected");

    // Limits 240 .. 560, as the assistant panel.
    QTest::newRow("grow") << 320 << 40.0 << false << 360;
    QTest::newRow("inverted: right shrinks") << 320 << 40.0 << true << 280;
    QTest::newRow("inverted: left grows") << 320 << -40.0 << true << 360;
    QTest::newRow("clamped at min") << 320 << -500.0 << false << 240;
    QTest::newRow("clamped at max") << 320 << 500.0 << false << 560;
    QTest::newRow("inverted clamped at min") << 320 << 500.0 << true << 240;
    QTest::newRow("rounded down") << 320 << 10.4 << false << 330;
    QTest::newRow("rounded up") << 320 << 10.6 << false << 331;
}

void TestResizeHandle::dragSize()
{
    QFETCH(int, start);
    QFETCH(double, delta);
    QFETCH(bool, invert);
    QFETCH(int, expected);
    ResizeHandle::Options options{Dir::X, 240, 560, 320, invert};
    QCOMPARE(ResizeHandle::dragSize(start, delta, options), expected);
}

// The handle starts at 236 within 160..480, and only the component along its direction counts. An
// X move of 30 gives 236 + 30 = 266, or 206 inverted. An inverted X move of 200 would reach 36 and
// clamps to 160. An inverted Y move of −60 grows the handle to 296, and the 90 across is ignored.
void TestResizeHandle::drag_data()
{
    QTest::addColumn<int>("dir");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<int>("expected");

    QTest::newRow("x") << int(Dir::X) << false << QPoint(30, 50) << 266;
    QTest::newRow("x inverted") << int(Dir::X) << true << QPoint(30, 50) << 206;
    QTest::newRow("x clamped") << int(Dir::X) << true << QPoint(200, 0) << 160;
    QTest::newRow("y inverted: up grows") << int(Dir::Y) << true << QPoint(90, -60) << 296;
}

void TestResizeHandle::drag()
{
    QFETCH(int, dir);
    QFETCH(bool, invert);
    QFETCH(QPoint, move);
    QFETCH(int, expected);

    QWidget window;
    window.resize(600, 600);
    // The getter always returns 236 and the setter only records, so each expected size follows
    // from that start and the single move alone.
    int size = 236;
    QList<int> set;
    auto* handle = new ResizeHandle(
        {Dir(dir), 160, 480, 236, invert}, [&] { return size; }, [&](int s) { set.append(s); }, &window);
    handle->setGeometry(dir == int(Dir::X) ? QRect(300, 0, 3, 600) : QRect(0, 300, 600, 3));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QPoint start(1, 1);
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QVERIFY(handle->isDragging());
    // While dragging, the override cursor must be the split cursor for the handle's direction.
    // With no override, the arrow stands in, so the compare fails instead of dereferencing null.
    QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
             dir == int(Dir::X) ? Qt::SplitHCursor : Qt::SplitVCursor);
    QTest::mouseMove(handle, start + move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + move);
    QVERIFY(!set.isEmpty());
    QCOMPARE(set.last(), expected);
    QVERIFY(!handle->isDragging());
    // Release must remove the override cursor, leaving none.
    QVERIFY(!QApplication::overrideCursor());
}

void TestResizeHandle::doubleClickResets()
{
    QWidget window;
    // The size starts at 400, away from the reset size 320, so the double click visibly changes
    // it.
    int size = 400;
    auto* handle = new ResizeHandle(
        {Dir::X, 240, 560, 320, true}, [&] { return size; }, [&](int s) { size = s; }, &window);
    handle->setGeometry(100, 0, 3, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(1, 10));
    QCOMPARE(size, 320);
    // The presses inside the double click must not leave an override cursor behind.
    QVERIFY(!QApplication::overrideCursor());
}

void TestResizeHandle::collapsedIgnoresPointer()
{
    QWidget window;
    int size = 140;
    auto* handle = new ResizeHandle(
        {Dir::Y, 80, 480, 140, true}, [&] { return size; }, [&](int s) { size = s; }, &window);
    handle->setGeometry(0, 100, 200, 3);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Collapsing makes the handle transparent to the mouse and drops its tooltip; expanding must
    // bring back the default tooltip.
    handle->setCollapsed(true);
    QVERIFY(handle->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(handle->toolTip().isEmpty());
    handle->setCollapsed(false);
    QVERIFY(!handle->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(handle->toolTip(), ResizeHandle::defaultTooltip());
}

QTEST_MAIN(TestResizeHandle)
#include "tst_resizehandle.moc"
