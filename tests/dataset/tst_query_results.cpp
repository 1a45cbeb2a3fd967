// A statement's rows, read on MariaDB straight from the client library as they
// arrive, must be what the Qt driver's read of the whole result gives: the
// columns described alike, every value and every stored cell alike, the grid
// and an export showing the same texts. A statement without rows, a failing
// one and a read the user stops leave the session usable, on both kinds.
#include "CheckDone.h"
#include "ClientDataSet.h"
#include "CorvaneError.h"
#include "DataSetModel.h"
#include "DataSetSession.h"
#include "ExportText.h"
#include "RowText.h"
#include "ServerDialect.h"
#include "ServerText.h"
#include "TestServers.h"

#include <QLocale>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using corvane::ClientDataSet;
using corvane::CommandType;
using corvane::DataSetModel;
using corvane::FieldInfo;
using corvane::RowStorage;
using corvane::ServerKind;
using corvane::StoredCell;
using corvane::test::csvText;
using corvane::test::fieldsText;
using corvane::test::isMySql;
using corvane::test::MySqlKind;
using corvane::test::Session;
using corvane::test::typedText;

namespace {

// Writes a stored cell as text so that two reads can be compared. The bytes go out in hex, so the
// same characters in another encoding differ: the bytes 61 62 give text:0x6162. A null gives null
// and an empty text gives text:0x, so the two are not confused.
QString storedText(const StoredCell &cell) {
    switch (cell.form) {
    case StoredCell::Form::Null:
        return u"null"_s;
    case StoredCell::Form::Text:
        return u"text:0x"_s + QString::fromLatin1(cell.text.toByteArray().toHex());
    // Cells of this form compare equal whatever they hold. The comparison joins the typed value to
    // this text, and a difference between two such cells has to show there.
    case StoredCell::Form::Other:
        break;
    }
    return u"other"_s;
}

// A statement as the Qt driver runs and reads it: its whole result held by the
// client library, described through the driver's record and read from there.
struct DriverRead {
    QString error; // as the data set words it
    QList<FieldInfo> fields;
    // Null whenever error is set, so error has to be checked before the rows are used.
    std::unique_ptr<RowStorage> rows;
};

// Runs the statement itself, so a caller that has already opened it in a data set sends it to the
// server a second time. A failure comes back in the error field with no rows, worded so that it
// can be compared directly with the data set's own error.
DriverRead driverRead(const QSqlDatabase &database, const QString &statement) {
    const corvane::ServerDialect &dialect = corvane::dialectFor(ServerKind::MySQL);
    DriverRead read;
    QSqlQuery query(database);
    // Forward-only mode has to be chosen before exec to count for this result.
    query.setForwardOnly(true);
    // High precision hands decimals over as strings, so the 65 digits of a decimal(65,30) are not
    // squeezed through a double.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.exec(statement)) {
        read.error = corvane::serverErrorText(query.lastError(), u"データセットを開けませんでした"_s);
        return read;
    }
    // A statement that ran well but has no result set, such as an update, is still reported as an
    // error here, in the words statementWithoutRows expects of the data set.
    if (!query.isSelect()) {
        read.error = u"問い合わせはカーソルを返しません"_s;
        return read;
    }
    const QSqlRecord record = query.record();
    QList<QMetaType> types;
    // The two lists grow in step: entry i of both the fields and the types belongs to column i of
    // the record.
    for (int column = 0; column < record.count(); ++column) {
        read.fields.append(dialect.describeField(record.field(column)));
        types.append(record.field(column).metaType());
    }
    read.rows = dialect.readResultRows(query, read.fields, types, {});
    // Turning a missing row storage into an error keeps the rule that an empty error means usable
    // rows.
    if (!read.rows)
        read.error = u"the driver's result could not be read"_s;
    return read;
}

