#pragma once

#include <QRegularExpression>
#include <QString>

#include "importplan.h"

// Splitting a novel kept as one text at its chapter headings.
//
// A line is a heading when it stands on a line of its own: the line, without
// the white space around it, is at most `headingMaxLength` characters and
// matches the heading pattern as a whole. So a sentence that merely begins
// like a heading ("第三章的时候，他……") or mentions one inside a paragraph
// never splits the text. A heading that begins with 第…卷 starts a volume:
// its chapters go into a folder of that name.
//
// Text before the first heading is kept as a file of its own ("前言"), and
// text between a volume's heading and its first chapter as "卷首" in the
// volume's folder; a chapter's file holds its heading as a Markdown heading,
// then its lines exactly as they were.

inline constexpr qsizetype headingMaxLength = 40;

// 第…章/回/节/卷 with Chinese, Arabic or full-width numbers and an optional
// title free of the marks that run a sentence on (，。；), or 序章, 楔子,
// 番外, 尾声, 后记 with an optional title.
QString defaultHeadingPattern();

// The heading pattern as a regular expression; `error` gets what is wrong with
// an invalid one (empty when it is valid).
QRegularExpression headingExpression(const QString& pattern, QString* error = nullptr);

// Whether `heading` (a line that matched) starts a volume.
bool isVolumeHeading(QStringView heading);

// `text` (line breaks as "\n") cut at the headings `heading` matches.
ImportPlan splitNovel(QStringView text, const QRegularExpression& heading);
