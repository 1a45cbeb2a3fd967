#include "IniLimits.h"

namespace corvane::ini {

namespace {

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

QByteArray leftAtCharBoundary(const QByteArray &utf8, qsizetype maxBytes) {
    if (utf8.size() <= maxBytes)
        return utf8;
    qsizetype end = qMax<qsizetype>(maxBytes, 0);
    // Step back over the continuation bytes of the character that the cut
    // would split, so the cut lands on that character's first byte.
    while (end > 0 && isContinuationByte(utf8.at(end)))
        --end;
    return utf8.left(end);
}

QStringList limitSectionList(const QStringList &names, qsizetype bufferSize) {
    QStringList listed;
    qsizetype room = bufferSize - 1; // the list's final zero
    for (const QString &name : names) {
        const QByteArray bytes = name.toUtf8();
        if (bytes.size() + 1 > room) {
            const QByteArray cut = leftAtCharBoundary(bytes, room - 1);
            // An empty string would read as the end of the list.
            if (!cut.isEmpty())
                listed.append(QString::fromUtf8(cut));
            break;
        }
        listed.append(name);
        room -= bytes.size() + 1;
    }
    return listed;
}

} // namespace corvane::ini
