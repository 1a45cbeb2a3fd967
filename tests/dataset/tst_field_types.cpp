// Column types whose values the drivers do not hand over as the server keeps
// them: each must show what the server holds, refuse what the server would
// cut, and still find its row when the row is changed or deleted.

#include "CheckDone.h"
#include "ClientDataSet.h"
#include "DataSetSession.h"
#include "TestServers.h"

#include <QDate>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;
using corvane::AllServerKinds;
using corvane::ApplyResult;
using corvane::ClientDataSet;
using corvane::FieldKind;
using corvane::ServerKind;
using corvane::test::addKindRows;
using corvane::test::FirebirdKind;
using corvane::test::MySqlKind;
using corvane::test::Session;

// Checks column values on a round trip between a MySQL or Firebird server and the client data set.
// A test creates table [t] through a Session, opens it, edits it in the data set, applies the
// pending changes and reads the outcome back with a select of its own. Edits take two routes:
// session.set names a row and leaves it current, while dataSet.setValue takes a column index and
// works on the current row. Where [t] has no primary key, a row is found again by its old values,
// so a value read inexactly also shows up later as an update or delete that misses.
Q_DECLARE_METATYPE(FieldKind)

class TestFieldTypes final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row added
    // there. The tests that must run on both servers with nothing else varying share addKinds.
    void fixedAndVaryingText_data() { addKinds(); }
    void fixedAndVaryingText();
    void textLongerThanColumnRefused_data();
    void textLongerThanColumnRefused();
    void exactNumbers_data() { addKinds(); }
    void exactNumbers();
    void exponentsStoredExactly_data();
    void exponentsStoredExactly();
    void digitsBeyondTheColumnRefused_data();
    void digitsBeyondTheColumnRefused();
    void subMillisecondTimes_data();
    void subMillisecondTimes();
    void tenThousandthsOfASecond_data();
    void tenThousandthsOfASecond();
    // Has no _data partner, so it runs once and names its server itself.
    void bitColumns();
    void booleanWords_data();
    void booleanWords();
    void binaryCollationIsText();

private:
    // Kept out of the slots section, since Qt Test would otherwise run it as a test.
    static void addKinds();
};

// The tests that use this fetch a ServerKind under the name "kind", so the rows added here have to
// carry that column.
void TestFieldTypes::addKinds() {
    addKindRows();
}

// The edits to [n] leave [c] and [v] alone, so those two serve purely as search values. If padding
// were stripped for display but then compared wrongly, or a significant blank lost, the update
// would not reach its row and the applied count would fall short.
void TestFieldTypes::fixedAndVaryingText() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    // Row 2 has blanks at both ends of [v] but just a leading one in [c]: in a char column a
    // trailing blank cannot be told from padding, in a varchar it is part of the value.
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer, [c] char(5), [v] varchar(5), [n] integer)"_s,
                              u"insert into [t] values (1, 'abc', 'abc', 0)"_s,
                              u"insert into [t] values (2, ' x', ' x ', 0)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    // A fixed-length value shows without the server's padding; leading blanks stay.
    QCOMPARE(dataSet.value(0, 1).toString(), u"abc"_s);
    QCOMPARE(dataSet.value(1, 1).toString(), u" x"_s);
    QCOMPARE(dataSet.value(1, 2).toString(), u" x "_s);
    // The length counts characters. Under a four-byte encoding such as utf8mb4 a byte length would
    // be 20.
    QCOMPARE(dataSet.fields().at(1).maxLength, 5);

    // The unpadded values still find their rows.
    QVERIFY(session.set(0, u"n"_s, 1));
    QVERIFY(session.set(1, u"n"_s, 2));
    CHECK_APPLIED(dataSet, 2);

    // Up to the declared length in characters, however many bytes they take.
    QVERIFY(session.set(0, u"c"_s, u"abcde"_s));
    // Five characters, but six UTF-16 units, since the emoji is a surrogate pair, and 12 bytes in
    // UTF-8 (3+3+4+1+1). A check on QString::size() would refuse this text even though the column
    // holds it.
    QVERIFY(session.set(0, u"v"_s, u"社員😀ab"_s));
    // Two columns changed in one row count as one applied change.
    CHECK_APPLIED(dataSet, 1);
    QVERIFY(session.set(0, u"n"_s, 3)); // found by the values just written
    CHECK_APPLIED(dataSet, 1);
    // The current row is still the one set last, so this deletes id 1. Row 2 then moves up to
    // index 0, which is why the next edit addresses row 0 and the server ends with "2,4".
    dataSet.deleteCurrent();
    QVERIFY(dataSet.moveTo(0));
    QVERIFY(session.set(0, u"n"_s, 4));
    CHECK_APPLIED(dataSet, 2);
    QCOMPARE(session.serverRows(u"select [id], [n] from [t] order by [id]"_s), QStringList{u"2,4"_s});

    // Reopening reads the remaining row afresh before the insert path is tried with the same wide
    // text. Column 0 is [id] and column 2 is [v]; the others are left unset.
    CHECK_DONE(session.open(u"t"_s));
    dataSet.append();
    QVERIFY(dataSet.setValue(0, 9));
    QVERIFY(dataSet.setValue(2, u"社員😀ab"_s));
    CHECK_APPLIED(dataSet, 1);
    QCOMPARE(session.serverRows(u"select [v] from [t] where [id] = 9"_s), QStringList{u"社員😀ab"_s});
}

