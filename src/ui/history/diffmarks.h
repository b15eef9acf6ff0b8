#pragma once

#include <QList>
#include <QString>
#include <QTextEdit>

#include "workspace/textdiff.h"

// The colours differences are marked in.
QColor removedMark();
QColor addedMark();

// A read-only manuscript text with stretches marked as removed (struck
// through) or added.
class DiffPane : public QTextEdit
{
    Q_OBJECT
public:
    enum class Mark
    {
        Removed,
        Added
    };
    explicit DiffPane(QWidget* parent = nullptr);
    // Shows `text` with the [start, end) ranges marked.
    void showMarked(const QString& text, const QList<std::pair<qsizetype, qsizetype>>& ranges, Mark mark);
    // The ranges marked now.
    const QList<std::pair<qsizetype, qsizetype>>& marked() const { return m_marked; }
    // The text the pane shows in each marked range.
    QStringList markedTexts() const;

private:
    QList<std::pair<qsizetype, qsizetype>> m_marked;
};

// The ranges of the old text the hunks' edits remove, and of the new text they add.
QList<std::pair<qsizetype, qsizetype>> removedRanges(const QList<DiffHunk>& hunks);
QList<std::pair<qsizetype, qsizetype>> addedRanges(const QList<DiffHunk>& hunks);

// A stretch of a hunk as shown: unchanged, removed or added text.
struct MarkedPiece
{
    enum class Kind
    {
        Plain,
        Removed,
        Added
    };
    QStringView text; // into the texts the pieces were made from
    Kind kind = Kind::Plain;
};

// One hunk as it is shown, in order: its paragraphs with the removed and the
// added characters, at most `contextChars` of unchanged text on either side
// of the changes ("…" where a paragraph goes on). The pieces point into
// `oldText` and `newText`.
QList<MarkedPiece> hunkPieces(const QString& oldText, const QString& newText, const DiffHunk& hunk,
                              int contextChars = 60);
// Pieces as rich text: removed characters struck through, added ones marked.
QString piecesHtml(const QList<MarkedPiece>& pieces);
// The pieces' characters [from, to) of their joined text.
QList<MarkedPiece> slicePieces(const QList<MarkedPiece>& pieces, qsizetype from, qsizetype to);