// The rows of a data set as each role of its grid gives them.
QStringList gridTexts(ClientDataSet &dataSet) {
    const DataSetModel model(dataSet);
    QStringList lines;
    QStringList header;
    for (int column = 0; column < model.columnCount(); ++column)
        header.append(model.headerData(column, Qt::Horizontal).toString());
    // The header is a line of its own, so a result without rows still gives one line and a
    // difference in column names is still found.
    lines.append(header.join(u'|'));
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex index = model.index(row, column);
            // Each cell joins its shown text, its edit value, its null flag and its alignment. Two
            // cells that look alike but differ in one of the other roles therefore give different
            // lines.
            cells.append(typedText(model.data(index, Qt::DisplayRole)) + u'/' +
                         typedText(model.data(index, Qt::EditRole)) + u'/' +
                         typedText(model.data(index, DataSetModel::IsNullRole)) + u'/' +
                         typedText(model.data(index, Qt::TextAlignmentRole)));
        }
        lines.append(cells.join(u'|'));
    }
    return lines;
}

// Columns of every type the server has, in several character sets.
QStringList typeTableStatements() {
    // Two characters of three UTF-8 bytes each, 40000 times, make 240000 bytes, more than the
    // 65535 a text column holds. The value goes into the longtext column lt.
    const QString longText = u"長い"_s.repeated(40000);
    // A derived table of the digits 0 to 9. Four of them joined as thousands, hundreds, tens and
    // ones, plus 1, count upwards without gaps; with the thousands digit below 3, numbers holds k
    // from 1 to 3000.
    const QString digits = u"(select 0 as x union all select 1 union all select 2 union all select 3"
                           u" union all select 4 union all select 5 union all select 6 union all select 7"
                           u" union all select 8 union all select 9)"_s;
    // The statements run in this order, as later ones need the tables made before them. Of the
    // three rows in types, the first holds ordinary and large values, the second limits, zero
    // dates, negative times and empty strings, and the third leaves every column but id null. A
    // new column has to be added to both long inserts, in the column list and in the values at the
    // same place.
    return {
        u"create table types (id int auto_increment primary key,"
        u" ti tinyint, tiu tinyint unsigned, tb tinyint(1), si smallint, siu smallint unsigned,"
        u" mi mediumint, miu mediumint unsigned, ii int, iiu int unsigned, bi bigint, biu bigint unsigned,"
        u" zf int(5) zerofill,"
        u" de decimal(12,2), dw decimal(65,30), du decimal(10,0) unsigned,"
        u" fl float, fm float(7,3), db double, dm double(10,3),"
        u" b1 bit(1), b9 bit(9), b64 bit(64),"
        u" da date, dt datetime, dt1 datetime(1), dt3 datetime(3), dt6 datetime(6),"
        u" ts timestamp null, ts6 timestamp(6) null, tm time, tm3 time(3), tm6 time(6), yr year,"
        u" ch char(10), vc varchar(50), tt tinytext, tx text, mt mediumtext, lt longtext,"
        u" vb varchar(20) collate utf8mb4_bin, l1 varchar(20) character set latin1,"
        u" cp varchar(20) character set cp932, sj varchar(20) character set sjis,"
        u" uj varchar(20) character set ujis, u3 varchar(20) character set utf8mb3,"
        u" a1 char(5) character set ascii,"
        u" bn binary(4), vbn varbinary(10), tbl tinyblob, bl blob, mbl mediumblob, lbl longblob,"
        u" en enum('a', 'b', '日本'), st set('x', 'y', '漢'), js json, pt point, uu uuid, i6 inet6,"
        u" gv int as (ii * 2) virtual, gs varchar(60) as (concat(vc, '!')) stored)"_s,
        u"insert into types (ti, tiu, tb, si, siu, mi, miu, ii, iiu, bi, biu, zf, de, dw, du, fl, fm, db, dm,"
        u" b1, b9, b64, da, dt, dt1, dt3, dt6, ts, ts6, tm, tm3, tm6, yr, ch, vc, tt, tx, mt, lt, vb, l1, cp,"
        u" sj, uj, u3, a1, bn, vbn, tbl, bl, mbl, lbl, en, st, js, pt, uu, i6) values"
        u" (-5, 200, 1, -300, 60000, -8000000, 16000000, -2000000000, 4000000000, -9223372036854775808,"
        u" 18446744073709551615, 42, 1234567890.12,"
        u" 12345678901234567890123456789012345.123456789012345678901234567890, 9999999999,"
        u" 1.5, 1234.567, 0.1, 1234567.891, b'1', b'101010101', b'1111111111111111111111111111111111111111"
        u"111111111111111111111111', '2024-02-29', '2024-02-29 23:59:59', '2024-02-29 23:59:59.9',"
        u" '2024-02-29 23:59:59.123', '2024-02-29 23:59:59.123456', '2024-03-01 00:00:00',"
        u" '2024-03-01 00:00:00.000001', '838:59:59', '-838:59:59.000', '12:34:56.789012', 2024,"
        u" 'abc', '日本語テキスト', 'tiny', 'テキスト', 'ミディアム', '"_s +
            longText +
            u"', 'BinColl', 'café', '日本語ｶﾀｶﾅ', '漢字かな', '日本', 'utf8mb3', 'ascii',"
            u" x'00010203', x'ff00', x'00', x'93fa967b', x'', x'deadbeef', 'b', 'x,漢',"
            u" '{\"a\": [1, 2], \"b\": \"日本\"}', ST_GeomFromText('POINT(1 2)'),"
            u" '123e4567-e89b-12d3-a456-426614174000', '2001:db8::1')"_s,
        u"insert into types (ti, tiu, tb, si, siu, mi, miu, ii, iiu, bi, biu, zf, de, dw, du, fl, fm, db, dm,"
        u" b1, b9, b64, da, dt, dt1, dt3, dt6, ts, ts6, tm, tm3, tm6, yr, ch, vc, tt, tx, mt, lt, vb, l1, cp,"
        u" sj, uj, u3, a1, bn, vbn, tbl, bl, mbl, lbl, en, st, js, pt, uu, i6) values"
        u" (127, 0, 0, 32767, 0, 8388607, 0, 2147483647, 0, 9223372036854775807, 0, 0, -0.01,"
        u" -0.000000000000000000000000000001, 0, -3.4e38, -0.001, 2.2250738585072014e-308, -0.5,"
        u" b'0', b'0', b'0', '0000-00-00', '0000-00-00 00:00:00', '1000-01-01 00:00:00.0',"
        u" '9999-12-31 23:59:59.999', '9999-12-31 23:59:59.999999', '0000-00-00 00:00:00',"
        u" '2038-01-01 00:00:00.999999', '00:00:00', '-00:00:00.001', '-12:00:00.000001', 0,"
        u" '', '', '', '', '', '', '', x'93fa', '', '', '', '', '', x'', x'', x'', x'', x'', x'', 'a', '',"
        u" '[]', ST_GeomFromText('POINT(0 0)'), '00000000-0000-0000-0000-000000000000', '::')"_s,
        u"insert into types () values ()"_s,
        u"create table numbers (k int primary key)"_s,
        u"insert into numbers select a.x * 1000 + b.x * 100 + c.x * 10 + d.x + 1 from "_s + digits +
            u" a, "_s + digits + u" b, "_s + digits + u" c, "_s + digits + u" d where a.x < 3"_s,
        u"create table twins (k int, v int)"_s,
        u"insert into twins values (1, 1), (2000, 1), (2000, 2)"_s,
        u"create procedure two_results() begin select id, vc from types order by id;"
        u" select count(*) from numbers; end"_s,
    };
}

