/*
 * Table-driven checks of three free functions that carry a number between field text and a qint64
 * counted in ten-thousandths, so 1234.5 is held as 12345000. StripNonNumeric reduces text to
 * digits, minus and point, ParseCurrency turns such text into an optional value, and
 * FormatCurrency writes a value with a locale's separators. The first three pairs of slots test
 * the functions one by one. The last pair chains them in the order strip, parse, format, strip, so
 * a change to what one function emits can break the next.
 */
#include "NumericText.h"

#include <QTest>
#include <limits>

using namespace Qt::StringLiterals;

namespace corvane {
namespace {

// In ten-thousandths this bound reads 922337203685477.5807, and the lower one
// -922337203685477.5808, which is where the range rows get their texts.
constexpr qint64 MaxCurrency = std::numeric_limits<qint64>::max();
constexpr qint64 MinCurrency = std::numeric_limits<qint64>::min();

// A fixed locale keeps the expected separators, comma for groups and point for decimals,
// independent of the machine's settings.
QLocale japanese() {
    return QLocale(QLocale::Japanese, QLocale::Japan);
}

} // namespace

// Qt Test runs the private slots as tests and feeds each row of a slot named with _data to the
// slot of the same name without it.
class NumericTextTest final : public QObject {
    Q_OBJECT

private slots:
    void stripNonNumeric_data();
    void stripNonNumeric();
    void parseCurrency_data();
    void parseCurrency();
    void formatCurrency_data();
    void formatCurrency();
    void fieldText_data();
    void fieldText();
};

// Stripping filters characters and does not judge the result: what remains may still be no number,
// and ParseCurrency has to reject it.
void NumericTextTest::stripNonNumeric_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("grouped with decimals") << u"1,234.5"_s << u"1234.5"_s;
    QTest::newRow("negative grouped") << u"-12,000"_s << u"-12000"_s;
    QTest::newRow("inner minus kept in place") << u"12-3"_s << u"12-3"_s;
    QTest::newRow("letters only") << u"abc"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("spaces and control characters") << u" 1\t2\r\n3 "_s << u"123"_s;
    // The exponent is not interpreted: only the e goes, so 1e5 becomes 15 and not 100000.
    QTest::newRow("plus sign and exponent") << u"+1e5"_s << u"15"_s;
    // A comma is dropped even where it stands for a decimal point, so 567,5 runs together as 5675.
    QTest::newRow("locale separators") << u"1\u202f234\u2019567,5"_s << u"12345675"_s;
    // Only ASCII digits and the ASCII minus survive; full-width forms are removed, not converted.
    QTest::newRow("full-width digits and minus") << u"\uff11\uff12\uff0d3"_s << u"3"_s;
    QTest::newRow("yen and Japanese text") << u"\u00a51,000\u5186"_s << u"1000"_s;
    QTest::newRow("order kept") << u"a.b-c9"_s << u".-9"_s;
}

void NumericTextTest::stripNonNumeric() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(StripNonNumeric(text), expected);
}

