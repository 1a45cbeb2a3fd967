#include "IniEncoding.h"

#include <QString>
#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>
#include <optional>

namespace corvane::ini {

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LeBom("\xFF\xFE");
const QByteArray Utf16BeBom("\xFE\xFF");

// One iconv conversion, closed when it goes out of scope.
class Converter final {
public:
    Converter(const char *to, const char *from)
        : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); } // NOLINT(performance-no-int-to-ptr)

    // The whole input converted, or nothing when any of it does not convert.
    std::optional<QByteArray> convert(const QByteArray &input) const {
        if (!valid())
            return std::nullopt;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // a fresh start for every call
        QByteArray output(input.size() * 4 + 16, Qt::Uninitialized);
        QByteArray in = input; // iconv's input pointer is not const
        char *inPtr = in.data();
        size_t inLeft = static_cast<size_t>(in.size());
        char *outPtr = output.data();
        size_t outLeft = static_cast<size_t>(output.size());
        if (iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
            iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
        output.truncate(output.size() - static_cast<qsizetype>(outLeft));
        return output;
    }

private:
    iconv_t m_cd;
};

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

bool isValidUtf8(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF; // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = c == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF; // nothing beyond U+10FFFF
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

QByteArray cp932ToUtf8(const QByteArray &cp932) {
    const Converter decoder("UTF-8", "CP932");
    const Converter encoder("CP932", "UTF-8");
    // Most files convert whole and come back byte for byte.
    if (const auto whole = decoder.convert(cp932)) {
        if (encoder.convert(*whole) == cp932)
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
        const auto converted = decoder.convert(character);
        if (converted && !converted->isEmpty() && encoder.convert(*converted) == character) {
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
        return isValidUtf8(body) ? body : cp932ToUtf8(body);
    }
    return isValidUtf8(fileBytes) ? fileBytes : cp932ToUtf8(fileBytes);
}

} // namespace corvane::ini