// Statements whose rows two reads are compared on: every column type, the
// expressions and statements a user types.
QList<std::pair<const char *, QString>> comparedStatements() {
    // These read types, numbers and two_results, so typesSession must have made them first. The
    // reads are compared row by row, which is why selects giving several rows of types or numbers
    // end in an order by. Among the big values, 300000 characters of three UTF-8 bytes make a
    // single cell of 900000 bytes.
    return {
        {"every column type", u"select * from types order by id"_s},
        {"expressions",
         u"select 1 + 1, now(6), now(), curdate(), curtime(3), utc_timestamp(6), 1.5, 1e3, -0.0, null, 'x',"
         u" _cp932'漢字', x'414243', b'101', date '2024-01-02', timestamp '2024-01-02 03:04:05.678',"
         u" time '-01:02:03', 18446744073709551615, -9223372036854775808, 1 / 3, pi(), sec_to_time(4000000),"
         u" cast('2024-01-02' as datetime(6)), cast(12.5 as decimal(6, 3)), cast(-1 as unsigned),"
         u" cast(2.5 as double), cast('x' as binary), 0.1e0 + 0.2e0, year(now()), cast(now() as date)"_s},
        {"casts of columns",
         u"select cast(vc as char), cast(ii as char), cast(de as char), cast(dt6 as char), cast(da as "
         u"datetime),"
         u" cast(tm6 as char), cast(b9 as unsigned), b9 + 0, cast(js as char), cast(vc as binary), binary vc,"
         u" hex(bl), convert(vc using cp932), convert(cp using utf8mb4), cast(cp as char character set sjis),"
         u" convert(l1 using binary), en + 0, concat(st), json_extract(js, '$.a'), ST_AsText(pt),"
         u" concat(uu), concat(i6), gv, gs from types order by id"_s},
        {"aggregates",
         u"select count(*), sum(de), avg(ii), max(dt6), min(vc), group_concat(vc order by id), sum(fl),"
         u" bit_or(b9), std(db), max(tm6), min(da) from types"_s},
        {"names",
         u"select ii as `日本語の列`, vc as `a b`, ii as x, de as x, ii + 1, concat(vc, cp), `lt` as `長`"
         u" from types order by id"_s},
        {"joins and unions", u"select a.ii, b.vc, b.cp from types a join types b on a.id = b.id"
                             u" union all select 1, 'x', null order by 1"_s},
        {"no rows", u"select * from types where 1 = 0"_s},
        {"many rows",
         u"select k, repeat('あ', k mod 40), k * 1.5, k % 7 = 0, from_unixtime(k, '%Y') from numbers"
         u" order by k"_s},
        {"values", u"values (1, 'a'), (2, '日本')"_s},
        {"recursive", u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 900)"
                      u" select i, i * 2 from n"_s},
        {"catalogue", u"show columns from types"_s},
        {"create statement", u"show create table types"_s},
        {"plan", u"explain select * from types where id = 1"_s},
        {"information schema", u"select * from information_schema.columns where table_schema = database()"
                               u" order by table_name, ordinal_position"_s},
        {"big values", u"select repeat('漢', 300000), repeat(x'00ff', 100000), repeat('a', 70000)"_s},
        {"procedure with two results", u"call two_results()"_s},
    };
}

