#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// How a file's bytes read as text. Only Utf8 may be written back: anything
// else was decoded from other bytes, and saving it would replace them.
enum class TextForm
{
    Utf8,
    Legacy,    // not UTF-8, but in an encoding the detector is confident of, and decodes cleanly from it
    Malformed, // neither: shown as the lossy UTF-8 reading
    Binary,    // holds NUL bytes: no text
};

// The line break a file uses. The editor and the store hold text with "\n"
// only; a file is written back with the break it was found with.
enum class LineEnding
{
    Lf,
    CrLf,
    Cr,
};

struct DecodedText
{
    QString text; // line breaks as "\n"
    TextForm form = TextForm::Utf8;
    QString encoding;                       // Legacy: the encoding the text was decoded from
    LineEnding lineEnding = LineEnding::Lf; // the file's line break
};

// UTF-8 (a leading byte-order mark dropped) when the bytes are valid UTF-8,
// else the encoding ICU's charset detector names when it is confident and the
// bytes decode cleanly from it (Legacy), else the lossy UTF-8 reading marked
// Malformed. Bytes holding a NUL are Binary, with empty text.
DecodedText decodeBookText(QByteArrayView bytes);

// The line break `text` uses most ("\r\n", a lone "\n" or a lone "\r"); on a
// tie the one found first; "\n" when there is none.
LineEnding lineEndingOf(QStringView text);
// `text` with every "\r\n" and lone "\r" turned into "\n".
QString normalizeLineEndings(QString text);
// `text` with every line break written as `ending`.
QString withLineEnding(QString text, LineEnding ending);
