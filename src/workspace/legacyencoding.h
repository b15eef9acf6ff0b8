#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// A reading of bytes that are not UTF-8, in the encoding ICU's charset
// detector finds for them (GB18030, Big5, Shift_JIS, EUC-JP, EUC-KR).
struct LegacyReading
{
    QString encoding; // ICU's name of the detected encoding; empty when none
    // The detector's best guess is a Chinese, Japanese or Korean encoding, sure
    // enough and ahead of the others: a short text fits several encodings
    // equally well and is never taken on a guess.
    bool confident = false;
    std::optional<QString> text; // the bytes decoded from `encoding`, when they decode without error
};

// Detects the encoding of `bytes` (which hold no NUL and are not UTF-8) and
// decodes them from it.
LegacyReading readLegacyEncoding(QByteArrayView bytes);

// `bytes` decoded from `encoding` (an ICU converter name); nullopt when the
// converter is unknown or any byte sequence is invalid or cut off.
std::optional<QString> decodeFrom(QByteArrayView bytes, const char* encoding);