void TestFieldTypes::textLongerThanColumnRefused_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    // Three cases per server, each one character over the limit of five. The wide text is six
    // characters in 18 UTF-8 bytes, so the limit is tested apart from plain ASCII.
    for (const ServerKind kind : AllServerKinds) {
        QTest::addRow("%s char", qPrintable(corvane::serverKindText(kind))) << kind << u"c"_s << u"abcdex"_s;
        QTest::addRow("%s varchar", qPrintable(corvane::serverKindText(kind)))
            << kind << u"v"_s << u"abcdex"_s;
        QTest::addRow("%s six wide characters", qPrintable(corvane::serverKindText(kind)))
            << kind << u"v"_s << u"社員社員社員"_s;
    }
}

// Tries the same text on an existing row and on a new one, because both routes have to refuse it
// before anything is sent.
void TestFieldTypes::textLongerThanColumnRefused() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, column);
    QFETCH(QString, typed);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    // Both columns start out full at five characters, so any cut or partial write would show in
    // the final select.
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer, [c] char(5), [v] varchar(5))"_s,
                              u"insert into [t] values (1, 'abcde', 'abcde')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    // Nothing is cut without a word: the edit is refused and nothing changes.
    QVERIFY(!session.set(0, column, typed));
    QCOMPARE(dataSet.changeCount(), 0);
    // The refused value leaves an empty new row open. Without the cancel that row would remain as
    // an edit, and applyUpdates could send it.
    dataSet.append();
    QVERIFY(!dataSet.setValue(dataSet.fieldIndex(column), typed));
    dataSet.cancel();
    QCOMPARE(dataSet.applyUpdates().applied, 0);
    // The trim takes off the padding that Firebird returns with a char value, so one expected
    // string fits both servers.
    QCOMPARE(session.serverRows(u"select [id], trim([c]), [v] from [t]"_s), QStringList{u"1,abcde,abcde"_s});
}