// The expected value is an optional, so a refused text (no value) stays distinct from a text that
// parses to zero.
void NumericTextTest::parseCurrency_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("expected");

    const std::optional<qint64> invalid;
    // Well formed.
    QTest::newRow("whole") << u"1234567"_s << std::optional<qint64>(12345670000);
    QTest::newRow("one decimal") << u"1234.5"_s << std::optional<qint64>(12345000);
    QTest::newRow("negative") << u"-12000"_s << std::optional<qint64>(-120000000);
    QTest::newRow("zero") << u"0"_s << std::optional<qint64>(0);
    QTest::newRow("minus zero") << u"-0"_s << std::optional<qint64>(0);
    QTest::newRow("leading point") << u".5"_s << std::optional<qint64>(5000);
    QTest::newRow("negative leading point") << u"-.25"_s << std::optional<qint64>(-2500);
    QTest::newRow("trailing point") << u"5."_s << std::optional<qint64>(50000);
    QTest::newRow("four decimals") << u"0.0001"_s << std::optional<qint64>(1);
    // Leading zeros must not count towards the range: the text is longer than the refused twenty
    // digits, yet its value is just 1.5.
    QTest::newRow("many leading zeros") << u"0000000000000000000000001.5"_s << std::optional<qint64>(15000);
    // Digits past the fourth decimal: halves away from zero.
    QTest::newRow("fifth decimal 4 drops") << u"0.00004"_s << std::optional<qint64>(0);
    QTest::newRow("fifth decimal 5 rounds up") << u"0.00005"_s << std::optional<qint64>(1);
    QTest::newRow("negative fifth decimal 5") << u"-0.00005"_s << std::optional<qint64>(-1);
    // The fifth decimal is 4, so the rest is cut. Rounding digit by digit from the right would
    // carry up to 10001.
    QTest::newRow("only the fifth decimal counts") << u"1.000049999"_s << std::optional<qint64>(10000);
    // The first four decimals give 19999 and the fifth, a 5, adds one, so the carry runs into the
    // whole part.
    QTest::newRow("carry through nines") << u"1.99995"_s << std::optional<qint64>(20000);
    // Malformed.
    QTest::newRow("empty") << QString() << invalid;
    QTest::newRow("lone minus") << u"-"_s << invalid;
    QTest::newRow("lone point") << u"."_s << invalid;
    QTest::newRow("minus point") << u"-."_s << invalid;
    QTest::newRow("minus inside digits") << u"1-2"_s << invalid;
    QTest::newRow("trailing minus") << u"12-"_s << invalid;
    QTest::newRow("double minus") << u"--1"_s << invalid;
    QTest::newRow("two points") << u"1.2.3"_s << invalid;
    QTest::newRow("adjacent points") << u"1..2"_s << invalid;
    QTest::newRow("group separator") << u"1,234"_s << invalid;
    QTest::newRow("plus sign") << u"+1"_s << invalid;
    QTest::newRow("space") << u" 1"_s << invalid;
    QTest::newRow("full-width digit") << u"\uff11"_s << invalid;
    // Range.
    QTest::newRow("twenty digits") << u"12345678901234567890"_s << invalid;
    QTest::newRow("largest") << u"922337203685477.5807"_s << std::optional<qint64>(MaxCurrency);
    QTest::newRow("one above largest") << u"922337203685477.5808"_s << invalid;
    // The magnitude here is one more than the largest qint64, so parsing it as a positive number
    // and negating afterwards would overflow.
    QTest::newRow("smallest") << u"-922337203685477.5808"_s << std::optional<qint64>(MinCurrency);
    QTest::newRow("one below smallest") << u"-922337203685477.5809"_s << invalid;
    QTest::newRow("largest whole") << u"922337203685477"_s << std::optional<qint64>(9223372036854770000);
    // Scaled, this is 9223372036854780000, which is 4193 above the maximum, while 922337203685477
    // still fits with 5807 to spare.
    QTest::newRow("whole above range") << u"922337203685478"_s << invalid;
    QTest::newRow("rounds down to largest")
        << u"922337203685477.58074"_s << std::optional<qint64>(MaxCurrency);
    // The first four decimals alone fit exactly; it is the rounding step that leaves the range, so
    // the check has to cover it too.
    QTest::newRow("rounds up past largest") << u"922337203685477.58075"_s << invalid;
    QTest::newRow("rounds to smallest") << u"-922337203685477.58084"_s << std::optional<qint64>(MinCurrency);
    QTest::newRow("rounds past smallest") << u"-922337203685477.58085"_s << invalid;
}

void NumericTextTest::parseCurrency() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, expected);

    const std::optional<qint64> parsed = ParseCurrency(text);
    // A mismatch here returns from the slot, so the dereference below is reached only when both
    // optionals hold a value.
    QCOMPARE(parsed.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*parsed, *expected);
}

