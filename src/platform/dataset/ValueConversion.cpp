#include "ValueConversion.h"

#include "LegacyText.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

bool isNumberText(const QString &text) {
    bool ok = false;
    QLocale::c().toDouble(text, &ok);
    return ok;
}

std::optional<QVariant> toNumberText(const QVariant &value) {
    QString text;
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        text = QString::number(value.toDouble(), 'g', 17);
        break;
    default:
        text = value.toString().trimmed();
        break;
    }
    if (!isNumberText(text))
        return std::nullopt;
    return QVariant(text);
}

// Digits of a whole part past any column of an exact type: a text whose
// exponent puts its point further out has no value such a column holds.
constexpr qint64 MaxShiftedWholeDigits = 1000;
// An exponent's size is taken up to this, far past any column either way,
// so that moving the point by it cannot overflow.
constexpr qint64 FarExponent = std::numeric_limits<qint64>::max() / 4;

// The point of `whole`.`fraction` moved by `exponent` places to the right (to
// the left when negative), in the digits alone, so no digit is lost on the
// way. A point moved left past the first digit beyond `scale` stops there:
// a digit the column does not hold is left there all the same. Nothing when
// the whole part grows past any column.
std::optional<std::pair<QString, QString>> shiftedPoint(const QString &whole, const QString &fraction,
                                                        qint64 exponent, int scale) {
    QString digits = whole + fraction;
    qint64 point = whole.size();
    const qsizetype first =
        std::find_if(digits.cbegin(), digits.cend(), [](QChar c) { return c != u'0'; }) - digits.cbegin();
    if (first == digits.size())
        return std::pair{u"0"_s, QString()};
    digits.remove(0, first);
    point -= first;
    if (exponent > MaxShiftedWholeDigits - point)
        return std::nullopt;
    // Below the digit after the last kept one, the first digit still lies past the scale.
    point = std::max<qint64>(point + exponent, -(qint64(scale) + 1));
    if (point <= 0)
        return std::pair{u"0"_s, QString(qsizetype(-point), u'0') + digits};
    if (point >= digits.size())
        return std::pair{digits + QString(qsizetype(point - digits.size()), u'0'), QString()};
    return std::pair{digits.left(qsizetype(point)), digits.mid(qsizetype(point))};
}

// A decimal text in parts: sign, whole digits and fraction digits, with the
// point already moved by any exponent (see shiftedPoint).
struct DecimalParts {
    bool negative = false;
    QString whole;
    QString fraction;
};

std::optional<DecimalParts> decimalParts(const QString &text, int scale) {
    static const QRegularExpression decimal(u"^([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?)([0-9]+))?$"_s);
    const QRegularExpressionMatch match = decimal.match(text);
    if (!match.hasMatch() || (match.capturedLength(2) == 0 && match.capturedLength(3) == 0))
        return std::nullopt;
    DecimalParts parts{match.captured(1) == u"-"_s, match.captured(2), match.captured(3)};
    if (match.hasCaptured(5)) {
        // An exponent too long for a number is past any column anyway, unless
        // the digits are all zeros, which it leaves zero.
        bool fits = false;
        qint64 exponent = match.captured(5).toLongLong(&fits);
        if (!fits || exponent > FarExponent)
            exponent = FarExponent;
        if (match.captured(4) == u"-"_s)
            exponent = -exponent;
        const auto shifted = shiftedPoint(parts.whole, parts.fraction, exponent, scale);
        if (!shifted)
            return std::nullopt;
        std::tie(parts.whole, parts.fraction) = *shifted;
    }
    return parts;
}

// Whether a decimal's digits fit a column of `precision` digits in all, `scale`
// of them after the point (-1: not known). Leading zeros of the whole part
// and trailing zeros of the fraction are no digits the column must hold.
bool fitsDigits(const DecimalParts &parts, int precision, int scale) {
    const auto nonZero = [](QChar c) { return c != u'0'; };
    const qsizetype wholeDigits =
        parts.whole.cend() - std::find_if(parts.whole.cbegin(), parts.whole.cend(), nonZero);
    const qsizetype fractionDigits =
        std::find_if(parts.fraction.crbegin(), parts.fraction.crend(), nonZero).base() -
        parts.fraction.cbegin();
    if (scale >= 0 && fractionDigits > scale)
        return false;
    return precision <= 0 || scale < 0 || wholeDigits <= precision - scale;
}

