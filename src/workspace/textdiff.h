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

// A review of a change carried over to a later text of the same file.
struct HunkReversal
{
    QString text;         // the later text with the rejected hunks put back
    QList<int> conflicts; // rejected hunks changed again since; then `text` is the later text unchanged
};

// `current`, a later text of the file `newText` was written to (with later
// edits of its own), with the hunks not in `kept` put back to their old
// text. A hunk is put back where its new text still stands unchanged in
// `current`; a hunk whose text was changed since cannot be, and is listed in
// `conflicts`. The hunks must come from diffHunks(oldText, newText).
HunkReversal revertHunks(const QString& current, const QString& oldText, const QString& newText,
                         const QList<DiffHunk>& hunks, const QList<int>& kept);
