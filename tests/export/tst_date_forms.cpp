// A date or time reads the same on the table page, on the query page and in
// an export of either, on both servers: the locale's short date, then the
// time as H:mm:ss with the digits of the second the column keeps. A date is
// typed in that form or in ISO form.
#include "CheckDone.h"
#include "CsvWriter.h"
#include "DataSetModel.h"
#include "DataSetSession.h"
#include "SourceWalk.h"
#include "TestServers.h"

#include <QDate>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;
using corvane::ClientDataSet;
using corvane::CommandType;
using corvane::CsvWriter;
using corvane::DataSetModel;
using corvane::ServerKind;
using corvane::serverKindText;
using corvane::SourceWalk;
using corvane::WalkOutcome;
using corvane::test::isMySql;
using corvane::test::Session;

namespace {

// The order here is the order of the cells in expectedRows(), gridRows() and csvRows(), so a
// change has to be made in all the expected texts too. The key [番号] is left out, as it is no date
// or time.
const QStringList Columns{u"日"_s, u"時"_s, u"日時"_s, u"細日時"_s, u"刻"_s};

// Row 1: plain values with digits of the second; row 2: MariaDB's zero dates
// (Firebird has none: a leap day and midnight); row 3: NULL everywhere;
// row 4: the last second of a year, with zero digits of the second.
QStringList tableStatements(bool mysql) {
    // The three stamp columns keep zero, six and three digits of the second, so each precision is
    // seen once. [刻] is declared null because MariaDB can otherwise treat a timestamp column as
    // not null and store the current time for a NULL.
    if (mysql)
        return {u"create table [日付] ([番号] int primary key, [日] date, [時] time, [日時] datetime,"
                u" [細日時] datetime(6), [刻] timestamp(3) null)"_s,
                u"insert into [日付] values (1, '2024-01-15', '09:30:00', '2024-01-15 09:30:00',"
                u" '2024-01-15 09:30:00.123456', '2024-01-15 09:30:00.250')"_s,
                u"insert into [日付] values (2, '0000-00-00', '00:00:00', '0000-00-00 00:00:00',"
                u" '0000-00-00 00:00:00.000000', null)"_s,
                u"insert into [日付] values (3, null, null, null, null, null)"_s,
                u"insert into [日付] values (4, '1999-12-31', '23:59:59', '1999-12-31 23:59:59',"
                u" '1999-12-31 23:59:59.000000', '1999-12-31 23:59:59.000')"_s};
    // Firebird's timestamp has one fixed precision of four digits, so the three stamp columns
    // share a type and differ only in their values.
    return {u"create table [日付] ([番号] int primary key, [日] date, [時] time, [日時] timestamp,"
            u" [細日時] timestamp, [刻] timestamp)"_s,
            u"insert into [日付] values (1, '2024-01-15', '09:30:00', '2024-01-15 09:30:00',"
            u" '2024-01-15 09:30:00.1250', '2024-01-15 09:30:00.2500')"_s,
            u"insert into [日付] values (2, '2000-02-29', '00:00:00', '2000-02-29 00:00:00',"
            u" '2000-02-29 00:00:00.0010', null)"_s,
            u"insert into [日付] values (3, null, null, null, null, null)"_s,
            u"insert into [日付] values (4, '1999-12-31', '23:59:59', '1999-12-31 23:59:59',"
            u" '1999-12-31 23:59:59.0000', '1999-12-31 23:59:59.0000')"_s};
}

// Formats with the locale under test, so the expected texts follow Qt's short date for it instead
// of spelling one out.
QString day(const QLocale &locale, int year, int month, int dayOfMonth) {
    return locale.toString(QDate(year, month, dayOfMonth), QLocale::ShortFormat);
}

// The rows as they must read, cells joined by "|"; NULL as "(NULL)".
QStringList expectedRows(bool mysql, const QLocale &locale) {
    const QString jan15 = day(locale, 2024, 1, 15);
    const QString dec31 = day(locale, 1999, 12, 31);
    const QString lastSecond = dec31 + u" 23:59:59"_s;
    // A fraction of zero is not shown: '23:59:59.000000' and '23:59:59.000' both read 23:59:59.
    // That is why all three stamps are the same text and one row serves both servers.
    const QString row4 = dec31 + u"|23:59:59|"_s + lastSecond + u'|' + lastSecond + u'|' + lastSecond;
    const QString null = DataSetModel::nullText();
    // A zero date is no valid date, so no locale form exists for it and the server's text is
    // expected unchanged, with its two-digit hour and its zero fraction. The plain time column
    // beside it still reads 0:00:00.
    if (mysql)
        return {jan15 + u"|9:30:00|"_s + jan15 + u" 9:30:00|"_s + jan15 + u" 9:30:00.123456|"_s + jan15 +
                    u" 9:30:00.250"_s,
                u"0000-00-00|0:00:00|0000-00-00 00:00:00|0000-00-00 00:00:00.000000|"_s + null,
                QStringList(5, null).join(u'|'), row4};
    const QString leapDay = day(locale, 2000, 2, 29);
    // Once a fraction is not zero, all four digits appear: .125 reads .1250 and .001 reads .0010.
    return {jan15 + u"|9:30:00|"_s + jan15 + u" 9:30:00|"_s + jan15 + u" 9:30:00.1250|"_s + jan15 +
                u" 9:30:00.2500"_s,
            leapDay + u"|0:00:00|"_s + leapDay + u" 0:00:00|"_s + leapDay + u" 0:00:00.0010|"_s + null,
            QStringList(5, null).join(u'|'), row4};
}

// Looks the numbers up by name, so the table and the query may place their fields differently and
// still be compared.
QList<int> columnNumbers(const ClientDataSet &dataSet) {
    QList<int> columns;
    for (const QString &name : Columns)
        columns.append(dataSet.fieldIndex(name));
    return columns;
}

// What the grid shows: the model's display texts.
QStringList gridRows(ClientDataSet &dataSet) {
    const DataSetModel model(dataSet);
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (const int column : columnNumbers(dataSet))
            cells.append(model.index(row, column).data(Qt::DisplayRole).toString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

// What a CSV export writes, NULL written empty shown as "(NULL)" here.
QStringList csvRows(ClientDataSet &dataSet) {
    CsvWriter writer;
    // A failed walk comes back as a single odd row, so the caller's comparison fails and prints
    // the reason.
    if (SourceWalk(dataSet, columnNumbers(dataSet)).run(writer).outcome != WalkOutcome::Completed)
        return {u"<the export failed>"_s};
    QStringList lines = QString::fromUtf8(writer.utf8()).split(u"\r\n"_s);
    lines.removeFirst(); // the header
    lines.removeLast();  // after the last CR LF
    for (QString &line : lines) {
        // A plain split is enough only while no value contains a comma or a quote, since CsvWriter
        // would quote such a value and it would break apart here. Check this before adding a
        // locale with a comma in its short date.
        QStringList cells = line.split(u',');
        for (QString &cell : cells) {
            // The CSV file does not tell NULL from an empty text. Taking every empty cell as NULL
            // works because the columns compared hold only dates and times.
            if (cell.isEmpty())
                cell = DataSetModel::nullText();
        }
        line = cells.join(u'|');
    }
    return lines;
}

// The default locale for one test: the program takes the user's from it.
class DefaultLocale final {
public:
    // m_was is initialised before this body runs, and a default-constructed QLocale is the current
    // default. It therefore holds the earlier locale by the time setDefault() replaces it.
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_was); }
    // A copy would put the old locale back a second time, perhaps while another test's locale is
    // in use.
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    QLocale m_was;
};

void addKindAndLocaleRows() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QLocale>("locale");
    for (const ServerKind kind : corvane::AllServerKinds) {
        const QByteArray name = serverKindText(kind).toUtf8();
        QTest::addRow("%s, Japanese", name.constData()) << kind << QLocale(QLocale::Japanese, QLocale::Japan);
        QTest::addRow("%s, C locale", name.constData()) << kind << QLocale::c();
    }
}

} // namespace

