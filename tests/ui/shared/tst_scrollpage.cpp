/*
 * Checks ScrollPage, whose content() child spans the page width and moves up by scrollBar()'s
 * value. Fixture fills the content with a line edit, a filler and a 30 px button so the column
 * asks for exactly the requested height, then sizes and shows the page. The tests compare content
 * and scroll bar geometry for short, equal and tall content, and drive scrolling with keys and the
 * wheel. They also check that tab focus scrolls a child into view and that the bar appears and
 * disappears as the content grows and shrinks.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/shared/scrollpage.h"

namespace {

// A page of `width` × `height` whose content asks for `contentHeight`.
struct Fixture
{
    Fixture(int width, int height, int contentHeight)
    {
        auto* column = new QVBoxLayout(page.content());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        top = new QLineEdit;
        column->addWidget(top);
        filler = new QWidget;
        // The filler takes whatever height is left: contentHeight minus the line edit's hint minus
        // 30. The sum comes out exact because margins and spacing are zero; for 900 with a 22 px
        // hint, say, the filler is 848.
        filler->setFixedHeight(contentHeight - top->sizeHint().height() - bottomHeight);
        column->addWidget(filler);
        bottom = new QPushButton(QStringLiteral("底部 Bottom"));
        bottom->setFixedHeight(bottomHeight);
        column->addWidget(bottom);
        page.resize(width, height);
        page.show();
    }
    int extent() const
    {
        // The scroll bar width comes from the style, so the expected geometry does not depend on a
        // fixed pixel count.
        return page.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, page.scrollBar());
    }

    static constexpr int bottomHeight = 30;
    ScrollPage page;
    QLineEdit* top;
    QWidget* filler;
    QPushButton* bottom;
};

} // namespace

class TestScrollPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitsOrScrolls_data();
    void fitsOrScrolls();
    void keysAndWheelScroll();
    void tabBringsChildIntoSight();
    void followsTheContent();
};

void TestScrollPage::fitsOrScrolls_data()
{
    QTest::addColumn<int>("contentHeight");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("shorter than the page") << 300 << false;
    // Equal to the page height is the boundary: 400 of content in a 400 page still shows no bar.
    QTest::newRow("as tall as the page") << 400 << false;
    QTest::newRow("taller") << 900 << true;
}

void TestScrollPage::fitsOrScrolls()
{
    QFETCH(int, contentHeight);
    QFETCH(bool, scrolls);
    Fixture f(500, 400, contentHeight);
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    QCOMPARE(f.page.scrollBar()->isVisible(), scrolls);
    // The content fills the page beside the scroll bar, and is never shorter than the page.
    const QRect expected(0, 0, scrolls ? 500 - f.extent() : 500, std::max(400, contentHeight));
    // The content narrows by the bar width only when scrolling, and is never shorter than the
    // page. With 900 in 400, the content is 900 tall and the bar's maximum is 500.
    QCOMPARE(f.page.content()->geometry(), expected);
    QCOMPARE(f.page.scrollBar()->maximum(), std::max(0, contentHeight - 400));
    // The bar runs the full page height along the right edge.
    if (scrolls)
        QCOMPARE(f.page.scrollBar()->geometry(), QRect(500 - f.extent(), 0, f.extent(), 400));
}

void TestScrollPage::keysAndWheelScroll()
{
    Fixture f(400, 200, 1000);
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    QScrollBar* bar = f.page.scrollBar();
    f.page.setFocus();
    QTest::keyClick(&f.page, Qt::Key_End);
    // 1000 of content in a 200 page gives a maximum of 800, and the content sits at y = −value.
    QCOMPARE(bar->value(), 800);
    QCOMPARE(f.page.content()->y(), -800);
    QTest::keyClick(&f.page, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(&f.page, Qt::Key_PageDown);
    // Page Down moves one page height, 200; Up then steps back 40, to 160.
    QCOMPARE(bar->value(), 200);
    QTest::keyClick(&f.page, Qt::Key_Up);
    QCOMPARE(bar->value(), 160);
    QCOMPARE(f.page.content()->y(), -160);

    // A wheel notch down over the page scrolls it on.
    const QPointF at(100, 100);
    QWheelEvent wheel(at, f.page.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.page, &wheel);
    // Accepted because it moved the page; the distance per notch is not fixed here, only that it
    // went past 160.
    QVERIFY(wheel.isAccepted());
    QVERIFY(bar->value() > 160);
    // At the end the wheel is left to whatever holds the page.
    bar->setValue(bar->maximum());
    QWheelEvent further(at, f.page.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.page, &further);
    QVERIFY(!further.isAccepted());
}

void TestScrollPage::tabBringsChildIntoSight()
{
    Fixture f(400, 200, 1000);
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    f.page.activateWindow();
    // Tab moves focus only in an active window, so the test waits for activation first.
    QVERIFY(QTest::qWaitForWindowActive(&f.page));
    f.top->setFocus();
    QTest::keyClick(f.top, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.bottom);
    // The button's rectangle in page coordinates must lie wholly inside the visible page.
    const QRect shown(f.bottom->mapTo(&f.page, QPoint(0, 0)), f.bottom->size());
    QVERIFY2(f.page.rect().contains(shown), "the focused button is out of sight");
    QCOMPARE(shown.bottom(), f.page.height() - 1); // scrolled the least distance
    QTest::keyClick(f.bottom, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), f.top);
    // Back-tabbing to the line edit at the top returns the bar to 0.
    QCOMPARE(f.page.scrollBar()->value(), 0);
}

void TestScrollPage::followsTheContent()
{
    Fixture f(400, 300, 250);
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    QVERIFY(!f.page.scrollBar()->isVisible());
    // Growing the filler past the page triggers a relayout; QTRY_VERIFY waits for the bar to show.
    f.filler->setFixedHeight(900);
    QTRY_VERIFY(f.page.scrollBar()->isVisible());
    QCOMPARE(f.page.scrollBar()->maximum(), f.page.content()->height() - 300);
    // The content is the filler plus the line edit and the 30 px button, so it is taller than 900.
    QVERIFY(f.page.content()->height() > 900);
    f.filler->hide();
    QTRY_VERIFY(!f.page.scrollBar()->isVisible());
    // With the filler hidden, the column is shorter than 300, so the content stretches to fill the
    // 400 × 300 page with no bar.
    QCOMPARE(f.page.content()->geometry(), QRect(0, 0, 400, 300));
}

QTEST_MAIN(TestScrollPage)
#include "tst_scrollpage.moc"
