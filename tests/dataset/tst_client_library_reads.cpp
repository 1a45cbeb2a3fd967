/*
 * Checks reads through a database's own client library by making the Qt driver's read of the same
 * table the expected answer. A test creates the table [t] on a live server; openBoth then opens it
 * twice in one session, first with the library switched off, and copies out fields, values and
 * CSV, which compareBoth matches cell by cell. Which path a read takes hangs on one process-wide
 * switch, so it has to be back on before the next read. keptAsSent tells afterwards which path was
 * really taken. Further tests stop a read, cut its session and write changed rows back.
 */
#include "CheckDone.h"
#include "CorvaneError.h"
#include "DataSetSession.h"
#include "ExportText.h"
#include "RowText.h"
#include "ServerDialect.h"
#include "SqlConnection.h"
#include "TestServers.h"
#include "ValueConversion.h"

#include <QTest>
#include <vector>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

// Lets a test's data table carry a CommandType through addColumn and QFETCH. The macro has to
// stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(CommandType)

namespace {

// A table read once through the Qt driver and once through the client library.
struct BothReads {
    // The two reads are matched by position: field c and row r of one list stand against field c
    // and row r of the other.
    QList<FieldInfo> driverFields, nativeFields;
    QList<QVariantList> driverRows, nativeRows;
    QString driverCsv, nativeCsv; // each read exported as CSV
    bool keptAsSent = false;      // the second read kept the server's bytes
};

// Whether the first column's first cell is kept as the server sent it, as
// only a read through the client library keeps a number.
// A table [t] of `rows` rows (id, 'row ' || id), made on the server in one statement.
QStringList tableOfRows(int rows) {
    // The loop counts from 0 while n is below the row count, so 5000 rows get the ids 0 to 4999
    // and, read in the order they were inserted, a row's index equals its id.
    return {u"create table [t] ([id] int not null primary key, [v] varchar(20))"_s,
            u"execute block as declare n int = 0; begin while (n < %1) do begin"
            u" insert into \"t\" values (:n, 'row ' || :n); n = n + 1; end end"_s.arg(rows)};
}

// An empty data set gives false whichever way it was read, so a caller that expects false should
// also check the row count. Only the first cell is looked at, which is why the tables tested this
// way start with a number that is not null.
bool keptAsSent(const ClientDataSet &dataSet) {
    std::vector<StoredCell> cells(static_cast<size_t>(dataSet.columnCount()));
    return dataSet.rowCount() > 0 && dataSet.storedCells(0, cells) && cells[0].form == StoredCell::Form::Text;
}

// Copies the values out, because the next open on the same data set replaces its rows.
QList<QVariantList> valuesOf(const ClientDataSet &dataSet) {
    QList<QVariantList> rows;
    for (int row = 0; row < dataSet.rowCount(); ++row) {
        QVariantList values;
        for (int column = 0; column < dataSet.columnCount(); ++column)
            values.append(dataSet.value(row, column));
        rows.append(values);
    }
    return rows;
}

// Restores the client library's reads when a test ends, however it ends.
struct DriverReads {
    // The destructor sets the switch to true rather than to what it was before, so this guard fits
    // only where the library's reads are on to begin with, and it does not nest.
    DriverReads() { setClientLibraryTableReads(false); }
    ~DriverReads() { setClientLibraryTableReads(true); }
    // A copy would switch the library's reads back on when it died, while the first guard was
    // still meant to hold them off.
    DriverReads(const DriverReads &) = delete;
    DriverReads &operator=(const DriverReads &) = delete;
};

} // namespace

