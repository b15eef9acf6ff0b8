#pragma once

#include <QString>
#include <QStringList>

// Writes a synthetic book into `folder`: `chapters` chapters spread evenly over
// `folders` folders (第N卷/第M章.md), each about `charsPerChapter` Chinese
// characters in paragraphs, plus `.zentora/project.json` as a new book has it.
// The text is the same for the same arguments. Answers the chapter paths.
QStringList generateBook(const QString& folder, int chapters, int folders, int charsPerChapter);

// About `chars` characters of Chinese prose in paragraphs, from `seed`.
QString syntheticChapter(int chars, quint32 seed);

// Reads every file below `folder` once (hidden ones included) and decodes it
// as UTF-8: the least any program does to show a book. Answers the characters read.
qsizetype readAllFiles(const QString& folder);
