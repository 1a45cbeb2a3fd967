/*
 * Converts bytes between character sets through iconv and checks bytes for well-formed UTF-8. The
 * constructor opens one conversion descriptor and the destructor closes it; convertWhole resets
 * it, runs step over the input and once more to flush, and gives nothing if either fails. The
 * descriptor keeps its shift state between calls although the methods are const, so two threads
 * must not share one object. isValidUtf8 stands apart and needs no descriptor.
 */
#include "Iconv.h"

#include <cstdint>

namespace corvane::text {

namespace {

// iconv_open reports failure as (iconv_t)-1, not as null, so a null test would miss it.
const iconv_t Closed = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

} // namespace

Iconv::Iconv(const char *to, const char *from)
    : m_cd(iconv_open(to, from)) {}

Iconv::~Iconv() {
    if (isOpen())
        iconv_close(m_cd);
}

bool Iconv::isOpen() const {
    return m_cd != Closed;
}

std::size_t Iconv::step(const char **input, std::size_t *inputLeft, char **output,
                        std::size_t *outputLeft) const {
    // iconv takes a non-const input pointer; it never writes through it.
    return iconv(m_cd, const_cast<char **>(input), inputLeft, output, outputLeft);
}

std::optional<QByteArray> Iconv::convertWhole(QByteArrayView input) const {
    if (!isOpen())
        return std::nullopt;
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // a fresh start for every call
    // The extra 16 bytes leave room for output that no input byte accounts for, such as a closing
    // shift sequence: 10 bytes of input get 56.
    QByteArray output(input.size() * 4 + 16, Qt::Uninitialized);
    const char *inPtr = input.data();
    std::size_t inLeft = static_cast<std::size_t>(input.size());
    char *outPtr = output.data();
    std::size_t outLeft = static_cast<std::size_t>(output.size());
    const auto failed = static_cast<std::size_t>(-1);
    // The first step must take all the input; the second, with null input, only writes the closing
    // shift sequence.
    if (step(&inPtr, &inLeft, &outPtr, &outLeft) == failed ||
        step(nullptr, nullptr, &outPtr, &outLeft) == failed)
        return std::nullopt;
    output.truncate(output.size() - static_cast<qsizetype>(outLeft));
    return output;
}

bool isValidUtf8(QByteArrayView bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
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
        // C0 and C1 could only begin overlong forms, so they fall through to the refusal below
        // with the stray continuation bytes.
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
        // The length test comes first so that p[1] is not read past the end: E3 81 at the end has
        // 2 bytes of 3 and fails.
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

} // namespace corvane::text
