#pragma once

#include <QByteArray>

namespace corvane::ini {

// The readers of the profile file see a value through a fixed buffer, the
// way the Windows private-profile calls do; this is its size in bytes (UTF-8
// here), the terminating zero included. The list of sections has no such
// buffer: every name is listed, whole, however many there are.
inline constexpr qsizetype ValueBufferSize = 2048;

// The longest prefix of `utf8` of at most `maxBytes` bytes that does not end
// inside a multi-byte character.
QByteArray leftAtCharBoundary(const QByteArray &utf8, qsizetype maxBytes);

} // namespace corvane::ini
