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

} // namespace corvane::ini