// Exactness matters here because a double cannot tell rows 1 and 3 apart: near 1.2e13 neighbouring
// doubles lie about 0.002 apart, so 12345678901234.5678 and 12345678901234.5679 become the same
// number.
void TestFieldTypes::exactNumbers() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(
        {u"create table [t] ([id] integer, [n] numeric(10,2), [big] numeric(18,4), [s] numeric(4,1),"
         u" [note] varchar(10))"_s,
         u"insert into [t] values (1, 1.15, 12345678901234.5678, 123.4, 'a')"_s,
         u"insert into [t] values (2, -0.5, -0.0001, null, 'b')"_s,
         // Differs from row 1 only in the last of 18 digits.
         u"insert into [t] values (3, 1.15, 12345678901234.5679, 123.4, 'a')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.fields().at(1).kind, FieldKind::Decimal);
    // Shown with the column's scale, every digit kept.
    QCOMPARE(session.shownRows({u"n"_s, u"big"_s, u"s"_s}),
             (QStringList{u"1.15,12345678901234.5678,123.4"_s, u"-0.50,-0.0001,∅"_s,
                          u"1.15,12345678901234.5679,123.4"_s}));

    // Each row is found by its exact values.
    QVERIFY(session.set(0, u"note"_s, u"x"_s));
    // Row 2 has a null in [s]. An SQL equality is not true for null, so the search for this row
    // needs a null test for that column.
    QVERIFY(session.set(1, u"note"_s, u"y"_s));
    // Index 2 is id 3. A search with rounded values would match id 1 as well, which is expected to
    // survive along with id 2.
    QVERIFY(dataSet.moveTo(2));
    dataSet.deleteCurrent();
    CHECK_APPLIED(dataSet, 3);

    // Edits go in exactly, written with the column's scale; a digit past it
    // is refused rather than rounded.
    QVERIFY(session.set(0, u"big"_s, u"99999999999999.9999"_s));
    QVERIFY(session.set(0, u"n"_s, u"1.5"_s));
    // The third decimal is refused, and the pending state stays usable: the next line sets the
    // same cell with two decimals and succeeds.
    QVERIFY(!session.set(1, u"n"_s, u"-2.345"_s));
    QVERIFY(session.set(1, u"n"_s, u"-2.35"_s));
    QVERIFY(!session.set(1, u"s"_s, u"abc"_s));
    QCOMPARE(session.shownRows({u"n"_s, u"big"_s}),
             (QStringList{u"1.50,99999999999999.9999"_s, u"-2.35,-0.0001"_s}));
    CHECK_APPLIED(dataSet, 2);
    // With the cast the server itself writes out the digits, so a driver's number conversion
    // cannot hide or cause a difference.
    QCOMPARE(session.serverRows(
                 u"select [id], cast([n] as {text}), cast([big] as {text}) from [t] order by [id]"_s),
             (QStringList{u"1,1.50,99999999999999.9999"_s, u"2,-2.35,-0.0001"_s}));
    // The values just written find their rows again.
    QVERIFY(session.set(0, u"note"_s, u"again"_s));
    // Deletes id 2 by the -2.35 and the null it now holds, while row 0 is found by the new 1.50
    // and the 18 nines.
    QVERIFY(dataSet.moveTo(1));
    dataSet.deleteCurrent();
    CHECK_APPLIED(dataSet, 2);
    QCOMPARE(session.serverRows(u"select [id], [note] from [t]"_s), QStringList{u"1,again"_s});

    // The insert path gets an 18-digit negative value too; [n], [s] and [note] are left unset.
    dataSet.append();
    QVERIFY(dataSet.setValue(0, 4));
    QVERIFY(dataSet.setValue(dataSet.fieldIndex(u"big"_s), u"-12345678901234.5678"_s));
    CHECK_APPLIED(dataSet, 1);
    QCOMPARE(session.serverRows(u"select cast([big] as {text}) from [t] where [id] = 4"_s),
             QStringList{u"-12345678901234.5678"_s});
}

// Exact numbers typed with an exponent reach the server digit for digit, at
// the widest scale and at none, on a new row and on a changed one.
void TestFieldTypes::exponentsStoredExactly_data() {
    // typed and stored run in parallel: entry i of one is the expected result of entry i of the
    // other, so both lists must keep the same length and order.
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("stored");

    // The server pads to the column's scale, so expected values carry 30 decimals: "1.1" plus 29
    // zeros, "-0.25" plus 28. The scale of 30 leaves 65 - 30 = 35 whole digits, which 9.99...e34
    // fills with nines, and 5e-30 lands on the last decimal.
    const QString zeros29(29, u'0');
    QTest::newRow("MySQL decimal(65,30)")
        << MySqlKind << u"decimal(65,30)"_s
        << QStringList{u"1.1e0"_s,
                       u"-2.5E-1"_s,
                       u"9.9999999999999999999999999999999999e34"_s,
                       u"123456789012345678901234567.890123456789e-2"_s,
                       u"5e-30"_s,
                       u"-4.9e-29"_s,
                       u"1.005e0"_s}
        << QStringList{u"1.1"_s + zeros29,
                       u"-0.25"_s + QString(28, u'0'),
                       QString(35, u'9') + u'.' + QString(30, u'0'),
                       u"1234567890123456789012345.678901234567890000000000000000"_s,
                       u"0."_s + zeros29 + u'5',
                       u"-0."_s + QString(28, u'0') + u"49"_s,
                       u"1.005"_s + QString(27, u'0')};
    // What counts is the value after the exponent is applied: 490e-1 is 49 and 1230e-1 is 123, so
    // neither has a fraction left, though both are written with a negative exponent. 1e64 is a one
    // followed by 64 zeros, which uses all 65 digits.
    QTest::newRow("MySQL decimal(65,0)")
        << MySqlKind << u"decimal(65,0)"_s
        << QStringList{u"1e28"_s,
                       u"1.2345678901234567890123456789012345678901234567890123456789012345E64"_s,
                       u"-2.5e1"_s,
                       u"490e-1"_s,
                       u"1230e-1"_s,
                       u"1e64"_s}
        << QStringList{u"1"_s + QString(28, u'0'),
                       u"12345678901234567890123456789012345678901234567890123456789012345"_s,
                       u"-25"_s,
                       u"49"_s,
                       u"123"_s,
                       u"1"_s + QString(64, u'0')};
    // 1.23456789012345678E13 moves the point 13 places and gives 12345678901234.5678, so all 18
    // digits have to survive the shift. 1005e-3 is 1.005 and is padded to 1.0050.
    QTest::newRow("FireBird numeric(18,4)")
        << FirebirdKind << u"numeric(18,4)"_s
        << QStringList{u"1.1e0"_s,   u"1.0005e0"_s, u"1.23456789012345678E13"_s, u"9.99999999999999999e13"_s,
                       u"-2.5e-3"_s, u"1005e-3"_s}
        << QStringList{u"1.1000"_s,  u"1.0005"_s, u"12345678901234.5678"_s, u"99999999999999.9999"_s,
                       u"-0.0025"_s, u"1.0050"_s};
    // Firebird keeps a NUMERIC without a scale as an integer: whole numbers
    // only, as without an exponent.
    QTest::newRow("FireBird numeric(18,0)")
        << FirebirdKind << u"numeric(18,0)"_s
        << QStringList{u"1e17"_s, u"9.223372036854775807e18"_s, u"1.23456789012345678E17"_s, u"-2.5e1"_s,
                       u"1200e-2"_s}
        << QStringList{u"100000000000000000"_s, u"9223372036854775807"_s, u"123456789012345678"_s, u"-25"_s,
                       u"12"_s};
}

void TestFieldTypes::exponentsStoredExactly() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, type);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, stored);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer not null primary key, [n] %1)"_s.arg(type),
                              u"insert into [t] values (0, 0)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    // Each append starts another row while the earlier ones stay pending, so one apply sends the
    // whole list. Ids start at 1 because the row from setUp has id 0.
    for (qsizetype i = 0; i < typed.size(); ++i) {
        dataSet.append();
        QVERIFY(dataSet.setValue(0, int(i + 1)));
        QVERIFY2(dataSet.setValue(1, typed[i]), qPrintable(typed[i]));
    }
    // The row that was there takes the first text as a change.
    QVERIFY(session.set(0, u"n"_s, typed[0]));
    // One insert per text plus the update of row 0: seven texts give eight applied changes.
    CHECK_APPLIED(dataSet, int(typed.size()) + 1);

    // The first stored value is expected twice, under id 0 from the update and under id 1 from the
    // insert.
    QStringList expected{u"0,"_s + stored[0]};
    for (qsizetype i = 0; i < stored.size(); ++i)
        expected << u"%1,%2"_s.arg(i + 1).arg(stored[i]);
    QCOMPARE(session.serverRows(u"select [id], cast([n] as {text}) from [t] order by [id]"_s), expected);
}