// A table or a statement's result read through the client library holds what
// the Qt driver reads, value for value; one it cannot read that way is read by
// the driver.
class TestClientLibraryReads final : public QObject {
    Q_OBJECT

private:
    // Returns an empty string on success, else the reason. The driver reads first, and its results
    // are copied into reads before the second open reuses the session's data set.
    static QString openBoth(Session &session, const QString &text, BothReads &reads,
                            CommandType type = CommandType::Table) {
        {
            // Lives until the end of this block, early returns included, so the open below the
            // block runs with the library's reads on again.
            const DriverReads driverOnly;
            if (QString error = session.open(text, type); !error.isEmpty())
                return error;
            reads.driverFields = session.dataSet.fields();
            reads.driverRows = valuesOf(session.dataSet);
            reads.driverCsv = csvText(session.dataSet);
            // Without this check a switch that had no effect would have the client library
            // compared with itself, and the test would pass while showing nothing.
            if (keptAsSent(session.dataSet))
                return u"the driver's read kept the server's bytes"_s;
        }
        if (QString error = session.open(text, type); !error.isEmpty())
            return error;
        reads.nativeFields = session.dataSet.fields();
        reads.nativeRows = valuesOf(session.dataSet);
        reads.nativeCsv = csvText(session.dataSet);
        // Recorded rather than checked here, since some callers expect the second read to fall
        // back to the driver.
        reads.keptAsSent = keptAsSent(session.dataSet);
        return {};
    }

