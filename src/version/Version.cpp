/*
 * Reads two version texts: the one the build embeds becomes the numbers of a TVersion, and the
 * kernel's release becomes a three-part text. The first reading is strict and throws on a bad
 * text, while the second falls back to "0.0.0".
 */
#include "Version.h"

#include "CorvaneError.h"
#include "FileVersionBlock.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <sys/utsname.h>

namespace corvane {

TVersion ProgramVersion;

std::optional<QString> FileVersionText() {
    const QString text = QString::fromUtf8(CORVANE_FILE_VERSION_TEXT);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

namespace {

// Blanks around the number are accepted, but the error quotes the piece untrimmed.
qint32 toInteger(const QString &piece) {
    bool ok = false;
    const qint32 value = piece.trimmed().toInt(&ok, 10);
    if (!ok)
        throw CorvaneError(QStringLiteral("'%1' は有効な整数値ではありません").arg(piece));
    return value;
}

} // namespace

void ReadFileVersion(TVersion &version, const std::optional<QString> &fileVersionText) {
    if (!fileVersionText)
        return;

    static const QRegularExpression separators(QStringLiteral("[.\\r\\n]"));
    // "1.2..3\n4" gives the pieces 1, 2, 3 and 4.
    const QStringList pieces = fileVersionText->split(separators, Qt::SkipEmptyParts);

    const std::array<qint32 *, 4> fields{&version.Major, &version.Minor, &version.Release, &version.Build};
    for (qsizetype i = 0; i < qsizetype(fields.size()); ++i) {
        if (i >= pieces.size())
            throw CorvaneError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(i));
        *fields[std::size_t(i)] = toInteger(pieces.at(i));
    }
    // Set last: "1.2.x.4" throws with Major 1 and Minor 2 stored and Text unchanged.
    version.Text = *fileVersionText;
}

QString OsVersionTextOf(const QString &kernelRelease) {
    // The platform id of Windows NT is 2; a system that is not Windows gets 0.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = numbers.match(kernelRelease);
    if (!match.hasMatch())
        return QStringLiteral("0.0.0");
    // "6.1.0-18-amd64" becomes "0.6.1".
    return QStringLiteral("0.%1.%2").arg(match.captured(1).toUInt()).arg(match.captured(2).toUInt());
}

QString GetOsVersionText() {
    utsname system{};
    if (::uname(&system) != 0)
        return QStringLiteral("0.0.0");
    return OsVersionTextOf(QString::fromLocal8Bit(system.release));
}

} // namespace corvane