// Fills table [t] ([n], [s]) with 5000 rows, from four tables of ten digits.
QString fiveThousandRows(const Session &session) {
    const bool mysql = isMySql(session.env);
    QStringList digits;
    // Firebird takes no select without a from clause, so there each digit is read from
    // rdb$database, its table of one row.
    for (int digit = 0; digit < 10; ++digit)
        digits.append(u"select %1 as x"_s.arg(digit) + (mysql ? QString() : u" from rdb$database"_s));
    const QString table = u"("_s + digits.join(u" union all "_s) + u')';
    // With the thousands digit a.x below 5 this gives each number once, from 0 + 1 = 1 up to 4000
    // + 900 + 90 + 9 + 1 = 5000.
    const QString number = u"(a.x * 1000 + b.x * 100 + c.x * 10 + d.x + 1)"_s;
    // On the MySQL kind || is a logical or by default, so the text is built with concat there.
    // Either way the row numbered 5000 gets r5000, which stoppedRead looks for.
    return session.sql(u"insert into [t] select "_s + number + u", "_s +
                       (mysql ? u"concat('r', "_s + number + u')' : u"'r' || "_s + number) + u" from "_s +
                       table + u" a, "_s + table + u" b, "_s + table + u" c, "_s + table +
                       u" d where a.x < 5"_s);
}

} // namespace

