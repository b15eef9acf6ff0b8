/*
 * Shapes a string once into a single-line QTextLayout and reuses that layout for both measuring
 * and drawing. Before shaping, fontFor checks every character. If all of them are figures, the
 * layout uses figureFont's copy of the font with PreferNoShaping set; a single other character
 * keeps the font as given. figureFont keeps up to 32 such copies in a static list, so a repeated
 * request returns the stored QFont.
 */
#include "ui/shared/shapedline.h"

#include <QPainter>

namespace {

// Digits, the space, the listed punctuation and the block 0x4E00 to 0x9FFF count as figures; Latin
// letters do not.
bool isFigureCharacter(char16_t c)
{
    if ((c >= u'0' && c <= u'9') || c == u' ')
        return true;
    switch (c) {
    case u',':
    case u'.':
    case u':':
    case u'/':
    case u'-':
    case u'+':
    case u'%':
    case u'(':
    case u')':
    case u'\u2248': // ≈
    case u'\u2014': // —
        return true;
    default:
        return c >= 0x4E00 && c <= 0x9FFF; // CJK unified ideographs
    }
}

} // namespace

QFont ShapedLine::fontFor(const QFont& font, QStringView text)
{
    // An empty text passes this loop and so gets the figure font.
    for (const QChar c : text) {
        if (!isFigureCharacter(c.unicode()))
            return font;
    }
    return figureFont(font);
}

QFont ShapedLine::figureFont(const QFont& font)
{
    if (font.styleStrategy() & QFont::PreferNoShaping)
        return font;
    // Each figure font is made once: a font made anew looks up its families
    // again when first used. Views use a handful of fonts, on the interface thread.
    static QList<std::pair<QFont, QFont>> made;
    for (const auto& [base, figures] : std::as_const(made)) {
        // A stored copy is reused only when both the font and its style strategy match.
        if (base == font && base.styleStrategy() == font.styleStrategy())
            return figures;
    }
    // At 32 entries the oldest is dropped before appending, so the list never holds more than 32.
    if (made.size() == 32)
        made.removeFirst();
    QFont figures = font;
    figures.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    made.append({font, figures});
    return figures;
}

ShapedLine::ShapedLine(const QString& text, const QFont& font) : m_layout(text, fontFor(font, text))
{
    m_layout.setCacheEnabled(true); // keep the shapes for drawing
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    m_layout.endLayout();
    // If no valid line was made, width and height stay 0.
    if (line.isValid()) {
        m_width = line.naturalTextWidth();
        m_height = line.height();
    }
}

void ShapedLine::draw(QPainter& p, const QRectF& box, Qt::Alignment align) const
{
    if (m_layout.lineCount() == 0)
        return;
    double x = box.left();
    // Right alignment wins when both horizontal flags are set. Example: a box 100 wide at x 10
    // holding a text 40 wide, centred, gives x = 10 + 30 = 40. Vertical placement is centred the
    // same way.
    if (align & Qt::AlignRight)
        x = box.right() - m_width;
    else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - m_width) / 2;
    m_layout.draw(&p, QPointF(x, box.top() + (box.height() - m_height) / 2));
}
