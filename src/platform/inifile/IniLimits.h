#pragma once

#include <QByteArray>
#include <QStringList>

namespace corvane::ini {

// The readers of the profile file see values and the list of sections through
// fixed buffers, the way the Windows private-profile calls do; these are those
// buffers' sizes in bytes (UTF-8 here), each including its terminating zero.
inline constexpr qsizetype ValueBufferSize = 2048;
inline constexpr qsizetype SectionListBufferSize = 16384;

// The longest prefix of `utf8` of at most `maxBytes` bytes that does not end
// inside a multi-byte character.
QByteArray leftAtCharBoundary(const QByteArray &utf8, qsizetype maxBytes);

// What a section-name buffer of `bufferSize` bytes holds of `names`: each name
// takes its bytes plus a zero, and one more zero ends the list. A name that
// does not fit is cut to what is left and ends the list; the names after it
// are not listed. Windows gives the same: for "section1" .. "section3" (27
// bytes with their zeros) all three through a buffer of 28, and "section1",
// "section2", "section" through one of 27.
QStringList limitSectionList(const QStringList &names, qsizetype bufferSize);

} // namespace corvane::ini