// A decimal text as a number's text: a double by the shortest text that
// reads back as it, not by its binary expansion.
std::optional<QString> decimalText(const QVariant &value) {
    const int type = value.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    const auto text = toNumberText(value);
    return text ? std::optional<QString>(text->toString()) : std::nullopt;
}

// A decimal text, plain or with an exponent, written with exactly `scale`
// digits after the point; a scale below zero leaves it as it is. Nothing
// when the text is no such number or has digits the column does not hold
// (see fitsDigits()): the servers would round them or go past the column.
std::optional<QString> withScale(const QString &text, int precision, int scale) {
    if (scale < 0)
        return text;
    // Group separators only where the C locale's reading let them through.
    const auto parts = decimalParts(QString(text).remove(u','), scale);
    if (!parts || !fitsDigits(*parts, precision, scale))
        return std::nullopt;
    QString whole = parts->whole;
    const QString fraction = parts->fraction.left(scale).leftJustified(scale, u'0');
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = u"0"_s;
    const bool zero = std::all_of(whole.cbegin(), whole.cend(), [](QChar c) { return c == u'0'; }) &&
                      std::all_of(fraction.cbegin(), fraction.cend(), [](QChar c) { return c == u'0'; });
    return (parts->negative && !zero ? u"-"_s : QString()) + whole +
           (scale > 0 ? u"."_s + fraction : QString());
}

std::optional<QVariant> toDecimal(const FieldInfo &field, const QVariant &value) {
    const auto text = decimalText(value);
    if (!text)
        return std::nullopt;
    const auto scaled = withScale(*text, field.declaredPrecision, field.scale);
    return scaled ? std::optional<QVariant>(QVariant(*scaled)) : std::nullopt;
}

// Only the words a person means by them: QVariant would make any text true.
std::optional<QVariant> toBoolean(const QVariant &value) {
    if (value.metaType().id() == QMetaType::Bool)
        return value;
    const QString text = value.toString().trimmed();
    if (text.compare(u"true"_s, Qt::CaseInsensitive) == 0 || text == u"1"_s)
        return QVariant(true);
    if (text.compare(u"false"_s, Qt::CaseInsensitive) == 0 || text == u"0"_s)
        return QVariant(false);
    return std::nullopt;
}

// Characters as a server counts them: a surrogate pair is one.
qsizetype characterCount(const QString &text) {
    return text.size() -
           std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLowSurrogate(); });
}

std::optional<QVariant> toInteger(const FieldInfo &field, const QVariant &value) {
    bool ok = false;
    if (value.metaType().id() == QMetaType::QString) {
        QString text = value.toString().trimmed();
        // A whole number typed with an exponent, read in its digits; a
        // fraction is still refused, as it is without one.
        if (text.contains(u'e', Qt::CaseInsensitive)) {
            const auto parts = decimalParts(text, 0);
            if (!parts || !std::all_of(parts->fraction.cbegin(), parts->fraction.cend(),
                                       [](QChar c) { return c == u'0'; }))
                return std::nullopt;
            text = (parts->negative ? u"-"_s : QString()) + (parts->whole.isEmpty() ? u"0"_s : parts->whole);
        }
        if (field.type.id() == QMetaType::ULongLong) {
            const qulonglong number = text.toULongLong(&ok);
            return ok ? std::optional<QVariant>(number) : std::nullopt;
        }
        const qlonglong number = text.toLongLong(&ok);
        return ok ? std::optional<QVariant>(number) : std::nullopt;
    }
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
        const double number = value.toDouble();
        if (number != static_cast<double>(static_cast<qlonglong>(number)))
            return std::nullopt;
    }
    QVariant converted = value;
    if (!converted.convert(field.type))
        return std::nullopt;
    return converted;
}

template <typename T> std::optional<QVariant> parsedOrNothing(const T &parsed) {
    return parsed.isValid() ? std::optional<QVariant>(QVariant::fromValue(parsed)) : std::nullopt;
}

