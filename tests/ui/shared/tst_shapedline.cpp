/*
 * Checks ShapedLine, which lays out and draws one line of interface text. fontFor must set
 * QFont::PreferNoShaping for texts of figures, dates, numbers followed by a unit character and the
 * like, and leave other text to the OpenType shaper. For the marked texts, the unshaped rendering
 * must match the shaped one pixel for pixel. A ShapedLine must also report the width QFontMetricsF
 * gives and, when drawn right-aligned, put its ink at the box's right edge.
 */
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "ui/shared/shapedline.h"
#include "ui/shared/theme.h"

class TestShapedLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void figuresSkipTheShaper_data();
    void figuresSkipTheShaper();
    void measuresWhatItDraws();
};

void TestShapedLine::figuresSkipTheShaper_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("figure");

    QTest::newRow("grouped number") << QStringLiteral("12,345") << true;
    QTest::newRow("date and time") << QStringLiteral("2026-12-16 16:28") << true;
    QTest::newRow("estimated share") << QStringLiteral("≈ 30%") << true;
    QTest::newRow("words") << QStringLiteral("1,848 字") << true;
    QTest::newRow("days") << QStringLiteral("0 天") << true;
    QTest::newRow("month") << QStringLiteral("12月") << true;
    QTest::newRow("short date") << QStringLiteral("11/21") << true;
    QTest::newRow("no date") << QStringLiteral("—") << true;
    QTest::newRow("latin words kern") << QStringLiteral("AV To Wa") << false;
    QTest::newRow("caption") << QStringLiteral("写作统计 Statistics") << false;
    QTest::newRow("chapter file") << QStringLiteral("第二卷/第13章.md") << false;
    QTest::newRow("chinese punctuation") << QStringLiteral("你好，世界") << false;
}

// Whether a text is set without the OpenType shaper, and that doing so draws
// exactly what the shaper would have drawn.
void TestShapedLine::figuresSkipTheShaper()
{
    QFETCH(QString, text);
    QFETCH(bool, figure);
    const QFont font = Theme::interfaceFont(Theme::textBase);
    const QFont chosen = ShapedLine::fontFor(font, text);
    // Only the PreferNoShaping bit of the style strategy is compared.
    QCOMPARE(bool(chosen.styleStrategy() & QFont::PreferNoShaping), figure);
    // The same font object each time: a new one would look its families up again.
    QCOMPARE(ShapedLine::fontFor(font, text), chosen);

    // Renders one laid-out line in black on white at (4, 4), so that two fonts can be compared as
    // images.
    const auto drawn = [&](const QFont& f) {
        QImage image(240, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::black);
        QTextLayout layout(text, f);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        layout.draw(&p, QPointF(4, 4));
        return image;
    };
    // Pixel-exact equality: skipping the shaper may not move or change any glyph. Texts left to
    // the shaper are not compared.
    if (figure)
        QCOMPARE(drawn(chosen), drawn(font));
}

void TestShapedLine::measuresWhatItDraws()
{
    const QFont font = Theme::interfaceFont(Theme::textBase);
    const QString text = QStringLiteral("近 30 天：作者 Author 58,601");
    const ShapedLine line(text, font);
    // The line's width must equal the plain font's advance for the whole text, so measuring and
    // drawing agree.
    QCOMPARE(line.width(), QFontMetricsF(font).horizontalAdvance(text));
    QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter lives in its own block, so painting ends before the image is read.
        QPainter p(&image);
        p.setPen(Qt::black);
        line.draw(p, QRectF(0, 0, 400, 40), Qt::AlignRight);
    }
    // Right-aligned: the ink ends at the box's right edge, not before.
    int right = -1;
    // Scanning column by column leaves right at the largest x holding a pixel darker than grey
    // 200.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 200)
                right = x;
    // The ink must reach column 396 or further, which allows at most 4 blank columns at the right
    // edge.
    QVERIFY2(right >= 400 - 4, qPrintable(QString::number(right)));
}

QTEST_MAIN(TestShapedLine)
#include "tst_shapedline.moc"