// The two tests against the driver's read share one filled scratch database through typesSession,
// as making it is the costly part. The others change their tables, so each of them sets up a
// Session of its own.
class TestQueryResults final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsTheDriverRead_data();
    void sameAsTheDriverRead();
    void failuresAsTheDriverReports_data();
    void failuresAsTheDriverReports();
    void statementWithoutRows_data() { corvane::test::addKindRows(); }
    void statementWithoutRows();
    void stoppedRead_data() { corvane::test::addKindRows(); }
    void stoppedRead();
    void stoppedReadKeepsATransaction();

private:
    // The scratch database of the type table, made once.
    Session *typesSession();

    // Null until typesSession has succeeded once, then kept for the later tests. What one test
    // sets on this session, such as the fixed clock, can still hold in the next.
    std::unique_ptr<Session> m_types;
};

void TestQueryResults::initTestCase() {
    // The grid and the export write dates in the locale's form.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
}

// Makes the session on the first call and hands out the same one afterwards. The pointer stays
// owned by m_types. A null return means there is no server or the setup failed, so callers check
// it before use.
Session *TestQueryResults::typesSession() {
    if (!m_types) {
        const auto env = corvane::test::serverEnvironment(MySqlKind);
        if (!env)
            return nullptr;
        auto session = std::make_unique<Session>(*env);
        if (const QString error = session->setUp({}); !error.isEmpty()) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        if (const QString error = session->scratch.execAll(typeTableStatements()); !error.isEmpty()) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        // Stored only after the setup and all the statements have succeeded. A half-filled
        // database is therefore never kept, and the next call starts again from nothing.
        m_types = std::move(session);
    }
    return m_types.get();
}

void TestQueryResults::sameAsTheDriverRead_data() {
    QTest::addColumn<QString>("statement");
    for (const auto &[name, statement] : comparedStatements())
        QTest::newRow(name) << statement;
}