// A date and time by its fields alone, in no time zone: in the local one a
// time inside a daylight-saving gap would not exist.
QDateTime zoneFree(const QDateTime &dateTime) {
    return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The number of the two digits at `at`; -1 when they are not both digits.
int twoDigits(QStringView text, qsizetype at) {
    if (text.size() < at + 2 || !isDigit(text[at]) || !isDigit(text[at + 1]))
        return -1;
    return (text[at].unicode() - u'0') * 10 + (text[at + 1].unicode() - u'0');
}

// A clock's text by its fields: "H:mm", "H:mm:ss" or "H:mm:ss." and any
// digits of the second, the hour in one or two digits.
struct ClockParts {
    int hour = 0, minute = 0, second = 0;
    bool hasSecond = false;
    bool hasPoint = false;
    QStringView minuteAndSecond; // "mm:ss" as written
    QStringView fraction;        // digits after the point
};

// Read by position: every text of the clock passes through here, and a
// pattern per cell of a long export costs more than the rest of the cell.
std::optional<ClockParts> readClock(QStringView text) {
    // A final line break is let through, as a pattern's `$` lets it.
    if (text.endsWith(u'\n'))
        text.chop(1);
    ClockParts parts;
    const qsizetype hourDigits = text.size() > 1 && isDigit(text[1]) ? 2 : 1;
    if (text.isEmpty() || !isDigit(text[0]) || text.size() <= hourDigits || text[hourDigits] != u':')
        return std::nullopt;
    parts.hour = hourDigits == 2 ? twoDigits(text, 0) : text[0].unicode() - u'0';
    const qsizetype minuteAt = hourDigits + 1;
    parts.minute = twoDigits(text, minuteAt);
    if (parts.minute < 0)
        return std::nullopt;
    if (text.size() == minuteAt + 2)
        return parts;
    parts.second = twoDigits(text, minuteAt + 3);
    if (text[minuteAt + 2] != u':' || parts.second < 0)
        return std::nullopt;
    parts.hasSecond = true;
    parts.minuteAndSecond = text.sliced(minuteAt, 5);
    const qsizetype pointAt = minuteAt + 5;
    if (text.size() == pointAt)
        return parts;
    if (text[pointAt] != u'.')
        return std::nullopt;
    parts.hasPoint = true;
    parts.fraction = text.sliced(pointAt + 1);
    if (!std::all_of(parts.fraction.cbegin(), parts.fraction.cend(), isDigit))
        return std::nullopt;
    return parts;
}

// A date and time as typed in ISO form, by its fields.
struct DateTimeParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    QString fraction; // digits of the second
};

std::optional<DateTimeParts> isoParts(const QString &text) {
    static const QRegularExpression iso(
        u"^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})(?:[ T]([0-9]{1,2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]*))?)?)?$"_s);
    const QRegularExpressionMatch match = iso.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    DateTimeParts parts;
    parts.year = match.captured(1).toInt();
    parts.month = match.captured(2).toInt();
    parts.day = match.captured(3).toInt();
    parts.hour = match.captured(4).toInt();
    parts.minute = match.captured(5).toInt();
    parts.second = match.captured(6).toInt();
    parts.fraction = match.captured(7);
    return parts;
}

// A date, or a date and a time, typed the way the grid shows them: the
// locale's short date, then H:mm:ss with any digits of the second.
std::optional<DateTimeParts> localeParts(const QString &text, const QLocale &locale) {
    const auto fromDate = [](const QDate &date) {
        DateTimeParts parts;
        parts.year = date.year();
        parts.month = date.month();
        parts.day = date.day();
        return parts;
    };
    if (const QDate date = locale.toDate(text, QLocale::ShortFormat); date.isValid())
        return fromDate(date);
    const qsizetype space = text.lastIndexOf(u' ');
    if (space < 0)
        return std::nullopt;
    const QDate date = locale.toDate(text.left(space).trimmed(), QLocale::ShortFormat);
    const auto clock = readClock(QStringView(text).sliced(space + 1));
    if (!date.isValid() || !clock || !clock->hasSecond)
        return std::nullopt;
    DateTimeParts parts = fromDate(date);
    parts.hour = clock->hour;
    parts.minute = clock->minute;
    parts.second = clock->second;
    parts.fraction = clock->fraction.toString();
    return parts;
}

