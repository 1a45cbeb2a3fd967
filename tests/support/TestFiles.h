#pragma once

#include <QByteArray>
#include <QString>

namespace corvane::test {

// The whole file, or nothing when it cannot be read.
QByteArray readBytes(const QString &path);

// Makes the file hold exactly these bytes; fails the running test when it cannot.
void writeBytes(const QString &path, const QByteArray &bytes);

// Writes UTF-8 text with its LF line ends turned into CR LF, as the program's
// own INI files have them; fails the running test when it cannot.
void writeText(const QString &path, QByteArray utf8Text);

} // namespace corvane::test