void TestQueryResults::sameAsTheDriverRead() {
    QFETCH(QString, statement);
    CORVANE_REQUIRE_SERVER(env, MySqlKind); // the other kind reads through the Qt driver alone
    Q_UNUSED(env);
    Session *const session = typesSession();
    QVERIFY(session);
    ClientDataSet &dataSet = session->dataSet;
    // Opened before either read, because the clock below has to be set on the session that both of
    // them use.
    session->connection.open();
    const QSqlDatabase database = session->connection.database();
    // The clock stands still, so both reads see the same now().
    QSqlQuery clock(database);
    // The value has six decimals, so now(6) and utc_timestamp(6) have microseconds to compare
    // rather than zeros.
    QVERIFY2(clock.exec(u"set timestamp = 1718000000.123456"_s), qPrintable(clock.lastError().text()));

    // The data set reads first and the driver then runs the same statement on the same connection.
    // For the procedure with two results this also needs the second result to be out of the way by
    // then.
    CHECK_DONE(session->open(statement, CommandType::Query));
    const DriverRead expected = driverRead(database, statement);
    CHECK_DONE(expected.error);

    // Columns and row count are compared before any cell. QCOMPARE leaves the test on a mismatch,
    // so the loops below may index both reads with the data set's counts.
    QCOMPARE(fieldsText(dataSet.fields()), fieldsText(expected.fields));
    QCOMPARE(dataSet.rowCount(), int(expected.rows->rowCount()));
    const int columns = dataSet.columnCount();
    // One slot for each column, filled anew for each row. The cells are turned into text before
    // the next row overwrites them.
    std::vector<StoredCell> stored(static_cast<size_t>(columns));
    std::vector<StoredCell> expectedStored(static_cast<size_t>(columns));
    QStringList values;
    QStringList expectedValues;
    for (int row = 0; row < dataSet.rowCount(); ++row) {
        QVERIFY(dataSet.storedCells(row, stored));
        expected.rows->storedCells(corvane::RowId(row), expectedStored);
        for (int column = 0; column < columns; ++column) {
            // The value and its stored form are joined, so a cell that reads the same but is
            // stored differently still counts as a difference.
            values.append(typedText(dataSet.value(row, column)) + u'|' + storedText(stored[size_t(column)]));
            expectedValues.append(typedText(expected.rows->value(corvane::RowId(row), column)) + u'|' +
                                  storedText(expectedStored[size_t(column)]));
        }
    }
    // The lists run row after row, so a reported index gives the cell: with 5 columns, index 12 is
    // row 12 / 5 = 2, column 12 % 5 = 2, both counted from 0.
    QCOMPARE(values, expectedValues);

    // What a person sees: the grid and an export, from a data set holding
    // the driver's values.
    ClientDataSet driverSet(session->connection);
    driverSet.setCommandType(CommandType::Query);
    QList<QVariantList> rows;
    for (qsizetype row = 0; row < expected.rows->rowCount(); ++row) {
        QVariantList cells;
        for (int column = 0; column < columns; ++column)
            cells.append(expected.rows->value(corvane::RowId(row), column));
        rows.append(cells);
    }
    // This set gets its rows here and is never opened, so any difference in the texts below comes
    // from the rows and fields and not from the grid or export code, which both sets go through.
    driverSet.loadRows(expected.fields, rows);
    QCOMPARE(gridTexts(dataSet), gridTexts(driverSet));
    QCOMPARE(csvText(dataSet), csvText(driverSet));

    // The session takes the next statement at once.
    QSqlQuery next(database);
    // If the earlier reads had left rows waiting on the connection, the client library would
    // refuse this statement as out of sync.
    QVERIFY2(next.exec(u"select 1"_s) && next.next(), qPrintable(next.lastError().text()));
}

void TestQueryResults::failuresAsTheDriverReports_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("readsRowsFirst"); // the server fails part way through the rows
    QTest::newRow("syntax") << u"select from where"_s << false;
    QTest::newRow("unknown table") << u"select * from 存在しない表"_s << false;
    QTest::newRow("unknown column") << u"select 名前 from types"_s << false;
    QTest::newRow("two statements") << u"select 1; select 2"_s << false;
    // The inner select may give one value at most. For k = 1 it finds 1 and for most others null,
    // but twins holds 2000 twice, so the server fails there after 1999 good rows. The doubled key
    // must stay above 1024, the first count the read reports, or no progress would be heard before
    // the failure.
    QTest::newRow("fails after rows")
        << u"select k, (select v from twins where twins.k = numbers.k) from numbers order by k"_s << true;
    QTest::newRow("procedure unknown") << u"call no_such_procedure()"_s << false;
}

void TestQueryResults::failuresAsTheDriverReports() {
    QFETCH(QString, statement);
    QFETCH(bool, readsRowsFirst);
    CORVANE_REQUIRE_SERVER(env, MySqlKind);
    Q_UNUSED(env);
    Session *const session = typesSession();
    QVERIFY(session);
    ClientDataSet &dataSet = session->dataSet;
    CHECK_DONE(session->open(u"select connection_id()"_s, CommandType::Query));
    // The server numbers its connections, so the same number after the failure shows that the
    // session was not replaced.
    const QVariant connectionId = dataSet.value(0, 0);

    qint64 heard = 0;
    // Returning true lets the read go on; the callback only notes the last count reported.
    dataSet.setReadProgress([&heard](qint64 rows) {
        heard = rows;
        return true;
    });
    const QString error = session->open(statement, CommandType::Query);
    // The callback refers to the local variable heard, while the data set belongs to the shared
    // session and outlives this test, so it has to be taken out before the function ends.
    dataSet.setReadProgress({});
    QVERIFY(!dataSet.isOpen());
    // The driver runs the same failing statement on the same connection, and the two messages have
    // to agree word for word.
    QCOMPARE(error, driverRead(session->connection.database(), statement).error);
    // Only the statement that fails part way may have reported rows; the others fail before a
    // first row arrives.
    QCOMPARE(heard > 0, readsRowsFirst);

    // The same session goes on.
    CHECK_DONE(session->open(u"select connection_id()"_s, CommandType::Query));
    QCOMPARE(dataSet.value(0, 0), connectionId);
}