// A typed date and time in ISO form or in the locale's.
std::optional<DateTimeParts> typedParts(const QString &text, const QLocale &locale) {
    if (const auto parts = isoParts(text))
        return parts;
    return localeParts(text, locale);
}

std::optional<QVariant> toDateOrTime(const FieldInfo &field, const QVariant &value) {
    if (value.metaType() == field.type)
        return field.type.id() == QMetaType::QDateTime ? QVariant(zoneFree(value.toDateTime())) : value;
    if (value.metaType().id() != QMetaType::QString) {
        QVariant converted = value;
        if (!converted.convert(field.type))
            return std::nullopt;
        return field.type.id() == QMetaType::QDateTime ? QVariant(zoneFree(converted.toDateTime()))
                                                       : converted;
    }
    // ISO forms first, then the way the locale writes them.
    const QString text = value.toString().trimmed();
    const QLocale locale;
    switch (field.type.id()) {
    case QMetaType::QDate: {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return parsedOrNothing(date.isValid() ? date : locale.toDate(text, QLocale::ShortFormat));
    }
    case QMetaType::QTime: {
        QTime time = QTime::fromString(text, Qt::ISODateWithMs);
        if (!time.isValid())
            time = QTime::fromString(text, u"H:mm:ss"_s);
        return parsedOrNothing(time);
    }
    default: {
        if (const auto parts = typedParts(text, locale)) {
            // Qt's times keep the millisecond: more digits would be lost.
            QString fraction = parts->fraction;
            while (fraction.size() > 3 && fraction.endsWith(u'0'))
                fraction.chop(1);
            if (fraction.size() > 3)
                return std::nullopt;
            const QDate date(parts->year, parts->month, parts->day);
            const QTime time(parts->hour, parts->minute, parts->second,
                             fraction.leftJustified(3, u'0').toInt());
            if (!date.isValid() || !time.isValid())
                return std::nullopt;
            return QVariant(QDateTime(date, time, Qt::UTC));
        }
        return std::nullopt;
    }
    }
}

// Whether the fields make a date the server keeps: a real day, or one with
// a zero month or day (MariaDB's 0000-00-00 and its relatives, which the
// server refuses itself under a strict SQL mode).
bool isServerDate(int year, int month, int day) {
    if (month < 0 || month > 12 || day < 0 || day > 31)
        return false;
    if (month == 0 || day == 0)
        return true;
    // Qt has no year 0; its calendar is the one of a leap year.
    return day <= QDate(year == 0 ? 2000 : year, month, 1).daysInMonth();
}

// A date, or a date and time, held as text the way the server writes it
// back ("yyyy-MM-dd", then "HH:mm:ss" and `scale` digits of the second), so
// the text still finds the row once it is written. More digits than the
// column keeps are refused, since the server would drop or round them; so is
// a time of day typed for a date.
std::optional<QVariant> toDateTimeText(const FieldInfo &field, const QVariant &value) {
    const bool dateOnly = field.kind == FieldKind::Date;
    const int digits = std::max(field.scale, 0);
    DateTimeParts parts;
    const auto typed = value.metaType().id() == QMetaType::QString
                           ? typedParts(value.toString().trimmed(), QLocale())
                           : std::nullopt;
    if (typed) {
        parts = *typed;
        if (!isServerDate(parts.year, parts.month, parts.day) ||
            !QTime::isValid(parts.hour, parts.minute, parts.second, 0))
            return std::nullopt;
    } else {
        FieldInfo asDateTime = field;
        asDateTime.type = QMetaType::fromType<QDateTime>();
        const auto parsed = toDateOrTime(asDateTime, value);
        if (!parsed)
            return std::nullopt;
        const QDateTime dateTime = parsed->toDateTime();
        parts.year = dateTime.date().year();
        parts.month = dateTime.date().month();
        parts.day = dateTime.date().day();
        parts.hour = dateTime.time().hour();
        parts.minute = dateTime.time().minute();
        parts.second = dateTime.time().second();
        parts.fraction = dateTime.time().toString(u"zzz"_s);
        if (parts.year < 0 || parts.year > 9999)
            return std::nullopt;
    }
    QString fraction = parts.fraction;
    while (fraction.size() > digits && fraction.endsWith(u'0'))
        fraction.chop(1);
    if (fraction.size() > digits)
        return std::nullopt;
    const auto two = [](int number) { return QString::number(number).rightJustified(2, u'0'); };
    QString text =
        QString::number(parts.year).rightJustified(4, u'0') + u'-' + two(parts.month) + u'-' + two(parts.day);
    if (dateOnly) {
        if (parts.hour != 0 || parts.minute != 0 || parts.second != 0 || !fraction.isEmpty())
            return std::nullopt;
        return QVariant(text);
    }
    text += u' ' + two(parts.hour) + u':' + two(parts.minute) + u':' + two(parts.second);
    if (digits > 0)
        text += u'.' + fraction.leftJustified(digits, u'0');
    return QVariant(text);
}

