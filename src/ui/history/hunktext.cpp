/*
 * Renders one diff hunk as marked text and folds it when it is long. The constructor turns the
 * hunk into pieces that view the widget's own copies of the old and new text and measures them. It
 * then either shows the pieces in one rich-text label, or splits them into a head label, a fold
 * bar with a hidden-line and word count, and a tail label. The full text is built into a plain
 * text view only the first time the hunk is unfolded, and setFolded then switches between the two
 * layouts.
 */
#include "hunktext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/shared/label.h"
#include "ui/shared/numberformat.h"
#include "ui/shared/theme.h"
#include "workspace/paths.h"

namespace {

// Length of the pieces' text joined end to end; every offset the helpers below take or return is
// into this joined text.
qsizetype joinedSize(const QList<MarkedPiece>& pieces)
{
    qsizetype n = 0;
    for (const MarkedPiece& p : pieces)
        n += p.text.size();
    return n;
}

// The character at `offset` of the pieces' joined text.
QChar charAt(const QList<MarkedPiece>& pieces, qsizetype offset)
{
    for (const MarkedPiece& p : pieces) {
        if (offset < p.text.size())
            return p.text[offset];
        offset -= p.text.size();
    }
    // Past the end a null QChar is returned, which is not a low surrogate, so the constructor's
    // surrogate checks do nothing there.
    return QChar();
}

// Where the first `lines` lines end (before their last line break), within
// `maxChars` characters.
qsizetype headEnd(const QList<MarkedPiece>& pieces, int lines, qsizetype maxChars)
{
    qsizetype at = 0;
    int breaks = 0;
    for (const MarkedPiece& p : pieces) {
        for (const QChar c : p.text) {
            if (at >= maxChars)
                return at;
            // The offset returned is that of the lines-th break itself, so the head stops just
            // before it. Three 10-character lines have breaks at 10, 21 and 32, and headEnd(…, 3,
            // 300) returns 32.
            if (c == u'\n' && ++breaks == lines)
                return at;
            ++at;
        }
    }
    return at;
}

// Where the last `lines` lines begin (after the line break before them),
// within `maxChars` characters of the end.
qsizetype tailStart(const QList<MarkedPiece>& pieces, qsizetype size, int lines, qsizetype maxChars)
{
    qsizetype at = size;
    int breaks = 0;
    for (auto p = pieces.crbegin(); p != pieces.crend(); ++p) {
        for (qsizetype i = p->text.size() - 1; i >= 0; --i) {
            if (size - at >= maxChars)
                return at;
            // When character i is checked, at equals i + 1, so a hit returns the offset just after
            // that break.
            if (p->text[i] == u'\n' && ++breaks == lines)
                return at;
            --at;
        }
    }
    return at;
}

QString plainText(const QList<MarkedPiece>& pieces)
{
    QString out;
    for (const MarkedPiece& p : pieces)
        out += p.text;
    return out;
}

} // namespace

