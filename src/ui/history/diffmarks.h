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

private:
    QList<std::pair<qsizetype, qsizetype>> m_marked;
};

// The ranges of the old text the hunks' edits remove, and of the new text they add.
QList<std::pair<qsizetype, qsizetype>> removedRanges(const QList<DiffHunk>& hunks);
QList<std::pair<qsizetype, qsizetype>> addedRanges(const QList<DiffHunk>& hunks);

// One hunk as rich text: its paragraphs with the removed characters struck
// through and the added ones marked, at most `contextChars` of unchanged text
// on either side of the changes.
QString hunkHtml(const QString& oldText, const QString& newText, const DiffHunk& hunk, int contextChars = 60);
