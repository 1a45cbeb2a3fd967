#pragma once

#include <QByteArray>

namespace corvane::ini {

// The text of a profile file as UTF-8, whatever wrote it:
// - a UTF-16 file (little or big endian, with its BOM) is converted;
// - a UTF-8 file loses its BOM; only the first one is a BOM, a second one is
//   text of the first line;
// - a file that is not valid UTF-8 comes from an older tool that wrote the
//   Japanese ANSI code page, CP932 (Shift_JIS), and is converted from it.
//
// The CP932 conversion never turns two different byte strings into the same
// text: a byte that is not CP932, or a character whose bytes would not come
// back the same when converted back (CP932 codes some characters twice),
// becomes a character of its own, U+F700 + the byte value, a private-use
// code that CP932 never gives.
QByteArray decodeToUtf8(const QByteArray &fileBytes);

// The CP932 conversion of decodeToUtf8, exposed for tests.
QByteArray cp932ToUtf8(const QByteArray &cp932);

inline constexpr char16_t ByteEscapeBase = 0xF700;

} // namespace corvane::ini