void TestQueryResults::statementWithoutRows() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([n] integer)"_s, u"insert into [t] values (1)"_s}));
    // The cases build on each other and must keep this order: 1 becomes 2, then 7 is added, then 2
    // is deleted, and creating [u] leaves [t] with 7 alone.
    const struct {
        QString statement;
        QStringList rowsAfter;
    } cases[] = {
        {u"update [t] set [n] = [n] + 1"_s, {u"2"_s}},
        {u"insert into [t] values (7)"_s, {u"2"_s, u"7"_s}},
        {u"delete from [t] where [n] = 2"_s, {u"7"_s}},
        {u"create table [u] ([m] integer)"_s, {u"7"_s}},
    };
    for (const auto &[statement, rowsAfter] : cases) {
        QCOMPARE(session.open(session.sql(statement), CommandType::Query),
                 u"問い合わせはカーソルを返しません"_s);
        QVERIFY(!session.dataSet.isOpen());
        // Run once, and the session reads on.
        QCOMPARE(session.serverRows(u"select [n] from [t] order by [n]"_s), rowsAfter);
        CHECK_DONE(session.open(session.sql(u"select [n] from [t] order by [n]"_s), CommandType::Query));
        QCOMPARE(session.shownRows({u"n"_s}), rowsAfter);
    }
    // The rows of [t] cannot tell whether the last case worked, so opening [u] shows that the
    // table was made.
    CHECK_DONE(session.open(session.sql(u"select count(*) from [u]"_s), CommandType::Query));
    if (isMySql(env)) {
        // A procedure without a result set.
        CHECK_DONE(session.scratch.exec(u"create procedure bump() update t set n = n + 1"_s));
        QCOMPARE(session.open(u"call bump()"_s, CommandType::Query), u"問い合わせはカーソルを返しません"_s);
        // The loop left a single row with 7, so 8 means the procedure ran exactly once although
        // its call was answered with an error.
        QCOMPARE(session.serverRows(u"select [n] from [t]"_s), (QStringList{u"8"_s}));
        CHECK_DONE(session.open(u"select n from t"_s, CommandType::Query));
        QCOMPARE(session.shownRows({u"n"_s}), (QStringList{u"8"_s}));
    }
}

void TestQueryResults::stoppedRead() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([n] integer, [s] varchar(20))"_s}));
    CHECK_DONE(session.scratch.exec(fiveThousandRows(session)));
    ClientDataSet &dataSet = session.dataSet;
    const QString statement = session.sql(u"select [n], [s] from [t] order by [n]"_s);

    // Reports come first at 1024 rows, and 3072 is three times that. One read thus stops at its
    // first report and the other at a later one, both well short of the 5000 rows.
    for (const qint64 stopAt : {qint64(1024), qint64(3072)}) {
        QList<qint64> heard;
        dataSet.setReadProgress([&heard, stopAt](qint64 rows) {
            heard.append(rows);
            // For a stop at 3072 the report of 1024 gives true and the read goes on; 3072 < 3072
            // is false, which asks it to stop.
            return rows < stopAt;
        });
        dataSet.setCommandType(CommandType::Query);
        dataSet.setCommandText(statement);
        // The data set is opened directly because the exception itself is tested here, where
        // session.open would give back an error text.
        QVERIFY_THROWS_EXCEPTION(corvane::OperationCancelled, dataSet.open());
        dataSet.setReadProgress({});
        QVERIFY(!dataSet.isOpen());
        // The last count heard is the one that was refused, so no report follows a refusal.
        QCOMPARE(heard.last(), stopAt);
        QCOMPARE(heard.first(), qint64(1024));

        // The next statement reads every row (a cut session is made anew).
        CHECK_DONE(session.open(statement, CommandType::Query));
        QCOMPARE(dataSet.rowCount(), 5000);
        // With the rows ordered by [n], a last row of 5000 shows that the new read ran from start
        // to end and took over nothing from the stopped one.
        QCOMPARE(session.shownRows({u"n"_s, u"s"_s}).last(), u"5000,r5000"_s);
    }
}