// A time of day held as text the way the server writes it back ("HH:mm:ss"
// and `scale` digits of the second), so the text still finds the row once it
// is written. More digits than the column keeps are refused, since the
// driver or the server would drop or round them.
std::optional<QVariant> toTimeText(const FieldInfo &field, const QVariant &value) {
    int hour = 0, minute = 0, second = 0;
    QString fraction;
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        const auto clock = readClock(text);
        if (!clock)
            return std::nullopt;
        hour = clock->hour;
        minute = clock->minute;
        second = clock->second;
        fraction = clock->fraction.toString();
    } else {
        QVariant converted = value;
        if (!converted.convert(QMetaType::fromType<QTime>()) || !converted.toTime().isValid())
            return std::nullopt;
        const QTime time = converted.toTime();
        hour = time.hour();
        minute = time.minute();
        second = time.second();
        fraction = time.toString(u"zzz"_s);
    }
    if (!QTime::isValid(hour, minute, second, 0))
        return std::nullopt;
    const int digits = std::max(field.scale, 0);
    while (fraction.size() > digits && fraction.endsWith(u'0'))
        fraction.chop(1);
    if (fraction.size() > digits)
        return std::nullopt;
    const auto two = [](int number) { return QString::number(number).rightJustified(2, u'0'); };
    QString text = two(hour) + u':' + two(minute) + u':' + two(second);
    if (digits > 0)
        text += u'.' + fraction.leftJustified(digits, u'0');
    return QVariant(text);
}

// A server's time text ("HH:mm:ss.ffff") as a time held in Qt's types is
// shown: H:mm:ss, and the digits of the second only when they are not all
// zeros. Nothing for another text.
std::optional<QString> clockText(QStringView text) {
    const auto clock = readClock(text);
    if (!clock || !clock->hasSecond || (clock->hasPoint && clock->fraction.isEmpty()))
        return std::nullopt;
    const bool zero =
        std::all_of(clock->fraction.cbegin(), clock->fraction.cend(), [](QChar c) { return c == u'0'; });
    QString shown;
    shown.reserve(8 + (zero ? 0 : 1 + clock->fraction.size()));
    shown += QString::number(clock->hour);
    shown += u':';
    shown += clock->minuteAndSecond;
    if (!zero) {
        shown += u'.';
        shown += clock->fraction;
    }
    return shown;
}

// A date's text in the locale's short form, from `days` where there is one.
QString shortDateText(const QDate &date, const QLocale &locale, DayTexts *days) {
    return days ? days->text(date) : locale.toString(date, QLocale::ShortFormat);
}

// The date of a server's "YYYY-MM-DD": read by position when it is all
// digits, as Qt's ISO reading would read it; otherwise by that reading.
QDate isoDate(QStringView text) {
    const int century = twoDigits(text, 0), years = twoDigits(text, 2);
    const int month = twoDigits(text, 5), day = twoDigits(text, 8);
    if (text.size() == 10 && text[4] == u'-' && text[7] == u'-' && century >= 0 && years >= 0 && month >= 0 &&
        day >= 0) {
        const int year = century * 100 + years;
        return year > 0 ? QDate(year, month, day) : QDate();
    }
    return QDate::fromString(text.toString(), Qt::ISODate);
}