// A number with more digits after the point than the column's scale, or
// more before it than its precision leaves, is refused where it is typed:
// nothing is pending and nothing reaches the server, which would round it
// or (Firebird) store it past the column's declared range. One within the
// column is stored exactly as typed.
void TestFieldTypes::digitsBeyondTheColumnRefused_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("type");
    // Precision and scale repeat what the type text says, so the test can compare them with what
    // the data set reports for the column.
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused

    for (const ServerKind kind : AllServerKinds) {
        const auto row = [kind](const char *name, const QString &type, int precision, int scale,
                                const QString &typed, const QString &stored) {
            QTest::addRow("%s %s", qPrintable(corvane::serverKindText(kind)), name)
                << kind << type << precision << scale << typed << stored;
        };
        const QString numeric = u"numeric(18,4)"_s;
        row("a fifth decimal", numeric, 18, 4, u"1.00005"_s, QString());
        // Rounding this to four decimals would carry through all the nines to -100000000000000,
        // which has one whole digit too many.
        row("a fifth decimal past the range", numeric, 18, 4, u"-99999999999999.99995"_s, QString());
        row("a fifth decimal by an exponent", numeric, 18, 4, u"1.00005e0"_s, QString());
        // numeric(18,4) leaves 14 whole digits. Scaled by 10000 this value is 10^18, which still
        // fits a 64-bit integer, so the integer's range alone would not stop it.
        row("fifteen whole digits", numeric, 18, 4, u"100000000000000"_s, QString());
        row("fifteen whole digits by an exponent", numeric, 18, 4, u"-1e14"_s, QString());
        row("the smallest value", numeric, 18, 4, u"-99999999999999.9999"_s, u"-99999999999999.9999"_s);
        // Digits past the scale are refused for their value, not their number: two further zeros
        // lose nothing.
        row("trailing zeros past the scale", numeric, 18, 4, u"1.500000"_s, u"1.5000"_s);
        row("a whole number", numeric, 18, 4, u"12345678901234"_s, u"12345678901234.0000"_s);
        // Firebird keeps these in a 16-bit integer, which takes 327.67.
        row("three whole digits of four", u"numeric(4,2)"_s, 4, 2, u"100"_s, QString());
        row("two whole digits of four", u"numeric(4,2)"_s, 4, 2, u"-99.99"_s, u"-99.99"_s);
    }
    // The single digit falls on the 31st decimal of a column that has 30.
    QTest::newRow("MySQL a digit past the widest scale")
        << MySqlKind << u"decimal(65,30)"_s << 65 << 30 << u"5e-31"_s << QString();
    // 1e35 has 36 whole digits where 65 - 30 leaves 35.
    QTest::newRow("MySQL past the widest whole part")
        << MySqlKind << u"decimal(65,30)"_s << 65 << 30 << u"1e35"_s << QString();
    QTest::newRow("MySQL a fraction for scale zero")
        << MySqlKind << u"decimal(10,0)"_s << 10 << 0 << u"2.5"_s << QString();
    QTest::newRow("MySQL eleven digits for ten")
        << MySqlKind << u"decimal(10,0)"_s << 10 << 0 << u"12345678901"_s << QString();
    // The sign does not count as a digit.
    QTest::newRow("MySQL ten digits")
        << MySqlKind << u"decimal(10,0)"_s << 10 << 0 << u"-1234567890"_s << u"-1234567890"_s;
}

