#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "ui/shared/panel.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"
#include "ui/shared/thememotion.h"

namespace {

bool near(const QColor& actual, const QColor& expected)
{
    return qAbs(actual.red() - expected.red()) <= 2 && qAbs(actual.green() - expected.green()) <= 2 &&
           qAbs(actual.blue() - expected.blue()) <= 2;
}

QColor over(const QColor& top, const QColor& under)
{
    const double a = top.alphaF();
    return QColor(qRound(top.red() * a + under.red() * (1 - a)),
                  qRound(top.green() * a + under.green() * (1 - a)),
                  qRound(top.blue() * a + under.blue() * (1 - a)));
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pulseDipsToHalf_data();
    void pulseDipsToHalf();
    void styleSheetHasNoUnresolvedTokens();
    void primaryButtonStates_data();
    void primaryButtonStates();
    void panelFillAndEdge_data();
    void panelFillAndEdge();
    void focusedFieldHasItsRing();
};

void TestTheme::pulseDipsToHalf_data()
{
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("opacity");
    QTest::newRow("start") << 0.0 << 1.0;
    QTest::newRow("middle") << 0.5 << 0.5;
    QTest::newRow("end") << 1.0 << 1.0;
}

void TestTheme::pulseDipsToHalf()
{
    QFETCH(double, phase);
    QFETCH(double, opacity);
    QVERIFY(qAbs(Pulse::opacityAt(phase) - opacity) < 1e-6);
}

void TestTheme::styleSheetHasNoUnresolvedTokens()
{
    const QString qss = Theme::styleSheet();
    QVERIFY(!qss.contains(QLatin1Char('@')));
    QVERIFY(qss.contains(QStringLiteral("#2d2d33")));
    QVERIFY(qss.contains(QStringLiteral("#3a3a42")));
}

void TestTheme::primaryButtonStates_data()
{
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("idle") << false << true << Theme::accent;
    QTest::newRow("under the pointer") << true << true << Theme::accentDim;
    QTest::newRow("disabled at 40 %")
        << false << false << over(Theme::alpha(Theme::accent, 0.4), Theme::inkBg);
}

void TestTheme::primaryButtonStates()
{
    QFETCH(bool, hovered);
    QFETCH(bool, enabled);
    QFETCH(QColor, expected);

    qApp->setStyleSheet(Theme::styleSheet());
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Theme::inkBg);
    parent.setPalette(palette);
    auto* button = new QPushButton(QStringLiteral("OK"), &parent);
    button->setProperty("variant", QStringLiteral("primary"));
    button->setGeometry(10, 10, 120, 32);
    button->setEnabled(enabled);
    parent.resize(140, 52);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    if (hovered)
        QTest::mouseMove(button, QPoint(60, 16));

    const QColor actual = parent.grab().toImage().pixelColor(14, 26);
    QVERIFY2(near(actual, expected), qPrintable(actual.name() + QLatin1String(" != ") + expected.name()));
    qApp->setStyleSheet(QString());
}

void TestTheme::panelFillAndEdge_data()
{
    QTest::addColumn<int>("fill");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QPoint>("line"); // a pixel of the border line, or (-1, -1)
    QTest::newRow("main area") << int(Panel::Fill::InkBg) << int(Panel::Edge::None) << Theme::inkBg
                               << QPoint(-1, -1);
    QTest::newRow("explorer") << int(Panel::Fill::InkPanel) << int(Panel::Edge::Right) << Theme::inkPanel
                              << QPoint(99, 30);
    QTest::newRow("assistant") << int(Panel::Fill::InkPanel) << int(Panel::Edge::Left) << Theme::inkPanel
                               << QPoint(0, 30);
    QTest::newRow("status bar") << int(Panel::Fill::InkPanel) << int(Panel::Edge::Top) << Theme::inkPanel
                                << QPoint(50, 0);
    QTest::newRow("title bar") << int(Panel::Fill::InkPanel) << int(Panel::Edge::Bottom) << Theme::inkPanel
                               << QPoint(50, 59);
}

void TestTheme::panelFillAndEdge()
{
    QFETCH(int, fill);
    QFETCH(int, edge);
    QFETCH(QColor, background);
    QFETCH(QPoint, line);
    qApp->setStyleSheet(Theme::styleSheet());
    Panel panel(static_cast<Panel::Fill>(fill), static_cast<Panel::Edge>(edge));
    // A child filling the panel's layout does not cover the line.
    auto* row = new QHBoxLayout(&panel);
    row->setContentsMargins(0, 0, 0, 0);
    auto* child = new QWidget(&panel);
    row->addWidget(child);
    panel.resize(100, 60);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QImage shot = panel.grab().toImage();
    QVERIFY2(near(shot.pixelColor(50, 30), background), qPrintable(shot.pixelColor(50, 30).name()));
    if (line.x() >= 0) {
        QVERIFY2(near(shot.pixelColor(line), Theme::inkBorder), qPrintable(shot.pixelColor(line).name()));
        QVERIFY(!child->geometry().contains(line));
    }
    qApp->setStyleSheet(QString());
}

void TestTheme::focusedFieldHasItsRing()
{
    qApp->setStyleSheet(Theme::styleSheet());
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Theme::inkRaised);
    parent.setPalette(palette);
    auto* field = new TextField(&parent);
    auto* other = new TextField(&parent);
    field->setGeometry(10, 10, 200, field->sizeHint().height());
    other->setGeometry(10, 60, 200, other->sizeHint().height());
    parent.resize(220, 100);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QApplication::setActiveWindow(&parent);
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());

    // 2 px outside the box, accent at 30 %, around the focused field only.
    const QColor ring = over(Theme::focusRing, Theme::inkRaised);
    const QImage shot = parent.grab().toImage();
    const int y = field->y() + field->height() / 2;
    for (const int x : {0, 1}) {
        const QColor c = shot.pixelColor(field->x() + x, y);
        QVERIFY2(near(c, ring), qPrintable(c.name() + QLatin1String(" != ") + ring.name()));
    }
    QVERIFY(near(shot.pixelColor(field->x() + 2, y), Theme::accent));
    QVERIFY(near(shot.pixelColor(other->x(), other->y() + other->height() / 2), Theme::inkRaised));
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
