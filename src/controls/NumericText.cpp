/*
 * Converts between typed text and a currency count in ten-thousandths, using integers only.
 * StripNonNumeric filters characters but not their arrangement, so its result may still be empty
 * or read "1-2". ParseCurrency therefore checks the shape itself and reports failure as nullopt.
 * FormatCurrency takes the count back to grouped text, rounding it to the decimals shown.
 */
#include "NumericText.h"

#include <algorithm>
#include <limits>

namespace corvane {

namespace {

bool isKeptCharacter(QChar ch) {
    return (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'.';
}

constexpr int MaxDecimals = 4;

// Magnitude in ten-thousandths of the most negative currency value; the
// positive side ends one below it.
constexpr quint64 NegativeLimit = quint64{1} << 63;
constexpr quint64 PositiveLimit = NegativeLimit - 1;

// magnitude * 10 + digit, or nullopt past the limit.
std::optional<quint64> appendDigit(quint64 magnitude, int digit, quint64 limit) {
    const auto d = static_cast<quint64>(digit);
    // Tested before multiplying, so the product cannot wrap. With limit 25 and digit 7, (25 - 7) /
    // 10 is 1: magnitude 1 passes and gives 17, while 2 would give 27 and is refused.
    if (magnitude > (limit - d) / 10)
        return std::nullopt;
    return magnitude * 10 + d;
}

qint64 powerOfTen(int exponent) {
    qint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

QString groupedDigits(quint64 value, const QString &groupSeparator) {
    const QString digits = QString::number(value);
    QString result;
    result.reserve(digits.size() + (digits.size() / 3) * groupSeparator.size());
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever the digits left are a multiple of three: 1234567 gets one
        // before the 2 (six left) and one before the 5 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += groupSeparator;
        result += digits.at(i);
    }
    return result;
}

} // namespace

QString StripNonNumeric(const QString &text) {
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        if (isKeptCharacter(ch))
            result += ch;
    }
    return result;
}

std::optional<qint64> ParseCurrency(const QString &text) {
    QStringView rest(text);
    const bool negative = rest.startsWith(u'-');
    if (negative)
        rest = rest.sliced(1);

    const qsizetype point = rest.indexOf(u'.');
    const QStringView whole = point < 0 ? rest : rest.first(point);
    const QStringView fraction = point < 0 ? QStringView() : rest.sliced(point + 1);
    // Stops "", "-" and ".", while ".5" and "5." have digits on one side and go on.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    const auto allDigits = [](QStringView part) {
        return std::all_of(part.begin(), part.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
    };
    // A second '.' or a later '-' is still inside one of the parts and fails here: "1.2.3" leaves
    // "2.3" as its fraction.
    if (!allDigits(whole) || !allDigits(fraction))
        return std::nullopt;

    const quint64 limit = negative ? NegativeLimit : PositiveLimit;
    std::optional<quint64> magnitude = 0;
    for (const QChar ch : whole) {
        magnitude = appendDigit(*magnitude, ch.digitValue(), limit);
        if (!magnitude)
            return std::nullopt;
    }
    // Runs four times whatever the fraction's length, padding with zeros, so "5" becomes 50000 and
    // "1.25" becomes 12500.
    for (qsizetype i = 0; i < MaxDecimals; ++i) {
        const int digit = i < fraction.size() ? fraction.at(i).digitValue() : 0;
        magnitude = appendDigit(*magnitude, digit, limit);
        if (!magnitude)
            return std::nullopt;
    }
    // The first dropped digit decides: five or more rounds the magnitude up.
    if (fraction.size() > MaxDecimals && fraction.at(MaxDecimals).digitValue() >= 5) {
        // Rounding up from the limit would leave the range, so 922337203685477.58075 is refused.
        if (*magnitude == limit)
            return std::nullopt;
        *magnitude += 1;
    }

    if (!negative)
        return static_cast<qint64>(*magnitude);
    // This magnitude has no positive qint64, so it cannot go through the cast and negation below.
    if (*magnitude == NegativeLimit)
        return std::numeric_limits<qint64>::min();
    return -static_cast<qint64>(*magnitude);
}

QString FormatCurrency(qint64 value, bool few, int fewFig, const QLocale &locale) {
    const int decimals = few ? std::clamp(fewFig, 0, MaxDecimals) : 0;
    // The number of ten-thousandths in the last place shown. With two decimals it is 100: 12345678
    // gives 123456 remainder 78, which rounds to 123457 and reads 1234.57 before grouping.
    const qint64 step = powerOfTen(MaxDecimals - decimals);

    // Division truncates toward zero, so the remainder carries the value's sign
    // and rounding away from zero never leaves the range (step > 1 there).
    qint64 shown = value / step;
    const qint64 remainder = value % step;
    if (remainder != 0 && (remainder < 0 ? -remainder : remainder) * 2 >= step)
        shown += value < 0 ? -1 : 1;

    // Negated as unsigned: the most negative value has no positive twin.
    const bool negative = shown < 0;
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(shown) : static_cast<quint64>(shown);
    const auto unit = static_cast<quint64>(powerOfTen(decimals));

    QString result;
    if (negative)
        result += u'-';
    result += groupedDigits(magnitude / unit, locale.groupSeparator());
    if (decimals > 0) {
        result += locale.decimalPoint();
        // Padded on the left to keep the zeros after the point: 105 hundredths leave 5, shown as
        // "05".
        result += QString::number(magnitude % unit).rightJustified(decimals, u'0');
    }
    return result;
}

} // namespace corvane