// A server's date, time or date-and-time text in the form the grid gives the
// same value held in Qt's types: the locale's short date, then clockText().
// Nothing for a text that is no real date (MariaDB's 0000-00-00), which is
// then shown as the server has it.
std::optional<QString> localeClockText(const FieldInfo &field, const QString &text, const QLocale &locale,
                                       DayTexts *days) {
    if (field.kind == FieldKind::Time)
        return clockText(text);
    if (field.kind == FieldKind::Date) {
        const QDate date = text.size() == 10 ? isoDate(text) : QDate();
        return date.isValid() ? std::optional(shortDateText(date, locale, days)) : std::nullopt;
    }
    if (field.kind != FieldKind::DateTime || text.size() < 11 || text.at(10) != u' ')
        return std::nullopt;
    const QDate date = isoDate(QStringView(text).first(10));
    if (!date.isValid())
        return std::nullopt;
    const auto time = clockText(QStringView(text).sliced(11));
    if (!time)
        return std::nullopt;
    return shortDateText(date, locale, days) + u' ' + *time;
}

// A time held in Qt's types: H:mm:ss, then the column's digits of the
// second (the millisecond's three where not known) unless they are all zeros.
QString timeOfDayText(const QTime &time, int scale) {
    const int digits = scale > 0 ? scale : 3;
    if (!time.isValid()) {
        // Whatever Qt's own forms make of it.
        const QString text = time.toString(u"H:mm:ss"_s);
        const QString fraction =
            QString::number(time.msec()).rightJustified(3, u'0').leftJustified(digits, u'0').left(digits);
        const bool zero = std::all_of(fraction.cbegin(), fraction.cend(), [](QChar c) { return c == u'0'; });
        return zero ? text : text + u'.' + fraction;
    }
    // Written digit by digit: one per cell of a long export.
    char buffer[16];
    char *out = buffer;
    const auto two = [&out](int number) {
        *out++ = char('0' + number / 10);
        *out++ = char('0' + number % 10);
    };
    if (time.hour() >= 10)
        *out++ = char('0' + time.hour() / 10);
    *out++ = char('0' + time.hour() % 10);
    *out++ = ':';
    two(time.minute());
    *out++ = ':';
    two(time.second());
    const int msec = time.msec();
    if (msec != 0) {
        const char millis[3] = {char('0' + msec / 100), char('0' + msec / 10 % 10), char('0' + msec % 10)};
        // Digits past the millisecond are zeros; fewer digits may all be zeros.
        const int kept = std::min(digits, 3);
        if (std::any_of(millis, millis + kept, [](char c) { return c != '0'; })) {
            QString text = QString::fromLatin1(buffer, out - buffer);
            text.reserve(text.size() + 1 + digits);
            text += u'.';
            text += QLatin1StringView(millis, kept);
            if (digits > 3)
                text += QString(digits - 3, u'0');
            return text;
        }
    }
    return QString::fromLatin1(buffer, out - buffer);
}

QString hexText(const QByteArray &bytes) {
    constexpr qsizetype shown = 32;
    QString text = u"0x"_s + QString::fromLatin1(bytes.left(shown).toHex().toUpper());
    if (bytes.size() > shown)
        text += u'…';
    return text;
}

} // namespace

