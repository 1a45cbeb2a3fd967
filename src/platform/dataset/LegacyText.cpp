#include "LegacyText.h"

#include <QStringDecoder>
#include <cstdint>
#include <iconv.h>
#include <memory>
#include <type_traits>

namespace corvane {

namespace {

struct IconvCloser {
    void operator()(iconv_t descriptor) const { iconv_close(descriptor); }
};
using Iconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// The whole input converted, or nothing when any of it does not convert.
std::optional<QByteArray> convert(const char *to, const char *from, const QByteArray &input) {
    const iconv_t opened = iconv_open(to, from);
    if (opened == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)))
        return std::nullopt;
    const Iconv converter(opened);
    QByteArray in = input; // iconv takes non-const input pointers
    QByteArray output(input.size() * 4 + 16, Qt::Uninitialized);
    char *inPtr = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    char *outPtr = output.data();
    size_t outLeft = static_cast<size_t>(output.size());
    if (iconv(converter.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
        iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return std::nullopt;
    output.truncate(output.size() - static_cast<qsizetype>(outLeft));
    return output;
}

bool isUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

std::optional<QString> exactCp932Text(const QByteArray &bytes) {
    const std::optional<QByteArray> utf8 = convert("UTF-8", "CP932", bytes);
    if (!utf8 || convert("CP932", "UTF-8", *utf8) != bytes)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

} // namespace

std::optional<QString> legacyText(const QByteArray &bytes) {
    if (isUtf8(bytes))
        return QString::fromUtf8(bytes);
    return exactCp932Text(bytes);
}

bool isCp932Text(const QByteArray &bytes) {
    return !isUtf8(bytes) && exactCp932Text(bytes).has_value();
}

std::optional<QByteArray> cp932Bytes(const QString &text) {
    return convert("CP932", "UTF-8", text.toUtf8());
}

} // namespace corvane
