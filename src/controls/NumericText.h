#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <optional>

// The text side of the entry field's numeric mode, kept free of widgets so it
// can be checked on its own.
namespace corvane {

// A currency value counts in ten-thousandths: 12345678 is 1234.5678.
inline constexpr qint64 CurrencyScale = 10000;

// The text with every character other than 0-9, '-' and '.' removed; the kept
// characters stay in their order.
QString StripNonNumeric(const QString &text);

// Reads an optional leading '-', digits and at most one '.', with at least one
// digit ("5", "-0.25", ".5", "5."), as a currency value in ten-thousandths.
// Nothing else is accepted: no spaces, signs elsewhere or separators. Digits past
// the fourth decimal are rounded half away from zero. Empty, malformed or
// out-of-range text (outside -922337203685477.5808 .. 922337203685477.5807)
// gives nullopt.
std::optional<qint64> ParseCurrency(const QString &text);

// Formats a currency value (ten-thousandths) with ASCII digits grouped by threes
// with the locale's group separator and a leading '-'. Without `few` the value
// is rounded to a whole number; with it, to `fewFig` decimals (clamped to 0..4)
// shown after the locale's decimal separator. Halves round away from zero, and a
// negative value that rounds to zero is shown without a sign ("0", "0.00").
// Only integer arithmetic is used, so every value in range formats exactly.
QString FormatCurrency(qint64 value, bool few, int fewFig, const QLocale &locale);

} // namespace corvane
