// Values the drivers do not hand over as the server holds them: zero dates,
// times that the local time zone skips, bytes in text columns. Each shows
// what the server holds, and its row can still be changed.
#include "CheckDone.h"
#include "ClientDataSet.h"
#include "DataSetSession.h"
#include "TestServers.h"

#include <QByteArray>
#include <QLocale>
#include <QTest>
#include <ctime>

using namespace Qt::StringLiterals;
using corvane::ApplyResult;
using corvane::ClientDataSet;
using corvane::FieldKind;
using corvane::ServerKind;
using corvane::test::FirebirdKind;
using corvane::test::MySqlKind;
using corvane::test::Session;

namespace {

// The process's time zone for one test, put back afterwards.
class TimeZoneOverride final {
public:
    explicit TimeZoneOverride(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneOverride() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    TimeZoneOverride(const TimeZoneOverride &) = delete;
    TimeZoneOverride &operator=(const TimeZoneOverride &) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestOddValues final : public QObject {
    Q_OBJECT

private slots:
    void zeroDates();
    void timeInDaylightSavingGap_data();
    void timeInDaylightSavingGap();
    void bytesInTextColumns_data();
    void bytesInTextColumns();
    void textOfNoCharacterSet();
};

void TestOddValues::zeroDates() {
    CORVANE_REQUIRE_SERVER(env, MySqlKind); // Firebird has no zero dates
    Session session(env);
    // No key: the rows are found by the where-all rule alone.
    CHECK_DONE(
        session.setUp({u"create table [社員] ([氏名] varchar(20), [入社日] date, [更新日時] datetime,"
                       u" [退社日] date)"_s,
                       u"insert into [社員] values ('山田', '0000-00-00', '0000-00-00 00:00:00', null)"_s,
                       u"insert into [社員] values ('鈴木', '2024-01-02', '2024-01-02 03:04:05', null)"_s}));
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.fields().at(1).kind, FieldKind::Date);
    QCOMPARE(dataSet.fields().at(2).kind, FieldKind::DateTime);
    QCOMPARE(session.shownRows({u"入社日"_s, u"更新日時"_s, u"退社日"_s}),
             (QStringList{u"0000-00-00,0000-00-00 00:00:00,∅"_s, u"2 Jan 2024,2 Jan 2024 3:04:05,∅"_s}));

    // The row of zero dates is found and changed.
    QVERIFY(session.set(0, u"氏名"_s, u"山田太郎"_s));
    CHECK_APPLIED(dataSet, 1);
    QCOMPARE(session.serverRows(u"select [氏名], cast([入社日] as char), cast([更新日時] as char) from [社員]"
                                u" order by [氏名]"_s),
             (QStringList{u"山田太郎,0000-00-00,0000-00-00 00:00:00"_s,
                          u"鈴木,2024-01-02,2024-01-02 03:04:05"_s}));

    // Dates are typed in the server's form; no such day, and a time for a date, are refused.
    QVERIFY(!session.set(1, u"入社日"_s, u"2023-02-29"_s));
    QVERIFY(!session.set(1, u"入社日"_s, u"2024-01-02 03:04:05"_s));
    QVERIFY(!session.set(1, u"更新日時"_s, u"2024-01-02 25:00:00"_s));
    QVERIFY(session.set(1, u"退社日"_s, u"0000-00-00"_s));
    QVERIFY(session.set(0, u"入社日"_s, u"2020-04-01"_s));
    QVERIFY(session.set(0, u"更新日時"_s, u"2020-04-01 9:00"_s));
    CHECK_APPLIED(dataSet, 2);
    QCOMPARE(
        session.shownRows({u"入社日"_s, u"更新日時"_s, u"退社日"_s}),
        (QStringList{u"1 Apr 2020,1 Apr 2020 9:00:00,∅"_s, u"2 Jan 2024,2 Jan 2024 3:04:05,0000-00-00"_s}));
    // Both rows are found again by what was just written.
    QVERIFY(session.set(0, u"氏名"_s, u"山田"_s));
    QVERIFY(dataSet.moveTo(1));
    dataSet.deleteCurrent();
    CHECK_APPLIED(dataSet, 2);
    QCOMPARE(
        session.serverRows(u"select [氏名], cast([入社日] as char), cast([更新日時] as char) from [社員]"_s),
        QStringList{u"山田,2020-04-01,2020-04-01 09:00:00"_s});
}

void TestOddValues::timeInDaylightSavingGap_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("shown"); // the value as the data set shows it
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // the typed value as the server holds it
    const QString shownDay = QLocale::c().toString(QDate(2021, 3, 14), QLocale::ShortFormat);
    QTest::newRow("MySQL") << MySqlKind << shownDay + u" 2:30:00"_s << u"2021-03-14 02:45:00"_s
                           << u"2021-03-14 02:45:00"_s;
    QTest::newRow("FireBird") << FirebirdKind << shownDay + u" 2:30:00"_s << u"2021-03-14 02:45:00.5"_s
                              << u"2021-03-14 02:45:00.5000"_s;
}

void TestOddValues::timeInDaylightSavingGap() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    CORVANE_REQUIRE_SERVER(env, kind);
    // 02:00 to 03:00 of that day does not exist in New York.
    const TimeZoneOverride zone("America/New_York");
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [勤怠] ([氏名] varchar(20), [出勤] {datetime})"_s,
                              u"insert into [勤怠] values ('山田', '2021-03-14 02:30:00')"_s,
                              u"insert into [勤怠] values ('鈴木', '2021-03-14 03:30:00')"_s}));
    CHECK_DONE(session.open(u"勤怠"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(session.shownRows({u"出勤"_s}).first(), shown);

    QVERIFY(session.set(0, u"氏名"_s, u"山田太郎"_s));
    CHECK_APPLIED(dataSet, 1);
    QVERIFY(session.set(1, u"出勤"_s, typed));
    CHECK_APPLIED(dataSet, 1);
    QVERIFY(session.set(1, u"氏名"_s, u"鈴木一郎"_s)); // found by the time just written
    CHECK_APPLIED(dataSet, 1);
    QCOMPARE(session.serverRows(u"select [氏名], cast([出勤] as {text}) from [勤怠] order by [出勤]"_s),
             (QStringList{u"山田太郎,2021-03-14 02:30:00"_s + (kind == FirebirdKind ? u".0000"_s : QString()),
                          u"鈴木一郎,"_s + stored}));
}

void TestOddValues::bytesInTextColumns_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("varying");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("bytes"); // how the administrator reads a column's bytes
    QTest::newRow("MySQL binary") << MySqlKind << u"varbinary(8)"_s << u"binary(4)"_s << u"hex(%1)"_s;
    QTest::newRow("FireBird octets") << FirebirdKind << u"varchar(8) character set octets"_s
                                     << u"char(4) character set octets"_s
                                     << u"cast(%1 as blob sub_type binary)"_s;
}

