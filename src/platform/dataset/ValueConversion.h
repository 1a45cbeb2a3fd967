#pragma once

#include "FieldInfo.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <array>
#include <optional>

namespace corvane {

// Values between the forms the drivers deliver, the form the data set holds,
// what a user types and the text a grid or an export shows.

// A value as the driver delivered it, turned into the form the data set holds.
QVariant readValue(const FieldInfo &field, const QVariant &value);

// A null value of the field's type: null, yet an editor knows what to offer.
QVariant nullValueOf(const FieldInfo &field);

// Two values the same as far as a change is concerned: NULL equals only NULL,
// an empty text is not NULL.
bool sameValue(const QVariant &a, const QVariant &b);

// An edit converted to the type the field holds; nothing when it has no
// meaning for the field ("abc" for a number, "no" for a boolean, text longer
// than the column, an exact number with more digits than its column holds).
// NULL stays NULL. Exact numbers are written with the column's scale; one
// typed with an exponent (1.1e0) keeps every digit it was typed with. Dates
// and times are taken in ISO form (2024-01-15 09:30:00) and in the form
// valueText() shows them in (the default locale's).
std::optional<QVariant> toFieldValue(const FieldInfo &field, const QVariant &value);

// Why toFieldValue() refuses an edit, in the user's words, where that is more
// than its meaning nothing for the column: the digits an exact number's
// column holds. Nothing otherwise.
std::optional<QString> refusalReason(const FieldInfo &field, const QVariant &value);

// The text of a non-NULL value: texts as they are, whole numbers in decimal,
// other numbers in general notation (up to 15 significant digits) with the
// locale's decimal separator, dates in the locale's short form, times as
// H:mm:ss and the digits of the second the column keeps (FieldInfo::scale;
// the millisecond's three where not known) when they are not all zeros, a
// date and time as the date, a blank and the time; binary values in
// hexadecimal. A date or time held as the server's text is shown the same
// way, except a text that is no real date (MariaDB's 0000-00-00), which
// stays as the server has it.
QString valueText(const FieldInfo &field, const QVariant &value, const QLocale &locale = QLocale());

// A locale's short texts of days, each formatted once while it is recent:
// the rows of a table share few days, and formatting one costs far more
// than finding it again. Whoever walks the rows keeps one; it is not to be
// shared between threads.
class DayTexts {
public:
    explicit DayTexts(QLocale locale = QLocale());

    const QLocale &locale() const { return m_locale; }
    // locale().toString(date, QLocale::ShortFormat)
    QString text(const QDate &date);

private:
    struct Slot {
        bool held = false;
        qint64 day = 0; // Julian day
        QString text;
    };

    QLocale m_locale;
    // By the day's number, so neighbouring days do not push each other out.
    std::array<Slot, 64> m_slots;
};

// valueText() in the locale of `days`, each day's text taken from it.
QString valueText(const FieldInfo &field, const QVariant &value, DayTexts &days);

} // namespace corvane
