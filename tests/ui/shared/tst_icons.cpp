#include <QColor>
#include <QTest>

#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyIconRendersInItsColour();
    void iconHonoursDevicePixelRatio();
    void cacheStaysBoundedUnderAnimation();
};

void TestIcons::everyIconRendersInItsColour()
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

void TestIcons::iconHonoursDevicePixelRatio()
{
    const QPixmap pm = Icons::pixmap(QStringLiteral("gear"), 18, Theme::accent, 2);
    QCOMPARE(pm.size(), QSize(36, 36));
    QCOMPARE(pm.deviceIndependentSize(), QSizeF(18, 18));
}

void TestIcons::cacheStaysBoundedUnderAnimation()
{
    // A colour in transition asks for a new shade on every frame.
    for (int frame = 0; frame < 3 * Icons::cacheLimit; ++frame) {
        const QColor shade(frame % 256, frame / 256, 0xf6);
        QVERIFY(!Icons::pixmap(QStringLiteral("document"), 18, shade, 1).isNull());
        QVERIFY(Icons::cachedPixmaps() <= Icons::cacheLimit);
    }
    QCOMPARE(Icons::cachedPixmaps(), Icons::cacheLimit);
    // A colour asked for again is served from the cache.
    const QPixmap first = Icons::pixmap(QStringLiteral("gear"), 14, Theme::inkDim, 1);
    QCOMPARE(Icons::pixmap(QStringLiteral("gear"), 14, Theme::inkDim, 1).cacheKey(), first.cacheKey());
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
