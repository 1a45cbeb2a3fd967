// The texts of dates and times as the grid and the exports show them: read
// by position and with each day's text formatted once, they must be exactly
// what the straightforward formatting (a pattern per clock, the locale per
// date, kept here as it was) gives, for every kind of value and text.
#include "FieldInfo.h"
#include "ValueConversion.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTest>
#include <QTime>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using corvane::DayTexts;
using corvane::FieldInfo;
using corvane::FieldKind;

// fixedTexts_data() has a column of this type, and QTest stores its columns by meta type.
Q_DECLARE_METATYPE(FieldKind)

namespace former {

// Rebuilds the clock from the captured parts, so "09:30:00.5" becomes "9:30:00.5" and
// "12:34:56.000" becomes "12:34:56". Minutes and seconds are checked for two digits but not for
// their range. No value means that the text is not such a clock, as with "838:59:59" or a leading
// minus, and the caller then keeps the text as it is.
std::optional<QString> clockText(const QString &text) {
    // Without further options $ also matches before one final newline, so "12:34:56\n" is taken
    // and loses its newline, while "12:34:56\n\n" is not taken. The class [0-9] leaves out
    // full-width digits, which \d could let in under Unicode rules.
    static const QRegularExpression clock(u"^([0-9]{1,2}):([0-9]{2}:[0-9]{2})(?:\\.([0-9]+))?$"_s);
    const QRegularExpressionMatch match = clock.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString fraction = match.captured(3);
    // all_of() is true for an empty range, so a clock without a fraction gets no point either.
    const bool zero = std::all_of(fraction.cbegin(), fraction.cend(), [](QChar c) { return c == u'0'; });
    // Going through a number drops the hour's leading zero: "07" gives 7 and "00" gives 0.
    return QString::number(match.captured(1).toInt()) + u':' + match.captured(2) +
           (zero ? QString() : u'.' + fraction);
}

// Gives no value wherever the held text is to be shown unchanged. It reads neither field.scale nor
// field.localeTimeText, so the expected text is the same whatever these are.
std::optional<QString> localeClockText(const FieldInfo &field, const QString &text, const QLocale &locale) {
    if (field.kind == FieldKind::Time)
        return clockText(text);
    if (field.kind == FieldKind::Date) {
        // A text of another length is not even tried, so "2024-01-155" stays whole instead of
        // losing its last digit.
        const QDate date = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
        return date.isValid() ? std::optional(locale.toString(date, QLocale::ShortFormat)) : std::nullopt;
    }
    // The length is tested first because at(10) needs an eleventh character. "2024-01-15 " passes
    // here with an empty clock, which clockText() then turns down.
    if (field.kind != FieldKind::DateTime || text.size() < 11 || text.at(10) != u' ')
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    const auto time = clockText(text.mid(11));
    // Both halves must be readable. A good date with a bad clock leaves the whole text alone
    // rather than half formatted.
    if (!date.isValid() || !time)
        return std::nullopt;
    return locale.toString(date, QLocale::ShortFormat) + u' ' + *time;
}

// A scale of 0 or less stands for the three digits a QTime has. The fraction is cut and not
// rounded: 120 ms at scale 1 gives ".1".
QString timeOfDayText(const QTime &time, int scale) {
    const QString text = time.toString(u"H:mm:ss"_s);
    const int digits = scale > 0 ? scale : 3;
    // The order of the steps matters. 7 ms is first filled on the left to "007", then on the right
    // to "007000" for scale 6, or cut to "00" for scale 2. Without the first step 7 ms would read
    // as seven tenths.
    const QString fraction =
        QString::number(time.msec()).rightJustified(3, u'0').leftJustified(digits, u'0').left(digits);
    // Tested after the cut, so 7 ms at scale 2 shows no fraction at all.
    const bool zero = std::all_of(fraction.cbegin(), fraction.cend(), [](QChar c) { return c == u'0'; });
    return zero ? text : text + u'.' + fraction;
}

// The date and time branches of valueText() as they were.
QString valueText(const FieldInfo &field, const QVariant &value, const QLocale &locale) {
    // The type of the value picks the branch, not field.kind. A null QVariant made with a type
    // still reports that type and takes the same branch as a filled one.
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return localeClockText(field, value.toString(), locale).value_or(value.toString());
    case QMetaType::QDate:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
        return timeOfDayText(value.toTime(), field.scale);
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return locale.toString(dateTime.date(), QLocale::ShortFormat) + u' ' +
               timeOfDayText(dateTime.time(), field.scale);
    }
    default:
        return QStringLiteral("not a date or time");
    }
}

} // namespace former