    // A failed QCOMPARE returns from this helper alone and the calling test carries on, so callers
    // make this their last step.
    static void compareBoth(const BothReads &reads) {
        // Sizes are compared before anything is indexed, here for the fields and below for the
        // rows, as at() must not be given an index past the end.
        QCOMPARE(reads.nativeFields.size(), reads.driverFields.size());
        for (qsizetype c = 0; c < reads.driverFields.size(); ++c)
            QCOMPARE(fieldText(reads.nativeFields.at(c)), fieldText(reads.driverFields.at(c)));
        QCOMPARE(reads.nativeRows.size(), reads.driverRows.size());
        // Values are formatted a second time under this locale, so a difference that shows only in
        // localized text is found too.
        QLocale japanese(QLocale::Japanese, QLocale::Japan);
        for (qsizetype r = 0; r < reads.driverRows.size(); ++r) {
            for (qsizetype c = 0; c < reads.driverFields.size(); ++c) {
                const QVariant &driver = reads.driverRows.at(r).at(c);
                const QVariant &native = reads.nativeRows.at(r).at(c);
                const FieldInfo &field = reads.driverFields.at(c);
                // Prefixed to both sides alike, so it cannot change a result but names the cell in
                // a failure message. The row number counts from 0: the row with id 1 is reported
                // as row 0.
                const QString where = u"row %1, %2: "_s.arg(r).arg(field.name);
                QCOMPARE(where + typedText(native), where + typedText(driver));
                // QVariant's == converts between number types, so an int 1 equals a qlonglong 1.
                // It is therefore used beside the text comparisons, not in place of them.
                QVERIFY2(native == driver, qPrintable(where + typedText(driver)));
                QCOMPARE(where + valueText(field, native), where + valueText(field, driver));
                QCOMPARE(where + valueText(field, native, japanese),
                         where + valueText(field, driver, japanese));
            }
        }
        // The export writes a kept cell from its bytes, not from its value.
        QCOMPARE(reads.nativeCsv, reads.driverCsv);
    }

private slots:
    // Every type the client library's read takes, at its edges: a table, and
    // statements on the query page, whose values are the driver's own forms.
    void readsEveryTypeAsTheDriverDoes_data() {
        QTest::addColumn<CommandType>("type");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("native"); // read through the client library
        QTest::addColumn<int>("rows");
        // The first two entries read the same table, once by name and once through a select, and
        // expect the seven rows that the test inserts.
        QTest::newRow("table") << CommandType::Table << u"t"_s << true << 7;
        QTest::newRow("statement") << CommandType::Query << u"select * from \"t\""_s << true << 7;
        // Computed columns have types of the server's choosing, not those declared in the table.
        // The id stays first so that keptAsSent still looks at a number, and the row of nulls
        // carries null through every expression.
        QTest::newRow("expressions")
            << CommandType::Query
            << u"select \"id\", \"n9\" * 2 as \"twice\", \"n18_4\" + 1 as \"more\", \"d9\" / 3 as \"third\","
               u" cast(\"ts\" as time) as \"clock\", cast(\"ts\" as date) as \"day\","
               u" cast(\"dt\" as timestamp) as \"midnight\", \"vc\" || \"ch\" as \"joined\","
               u" cast(\"ch\" as char(10)) as \"padded\" from \"t\" order by \"id\" desc"_s
            << true << 7;
        // A block that suspends is fetched as a select is; one that does not
        // is no cursor, and shows no row either way.
        QTest::newRow("selectable block")
            << CommandType::Query
            << u"execute block returns (\"n\" int, \"v\" numeric(9,2)) as begin"
               u" \"n\" = 1; \"v\" = 1.25; suspend; \"n\" = 2; \"v\" = null; suspend; end"_s
            << true << 2;
        // Without a suspend the block yields no row although it sets both outputs. The expected
        // false then follows from keptAsSent on an empty data set and says nothing about which
        // path was tried.
        QTest::newRow("block of one row") << CommandType::Query
                                          << u"execute block returns (\"n\" int, \"v\" numeric(9,2)) as begin"
                                             u" \"n\" = 7; \"v\" = -0.5; end"_s
                                          << false << 0;
    }
    // The data function supplies only the command; the table is the same for each entry and is
    // built anew here, including for the blocks that do not read it.
    void readsEveryTypeAsTheDriverDoes() {
        QFETCH(CommandType, type);
        QFETCH(QString, statement);
        QFETCH(bool, native);
        QFETCH(int, rows);
        CORVANE_REQUIRE_SERVER(env, ServerKind::FireBird);
        Session session(env);
        QStringList columns{u"[id] int not null primary key"_s,
                            u"[i] int"_s,
                            u"[si] smallint"_s,
                            u"[bi] bigint"_s,
                            u"[n4] numeric(4,2)"_s,
                            u"[d9] decimal(9,2)"_s,
                            u"[n9] numeric(9,9)"_s,
                            u"[f] float"_s,
                            u"[dp] double precision"_s,
                            u"[dt] date"_s,
                            u"[tm] time"_s,
                            u"[ts] timestamp"_s,
                            u"[b] boolean"_s,
                            u"[vc] varchar(40) character set utf8"_s,
                            u"[ch] char(6) character set utf8"_s,
                            u"[latin] varchar(10) character set iso8859_1"_s,
                            u"[chl] char(3) character set iso8859_1"_s};
        // Adds 19 columns, n18_0 to n18_18, to the 17 above. The inserts name no columns, so each
        // has to give 36 values in this order: 17 written out, then 19 from scaled or from the
        // list of nulls.
        for (int scale = 0; scale <= 18; ++scale)
            columns.append(u"[n18_%1] numeric(18,%1)"_s.arg(scale));
        // A value of 18 digits with the point placed for each scale.
        const auto scaled = [](const QString &digits, bool negative) {
            // With 123456789012345678, scale 0 gives the digits unchanged, scale 4 gives
            // 12345678901234.5678 and scale 18 gives 0.123456789012345678. Fewer than 18 digits
            // would put the point before the start of the text.
            QStringList values;
            for (int scale = 0; scale <= 18; ++scale) {
                QString text = digits;
                // Scale 0 is left out because the point would land after the last digit.
                if (scale > 0)
                    text.insert(text.size() - scale, u'.');
                // Only scale 18 puts the point in front of all the digits, where a zero is added
                // to make an ordinary literal.
                if (text.startsWith(u'.'))
                    text.prepend(u'0');
                // The sign goes on last; added earlier, it would hide a leading point from the
                // test above.
                values.append((negative ? u"-"_s : QString()) + text);
            }
            return values.join(u", "_s);
        };
        const QString head = u"insert into [t] values ("_s;
        QStringList statements{u"create table [t] ("_s + columns.join(u", "_s) + u')'};
        // Rows 1 and 2 hold the upper and lower ends of the types, and row 4 is null but for its
        // key. Row 3 has more decimals than some columns hold, such as 0.125 for numeric(4,2); how
        // the server rounds them does not matter, as both reads see the stored result. The lowest
        // bigint is written as a subtraction because 9223372036854775808, without its sign, is
        // beyond the 64-bit range.
        statements
            << head +
                   u"1, 2147483647, 32767, 9223372036854775807, 99.99, 9999999.99, 0.999999999,"
                   u" 3.4e38, 1.7976931348623157e308, '9999-12-31', '23:59:59.9999',"
                   u" '9999-12-31 23:59:59.9999', true, '𠮷野家の😀テスト、日本語のテキスト', 'ｶﾅ漢', 'Größe',"
                   u" 'ä', "_s +
                   scaled(u"999999999999999999"_s, false) + u')'
            << head +
                   u"2, -2147483648, -32768, (-9223372036854775807 - 1), -99.99, -9999999.99, -0.999999999,"
                   u" -1.5e-30, -1.25e-300, '0001-01-01', '00:00:00.0001', '0001-01-01 00:00:00.0001', false,"
                   u" '', '', '', '', "_s +
                   scaled(u"999999999999999999"_s, true) + u')'
            << head +
                   u"3, 0, 0, 0, 0.125, 2.505, -0.0000000005, 0.1, 0.1, '2024-02-29', '12:34:56.7891',"
                   u" '2024-02-29 12:34:56.7895', true, ' 前後に空白 ', ' a', ' ', 'x ', "_s +
                   scaled(u"000000000000000005"_s, true) + u')'
            << head +
                   u"4, null, null, null, null, null, null, null, null, null, null, null, null, null,"
                   u" null, null, null, "_s +
                   QStringList(19, u"null"_s).join(u", "_s) + u')'
            << head +
                   u"5, -1, 1, -1, -0.5, 0.5, 0.000000005, -0.0, 1e-300, '1970-01-01', '00:00:00',"
                   u" '1899-12-30 00:00:00', false, 'tab\tand "
                   u"newline', '日本', 'abc', 'abc', "_s +
                   scaled(u"123456789012345678"_s, false) + u')'
            // Zeros that pad a year, a fraction or the places; the ends of
            // the calendar's four-hundred-year cycles and their leap days.
            << head +
                   u"6, 10, -1, 100, -0.01, 0.05, 0.000000010, 0.5, 0.5, '0099-03-01', '09:05:03.0050',"
                   u" '1600-02-29 01:02:03.0400', true, 'a', 'a', 'a', 'a', "_s +
                   scaled(u"000000000000001000"_s, false) + u')'
            << head +
                   u"7, 0, 0, 0, 0, -0.05, -0.000000001, 0, 0, '2000-02-29', '23:00:00.9000',"
                   u" '1900-03-01 00:00:00', false, 'b', 'b', 'b', 'b', "_s +
                   scaled(u"000000000000000010"_s, true) + u')';
        CHECK_DONE(session.setUp(statements));
        BothReads reads;
        CHECK_DONE(openBoth(session, statement, reads, type));
        // Pins the number of rows, since two reads that both came back empty would compare as
        // equal.
        QCOMPARE(reads.driverRows.size(), rows);
        // Checked before the values: equal values alone would not show that the expected path was
        // used.
        QCOMPARE(reads.keptAsSent, native);
        compareBoth(reads);
    }

