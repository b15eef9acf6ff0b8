#pragma once

#include <QList>
#include <QString>

// One change found by comparing two texts: old[oldStart, oldEnd) became
// new[newStart, newEnd). Offsets are UTF-16 positions in the whole texts.
struct DiffEdit
{
    qsizetype oldStart = 0;
    qsizetype oldEnd = 0;
    qsizetype newStart = 0;
    qsizetype newEnd = 0;
};

// The changes of one paragraph (or of neighbouring paragraphs joined by a
// change), taken or left as one: old[oldStart, oldEnd) became new[newStart,
// newEnd), character by character as listed in `edits`.
struct DiffHunk
{
    qsizetype oldStart = 0;
    qsizetype oldEnd = 0;
    qsizetype newStart = 0;
    qsizetype newEnd = 0;
    qsizetype wordDelta = 0; // word count of the new part minus that of the old
    QList<DiffEdit> edits;
};

// The differences between two texts, character by character (a Chinese
// sentence differs by the characters that changed, not as a whole line),
// grouped into hunks by paragraph, in text order. Between hunks the texts
// are equal.
QList<DiffHunk> diffHunks(const QString& oldText, const QString& newText);

// `oldText` with the hunks whose indexes are in `kept` applied; the hunks must
// come from diffHunks(oldText, newText).
QString applyHunks(const QString& oldText, const QString& newText, const QList<DiffHunk>& hunks,
                   const QList<int>& kept);
