/*
 * Decodes bytes by trying UTF-8 first and CP932 second, and encodes text back to CP932, each
 * conversion being all or nothing.
 */
#include "LegacyText.h"

#include "Iconv.h"

namespace corvane {

namespace {

// The whole input converted, or nothing when any of it does not convert.
std::optional<QByteArray> convert(const char *to, const char *from, const QByteArray &input) {
    return text::Iconv(to, from).convertWhole(input);
}

std::optional<QString> exactCp932Text(const QByteArray &bytes) {
    const std::optional<QByteArray> utf8 = convert("UTF-8", "CP932", bytes);
    // A failed conversion back is an empty optional, which also compares unequal to the bytes.
    if (!utf8 || convert("CP932", "UTF-8", *utf8) != bytes)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

} // namespace

std::optional<QString> legacyText(const QByteArray &bytes) {
    if (text::isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return exactCp932Text(bytes);
}

bool isCp932Text(const QByteArray &bytes) {
    // Plain ASCII is valid UTF-8, so it gives false here.
    return !text::isValidUtf8(bytes) && exactCp932Text(bytes).has_value();
}

std::optional<QByteArray> cp932Bytes(const QString &text) {
    return convert("CP932", "UTF-8", text.toUtf8());
}

} // namespace corvane