// An empty stored text selects the refusal path, which returns early. Otherwise the same text goes
// in as an update and as an insert, and both rows must hold the stored form.
void TestFieldTypes::digitsBeyondTheColumnRefused() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, type);
    QFETCH(int, precision);
    QFETCH(int, scale);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer not null primary key, [n] %1)"_s.arg(type),
                              u"insert into [t] values (1, 1)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    // The limits come from the catalogue.
    QCOMPARE(dataSet.fields().at(1).declaredPrecision, precision);
    QCOMPARE(dataSet.fields().at(1).scale, scale);
    // Taken from the server instead of being spelled out, because the initial 1 is written
    // differently for each scale, such as 1.0000 or 1.
    const QString before = session.serverRows(u"select [id], cast([n] as {text}) from [t]"_s).join(u';');

    if (stored.isEmpty()) {
        QVERIFY(!session.set(0, u"n"_s, typed));
        dataSet.append();
        // The id is accepted, so the new row holds a valid value when [n] is refused. The cancel
        // has to discard that too, or the change count below would not be 0.
        QVERIFY(dataSet.setValue(0, 2));
        QVERIFY(!dataSet.setValue(1, typed));
        dataSet.cancel();
        QCOMPARE(dataSet.changeCount(), 0);
        QCOMPARE(dataSet.applyUpdates().applied, 0);
        QCOMPARE(session.serverRows(u"select [id], cast([n] as {text}) from [t]"_s).join(u';'), before);
        return;
    }
    QVERIFY(session.set(0, u"n"_s, typed));
    dataSet.append();
    QVERIFY(dataSet.setValue(0, 2));
    QVERIFY(dataSet.setValue(1, typed));
    CHECK_APPLIED(dataSet, 2);
    QCOMPARE(session.serverRows(u"select [id], cast([n] as {text}) from [t] order by [id]"_s),
             (QStringList{u"1,"_s + stored, u"2,"_s + stored}));
}

void TestFieldTypes::subMillisecondTimes_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("fraction"); // of the second, as many digits as the server keeps
    QTest::addColumn<QString>("shownFraction");
    QTest::newRow("MySQL") << MySqlKind << u"123456"_s << u"123456"_s;
    // Firebird keeps 1/10000 s, and the data set shows every digit of it.
    QTest::newRow("FireBird") << FirebirdKind << u"1234"_s << u"1234"_s;
}