class TestDateForms final : public QObject {
    Q_OBJECT

private slots:
    void onePageShowsWhatTheOtherShowsAndExports_data() { addKindAndLocaleRows(); }
    void onePageShowsWhatTheOtherShowsAndExports();
    void typedInEitherFormIsStored_data();
    void typedInEitherFormIsStored();
};

void TestDateForms::onePageShowsWhatTheOtherShowsAndExports() {
    QFETCH(ServerKind, kind);
    QFETCH(QLocale, locale);
    CORVANE_REQUIRE_SERVER(env, kind);
    // Set before any data set is opened or shown, because gridRows() and csvRows() pass no locale
    // on and rely on the default.
    const DefaultLocale useLocale(locale);
    Session session(env);
    CHECK_DONE(session.setUp(tableStatements(isMySql(env))));
    const QStringList expected = expectedRows(isMySql(env), locale);

    CHECK_DONE(session.open(u"日付"_s));
    QCOMPARE(gridRows(session.dataSet), expected);
    QCOMPARE(csvRows(session.dataSet), expected);

    ClientDataSet query(session.connection);
    query.setCommandType(CommandType::Query);
    // The rows are compared by position, and SQL promises no order without "order by".
    query.setCommandText(session.sql(u"select * from [日付] order by [番号]"_s));
    query.open();
    QCOMPARE(gridRows(query), expected);
    QCOMPARE(csvRows(query), expected);
}