    // MariaDB's dates and times, which the driver's select reads as the
    // server's text, read as they are: the server sends the same text.
    void readsMariaDbDatesAsTheDriverDoes() {
        CORVANE_REQUIRE_SERVER(env, MySqlKind);
        Session session(env);
        const QString head = u"insert into [t] values ("_s;
        // The statements depend on their order: the session's sql_mode is emptied only just before
        // row 5, whose zero dates a strict mode can refuse. The timestamp columns are declared
        // null because MariaDB may otherwise store the current time when given a null.
        CHECK_DONE(session.setUp(
            {u"create table [t] ([id] int not null primary key, [d] date, [dt] datetime, [dt3] datetime(3),"
             u" [dt6] datetime(6), [ts] timestamp null, [ts6] timestamp(6) null, [y] year)"_s,
             head +
                 u"1, '2024-02-29', '2024-02-29 12:34:56', '2024-02-29 12:34:56.789',"
                 u" '2024-02-29 12:34:56.123456', '2024-02-29 12:34:56', '2024-02-29 00:00:00.000001', 2024)"_s,
             head +
                 u"2, '0001-01-01', '1000-01-01 00:00:00', '9999-12-31 23:59:59.999',"
                 u" '0001-01-01 00:00:00.000000', '1970-01-01 09:00:01', '2038-01-19 03:14:07.999999', 1901)"_s,
             head +
                 u"3, '9999-12-31', '9999-12-31 23:59:59', '2000-01-01 00:00:00.010',"
                 u" '1999-12-31 23:59:59.999999', '2000-01-01 00:00:00', '2000-01-01 00:00:00.100000', 2155)"_s,
             head + u"4, null, null, null, null, null, null, null)"_s,
             // Zero dates, which only the server's text keeps.
             u"set session sql_mode = ''"_s,
             head + u"5, '0000-00-00', '0000-00-00 00:00:00', '2024-00-10 00:00:00.000',"
                    u" '0000-00-00 00:00:00.000000', '0000-00-00 00:00:00', null, 0)"_s}));
        BothReads reads;
        CHECK_DONE(openBoth(session, u"t"_s, reads));
        QCOMPARE(reads.driverRows.size(), 5);
        QVERIFY(reads.keptAsSent);
        compareBoth(reads);
    }

