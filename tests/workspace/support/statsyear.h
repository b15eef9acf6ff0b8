#pragma once

#include <QByteArray>
#include <QDate>

// A year of writing up to `today` as `.zentora/stats.json` holds it. Each of
// the 365 days up to today writes 1,000 of the author's words and 200 of the
// assistant's in 60 minutes, except every seventh day counted back from today
// (today included), which rests: 312 active days. 第1章.md has 10 words, half
// of them the assistant's; 第2章.md was last seen with 99 words.
QByteArray yearOfWritingJson(const QDate& today);
