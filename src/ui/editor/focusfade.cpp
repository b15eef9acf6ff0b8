/*
 * Draws focus mode as extra selections on a QTextEdit. refresh() finds the paragraph holding the
 * caret and either paints at once or starts a 0→1 animation whose every value calls build().
 * build() lays faint ink over everything outside the lit paragraphs and a blended colour over the
 * current paragraph and the one just left, so the document's formats stay untouched. m_current and
 * m_previous are cursors spanning whole paragraphs, and m_shown tells clear() and repaint()
 * whether selections are on the surface. setEnabled() and documentReplaced() forget both cursors
 * before refreshing.
 */
#include "ui/editor/focusfade.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariantAnimation>

#include <algorithm>

#include "ui/shared/theme.h"

namespace {

QColor mix(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// The cursor is anchored at the block's start and extends to its end, so edits elsewhere shift it
// along with the text.
QTextCursor paragraph(const QTextBlock& block)
{
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    return cursor;
}

QTextEdit::ExtraSelection inked(QTextDocument* doc, int from, int to, const QColor& colour)
{
    // Text typed at the end of a range belongs to the paragraph after it.
    QTextCursor range(doc);
    range.setKeepPositionOnInsert(true);
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    QTextEdit::ExtraSelection selection;
    selection.cursor = range;
    selection.format.setForeground(colour);
    return selection;
}

} // namespace

FocusFade::FocusFade(QTextEdit* edit) : QObject(edit), m_edit(edit), m_fade(new QVariantAnimation(this))
{
    m_fade->setDuration(Theme::transitionMs);
    m_fade->setEasingCurve(Theme::standardEasing());
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { build(); });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // Once the fade ends, the left paragraph needs no colour of its own, so it is dropped
        // before the last build draws it faint.
        m_previous = QTextCursor();
        build();
    });
    // The faint and full inks are the palette's: a switch redraws them.
    connect(&Theme::notifier(), &Theme::Notifier::paletteChanged, this, &FocusFade::repaint);
}

void FocusFade::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    m_current = QTextCursor();
    m_previous = QTextCursor();
    m_fade->stop();
    refresh();
}

bool FocusFade::fading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

void FocusFade::documentReplaced()
{
    m_current = QTextCursor();
    m_previous = QTextCursor();
    m_fade->stop();
    refresh();
}

void FocusFade::clear()
{
    if (!m_shown)
        return;
    m_shown = false;
    m_edit->setExtraSelections({});
}

void FocusFade::refresh()
{
    if (!m_enabled || m_edit->isReadOnly()) {
        m_current = QTextCursor();
        m_fade->stop();
        clear();
        return;
    }
    const QTextBlock block = m_edit->textCursor().block();
    QTextDocument* doc = m_edit->document();
    const int blocks = doc->blockCount();
    // The caret staying in the same paragraph of the same document, with the same paragraph count,
    // needs no redraw; a changed count means paragraph positions may have shifted.
    const bool same = !m_current.isNull() && m_current.document() == doc &&
                      m_current.block().blockNumber() == block.blockNumber() && blocks == m_blockCount;
    if (same && m_shown)
        return;
    m_blockCount = blocks;
    // With nothing on screen to fade from (first show, another document, or after clear()), the
    // new paragraph is drawn at once at full strength.
    const bool first = m_current.isNull() || m_current.document() != doc || !m_shown;
    m_previous = first ? QTextCursor() : m_current;
    m_current = paragraph(block);
    if (first) {
        m_fade->stop();
        build();
        return;
    }
    m_fade->stop();
    m_fade->start();
}

void FocusFade::repaint()
{
    if (m_shown)
        build();
}

void FocusFade::build()
{
    QTextDocument* doc = m_edit->document();
    if (m_current.isNull() || m_current.document() != doc)
        return;
    // Outside a running fade t is 1, so the current paragraph gets full ink and the left one
    // faint.
    const double t = fading() ? m_fade->currentValue().toDouble() : 1.0;
    const QColor faint = Theme::inkFaint;
    const QColor full = Theme::inkText;

    // The lit paragraphs with their colours, in text order; everything
    // between them is faint. The ranges never overlap.
    struct Lit
    {
        int from;
        int to;
        QColor colour;
    };
    std::vector<Lit> lit;
    const QTextBlock current = m_current.block();
    // The paragraph length counts its separator, so a block at 100 of length 21 is lit over
    // characters 100–119, and the separator at 120 falls outside.
    lit.push_back({current.position(), current.position() + current.length() - 1, mix(faint, full, t)});
    if (!m_previous.isNull() && m_previous.document() == doc) {
        const QTextBlock left = m_previous.block();
        if (left.isValid() && left != current)
            lit.push_back({left.position(), left.position() + left.length() - 1, mix(full, faint, t)});
    }
    std::ranges::sort(lit, {}, &Lit::from);

    // Each faint stretch starts after a lit paragraph's separator: a range
    // that only touches a paragraph would make its every repaint take the
    // slower path that draws selections.
    QList<QTextEdit::ExtraSelection> selections;
    // characterCount() includes the final paragraph separator, so `end` is the last position a
    // selection can reach.
    const int end = doc->characterCount() - 1;
    int at = 0;
    for (const Lit& l : lit) {
        if (l.from > at)
            selections.append(inked(doc, at, l.from, faint));
        // A paragraph already at full ink gets no selection, and an empty paragraph has nothing to
        // colour.
        if (l.colour != full && l.to > l.from)
            selections.append(inked(doc, l.from, l.to, l.colour));
        // The next faint stretch begins past the separator, clamped to `end`; e.g. to = 120 gives
        // at = 121.
        at = std::min(l.to + 1, end);
    }
    if (end > at)
        selections.append(inked(doc, at, end, faint));
    m_shown = true;
    m_edit->setExtraSelections(selections);
}