namespace {

// Sets just what the formatting under test is to depend on; the name is a filler.
FieldInfo fieldOf(FieldKind kind, QMetaType type, int scale, bool localeTimeText = false) {
    FieldInfo field;
    field.name = u"c"_s;
    field.kind = kind;
    field.type = type;
    field.scale = scale;
    field.localeTimeText = localeTimeText;
    return field;
}

// Days in order over year ends, February 29th of a leap year and of a year
// without one, the first and the last day Qt's ISO reading takes.
QList<QDate> someDays() {
    QList<QDate> days;
    // Covers 442 days in a row, with the ends of 2023 and 2024 and February 29th of 2024.
    for (QDate day(2023, 12, 20); day <= QDate(2025, 3, 5); day = day.addDays(1))
        days.append(day);
    // 1900 is divisible by 100 but not by 400, so here March 1st follows February 28th.
    for (QDate day(1899, 12, 25); day <= QDate(1900, 3, 5); day = day.addDays(1))
        days.append(day);
    days.append({QDate(1, 1, 1), QDate(1, 12, 31), QDate(1970, 1, 1), QDate(2000, 2, 29), QDate(9999, 12, 31),
                 QDate(9999, 1, 1)});
    // Back and forth, days that share a place in a small table by their number.
    for (int i = 0; i < 6; ++i)
        days.append(
            {QDate(2024, 1, 1), QDate(2024, 1, 1).addDays(64 * (i + 1)), QDate(2024, 1, 1).addDays(64)});
    // The list holds duplicates on purpose. In the first round of the last loop the second and
    // third day are both 2024-03-05, so a day also comes directly after itself.
    return days;
}

// Years are filled to four digits, so year 1 gives "0001-01-01" and the text has the ten
// characters that the reading by position relies on.
QString isoText(const QDate &day) {
    return day.toString(u"yyyy-MM-dd"_s);
}

// Texts on both sides of each limit of the clock pattern: fractions of zeros in several lengths,
// hours of one, two and three digits, signs, missing digits, full-width digits, and spaces or
// newlines at the ends.
const QStringList Clocks = {
    u"00:00:00"_s,
    u"23:59:59"_s,
    u"9:30:00"_s,
    u"09:30:00.5"_s,
    u"12:34:56.0"_s,
    u"12:34:56.00"_s,
    u"12:34:56.000"_s,
    u"12:34:56.0000"_s,
    u"12:34:56.00000"_s,
    u"12:34:56.000000"_s,
    u"12:34:56.1"_s,
    u"12:34:56.12"_s,
    u"12:34:56.123"_s,
    u"12:34:56.1234"_s,
    u"12:34:56.12345"_s,
    u"12:34:56.123456"_s,
    u"00:00:00.000001"_s,
    u"23:59:59.999999"_s,
    u"07:08:09.5000"_s,
    u"12:34:56.10"_s,
    u"12:34:56."_s,
    u"838:59:59"_s,
    u"-838:59:59"_s,
    u"-12:30:00"_s,
    u"-00:00:01.5"_s,
    u"24:00:00"_s,
    u"99:59:59.9"_s,
    u"100:00:00"_s,
    u"12:34"_s,
    u"12:34:5"_s,
    u"1:2:3"_s,
    u"12:34:56\n"_s,
    u"12:34:56.5\n"_s,
    u"12:34:56\n\n"_s,
    u""_s,
    u"12:34:56 "_s,
    u" 12:34:56"_s,
    u"１２:00:00"_s,
    u"12:3４:00"_s,
    u"12:34:56.5a"_s,
    u"12-34-56"_s,
    u"12:34:56:78"_s,
    u"a"_s,
    u"1"_s,
    u"12:"_s,
};

// Many of these have exactly ten characters, so their length alone does not rule them out as
// dates.
const QStringList OddDates = {
    u"0000-00-00"_s, u"0000-01-01"_s,     u"2023-02-29"_s, u"2024-13-01"_s, u"2024-00-10"_s,  u"2024-01-32"_s,
    u"2024-01-00"_s, u"2024/01/15"_s,     u"2024.01.15"_s, u"+024-01-15"_s, u"-024-01-15"_s,  u" 024-01-15"_s,
    u"2024-1-15 "_s, u"２０２４-01-15"_s, u"20240115"_s,   u"2024-01-1"_s,  u"2024-01-155"_s, u"soon"_s,
    u""_s,
};

// -1 and 0 both mean three digits, 1 and 2 cut the milliseconds, and 4 and 6 fill them up with
// zeros.
const QList<int> Scales = {-1, 0, 1, 2, 3, 4, 6};

} // namespace

