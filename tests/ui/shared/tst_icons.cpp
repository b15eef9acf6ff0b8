/*
 * Checks the shared icon renderer through its static calls. Each named icon must paint only in the
 * colour requested, and a device pixel ratio must multiply the pixel size. The pixmap cache must
 * stay within Icons::cacheLimit while a colour keeps changing, and shapes written by saveShapes
 * must come back through loadShapes. The damage cases save a real file, spoil it in one of five
 * ways and require loadShapes to report zero shapes. The cache sits behind static functions, so
 * entries drawn by one test function remain for the next.
 */
#include <QColor>
#include <QFile>
#include <QTemporaryDir>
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
    void shapesComeBackFromTheirFile();
    void damagedShapesFileIsIgnored_data();
    void damagedShapesFileIsIgnored();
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
                // Faint edge pixels are skipped because anti-aliasing blends them. Only pixels
                // with alpha 64 or more must be red, within 15 of pure on each channel to allow
                // for rounding.
                if (c.alpha() >= 64) {
                    ++painted;
                    QVERIFY2(c.red() >= 240 && c.green() <= 15 && c.blue() <= 15, qPrintable(name));
                }
            }
        }
        // An icon that painted nothing would pass the colour check, so at least one counted pixel
        // is required.
        QVERIFY2(painted > 0, qPrintable(name));
    }
    // An unknown name yields a null pixmap; the ratio argument is left to its default here.
    QVERIFY(Icons::pixmap(QStringLiteral("no-such-icon"), 24, red).isNull());
}

void TestIcons::iconHonoursDevicePixelRatio()
{
    const QPixmap pm = Icons::pixmap(QStringLiteral("gear"), 18, Theme::accent, 2);
    // 18 logical pixels at ratio 2 give a pixmap of 36 × 36 device pixels that still reports 18 ×
    // 18.
    QCOMPARE(pm.size(), QSize(36, 36));
    QCOMPARE(pm.deviceIndependentSize(), QSizeF(18, 18));
}

void TestIcons::cacheStaysBoundedUnderAnimation()
{
    // A colour in transition asks for a new shade on every frame.
    for (int frame = 0; frame < 3 * Icons::cacheLimit; ++frame) {
        // Red takes frame % 256 and green takes frame / 256, so successive frames ask for
        // different colours; frame 300, for example, asks for (44, 1, 0xf6).
        const QColor shade(frame % 256, frame / 256, 0xf6);
        QVERIFY(!Icons::pixmap(QStringLiteral("document"), 18, shade, 1).isNull());
        // Checked after each request, so the limit has to hold at every step, not just once the
        // loop ends.
        QVERIFY(Icons::cachedPixmaps() <= Icons::cacheLimit);
    }
    // Three times the limit in new shades is enough to fill the cache, so the count must sit
    // exactly at the limit.
    QCOMPARE(Icons::cachedPixmaps(), Icons::cacheLimit);
    // A colour asked for again is served from the cache.
    const QPixmap first = Icons::pixmap(QStringLiteral("gear"), 14, Theme::inkDim, 1);
    // Equal cache keys mean the second call handed back the same pixmap rather than drawing it
    // again.
    QCOMPARE(Icons::pixmap(QStringLiteral("gear"), 14, Theme::inkDim, 1).cacheKey(), first.cacheKey());
}

void TestIcons::shapesComeBackFromTheirFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shapes.bin"));
    const QColor red(255, 0, 0);
    // Drawing gear at 21 first gives saveShapes a shape to write and keeps an image to compare
    // against later.
    const QImage drawn = Icons::pixmap(QStringLiteral("gear"), 21, red, 1).toImage();
    QVERIFY(Icons::saveShapes(file));
    // Pushed out of both caches by other icons, the shape comes back from the file, not the SVG.
    for (int size = 30; size < 30 + Icons::cacheLimit + 8; ++size)
        QVERIFY(!Icons::pixmap(QStringLiteral("plus"), size, red, 1).isNull());
    // loadShapes returns how many shapes it read; any positive count means the file was accepted.
    QVERIFY(Icons::loadShapes(file) > 0);
    QCOMPARE(Icons::pixmap(QStringLiteral("gear"), 21, red, 1).toImage(), drawn);
}

void TestIcons::damagedShapesFileIsIgnored_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("missing") << "missing";
    QTest::newRow("empty") << "empty";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("other icon sources") << "fingerprint";
    QTest::newRow("a shape's size changed") << "size";
}

void TestIcons::damagedShapesFileIsIgnored()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shapes.bin"));
    // Drawing book at 23 puts an entry for it in the saved file, which the size case searches for.
    QVERIFY(!Icons::pixmap(QStringLiteral("book"), 23, Theme::accent, 1).isNull());
    QVERIFY(Icons::saveShapes(file));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // The stream: magic, version, fingerprint (length-prefixed), count, then the shapes.
    constexpr int fingerprintAt = 4 + 4 + 4;
    // The fingerprint's first byte sits at 4 (magic) + 4 (version) + 4 (length prefix) = 12. XOR
    // with 0x5a always changes that byte, since XOR with a non-zero value never leaves a byte as
    // it was.
    if (damage == QLatin1String("empty"))
        bytes.clear();
    else if (damage == QLatin1String("cut"))
        bytes.truncate(bytes.size() / 2);
    else if (damage == QLatin1String("fingerprint"))
        bytes[fingerprintAt] = char(bytes[fingerprintAt] ^ 0x5a);
    else if (damage == QLatin1String("size")) {
        // The "book" entry: its name in UTF-16, then its side, 23 px.
        const qsizetype at = bytes.indexOf(QByteArray::fromHex("0062006f006f006b00000017"));
        // The match must fall after the header, so it is the book entry rather than bytes inside
        // the fingerprint.
        QVERIFY(at > fingerprintAt);
        // The byte eight past the start of the match is rewritten, so the entry's side no longer
        // reads as 23.
        bytes[at + 8] = 0x7f;
    }
    if (damage == QLatin1String("missing"))
        QVERIFY(QFile::remove(file));
    else {
        // Truncate matters for the empty and cut cases: without it the old tail would stay in the
        // file.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
    }
    // Every kind of damage, a missing file included, must load nothing.
    QCOMPARE(Icons::loadShapes(file), 0);
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
