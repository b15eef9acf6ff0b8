#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

class QPainter;

// A line of text shaped once, then measured and drawn from those shapes.
// Shaping (finding each character's glyph and place, through the fallback
// faces for Chinese) costs as much as drawing: measuring a text and then
// drawing it with QPainter::drawText shapes it twice.
class ShapedLine
{
public:
    ShapedLine(const QString& text, const QFont& font);
    ShapedLine(const ShapedLine&) = delete;
    ShapedLine& operator=(const ShapedLine&) = delete;

    // `font`, or for a figure the same font set without the OpenType shaper.
    // A figure — digits, the punctuation of numbers and dates, spaces and
    // Chinese ideographs — has no substitutions or kerning to apply in the
    // interface fonts: its glyphs are found in the font's table directly, the
    // same pixels at a third of the time.
    static QFont fontFor(const QFont& font, QStringView text);
    // `font` without the shaper, for texts known to be figures.
    static QFont figureFont(const QFont& font);

    double width() const { return m_width; }
    double height() const { return m_height; }
    // Draws the line in `box`, placed by `align` (left, right or centre; always centred vertically).
    void draw(QPainter& p, const QRectF& box, Qt::Alignment align = Qt::AlignLeft) const;

private:
    QTextLayout m_layout;
    double m_width = 0;
    double m_height = 0;
};
