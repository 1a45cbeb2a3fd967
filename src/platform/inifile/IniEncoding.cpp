#include "IniEncoding.h"

#include "Iconv.h"

#include <QString>
#include <QStringDecoder>

namespace corvane::ini {

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LeBom("\xFF\xFE");
const QByteArray Utf16BeBom("\xFE\xFF");

bool isCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

void appendEscaped(QByteArray &utf8, const QByteArray &bytes) {
    for (const char byte : bytes)
        utf8 +=
            QString(QChar(static_cast<char16_t>(ByteEscapeBase + static_cast<unsigned char>(byte)))).toUtf8();
}

QByteArray utf16ToUtf8(const QByteArray &bytes, QStringDecoder::Encoding encoding) {
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return text.toUtf8();
}

} // namespace

QByteArray cp932ToUtf8(const QByteArray &cp932) {
    const text::Iconv decoder("UTF-8", "CP932");
    const text::Iconv encoder("CP932", "UTF-8");
    // Most files convert whole and come back byte for byte.
    if (const auto whole = decoder.convertWhole(cp932)) {
        if (encoder.convertWhole(*whole) == cp932)
            return *whole;
    }
    // Otherwise character by character: what does not convert, or would not
    // come back the same, keeps its bytes as escape characters.
    QByteArray utf8;
    utf8.reserve(cp932.size() * 2);
    qsizetype i = 0;
    while (i < cp932.size()) {
        const auto lead = static_cast<unsigned char>(cp932.at(i));
        const qsizetype length = isCp932LeadByte(lead) && i + 1 < cp932.size() ? 2 : 1;
        const QByteArray character = cp932.mid(i, length);
        const auto converted = decoder.convertWhole(character);
        if (converted && !converted->isEmpty() && encoder.convertWhole(*converted) == character) {
            utf8 += *converted;
            i += length;
        } else if (length == 2 && !converted) {
            // A lead byte without a valid trail: the lead alone is the stray
            // byte; the next byte starts a character of its own.
            appendEscaped(utf8, character.left(1));
            i += 1;
        } else {
            appendEscaped(utf8, character);
            i += length;
        }
    }
    return utf8;
}

QByteArray decodeToUtf8(const QByteArray &fileBytes) {
    if (fileBytes.startsWith(Utf16LeBom))
        return utf16ToUtf8(fileBytes.mid(Utf16LeBom.size()), QStringDecoder::Utf16LE);
    if (fileBytes.startsWith(Utf16BeBom))
        return utf16ToUtf8(fileBytes.mid(Utf16BeBom.size()), QStringDecoder::Utf16BE);
    if (fileBytes.startsWith(Utf8Bom)) {
        const QByteArray body = fileBytes.mid(Utf8Bom.size());
        return text::isValidUtf8(body) ? body : cp932ToUtf8(body);
    }
    return text::isValidUtf8(fileBytes) ? fileBytes : cp932ToUtf8(fileBytes);
}

} // namespace corvane::ini