void TestQueryResults::stoppedReadKeepsATransaction() {
    // Firebird's read is never cut: it reads from the driver, which holds the session as it is.
    CORVANE_REQUIRE_SERVER(env, MySqlKind);
    Session session(env);
    CHECK_DONE(
        session.setUp({u"create table t (n integer, s varchar(20))"_s, u"create table mark (n integer)"_s}));
    CHECK_DONE(session.scratch.exec(fiveThousandRows(session)));
    ClientDataSet &dataSet = session.dataSet;
    // A statement's read, or a table's on the same connection.
    const auto stopRead = [&dataSet](CommandType type = CommandType::Query) {
        // Refuses the very first report, so the read stops with most of the 5000 rows still to
        // come.
        dataSet.setReadProgress([](qint64) { return false; });
        dataSet.setCommandType(type);
        // For the table type the command text is the bare table name and not a statement.
        dataSet.setCommandText(type == CommandType::Query ? u"select n, s from t order by n"_s : u"t"_s);
        bool stopped = false;
        try {
            dataSet.open();
        } catch (const corvane::OperationCancelled &) {
            stopped = true;
        }
        // Without this the refusal would also apply to the later reads on this data set.
        dataSet.setReadProgress({});
        return stopped;
    };
    const auto sessionId = [&session] {
        const QString error = session.open(u"select connection_id()"_s, CommandType::Query);
        // Gives the connection's number, or the error text if the read failed. The caller can tell
        // them apart by the type of the value.
        return error.isEmpty() ? session.dataSet.value(0, 0) : QVariant(error);
    };
    const QString noRows = u"問い合わせはカーソルを返しません"_s;

    // A transaction the user began lives on with its session.
    const QVariant first = sessionId();
    // The message about a missing cursor is the expected outcome here: the statement has run and
    // simply has no rows to show.
    QCOMPARE(session.open(u"start transaction"_s, CommandType::Query), noRows);
    QCOMPARE(session.open(u"insert into mark values (1)"_s, CommandType::Query), noRows);
    QVERIFY(stopRead());
    // Cutting the connection would make the server roll the open transaction back, so the read has
    // to end with the session kept and its number unchanged.
    QCOMPARE(sessionId(), first);
    QVERIFY(stopRead(CommandType::Table));
    QCOMPARE(sessionId(), first);
    CHECK_DONE(session.open(u"select count(*) from mark"_s, CommandType::Query));
    // The insert is not committed yet, so a count of 1 is possible only within the transaction
    // that made it.
    QCOMPARE(session.shownRows({u"count(*)"_s}), (QStringList{u"1"_s}));
    QCOMPARE(session.open(u"rollback"_s, CommandType::Query), noRows);
    // The rollback brings the count back to 0, so the transaction was still open after both
    // stopped reads; a commit on the way would have left 1.
    QCOMPARE(session.serverRows(u"select count(*) from mark"_s), (QStringList{u"0"_s}));

    // Outside one, the session is cut at once rather than sent the rest; the
    // next statement runs on a new one.
    QVERIFY(stopRead());
    const QVariant second = sessionId();
    // An error text would also differ from the first number and so pass the next check, which is
    // why a string is ruled out first.
    QVERIFY(second.metaType() != QMetaType::fromType<QString>());
    QVERIFY(second != first);
}

QTEST_GUILESS_MAIN(TestQueryResults)
#include "tst_query_results.moc"
