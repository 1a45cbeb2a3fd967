#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace corvane {

// The program-wide version record; zero and empty until start-up fills it.
struct TVersion {
    qint32 Major = 0;
    qint32 Minor = 0;
    qint32 Release = 0;
    qint32 Build = 0;
    QString Text;
};

// The one instance, filled once at start-up; the caption shows its Text.
extern TVersion ProgramVersion;

// The executable's file version text as the build embedded it; nothing for a
// build without a version block.
std::optional<QString> FileVersionText();

// Fills `version` from the file version text: the text is split at dots and
// line breaks, empty pieces are dropped, and the first four pieces become Major,
// Minor, Release and Build, each stored as soon as it is converted; Text keeps the
// whole text. Without a text nothing changes. Throws CorvaneError when there are
// fewer than four pieces or one of them is not an integer: start-up cannot go on.
void ReadFileVersion(TVersion &version, const std::optional<QString> &fileVersionText = FileVersionText());

// The running system's version as "platform.major.minor": the platform id
// (2 for Windows NT, 0 for any other system), then the major and minor
// version numbers (of the kernel here). On this system it is never "2.6.0",
// the one text that picks the newer save dialog. "0.0.0" when the system
// does not say.
QString GetOsVersionText();

// The same from a kernel release text such as "6.1.0-18-amd64".
QString OsVersionTextOf(const QString &kernelRelease);

} // namespace corvane