void TestOddValues::bytesInTextColumns() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, varying);
    QFETCH(QString, fixed);
    QFETCH(QString, bytes);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(
        {u"create table [社員] ([番号] integer, [符号] %1, [固定] %2, [備考] varchar(10))"_s.arg(varying,
                                                                                                 fixed),
         u"insert into [社員] values (1, x'00FF41', x'0102', 'a')"_s,
         u"insert into [社員] values (2, x'616263', x'41424344', 'b')"_s}));
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.fields().at(1).kind, FieldKind::Binary);
    QCOMPARE(dataSet.fields().at(2).kind, FieldKind::Binary);
    QCOMPARE(dataSet.value(0, 1), QVariant(QByteArray("\x00\xff\x41", 3)));
    // Shown in hexadecimal like other binary values, padding and all.
    QCOMPARE(session.shownRows({u"符号"_s, u"固定"_s}),
             (QStringList{u"0x00FF41,0x01020000"_s, u"0x616263,0x41424344"_s}));

    QVERIFY(session.set(0, u"備考"_s, u"x"_s));
    QVERIFY(session.set(1, u"備考"_s, u"y"_s));
    CHECK_APPLIED(dataSet, 2);
    QVERIFY(session.set(0, u"符号"_s, QVariant(QByteArray("\x80\x00\xfe", 3))));
    QVERIFY(!dataSet.setValue(1, QVariant(QByteArray(9, 'a')))); // longer than the column
    CHECK_APPLIED(dataSet, 1);
    QVERIFY(session.set(0, u"備考"_s, u"z"_s)); // found by the bytes just written
    CHECK_APPLIED(dataSet, 1);
    const QString column = session.sql(u"[符号]"_s);
    const QStringList rows = session.serverRows(u"select [番号], "_s + bytes.arg(column) +
                                                u", [備考] from [社員] order by [番号]"_s);
    QCOMPARE(rows, (QStringList{kind == MySqlKind ? u"1,8000FE,z"_s : u"1,0x8000fe,z"_s,
                                kind == MySqlKind ? u"2,616263,y"_s : u"2,abc,y"_s}));
}

void TestOddValues::textOfNoCharacterSet() {
    CORVANE_REQUIRE_SERVER(env, FirebirdKind); // MariaDB text always has a character set
    Session session(env);
    // 社員 in Shift_JIS, as a tool of another code page stored it.
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] integer, [氏名] varchar(10) character set none,"
                              u" [区分] char(4) character set none, [備考] varchar(10))"_s,
                              u"insert into [社員] values (1, x'8ED088F5', 'ab', 'a')"_s,
                              u"insert into [社員] values (2, 'abc', x'8ED0', 'b')"_s}));
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    // Bytes that are not UTF-8 are kept as they are and show as CP932 text.
    QCOMPARE(dataSet.value(0, 1), QVariant(QByteArray("\x8e\xd0\x88\xf5")));
    QCOMPARE(session.shownRows({u"氏名"_s, u"区分"_s}), (QStringList{u"社員,ab  "_s, u"abc,社  "_s}));

    QVERIFY(session.set(0, u"備考"_s, u"x"_s));
    QVERIFY(session.set(1, u"備考"_s, u"y"_s));
    CHECK_APPLIED(dataSet, 2);
    // Typed text goes in as CP932, the column's own encoding, counted in bytes.
    QVERIFY(!session.set(1, u"氏名"_s, u"社員社員社員"_s));
    QVERIFY(session.set(1, u"氏名"_s, u"社員"_s));
    CHECK_APPLIED(dataSet, 1);
    QVERIFY(session.set(1, u"備考"_s, u"z"_s)); // found by the bytes just written
    QVERIFY(dataSet.moveTo(0));
    dataSet.deleteCurrent();
    CHECK_APPLIED(dataSet, 2);
    QCOMPARE(session.serverRows(u"select [番号], cast([氏名] as blob sub_type binary), [備考] from [社員]"_s),
             QStringList{u"2,0x8ed088f5,z"_s});
}

QTEST_GUILESS_MAIN(TestOddValues)
#include "tst_odd_values.moc"
