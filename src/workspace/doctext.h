#pragma once

#include <QByteArrayView>
#include <QString>

// How a file's bytes read as text. Only Utf8 may be written back: anything
// else was decoded from other bytes, and saving it would replace them.
enum class TextForm
{
    Utf8,
    Gb18030,   // not UTF-8, but decodes cleanly as GB18030 (GBK)
    Malformed, // neither: shown as the lossy UTF-8 reading
    Binary,    // holds NUL bytes: no text
};

struct DecodedText
{
    QString text;
    TextForm form = TextForm::Utf8;
};

// UTF-8 (a leading byte-order mark dropped) when the bytes are valid UTF-8,
// else GB18030 when they decode as such without error, else the lossy UTF-8
// reading marked Malformed. Bytes holding a NUL are Binary, with empty text.
DecodedText decodeBookText(QByteArrayView bytes);
