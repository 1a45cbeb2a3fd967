#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace corvane {

// Text kept in columns without a character set (Firebird's NONE), as older
// Japanese programs filled them: UTF-8 where the bytes are UTF-8, otherwise
// CP932 (Shift_JIS), the same rule the profile files follow.

// The text of such bytes; nothing when they are neither UTF-8 nor CP932 that
// comes back byte for byte (CP932 codes some characters twice, so only an
// exact round trip keeps the where-all rule matching the stored bytes).
std::optional<QString> legacyText(const QByteArray &bytes);

// True when the bytes are not UTF-8 but read as CP932.
bool isCp932Text(const QByteArray &bytes);

// The CP932 bytes of a text; nothing when CP932 cannot hold every character.
std::optional<QByteArray> cp932Bytes(const QString &text);

} // namespace corvane