    // A table with a column the client library's read leaves alone is read
    // by the driver whole, with the same values as before.
    void leavesOtherColumnsToTheDriver_data() {
        // Each entry is a column type and a literal for it, both pasted as they stand into the
        // test's SQL.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::newRow("text BLOB") << u"blob sub_type text"_s << u"'メモ'"_s;
        QTest::newRow("binary BLOB") << u"blob sub_type binary"_s << u"x'00FF'"_s;
        QTest::newRow("no character set") << u"varchar(10) character set none"_s << u"x'93FA967B'"_s;
        QTest::newRow("octets") << u"char(4) character set octets"_s << u"x'00010203'"_s;
    }
    void leavesOtherColumnsToTheDriver() {
        QFETCH(QString, column);
        QFETCH(QString, value);
        CORVANE_REQUIRE_SERVER(env, ServerKind::FireBird);
        Session session(env);
        // The odd column x comes last, after two that the library can read. Row 2 leaves it null,
        // so a null is compared as well as a value.
        CHECK_DONE(session.setUp(
            {u"create table [t] ([id] int not null primary key, [v] varchar(10), [x] "_s + column + u')',
             u"insert into [t] values (1, 'a', "_s + value + u')',
             u"insert into [t] values (2, null, null)"_s}));
        BothReads reads;
        CHECK_DONE(openBoth(session, u"t"_s, reads));
        QCOMPARE(reads.driverRows.size(), 2);
        // This looks at id, a plain int, so false here shows that the whole table went to the
        // driver and not just column x.
        QVERIFY(!reads.keptAsSent);
        compareBoth(reads);
    }

    // A read stopped on the way ends with nothing open, and the session reads
    // and writes as before.
    void stopsWhenAsked() {
        CORVANE_REQUIRE_SERVER(env, ServerKind::FireBird);
        Session session(env);
        // The table has to be longer than two progress steps, or the callback below would not get
        // to refuse.
        CHECK_DONE(session.setUp(tableOfRows(5000)));
        qint64 heard = 0;
        // Returning false asks the read to stop. The callback agrees at the first step and refuses
        // at the second, noting the count each time.
        session.dataSet.setReadProgress([&heard](qint64 rows) {
            heard = rows;
            return rows < 2 * ReadProgressStep;
        });
        session.dataSet.setCommandType(CommandType::Table);
        session.dataSet.setCommandText(u"t"_s);
        // Opens the data set directly, because Session's open hands back a text and here the type
        // of the exception matters.
        QVERIFY_THROWS_EXCEPTION(OperationCancelled, session.dataSet.open());
        // An exact match shows that the read reported no further rows after it was refused.
        QCOMPARE(heard, 2 * ReadProgressStep);
        QVERIFY(!session.dataSet.isOpen());

        // The old callback would stop this read at the same place again.
        session.dataSet.setReadProgress({});
        CHECK_DONE(session.open(u"t"_s));
        QCOMPARE(session.dataSet.rowCount(), 5000);
        QVERIFY(keptAsSent(session.dataSet));
        // Index 4999 is the last of the 5000 rows and, with ids counted from 0, the row whose id
        // is 4999, which the query below asks the server for.
        QVERIFY(session.set(4999, u"v"_s, u"changed"_s));
        CHECK_APPLIED(session.dataSet, 1);
        QCOMPARE(session.serverRows(u"select [v] from [t] where [id] = 4999"_s), QStringList{u"changed"_s});
    }