void TestFieldTypes::subMillisecondTimes() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, fraction);
    QFETCH(QString, shownFraction);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    const QString second = u"2024-01-02 03:04:05."_s;
    // Index 3 is the fourth digit: 123456 becomes 123956 and 1234 becomes 1239. Both still begin
    // with 123, so a value cut to milliseconds would make the two [dt] values equal.
    const QString otherFraction = QString(fraction).replace(3, 1, u'9'); // the same millisecond
    // The {fine ...} placeholders let one statement serve both servers, whose fractional types
    // differ. The fraction's length decides how many nines row 2 gets in [tm], six or four.
    CHECK_DONE(session.setUp(
        {u"create table [t] ([id] integer, [dt] {fine datetime}, [tm] {fine time}, [ts] {fine stamp},"
         u" [note] varchar(10))"_s,
         u"insert into [t] values (1, '%1', '10:11:12.%2', '%1', 'a')"_s.arg(second + fraction, fraction),
         u"insert into [t] values (2, '%1', '23:59:59.%2', '%1', 'b')"_s.arg(
             second + otherFraction, QString(fraction.size(), u'9'))}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.fields().at(1).kind, FieldKind::DateTime);
    QCOMPARE(session.shownRows({u"tm"_s}).first(), u"10:11:12."_s + shownFraction);
    // The date's form is left open, and since the hour is compared without a leading zero, both
    // 3:04:05 and 03:04:05 pass.
    QVERIFY(session.shownRows({u"dt"_s}).first().endsWith(u"3:04:05."_s + shownFraction));

    QVERIFY(session.set(0, u"note"_s, u"x"_s));
    QVERIFY(session.set(1, u"note"_s, u"y"_s));
    CHECK_APPLIED(dataSet, 2);
    QCOMPARE(session.serverRows(u"select [id], [note] from [t] order by [id]"_s),
             (QStringList{u"1,x"_s, u"2,y"_s}));

    // A new time is stored and the row found by it afterwards.
    QVERIFY(session.set(0, u"dt"_s, u"2024-05-06 07:08:09.5"_s));
    CHECK_APPLIED(dataSet, 1);
    QVERIFY(session.set(0, u"note"_s, u"z"_s));
    QVERIFY(dataSet.moveTo(1));
    dataSet.deleteCurrent();
    CHECK_APPLIED(dataSet, 2);
    // One digit was typed, so the server's text has size - 1 more zeros: .500000 for six digits,
    // .5000 for four.
    const QString stored = u"2024-05-06 07:08:09.5"_s + QString(fraction.size() - 1, u'0');
    QCOMPARE(session.serverRows(u"select [id], cast([dt] as {text}), [note] from [t]"_s),
             QStringList{u"1,"_s + stored + u",z"_s});
}

// Firebird's TIME and TIMESTAMP keep 1/10000 s, which the driver would cut to
// the millisecond. Each digit is shown, counts as a change, is written as
// typed and finds its row again; a fifth digit is refused rather than
// rounded.
void TestFieldTypes::tenThousandthsOfASecond_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::addColumn<QString>("shown");

    // The data set shows dates in a locale's short form, so the expected text is built from the C
    // locale. The typed and stored texts use the ISO order instead.
    const QString date = QLocale::c().toString(QDate(2024, 1, 2), QLocale::ShortFormat) + u' ';
    const QString before = u"12:34:56.1234"_s;
    const auto row = [](const char *name, const QString &column, const QString &typed, const QString &stored,
                        const QString &shown) { QTest::newRow(name) << column << typed << stored << shown; };
    row("time, other digits", u"tm"_s, u"12:34:56.5678"_s, u"12:34:56.5678"_s, u"12:34:56.5678"_s);
    row("time, the fourth digit", u"tm"_s, u"12:34:56.1235"_s, u"12:34:56.1235"_s, u"12:34:56.1235"_s);
    // Typing the value already there is accepted but must not count as a change.
    row("time as it is", u"tm"_s, before, before, before);
    row("time, the first ten-thousandth", u"tm"_s, u"00:00:00.0001"_s, u"00:00:00.0001"_s, u"0:00:00.0001"_s);
    // A whole second is shown without a fraction and without a leading zero in the hour, while the
    // server's text has both.
    row("time, a whole second", u"tm"_s, u"7:08:09"_s, u"07:08:09.0000"_s, u"7:08:09"_s);
    // Six decimals are typed, but those past the fourth are zeros, so nothing would be lost and
    // the text is accepted. Once there is a fraction, it is shown with four digits.
    row("time, trailing zeros", u"tm"_s, u"7:08:09.500000"_s, u"07:08:09.5000"_s, u"7:08:09.5000"_s);
    // After a refusal the cell must still show its old value, hence before as the shown text.
    row("time, a fifth digit", u"tm"_s, u"12:34:56.12345"_s, QString(), before);
    row("time, no such hour", u"tm"_s, u"24:00:00"_s, QString(), before);
    row("timestamp, other digits", u"ts"_s, u"2024-01-02 12:34:56.5678"_s, u"2024-01-02 12:34:56.5678"_s,
        date + u"12:34:56.5678"_s);
    row("timestamp, the fourth digit", u"ts"_s, u"2024-01-02 12:34:56.1235"_s, u"2024-01-02 12:34:56.1235"_s,
        date + u"12:34:56.1235"_s);
    row("timestamp as it is", u"ts"_s, u"2024-01-02 12:34:56.1234"_s, u"2024-01-02 12:34:56.1234"_s,
        date + before);
    row("timestamp, the first ten-thousandth", u"ts"_s, u"2024-01-02 00:00:00.0001"_s,
        u"2024-01-02 00:00:00.0001"_s, date + u"0:00:00.0001"_s);
    // A date without a time means midnight.
    row("timestamp, a date alone", u"ts"_s, u"2024-01-02"_s, u"2024-01-02 00:00:00.0000"_s,
        date + u"0:00:00"_s);
    row("timestamp, a fifth digit", u"ts"_s, u"2024-01-02 12:34:56.12345"_s, QString(), date + before);
}