void NumericTextTest::formatCurrency_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("few");
    QTest::addColumn<int>("fewFig");
    QTest::addColumn<QString>("expected");

    const QLocale ja = japanese();
    QTest::newRow("whole grouped") << ja << qint64{12345670000} << false << 0 << u"1,234,567"_s;
    QTest::newRow("two decimals") << ja << qint64{12345000} << true << 2 << u"1,234.50"_s;
    QTest::newRow("zero") << ja << qint64{0} << false << 0 << u"0"_s;
    QTest::newRow("zero with decimals") << ja << qint64{0} << true << 2 << u"0.00"_s;
    QTest::newRow("three digits ungrouped") << ja << qint64{9990000} << false << 0 << u"999"_s;
    QTest::newRow("four digits grouped") << ja << qint64{10000000} << false << 0 << u"1,000"_s;
    QTest::newRow("negative grouped") << ja << qint64{-120000000} << false << 0 << u"-12,000"_s;
    // The value is 1.2345; with few false the decimal count has no effect and the result is
    // rounded to a whole number.
    QTest::newRow("FewFig ignored without Few") << ja << qint64{12345} << false << 2 << u"1"_s;
    QTest::newRow("Few with FewFig 0") << ja << qint64{12345} << true << 0 << u"1"_s;
    QTest::newRow("three decimals") << ja << qint64{12345} << true << 3 << u"1.235"_s;
    QTest::newRow("four decimals") << ja << qint64{12345} << true << 4 << u"1.2345"_s;
    QTest::newRow("FewFig above 4 clamps") << ja << qint64{12345} << true << 9 << u"1.2345"_s;
    QTest::newRow("FewFig below 0 clamps") << ja << qint64{12345} << true << -3 << u"1"_s;
    // Halves go away from zero (not to even).
    QTest::newRow("half") << ja << qint64{5000} << false << 0 << u"1"_s;
    QTest::newRow("one and a half") << ja << qint64{15000} << false << 0 << u"2"_s;
    // This row tells the two rules apart: 2.5 gives 3 away from zero but 2 to even, whereas 1.5
    // gives 2 either way.
    QTest::newRow("two and a half") << ja << qint64{25000} << false << 0 << u"3"_s;
    QTest::newRow("below half") << ja << qint64{4999} << false << 0 << u"0"_s;
    QTest::newRow("negative half") << ja << qint64{-25000} << false << 0 << u"-3"_s;
    QTest::newRow("half at two decimals") << ja << qint64{12350} << true << 2 << u"1.24"_s;
    // 999.9999 becomes 1000 and only then needs a separator, so rounding has to come before
    // grouping.
    QTest::newRow("carry into grouping") << ja << qint64{9999999} << false << 0 << u"1,000"_s;
    // A negative value that rounds to zero has no sign.
    QTest::newRow("negative to zero") << ja << qint64{-4999} << false << 0 << u"0"_s;
    QTest::newRow("negative to zero decimals") << ja << qint64{-49} << true << 2 << u"0.00"_s;
    // -50 is -0.005, a half that rounds to -0.01 and keeps its sign; -49 in the row above falls to
    // zero and loses it.
    QTest::newRow("negative half at two decimals") << ja << qint64{-50} << true << 2 << u"-0.01"_s;
    // Range bounds.
    QTest::newRow("largest whole") << ja << MaxCurrency << false << 0 << u"922,337,203,685,478"_s;
    QTest::newRow("largest exact") << ja << MaxCurrency << true << 4 << u"922,337,203,685,477.5807"_s;
    // The rounded whole, 922337203685478, would no longer fit a qint64 if scaled back to
    // ten-thousandths, so rounding must not pass through such a value.
    QTest::newRow("smallest whole") << ja << MinCurrency << false << 0 << u"-922,337,203,685,478"_s;
    QTest::newRow("smallest exact") << ja << MinCurrency << true << 4 << u"-922,337,203,685,477.5808"_s;
    QTest::newRow("smallest two decimals") << ja << MinCurrency << true << 2 << u"-922,337,203,685,477.58"_s;
    // Other separators; grouping is always by threes.
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("German whole") << de << qint64{12345670000} << false << 0 << u"1.234.567"_s;
    QTest::newRow("German decimals") << de << qint64{-12345000} << true << 2 << u"-1.234,50"_s;
    QTest::newRow("Swiss apostrophe") << QLocale(QLocale::German, QLocale::Switzerland) << qint64{12345678900}
                                      << true << 2 << u"1\u2019234\u2019567.89"_s;
    // The locale supplies the separator character but not the group sizes; its own convention
    // would give 12,34,567.
    QTest::newRow("Indian grouped by threes")
        << QLocale(QLocale::Hindi, QLocale::India) << qint64{12345670000} << false << 0 << u"1,234,567"_s;
}

void NumericTextTest::formatCurrency() {
    QFETCH(QLocale, locale);
    QFETCH(qint64, value);
    QFETCH(bool, few);
    QFETCH(int, fewFig);
    QFETCH(QString, expected);
    QCOMPARE(FormatCurrency(value, few, fewFig, locale), expected);
}

// The whole road of a numeric field's text from focus out to the next focus in.
void NumericTextTest::fieldText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("few");
    QTest::addColumn<int>("fewFig");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("editedAgain");

    QTest::newRow("whole") << u"1234567"_s << false << 0 << u"1,234,567"_s << u"1234567"_s;
    QTest::newRow("grouped stays") << u"1,234,567"_s << false << 0 << u"1,234,567"_s << u"1234567"_s;
    // The second strip works on the formatted text, so the padded zero stays and the user gets
    // 1234.50 back, not 1234.5.
    QTest::newRow("Few 2") << u"1234.5"_s << true << 2 << u"1,234.50"_s << u"1234.50"_s;
    QTest::newRow("empty") << QString() << false << 0 << u"0"_s << u"0"_s;
    // The inner minus survives stripping, parsing then refuses 1-2, and the field falls back to 0.
    QTest::newRow("minus inside") << u"1-2"_s << false << 0 << u"0"_s << u"0"_s;
    QTest::newRow("twenty digits") << u"12345678901234567890"_s << false << 0 << u"0"_s << u"0"_s;
    QTest::newRow("letters around") << u"x-12,000y"_s << false << 0 << u"-12,000"_s << u"-12000"_s;
}

void NumericTextTest::fieldText() {
    QFETCH(QString, typed);
    QFETCH(bool, few);
    QFETCH(int, fewFig);
    QFETCH(QString, shown);
    QFETCH(QString, editedAgain);

    // Stripping must come first because ParseCurrency refuses group separators. Empty, malformed
    // and out-of-range text all end up as 0 here, no longer distinct from a typed zero.
    const qint64 value = ParseCurrency(StripNonNumeric(typed)).value_or(0);
    const QString formatted = FormatCurrency(value, few, fewFig, japanese());
    QCOMPARE(formatted, shown);
    // This way back relies on the point as decimal separator: a German 1.234,50 would strip to
    // 1.23450.
    QCOMPARE(StripNonNumeric(formatted), editedAgain);
}

} // namespace corvane

QTEST_GUILESS_MAIN(corvane::NumericTextTest)
#include "tst_numeric_text.moc"