    // A session cut in the middle of the rows is reported as the read's
    // failure; the next open connects anew.
    void reportsACutSession() {
        CORVANE_REQUIRE_SERVER(env, ServerKind::FireBird);
        Session session(env);
        // Enough rows that many are still to come when the session is cut at the first progress
        // step.
        CHECK_DONE(session.setUp(tableOfRows(20000)));
        SqlConnection &connection = session.connection;
        session.dataSet.setReadProgress([&connection](qint64 rows) {
            // Tested for equality so that the cut is made once, at the first step, and not again
            // if more reports follow.
            if (rows == ReadProgressStep)
                connection.dialect().sessionCutter(connection.database())();
            // Agrees to go on, so the failure has to come from the lost session and not from a
            // cancelled read.
            return true;
        });
        session.dataSet.setCommandType(CommandType::Table);
        session.dataSet.setCommandText(u"t"_s);
        // A try block rather than the exception macro, as the error's text is examined too. QFAIL
        // returns from the test when the open succeeds.
        try {
            session.dataSet.open();
            QFAIL("the read went on after the session was cut");
        } catch (const CorvaneError &error) {
            QVERIFY2(!error.text().isEmpty(), "no reason given");
        }
        QVERIFY(!session.dataSet.isOpen());

        // Left in place, the callback would cut the new session as well when it reached the first
        // step.
        session.dataSet.setReadProgress({});
        CHECK_DONE(session.open(u"t"_s));
        QCOMPARE(session.dataSet.rowCount(), 20000);
    }

    // Rows read through the client library are found again by their every
    // value when written back: each row of edge values takes one change.
    void writesBackWhatItRead() {
        CORVANE_REQUIRE_SERVER(env, ServerKind::FireBird);
        Session session(env);
        // The table has no primary key, so a value that came back even slightly altered, such as
        // the float 0.1 or a time's last decimal, could keep its row from being found. The third
        // row is null except for its note.
        CHECK_DONE(session.setUp(
            {u"create table [t] ([i] int, [si] smallint, [bi] bigint, [d9] decimal(9,2), [n18] numeric(18,4),"
             u" [f] float, [dp] double precision, [dt] date, [tm] time, [ts] timestamp, [b] boolean,"
             u" [vc] varchar(40) character set utf8, [ch] char(6) character set utf8, [note] varchar(10))"_s,
             u"insert into [t] values (2147483647, 32767, 9223372036854775807, 9999999.99,"
             u" 99999999999999.9999, 0.1, 0.1, '9999-12-31', '23:59:59.9999', '9999-12-31 23:59:59.9999',"
             u" true, '𠮷野家の😀', 'ｶﾅ漢', 'a')"_s,
             u"insert into [t] values (-2147483648, -32768, (-9223372036854775807 - 1), -0.5, -0.0001,"
             u" -1.5e-30, -1.25e-300, '0001-01-01', '00:00:00.0001', '0001-01-01 00:00:00.0001', false, '',"
             u" '', 'b')"_s,
             u"insert into [t] values (null, null, null, null, null, null, null, null, null, null, null, "
             u"null,"
             u" null, 'c')"_s}));
        // The driver's pass comes first as the yardstick. The second pass starts from the notes
        // the first one wrote, and its prefix 1 in place of 0 makes each edit a real change.
        for (const bool native : {false, true}) {
            setClientLibraryTableReads(native);
            CHECK_DONE(session.open(u"t"_s));
            // The switch is needed only for the open; the edits and the write back work on rows
            // already read.
            setClientLibraryTableReads(true);
            for (int row = 0; row < 3; ++row)
                QVERIFY(session.set(row, u"note"_s, u"%1-%2"_s.arg(int(native)).arg(row)));
            CHECK_APPLIED(session.dataSet, 3);
            // Sorting by i puts the lowest int, edited as row 1, ahead of the highest, edited as
            // row 0, with the null row last. The first pass therefore expects 0-1, 0-0, 0-2.
            QCOMPARE(session.serverRows(u"select [note] from [t] order by [i] nulls last"_s),
                     (QStringList{u"%1-1"_s.arg(int(native)), u"%1-0"_s.arg(int(native)),
                                  u"%1-2"_s.arg(int(native))}));
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestClientLibraryReads)
#include "tst_client_library_reads.moc"