void TestDateForms::typedInEitherFormIsStored_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("iso");
    for (const ServerKind kind : corvane::AllServerKinds) {
        const QByteArray name = serverKindText(kind).toUtf8();
        const QLocale japanese(QLocale::Japanese, QLocale::Japan);
        QTest::addRow("%s, Japanese, as shown", name.constData()) << kind << japanese << false;
        QTest::addRow("%s, Japanese, ISO", name.constData()) << kind << japanese << true;
        QTest::addRow("%s, C locale, as shown", name.constData()) << kind << QLocale::c() << false;
        QTest::addRow("%s, C locale, ISO", name.constData()) << kind << QLocale::c() << true;
    }
}

void TestDateForms::typedInEitherFormIsStored() {
    QFETCH(ServerKind, kind);
    QFETCH(QLocale, locale);
    QFETCH(bool, iso);
    CORVANE_REQUIRE_SERVER(env, kind);
    const DefaultLocale useLocale(locale);
    Session session(env);
    const bool mysql = isMySql(env);
    CHECK_DONE(session.setUp(tableStatements(mysql)));
    CHECK_DONE(session.open(u"日付"_s));
    DataSetModel model(session.dataSet);
    // Goes through the model's edit role, as typing in the grid does, and returns whether the text
    // was accepted. Rows count from 0 here, so row 0 is the record with [番号] 1.
    const auto type = [&](int row, const QString &column, const QString &text) {
        return model.setData(model.index(row, session.dataSet.fieldIndex(column)), text, Qt::EditRole);
    };

    const QString mar7 = day(locale, 2025, 3, 7);
    // Row 1 gets new values; on MariaDB, row 2's zero dates stay as they are
    // while its time changes.
    QVERIFY(type(0, u"日"_s, iso ? u"2025-03-07"_s : mar7));
    QVERIFY(type(0, u"時"_s, iso ? u"08:05:09"_s : u"8:05:09"_s));
    QVERIFY(type(0, u"日時"_s, iso ? u"2025-03-07 08:05:09"_s : mar7 + u" 8:05:09"_s));
    // One digit is typed but the column's full precision comes back: .5 is read as .500000 from
    // MariaDB and .5000 from Firebird.
    QVERIFY(type(0, u"細日時"_s, iso ? u"2025-03-07 08:05:09.5"_s : mar7 + u" 8:05:09.5"_s));
    QVERIFY(type(1, u"時"_s, iso ? u"01:02:03"_s : u"1:02:03"_s));
    // What is no date is refused, in either form.
    const QString noSuchDay = day(locale, 2025, 2, 28).replace(u"28"_s, u"29"_s);
    // 2025 is not a leap year, so changing 28 to 29 in the shown text gives a well-formed date
    // that does not exist. Row 2 is NULL throughout, so an accepted value would make it a third
    // changed row.
    QVERIFY(!type(2, u"日"_s, iso ? u"2025-02-29"_s : noSuchDay));
    // The count is of rows, not cells: four edits in row 0 and one in row 1 make 2, and the
    // refused edit adds nothing.
    CHECK_APPLIED(session.dataSet, 2);

    // Cast to text, a Firebird time or timestamp has four digits of the second even when they are
    // zero, while MariaDB gives as many as the column declares. The expected texts differ by
    // server for that reason alone.
    const QString stamp = mysql ? u"2025-03-07 08:05:09"_s : u"2025-03-07 08:05:09.0000"_s;
    const QString fine = mysql ? u"2025-03-07 08:05:09.500000"_s : u"2025-03-07 08:05:09.5000"_s;
    const QString time = mysql ? u"08:05:09"_s : u"08:05:09.0000"_s;
    const QString secondTime = mysql ? u"01:02:03"_s : u"01:02:03.0000"_s;
    const QString secondRow = mysql ? u"2,0000-00-00,"_s + secondTime + u",0000-00-00 00:00:00"_s
                                    : u"2,2000-02-29,"_s + secondTime + u",2000-02-29 00:00:00.0000"_s;
    // Read back over a connection of its own.
    QCOMPARE(session.serverRows(session.sql(u"select [番号], cast([日] as {text}), cast([時] as {text}),"
                                            u" cast([日時] as {text}) from [日付] where [番号] < 3"
                                            u" order by [番号]"_s)),
             (QStringList{u"1,2025-03-07,"_s + time + u',' + stamp, secondRow}));
    // [細日時] is read by itself, as it is the one typed value with a fraction and shows that the
    // half second was stored.
    QCOMPARE(
        session.serverRows(session.sql(u"select cast([細日時] as {text}) from [日付] where [番号] = 1"_s)),
        QStringList{fine});

    // And the grid shows what was typed in its own form.
    QCOMPARE(gridRows(session.dataSet).first(), mar7 + u"|8:05:09|"_s + mar7 + u" 8:05:09|"_s + mar7 +
                                                    (mysql ? u" 8:05:09.500000|"_s : u" 8:05:09.5000|"_s) +
                                                    expectedRows(mysql, locale).first().section(u'|', 4));
}

QTEST_GUILESS_MAIN(TestDateForms)
#include "tst_date_forms.moc"
