#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "ui/shared/icons.h"
#include "ui/shared/theme.h"
#include "ui/shared/thememotion.h"

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyIconRendersInItsColour();
    void iconHonoursDevicePixelRatio();
    void pulseDipsToHalf_data();
    void pulseDipsToHalf();
    void styleSheetHasNoUnresolvedTokens();
    void primaryButtonStates_data();
    void primaryButtonStates();
};

void TestTheme::everyIconRendersInItsColour()
{
    const QColor red(255, 0, 0);
    for (const QString& name : Icons::names()) {
        const QImage image = Icons::pixmap(name, 24, red, 1).toImage();
        QVERIFY2(!image.isNull(), qPrintable(name));
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() >= 64) {
                    ++painted;
                    QVERIFY2(c.red() >= 240 && c.green() <= 15 && c.blue() <= 15, qPrintable(name));
                }
            }
        }
        QVERIFY2(painted > 0, qPrintable(name));
    }
    QVERIFY(Icons::pixmap(QStringLiteral("no-such-icon"), 24, red).isNull());
}

void TestTheme::iconHonoursDevicePixelRatio()
{
    const QPixmap pm = Icons::pixmap(QStringLiteral("gear"), 18, Theme::accent, 2);
    QCOMPARE(pm.size(), QSize(36, 36));
    QCOMPARE(pm.deviceIndependentSize(), QSizeF(18, 18));
}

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
    const auto blend = [](const QColor& top, double a, const QColor& under) {
        return QColor(qRound(top.red() * a + under.red() * (1 - a)),
                      qRound(top.green() * a + under.green() * (1 - a)),
                      qRound(top.blue() * a + under.blue() * (1 - a)));
    };
    QTest::newRow("idle") << false << true << Theme::accent;
    QTest::newRow("under the pointer") << true << true << Theme::accentDim;
    QTest::newRow("disabled at 40 %") << false << false << blend(Theme::accent, 0.4, Theme::inkBg);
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
    QVERIFY2(qAbs(actual.red() - expected.red()) <= 2 && qAbs(actual.green() - expected.green()) <= 2 &&
                 qAbs(actual.blue() - expected.blue()) <= 2,
             qPrintable(actual.name() + QLatin1String(" != ") + expected.name()));
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
