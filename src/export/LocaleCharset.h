#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace corvane {

// The character set of the user's locale (LC_CTYPE), as iconv names it: what
// text files for the user's other programs are written in. A locale that
// names no set of its own (C, POSIX) counts as UTF-8, as Qt treats it.
QByteArray LocaleCodeset();

// True when text in that set is UTF-8 as it is.
bool IsUtf8Codeset(const QByteArray &codeset);

// UTF-8 text in the given set. A character the set cannot hold becomes "?",
// the replacement character of the sets a Japanese user meets. Shift_JIS is
// written as Windows writes it (code page 932), so a backslash stays a
// backslash and the NEC and IBM extensions are kept.
QByteArray EncodeUtf8As(QByteArrayView utf8, const QByteArray &codeset);

} // namespace corvane
