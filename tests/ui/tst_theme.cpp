/*
 * Checks the theme helpers. Every named icon must draw only in the colour it is given, and icon
 * pixmaps must scale with the device pixel ratio. The pulse opacity curve must dip to half and
 * come back. The built style sheet must have all its @ tokens replaced by colours.
 */
#include <QPainter>
#include <QTest>

#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/thememotion.h"

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyIconRendersInItsColour();
    void iconHonoursDevicePixelRatio();
    void pulseDipsToHalf_data();
    void pulseDipsToHalf();
    void styleSheetHasNoUnresolvedTokens();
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
                // Pixels below alpha 64 are soft edges that may be partly blended, so only the
                // solid ones are checked for red, with a tolerance of 15 for rounding.
                if (c.alpha() >= 64) {
                    ++painted;
                    QVERIFY2(c.red() >= 240 && c.green() <= 15 && c.blue() <= 15, qPrintable(name));
                }
            }
        }
        // An icon that drew nothing would pass the colour check with no pixels to test, so at
        // least one solid pixel is required.
        QVERIFY2(painted > 0, qPrintable(name));
    }
    QVERIFY(Icons::pixmap(QStringLiteral("no-such-icon"), 24, red).isNull());
}

void TestTheme::iconHonoursDevicePixelRatio()
{
    const QPixmap pm = Icons::pixmap(QStringLiteral("gear"), 18, Theme::accent, 2);
    // At ratio 2, an 18-unit icon is 36 by 36 device pixels but still lays out as 18 by 18.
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
    // The opacity is compared within 1e-6 because the curve is computed in floating point.
    QVERIFY(qAbs(Pulse::opacityAt(phase) - opacity) < 1e-6);
}

void TestTheme::styleSheetHasNoUnresolvedTokens()
{
    const QString qss = Theme::styleSheet();
    QVERIFY(!qss.contains(QLatin1Char('@')));
    QVERIFY(qss.contains(QStringLiteral("#2d2d33")));
    QVERIFY(qss.contains(QStringLiteral("#3a3a42")));
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
