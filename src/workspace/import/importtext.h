#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// A text file brought into the book from elsewhere, read in the encoding it
// was saved in. Novels passed around as .txt are as often GB18030 or Big5 as
// UTF-8, so unlike a chapter of the book (decodeBookText) the file is always
// read in some encoding: the one detected, or the one the author chose.
struct ImportText
{
    QString encoding;            // the encoding read from
    std::optional<QString> text; // line breaks as "\n"; nullopt when the bytes are not valid in `encoding`
};

// The encoding of `bytes`: UTF-8 (with or without a byte-order mark), UTF-16LE
// or UTF-16BE (by its byte-order mark, else when the text holds NUL bytes),
// else the Chinese, Japanese or Korean encoding ICU's charset detector names
// when the bytes decode from it (GB18030, Big5 …), else GB18030.
QString detectImportEncoding(QByteArrayView bytes);

// Reads `bytes` in `encoding` (an ICU converter name), or in the detected one
// when `encoding` is empty. A leading byte-order mark is dropped.
ImportText readImportText(QByteArrayView bytes, const QString& encoding = {});

// The encodings offered to the author, in the order shown.
QStringList importEncodings();
// Whether ICU can read text in `name`.
bool isKnownEncoding(const QString& name);
