#pragma once

#include <QString>
#include <QtGlobal>

// The number texts of the explorer.
namespace ExplorerFormat {

// A row's word count: the number below 1000, else thousands with one decimal
// and "k" (12345 → "12.3k", 1000 → "1.0k"), halves rounded up.
QString rowWords(qint64 words);
// The progress footer's figures: "12.3w " and, with a target, "/ 30w".
QString progressFigures(qint64 total, qint64 target);
// A typed target: every character but the ASCII digits 0–9 dropped (full-width
// digits too); 0 when no digit is left. Too many digits to count give the
// largest target the store keeps.
qint64 targetFromAnswer(const QString& answer);

} // namespace ExplorerFormat