QVariant readValue(const FieldInfo &field, const QVariant &value) {
    switch (field.onRead) {
    case FieldInfo::OnRead::Keep:
        return value;
    case FieldInfo::OnRead::DecodeUtf8:
        if (value.metaType().id() != QMetaType::QByteArray)
            return value;
        return value.isNull() ? nullValueOf(field) : QVariant(QString::fromUtf8(value.toByteArray()));
    case FieldInfo::OnRead::TrimPadding: {
        if (value.isNull() || value.metaType().id() != QMetaType::QString)
            return value;
        QString text = value.toString();
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == u' ')
            --end;
        text.truncate(end);
        return text;
    }
    case FieldInfo::OnRead::TextOrBytes: {
        if (value.metaType().id() != QMetaType::QByteArray)
            return value;
        if (value.isNull())
            return nullValueOf(field);
        const QByteArray bytes = value.toByteArray();
        const QString text = QString::fromUtf8(bytes);
        return text.toUtf8() == bytes ? QVariant(text) : value;
    }
    case FieldInfo::OnRead::ZoneFree:
        if (value.isNull() || value.metaType().id() != QMetaType::QDateTime)
            return value;
        return zoneFree(value.toDateTime());
    case FieldInfo::OnRead::ToDouble: {
        if (value.isNull())
            return nullValueOf(field);
        if (value.metaType().id() != QMetaType::QString)
            return value;
        bool ok = false;
        const double number = QLocale::c().toDouble(value.toString(), &ok);
        return ok ? QVariant(number) : value;
    }
    case FieldInfo::OnRead::RoundToScale: {
        if (value.isNull() || field.scale < 0)
            return value;
        bool ok = false;
        const double number = value.metaType().id() == QMetaType::QString
                                  ? QLocale::c().toDouble(value.toString(), &ok)
                                  : value.toDouble(&ok);
        return ok ? QVariant(QString::number(number, 'f', field.scale)) : value;
    }
    }
    return value;
}

QVariant nullValueOf(const FieldInfo &field) {
    return field.type.isValid() ? QVariant(field.type) : QVariant();
}

