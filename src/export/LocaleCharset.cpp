#include "LocaleCharset.h"

#include "Iconv.h"

#include <algorithm>
#include <cerrno>
#include <langinfo.h>

namespace corvane {

namespace {

// The length of the UTF-8 sequence that starts with this byte (1 for a stray
// byte, so the walk always moves on).
int sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    return 1;
}

QByteArray iconvName(const QByteArray &codeset) {
    const QByteArray upper = codeset.toUpper();
    if (upper == "SHIFT_JIS" || upper == "SJIS" || upper == "SHIFT-JIS")
        return QByteArrayLiteral("CP932");
    return codeset;
}

} // namespace

QByteArray LocaleCodeset() {
    const QByteArray codeset(nl_langinfo(CODESET));
    if (codeset.isEmpty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII")
        return QByteArrayLiteral("UTF-8");
    return codeset;
}

bool IsUtf8Codeset(const QByteArray &codeset) {
    const QByteArray upper = codeset.toUpper();
    return upper == "UTF-8" || upper == "UTF8";
}

QByteArray EncodeUtf8As(QByteArrayView utf8, const QByteArray &codeset) {
    if (IsUtf8Codeset(codeset))
        return utf8.toByteArray();
    const text::Iconv converter(iconvName(codeset).constData(), "UTF-8");
    if (!converter.isOpen())
        return utf8.toByteArray(); // a set iconv does not know: keep the text rather than lose it

    QByteArray out;
    out.resize(utf8.size() + utf8.size() / 2 + 16);
    qsizetype written = 0;
    const auto grow = [&out] { out.resize(out.size() * 2); };
    const char *input = utf8.data();
    size_t inputLeft = static_cast<size_t>(utf8.size());
    while (inputLeft > 0) {
        char *output = out.data() + written;
        size_t outputLeft = static_cast<size_t>(out.size() - written);
        const size_t converted = converter.step(&input, &inputLeft, &output, &outputLeft);
        written = output - out.data();
        if (converted != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG) {
            grow();
            continue;
        }
        // EILSEQ (a character the set cannot hold, or broken UTF-8) or EINVAL
        // (a sequence cut at the end): one "?" in its place, and on.
        const size_t skip =
            std::min(static_cast<size_t>(sequenceLength(static_cast<unsigned char>(*input))), inputLeft);
        input += skip;
        inputLeft -= skip;
        if (written == out.size())
            grow();
        out[written++] = '?';
    }
    // A set with shift states ends in its initial state.
    while (true) {
        char *output = out.data() + written;
        size_t outputLeft = static_cast<size_t>(out.size() - written);
        const size_t converted = converter.step(nullptr, nullptr, &output, &outputLeft);
        written = output - out.data();
        if (converted == static_cast<size_t>(-1) && errno == E2BIG) {
            grow();
            continue;
        }
        break;
    }
    out.truncate(written);
    return out;
}

} // namespace corvane