// sameAsBefore() compares with the functions in former, fixedTexts() with texts written out by
// hand, which also shows a mistake that both formattings share.
class TestDateTexts : public QObject {
    Q_OBJECT

private slots:
    void sameAsBefore_data();
    void sameAsBefore();
    void fixedTexts_data();
    void fixedTexts();
};

void TestDateTexts::sameAsBefore_data() {
    QTest::addColumn<QString>("locale");
    // The short date format differs between locales, in order, separators and digits of the year,
    // so the comparison runs once per locale.
    for (const QString &locale : {u"C"_s, u"en_US"_s, u"ja_JP"_s, u"de_DE"_s})
        QTest::newRow(qPrintable(locale)) << locale;
}

// Every value is shown as before, by valueText() alone and with one DayTexts
// kept over all of them as a walk over rows keeps it.
void TestDateTexts::sameAsBefore() {
    QFETCH(QString, locale);
    const QLocale shownIn(locale);
    // Made once per locale and shared by all checks below, so a text kept for one day and wrongly
    // given for another would show up as a difference.
    DayTexts days(shownIn);
    int compared = 0;
    // QVERIFY2 returns from this lambda alone. After a failure the loops go on with the next
    // value, and compared counts the values that passed both ways.
    const auto check = [&](const FieldInfo &field, const QVariant &value) {
        const QString expected = former::valueText(field, value, shownIn);
        const QString plain = corvane::valueText(field, value, shownIn);
        const QString walked = corvane::valueText(field, value, days);
        const auto why = [&](const QString &got) {
            return qPrintable(u"%1 (kind %2, scale %3%4): %5 instead of %6"_s.arg(
                value.toString(), QString::number(int(field.kind)), QString::number(field.scale),
                field.localeTimeText ? u", server's time text"_s : QString(), got, expected));
        };
        QVERIFY2(plain == expected, why(plain));
        QVERIFY2(walked == expected, why(walked));
        ++compared;
    };
    const QMetaType text = QMetaType::fromType<QString>();

    // Texts as the servers hold them: MariaDB's, and Firebird's with the
    // ten-thousandths (held as text, shown as a time type is).
    QStringList dateTexts;
    for (const QDate &day : someDays())
        dateTexts.append(isoText(day));
    dateTexts += OddDates;
    // The expected text depends on neither the flag nor the scale here, so all four combinations
    // must give the same texts.
    for (const bool serverTime : {false, true}) {
        for (const int scale : {-1, 6}) {
            const FieldInfo date = fieldOf(FieldKind::Date, text, scale, serverTime);
            const FieldInfo stamp = fieldOf(FieldKind::DateTime, text, scale, serverTime);
            const FieldInfo time = fieldOf(FieldKind::Time, text, scale, serverTime);
            // Every day with one clock, every clock with a day of each few.
            for (qsizetype d = 0; d < dateTexts.size(); ++d) {
                const QString &day = dateTexts[d];
                check(date, day);
                check(stamp, day);
                check(stamp, QString(day + u" 23:59:59.5"_s));
                // Day d takes the clocks d % 11, d % 11 + 11 and so on. Day 3 takes 3, 14, 25 and
                // 36, and eleven days in a row go through all 45 clocks without the cost of every
                // pair.
                for (qsizetype c = d % 11; c < Clocks.size(); c += 11)
                    check(stamp, QString(day + u' ' + Clocks[c]));
            }
            // Near misses around the eleventh character: a T in place of the space, a second
            // space, no clock at all, and text after the clock.
            for (const QString &odd : {u"2024-01-15T10:00:00"_s, u"2024-01-15  10:00:00"_s, u"2024-01-15 "_s,
                                       u"2024-01-15 10:00:00 x"_s})
                check(stamp, odd);
            for (const QString &clock : Clocks)
                check(time, clock);
        }
    }

    // Values in Qt's types, NULL ones and ones that are no real date or time.
    const QList<QTime> times = {QTime(0, 0),          QTime(23, 59, 59, 999), QTime(9, 5, 7, 1),
                                QTime(12, 0, 0, 5),   QTime(12, 0, 0, 10),    QTime(12, 0, 0, 50),
                                QTime(12, 0, 0, 99),  QTime(12, 0, 0, 100),   QTime(12, 0, 0, 120),
                                QTime(12, 0, 0, 500), QTime(1, 2, 3, 456),    QTime(10, 0, 0, 999)};
    for (const int scale : Scales) {
        const FieldInfo date = fieldOf(FieldKind::Date, QMetaType::fromType<QDate>(), scale);
        const FieldInfo time = fieldOf(FieldKind::Time, QMetaType::fromType<QTime>(), scale);
        const FieldInfo stamp = fieldOf(FieldKind::DateTime, QMetaType::fromType<QDateTime>(), scale);
        for (const QDate &day : someDays()) {
            check(date, day);
            // In UTC no hour is skipped by a change to summer time, so each of these clocks exists
            // on each day.
            for (const QTime &clock : times)
                check(stamp, QDateTime(day, clock, Qt::UTC));
        }
        for (const QTime &clock : times)
            check(time, clock);
        check(date, QDate());
        check(time, QTime());
        check(stamp, QDateTime());
        // QDateTime puts midnight in place of an invalid time when the date is valid, so this is a
        // real moment.
        check(stamp, QDateTime(QDate(2024, 2, 29), QTime(), Qt::UTC));
        check(date, QVariant(QMetaType::fromType<QDate>()));
        check(time, QVariant(QMetaType::fromType<QTime>()));
        check(stamp, QVariant(QMetaType::fromType<QDateTime>()));
    }
    // Guards against a loop that ran over nothing. The days with clocks in Qt's types alone make 7
    // scales x 537 days x 12 times, over 45000 checks.
    QVERIFY(compared > 10000);
}