bool sameValue(const QVariant &a, const QVariant &b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

namespace {

// Text typed into a column whose texts are CP932, as the bytes stored; text
// that reads the same in UTF-8 (plain ASCII) may stay text. Nothing when CP932
// cannot hold it: the entry is refused rather than written as something else.
std::optional<QVariant> toCp932(const QString &text, bool alwaysBytes) {
    const std::optional<QByteArray> bytes = cp932Bytes(text);
    if (!bytes)
        return std::nullopt;
    if (!alwaysBytes && *bytes == text.toUtf8())
        return QVariant(text);
    return QVariant(*bytes);
}

std::optional<QVariant> convertedValue(const FieldInfo &field, const QVariant &value) {
    switch (field.kind) {
    case FieldKind::Integer:
        return toInteger(field, value);
    case FieldKind::Decimal:
        return toDecimal(field, value);
    case FieldKind::Float:
        if (field.type.id() == QMetaType::QString)
            return toNumberText(value);
        break;
    case FieldKind::Boolean:
        if (field.type.id() == QMetaType::Bool)
            return toBoolean(value);
        break;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        if (field.type.id() != QMetaType::QString)
            return toDateOrTime(field, value);
        if (field.kind != FieldKind::Time)
            return toDateTimeText(field, value);
        if (field.localeTimeText)
            return toTimeText(field, value);
        break;
    case FieldKind::Text:
        // Bytes of no known character set that are not UTF-8 stay as they are.
        if (field.bindAsBytes && value.metaType().id() == QMetaType::QByteArray)
            return value;
        if (field.writesCp932 && value.metaType().id() == QMetaType::QString)
            return toCp932(value.toString(), false);
        break;
    case FieldKind::Memo:
    case FieldKind::Blob:
    case FieldKind::Binary:
        // Text typed into a byte column is stored as UTF-8, or as CP932 where
        // the column's texts are.
        if (field.type.id() == QMetaType::QByteArray && value.metaType().id() == QMetaType::QString) {
            if (field.writesCp932)
                return toCp932(value.toString(), true);
            return QVariant(value.toString().toUtf8());
        }
        break;
    default:
        break;
    }
    if (!field.type.isValid() || value.metaType() == field.type)
        return value;
    if (field.type.id() == QMetaType::QString && value.metaType().id() == QMetaType::Double)
        return QVariant(QString::number(value.toDouble(), 'g', 17));
    QVariant converted = value;
    if (!converted.convert(field.type))
        return std::nullopt;
    return converted;
}

bool fitsDeclaredLength(const FieldInfo &field, const QVariant &value) {
    if (field.maxLength < 0)
        return true;
    switch (field.kind) {
    case FieldKind::Text:
        // Bytes of no known character set are counted in bytes.
        if (field.bindAsBytes)
            return (value.metaType().id() == QMetaType::QString
                        ? value.toString().toUtf8().size()
                        : value.toByteArray().size()) <= field.maxLength;
        return value.metaType().id() != QMetaType::QString ||
               characterCount(value.toString()) <= field.maxLength;
    case FieldKind::Binary:
        return value.metaType().id() != QMetaType::QByteArray ||
               value.toByteArray().size() <= field.maxLength;
    case FieldKind::Integer: // bits of a MySQL BIT
        return field.type.id() != QMetaType::ULongLong || field.maxLength >= 64 ||
               value.toULongLong() < (Q_UINT64_C(1) << field.maxLength);
    default:
        return true;
    }
}

} // namespace

std::optional<QVariant> toFieldValue(const FieldInfo &field, const QVariant &value) {
    if (value.isNull())
        return nullValueOf(field);
    std::optional<QVariant> converted = convertedValue(field, value);
    if (converted && !fitsDeclaredLength(field, *converted))
        return std::nullopt;
    return converted;
}

std::optional<QString> refusalReason(const FieldInfo &field, const QVariant &value) {
    if (field.kind != FieldKind::Decimal || field.scale < 0 || value.isNull())
        return std::nullopt;
    const auto text = decimalText(value);
    const auto parts = text ? decimalParts(QString(*text).remove(u','), field.scale) : std::nullopt;
    if (!parts || fitsDigits(*parts, field.declaredPrecision, field.scale))
        return std::nullopt;
    if (field.declaredPrecision <= 0)
        return u"この列の数値は位取り %1 です（小数部 %1 桁まで）。"_s.arg(field.scale);
    return u"この列の数値は精度 %1、位取り %2 です（整数部 %3 桁、小数部 %2 桁まで）。"_s
        .arg(field.declaredPrecision)
        .arg(field.scale)
        .arg(field.declaredPrecision - field.scale);
}

DayTexts::DayTexts(QLocale locale)
    : m_locale(std::move(locale)) {}

QString DayTexts::text(const QDate &date) {
    if (!date.isValid())
        return m_locale.toString(date, QLocale::ShortFormat);
    const qint64 day = date.toJulianDay();
    Slot &slot = m_slots[size_t(day) % m_slots.size()];
    if (!slot.held || slot.day != day) {
        slot.text = m_locale.toString(date, QLocale::ShortFormat);
        slot.day = day;
        slot.held = true;
    }
    return slot.text;
}

namespace {

QString valueTextOf(const FieldInfo &field, const QVariant &value, const QLocale &locale, DayTexts *days) {
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        if (field.kind == FieldKind::Date || field.kind == FieldKind::Time ||
            field.kind == FieldKind::DateTime) {
            if (const auto shown = localeClockText(field, text, locale, days))
                return *shown;
        }
        if (field.kind == FieldKind::Decimal || field.kind == FieldKind::Float) {
            QString localised = text;
            return localised.replace(u'.', locale.decimalPoint());
        }
        return text;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        if (field.legacyText) {
            if (const std::optional<QString> text = legacyText(bytes))
                return *text;
        }
        return field.kind == FieldKind::Memo ? QString::fromUtf8(bytes) : hexText(bytes);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // A column of fixed places shows them all, as the server does.
        if (field.kind == FieldKind::Float && field.scale >= 0)
            return locale.toString(value.toDouble(), 'f', field.scale);
        return locale.toString(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::QDate:
        return shortDateText(value.toDate(), locale, days);
    case QMetaType::QTime:
        return timeOfDayText(value.toTime(), field.scale);
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return shortDateText(dateTime.date(), locale, days) + u' ' +
               timeOfDayText(dateTime.time(), field.scale);
    }
    default:
        return value.toString();
    }
}

} // namespace

QString valueText(const FieldInfo &field, const QVariant &value, const QLocale &locale) {
    return valueTextOf(field, value, locale, nullptr);
}

QString valueText(const FieldInfo &field, const QVariant &value, DayTexts &days) {
    return valueTextOf(field, value, days.locale(), &days);
}

} // namespace corvane