// m_oldText and m_newText are declared before m_pieces, so they are set first and the pieces'
// views point into these members, which live as long as the widget.
HunkText::HunkText(const QString& oldText, const QString& newText, const DiffHunk& hunk, QWidget* parent)
    : QWidget(parent), m_oldText(oldText), m_newText(newText),
      m_pieces(hunkPieces(m_oldText, m_newText, hunk))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    const qsizetype size = joinedSize(m_pieces);
    // Lines are counted as breaks plus one, so a text with no break is one line.
    qsizetype lines = 1;
    for (const MarkedPiece& p : std::as_const(m_pieces))
        lines += p.text.count(u'\n');
    m_lines = lines;
    m_size = size;
    // A single label is used only when both limits hold: at most 12 lines and at most 2000
    // characters. m_bar and m_foldButton then stay null, which is what marks the hunk as not
    // foldable.
    if (lines <= foldLines && size <= foldChars) {
        m_head = makeMarkedLabel(m_pieces);
        column->addWidget(m_head);
        m_shown = plainText(m_pieces);
        return;
    }

    qsizetype head = headEnd(m_pieces, edgeLines, edgeChars);
    // When the two edges overlap, the tail start can fall before the head end. Raising it to head
    // leaves an empty hidden range instead of a reversed one.
    qsizetype tail = std::max(head, tailStart(m_pieces, size, edgeLines, edgeChars));
    // Never between the halves of a character outside the Basic Multilingual Plane.
    if (head > 0 && charAt(m_pieces, head).isLowSurrogate())
        --head;
    // A tail that starts on a low surrogate moves one past it, so the whole pair goes to the
    // hidden part, as the head's step does from the other side.
    if (tail < size && charAt(m_pieces, tail).isLowSurrogate())
        ++tail;
    const QList<MarkedPiece> hidden = slicePieces(m_pieces, head, tail);
    qsizetype hiddenBreaks = 0, hiddenWords = 0;
    for (const MarkedPiece& p : hidden) {
        hiddenBreaks += p.text.count(u'\n');
        hiddenWords += countWords(p.text);
    }

    const QList<MarkedPiece> headPieces = slicePieces(m_pieces, 0, head);
    const QList<MarkedPiece> tailPieces = slicePieces(m_pieces, tail, size);
    m_head = makeMarkedLabel(headPieces);
    column->addWidget(m_head);
    m_bar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    // The hidden part begins and ends on a break, so n breaks enclose n − 1 lines. With 20 lines
    // of 10 characters, the head is [0, 32) and the tail [187, 219); the 15 hidden breaks report
    // 14 lines, with a floor of 1.
    m_foldNote = makeLabel(QStringLiteral("⋯ 已折叠 %1 行，%2 字 Folded")
                               .arg(NumberFormat::grouped(std::max<qsizetype>(1, hiddenBreaks - 1)),
                                    NumberFormat::grouped(hiddenWords)),
                           Theme::interfaceFont(Theme::textCaption), Theme::inkFaint, m_bar);
    bar->addWidget(m_foldNote, 1);
    m_foldButton = new QPushButton(m_bar);
    m_foldButton->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(m_foldButton);
    column->addWidget(m_bar);
    m_tail = makeMarkedLabel(tailPieces);
    column->addWidget(m_tail);
    // A line break stands in for the fold bar, so the folded text reads as head and tail on
    // separate lines.
    m_shown = plainText(headPieces) + QLatin1Char('\n') + plainText(tailPieces);
    connect(m_foldButton, &QPushButton::clicked, this, [this] { setFolded(!m_folded); });
    setFolded(true);
}

QLabel* HunkText::makeMarkedLabel(const QList<MarkedPiece>& pieces)
{
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(Theme::manuscriptFont(Theme::textMd));
    Theme::setTextColor(label, Theme::inkText);
    label->setText(piecesHtml(pieces));
    return label;
}

void HunkText::setFolded(bool folded)
{
    // A hunk that is not foldable has no fold controls, so there is nothing to switch.
    if (!m_foldButton)
        return;
    m_folded = folded;
    // The full view is built on the first unfold only, then kept and shown or hidden from then on.
    if (!folded && !m_full)
        buildUnfolded();
    m_head->setVisible(folded);
    m_tail->setVisible(folded);
    m_foldNote->setVisible(folded);
    if (m_full)
        m_full->setVisible(!folded);
    m_foldButton->setText(folded ? QStringLiteral("展开 Unfold") : QStringLiteral("收起 Fold"));
}

void HunkText::buildUnfolded()
{
    // A plain text box lays out only the lines it shows, however long the hunk.
    m_full = new QPlainTextEdit(this);
    m_full->setReadOnly(true);
    m_full->setFrameShape(QFrame::NoFrame);
    m_full->setFont(Theme::manuscriptFont(Theme::textMd));
    m_full->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_full->setUndoRedoEnabled(false);
    Theme::setTextColor(m_full, Theme::inkText);
    m_full->viewport()->setAutoFillBackground(false);
    QTextCursor cursor(m_full->document());
    cursor.beginEditBlock();
    for (const MarkedPiece& piece : std::as_const(m_pieces)) {
        QTextCharFormat format;
        if (piece.kind == MarkedPiece::Kind::Removed) {
            format.setBackground(removedMark());
            format.setFontStrikeOut(true);
        } else if (piece.kind == MarkedPiece::Kind::Added) {
            format.setBackground(addedMark());
        }
        cursor.insertText(piece.text.toString(), format);
    }
    cursor.endEditBlock();
    m_full->moveCursor(QTextCursor::Start);
    // About as high as the text, long lines wrapped at some 40 characters.
    const qsizetype rows = m_lines + m_size / 40;
    // Rows are estimated as lines plus one wrapped row per 40 characters. A hunk of 200 lines and
    // 8000 characters gives 400 rows, far above the 480 px cap.
    m_full->setFixedHeight(
        int(std::min<qsizetype>(unfoldedMaxHeight, rows * m_full->fontMetrics().lineSpacing() + 12)));
    // Inserted right after the bar, so the order is head, bar, full view, tail, and the unfolded
    // box sits where the hidden text was.
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->indexOf(m_bar) + 1, m_full);
}

QString HunkText::shownText() const
{
    // While unfolded the whole hunk is shown, so the text comes from the full view; while folded,
    // or before the first unfold, it is the stored text.
    if (m_full && !m_folded)
        return m_full->toPlainText();
    return m_shown;
}
