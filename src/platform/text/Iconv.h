#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstddef>
#include <iconv.h>
#include <optional>

namespace corvane::text {

// One iconv conversion from one character set to another, closed when it
// goes. A set iconv does not know leaves it closed (isOpen() false), and
// every conversion then fails.
class Iconv final {
public:
    Iconv(const char *to, const char *from);
    ~Iconv();
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    bool isOpen() const;

    // The whole input converted, ending in the initial shift state, or
    // nothing when any of it does not convert (or the output would exceed
    // four bytes an input byte, plenty for the sets we meet).
    std::optional<QByteArray> convertWhole(QByteArrayView input) const;

    // One step of iconv(3) as it is, for callers that handle what does not
    // convert themselves: (size_t)-1 and errno on failure. A null input
    // writes the sequence back to the initial shift state.
    std::size_t step(const char **input, std::size_t *inputLeft, char **output,
                     std::size_t *outputLeft) const;

private:
    iconv_t m_cd;
};

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isValidUtf8(QByteArrayView bytes);

} // namespace corvane::text