void TestDateTexts::fixedTexts_data() {
    QTest::addColumn<FieldKind>("kind");
    // A QVariant column lets texts and values in Qt's types share one table.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    const auto date = FieldKind::Date;
    const auto time = FieldKind::Time;
    const auto stamp = FieldKind::DateTime;
    QTest::newRow("leap day, last microsecond") << stamp << QVariant(u"2024-02-29 23:59:59.999999"_s) << 6
                                                << u"ja_JP"_s << u"2024/02/29 23:59:59.999999"_s;
    QTest::newRow("next day, midnight")
        << stamp << QVariant(u"2024-03-01 00:00:00.000000"_s) << 6 << u"ja_JP"_s << u"2024/03/01 0:00:00"_s;
    QTest::newRow("year 1") << date << QVariant(u"0001-01-01"_s) << -1 << u"ja_JP"_s << u"0001/01/01"_s;
    // The en_US short format has a two-digit year, so 9999 ends in 99.
    QTest::newRow("year 9999") << date << QVariant(QDate(9999, 12, 31)) << -1 << u"en_US"_s << u"12/31/99"_s;
    QTest::newRow("zero date stays") << stamp << QVariant(u"0000-00-00 00:00:00"_s) << 0 << u"ja_JP"_s
                                     << u"0000-00-00 00:00:00"_s;
    QTest::newRow("negative time stays") << time << QVariant(u"-12:30:00"_s) << 0 << u"C"_s << u"-12:30:00"_s;
    QTest::newRow("time past a day stays")
        << time << QVariant(u"838:59:59"_s) << 0 << u"C"_s << u"838:59:59"_s;
    QTest::newRow("one digit of the second")
        << stamp << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 120), Qt::UTC)) << 1 << u"ja_JP"_s
        << u"2024/01/02 3:04:05.1"_s;
    QTest::newRow("microseconds of a time type")
        << time << QVariant(QTime(13, 4, 5, 7)) << 6 << u"C"_s << u"13:04:05.007000"_s;
    QTest::newRow("zeros of too few digits")
        << time << QVariant(QTime(13, 4, 5, 7)) << 2 << u"C"_s << u"13:04:05"_s;
}

// A few texts as the user sees them, whatever the formatting above does.
void TestDateTexts::fixedTexts() {
    QFETCH(FieldKind, kind);
    QFETCH(QVariant, value);
    QFETCH(int, scale);
    QFETCH(QString, locale);
    QFETCH(QString, text);

    // The field takes its type from the value itself, so the two cannot disagree.
    const FieldInfo field = fieldOf(kind, value.metaType(), scale);
    DayTexts days{QLocale(locale)};
    QCOMPARE(corvane::valueText(field, value, QLocale(locale)), text);
    QCOMPARE(corvane::valueText(field, value, days), text);
    // Asked again with the same DayTexts, when the day's text may come from what the call before
    // kept.
    QCOMPARE(corvane::valueText(field, value, days), text);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDateTexts)
#include "tst_date_texts.moc"