// One flow covers three outcomes: refused, accepted without a change, and changed. The expected
// counts and server rows are derived from the row's data, and a last edit of [note] shows that row
// 1 can still be found afterwards.
void TestFieldTypes::tenThousandthsOfASecond() {
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    CORVANE_REQUIRE_SERVER(env, FirebirdKind);
    Session session(env);
    CHECK_DONE(
        session.setUp({u"create table [t] ([id] integer, [tm] time, [ts] timestamp, [note] varchar(10))"_s,
                       u"insert into [t] values (1, '12:34:56.1234', '2024-01-02 12:34:56.1234', 'a')"_s,
                       // Differs from row 1 only in the fourth digit.
                       u"insert into [t] values (2, '12:34:56.1235', '2024-01-02 12:34:56.1235', 'b')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    // The tested column is cast to text and sits between two commas, a layout that the comparison
    // for changed relies on.
    const QString select = u"select [id], cast([%1] as {text}), [note] from [t] order by [id]"_s.arg(column);
    const QStringList before = session.serverRows(select);

    const bool accepted = !stored.isEmpty();
    QCOMPARE(session.set(0, column, typed), accepted);
    QCOMPARE(session.shownRows({column}).first(), shown);
    // Ends the edit, so that the change count below covers it.
    dataSet.post();
    // Row 1 reads "1,12:34:56.1234,a" before the edit. If it already contains the stored text
    // between commas, nothing has changed; the commas keep a partial match from counting.
    const bool changed = accepted && !before.first().contains(u',' + stored + u',');
    QCOMPARE(dataSet.changeCount(), changed ? 1 : 0);
    CHECK_APPLIED(dataSet, changed ? 1 : 0);
    QStringList after = before;
    if (changed)
        after[0] = u"1,"_s + stored + u",a"_s;
    QCOMPARE(session.serverRows(select), after);

    // The row is found by the value as written, and row 2 is not taken for it.
    QVERIFY(session.set(0, u"note"_s, u"x"_s));
    CHECK_APPLIED(dataSet, 1);
    // [note] is the last column and one letter long, so replacing the final character turns "a"
    // into "x".
    after[0].replace(after[0].size() - 1, 1, u'x');
    QCOMPARE(session.serverRows(select), after);
}

void TestFieldTypes::bitColumns() {
    CORVANE_REQUIRE_SERVER(env, MySqlKind); // Firebird has no BIT type
    Session session(env);
    // 18446744073709551615 is 2^64 - 1, every bit of [b64] set, and lies beyond a signed 64-bit
    // integer. A signed conversion would show it as -1.
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer, [b1] bit(1), [b8] bit(8), [b64] bit(64))"_s,
                              u"insert into [t] values (1, 1, 5, 18446744073709551615)"_s,
                              u"insert into [t] values (2, 0, 200, 0)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.fields().at(2).kind, FieldKind::Integer);
    QVERIFY(dataSet.fields().at(2).isSettable());
    QCOMPARE(session.shownRows({u"b1"_s, u"b8"_s, u"b64"_s}),
             (QStringList{u"1,5,18446744073709551615"_s, u"0,200,0"_s}));

    // Makes row 0 current, which the setValue calls below depend on.
    QVERIFY(session.set(0, u"b1"_s, u"0"_s));
    QVERIFY(!dataSet.setValue(1, u"2"_s)); // more than one bit
    // Eight bits end at 255.
    QVERIFY(!dataSet.setValue(2, u"256"_s));
    QVERIFY(!dataSet.setValue(2, u"-1"_s));
    // The code of the character 6 is 54, which also fits in eight bits, so a mix-up would be
    // stored without an error and show up just in the select below.
    QVERIFY(dataSet.setValue(2, u"6"_s)); // the number, not the digit's code
    QVERIFY(session.set(1, u"b64"_s, u"18446744073709551615"_s));
    CHECK_APPLIED(dataSet, 2);
    // Adding 0 makes MySQL return a number instead of the raw bits.
    QCOMPARE(session.serverRows(u"select [id], [b1] + 0, [b8] + 0, [b64] + 0 from [t] order by [id]"_s),
             (QStringList{u"1,0,6,18446744073709551615"_s, u"2,0,200,18446744073709551615"_s}));
    // Rows are found by their bits.
    QVERIFY(session.set(0, u"b8"_s, 7));
    QVERIFY(dataSet.moveTo(1));
    dataSet.deleteCurrent();
    CHECK_APPLIED(dataSet, 2);
    QCOMPARE(session.serverRows(u"select [id], [b8] + 0 from [t]"_s), QStringList{u"1,7"_s});
}

void TestFieldTypes::booleanWords_data() {
    // Held as a QVariant because one case passes a real bool where the others pass text.
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("true") << QVariant(u"true"_s) << u"true"_s;
    QTest::newRow("FALSE") << QVariant(u"FALSE"_s) << u"false"_s;
    QTest::newRow("1") << QVariant(u"1"_s) << u"true"_s;
    QTest::newRow("0") << QVariant(u"0"_s) << u"false"_s;
    QTest::newRow("a checkbox's false") << QVariant(false) << u"false"_s;
    // Familiar short forms are refused as well: the accepted texts here are true and false,
    // whatever their case, and the digits 1 and 0.
    QTest::newRow("no") << QVariant(u"no"_s) << QString();
    QTest::newRow("f") << QVariant(u"f"_s) << QString();
    QTest::newRow("2") << QVariant(u"2"_s) << QString();
}

void TestFieldTypes::booleanWords() {
    QFETCH(QVariant, typed);
    QFETCH(QString, stored);
    CORVANE_REQUIRE_SERVER(env, FirebirdKind); // MySQL's BOOLEAN is a TINYINT, a number
    Session session(env);
    // The column starts as null, so true and false both count as a change, and a refused word
    // leaves something distinct from either.
    CHECK_DONE(session.setUp(
        {u"create table [t] ([id] integer, [b] boolean)"_s, u"insert into [t] values (1, null)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.setValue(1, typed), !stored.isEmpty());
    dataSet.post();
    QCOMPARE(dataSet.changeCount(), stored.isEmpty() ? 0 : 1);
    // Called after a refusal too, when nothing is pending and the null must remain.
    dataSet.applyUpdates();
    // The case has no else branch, so a null stays null and reads as ∅. The trim removes any
    // padding that the shorter word gets from the longer one.
    QCOMPARE(session.serverRows(
                 u"select trim(case when [b] then 'true' when not [b] then 'false' end) from [t]"_s),
             QStringList{stored.isEmpty() ? u"∅"_s : stored});
}

// MySQL sets its binary flag on columns with a _bin collation as well as on varbinary ones, so
// that flag alone cannot separate text from bytes. The table puts both sorts side by side.
void TestFieldTypes::binaryCollationIsText() {
    CORVANE_REQUIRE_SERVER(env, MySqlKind); // a MySQL collation
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer, [v] varchar(10) collate utf8mb4_bin,"
                              u" [c] char(5) collate utf8mb4_bin, [bin] varbinary(4))"_s,
                              u"insert into [t] values (1, '社員abc', 'ab', x'0102')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.fields().at(1).kind, FieldKind::Text);
    QCOMPARE(dataSet.fields().at(2).kind, FieldKind::Text);
    QCOMPARE(dataSet.fields().at(3).kind, FieldKind::Binary); // true bytes stay bytes
    QCOMPARE(dataSet.value(0, 1), QVariant(u"社員abc"_s));
    QCOMPARE(session.shownRows({u"v"_s, u"c"_s, u"bin"_s}), QStringList{u"社員abc,ab,0x0102"_s});

    // Limits follow the kind: six characters are too many for char(5), while varbinary(4) counts
    // bytes.
    QVERIFY(!dataSet.setValue(2, u"abcdef"_s));
    QVERIFY(!dataSet.setValue(3, u"abcde"_s)); // five bytes
    QVERIFY(dataSet.setValue(1, u"社員xyz"_s));
    CHECK_APPLIED(dataSet, 1);
    // One character of three UTF-8 bytes. The row is searched for by [v], which now holds wide
    // text under the binary collation.
    QVERIFY(dataSet.setValue(2, u"社"_s)); // found by the text just written
    CHECK_APPLIED(dataSet, 1);
    QCOMPARE(session.serverRows(u"select [v], [c] from [t]"_s), QStringList{u"社員xyz,社"_s});
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestFieldTypes)
#include "tst_field_types.moc"
