// A change reaches the row the user means and no other: rows the program
// inserted hold what the server holds, and what it cannot know is never
// guessed at.
#include "CheckDone.h"
#include "DataSetSession.h"
#include "TestServers.h"

#include <QTest>

using namespace Qt::StringLiterals;
using corvane::ApplyResult;
using corvane::ClientDataSet;
using corvane::ServerKind;
using corvane::serverKindText;
using corvane::test::addKindRows;
using corvane::test::Session;

class TestRightRow final : public QObject {
    Q_OBJECT

private slots:
    void insertedRowIsReadBack_data() { addKindRows(); }
    void insertedRowIsReadBack();
    void rowWithUnknownValuesIsNotGuessedAt_data() { addKindRows(); }
    void rowWithUnknownValuesIsNotGuessedAt();
    void explicitNullIsSent_data() { addKindRows(); }
    void explicitNullIsSent();
    void onUpdateColumnIsReadBack();
};

void TestRightRow::insertedRowIsReadBack() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] {autoid}, [氏名] varchar(20),"
                              u" [区分] varchar(10) default '一般')"_s,
                              u"insert into [社員] ([氏名], [区分]) values ('同名', null)"_s}));
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    dataSet.append();
    QVERIFY(dataSet.setValue(1, u"同名"_s));
    QCOMPARE(dataSet.applyUpdates().applied, 1);
    // The key the server gave and the default it stored show at once.
    QCOMPARE(session.shownRows({u"番号"_s, u"氏名"_s, u"区分"_s}),
             (QStringList{u"1,同名,∅"_s, u"2,同名,一般"_s}));

    // Changed again, the new row is found by what the server holds.
    QVERIFY(session.set(1, u"氏名"_s, u"改名"_s));
    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 1);
    QCOMPARE(session.serverRows(u"select [番号], [氏名], [区分] from [社員] order by [番号]"_s),
             (QStringList{u"1,同名,∅"_s, u"2,改名,一般"_s}));
}

void TestRightRow::rowWithUnknownValuesIsNotGuessedAt() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    // No key to read the new row back by, and a default the INSERT leaves to the server.
    CHECK_DONE(session.setUp({u"create table [t] ([name] varchar(20), [d] varchar(10) default 'dflt')"_s,
                              u"insert into [t] values ('same', null)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    dataSet.append();
    QVERIFY(dataSet.setValue(0, u"same"_s));
    QCOMPARE(dataSet.applyUpdates().applied, 1);

    QVERIFY(session.set(1, u"name"_s, u"renamed"_s));
    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 1);
    QVERIFY2(result.firstRefusal.contains(u"開き直して"_s), qPrintable(result.firstRefusal));
    QCOMPARE(session.serverRows(u"select [name], [d] from [t] order by [d]"_s),
             (QStringList{u"same,∅"_s, u"same,dflt"_s}));

    // Read afresh, the row is known and found.
    CHECK_DONE(session.open(u"t"_s));
    QCOMPARE(session.shownRows({u"name"_s, u"d"_s}).size(), 2);
}

void TestRightRow::explicitNullIsSent() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(
        session.setUp({u"create table [t] ([id] integer primary key, [d] varchar(10) default 'dflt')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    dataSet.edit(); // an empty table starts with a new row
    QVERIFY(dataSet.setValue(0, 1));
    QVERIFY(dataSet.setValue(1, QVariant())); // set to NULL on purpose
    dataSet.append();
    QVERIFY(dataSet.setValue(0, 2)); // d left alone: the default
    QCOMPARE(dataSet.applyUpdates().applied, 2);
    QCOMPARE(session.serverRows(u"select [id], [d] from [t] order by [id]"_s),
             (QStringList{u"1,∅"_s, u"2,dflt"_s}));
    QCOMPARE(session.shownRows({u"id"_s, u"d"_s}), (QStringList{u"1,∅"_s, u"2,dflt"_s}));

    // A new row whose only change is a NULL is still a new row.
    dataSet.append();
    QVERIFY(dataSet.setValue(1, QVariant()));
    QVERIFY(dataSet.isModified());
}

void TestRightRow::onUpdateColumnIsReadBack() {
    CORVANE_REQUIRE_SERVER(env, ServerKind::MySQL); // Firebird has no ON UPDATE columns
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer primary key, [name] varchar(10),"
                              u" [stamp] datetime(6) not null default '2000-01-01'"
                              u" on update current_timestamp(6))"_s,
                              u"insert into [t] ([id], [name]) values (1, 'a')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    QVERIFY(session.set(0, u"name"_s, u"b"_s));
    QCOMPARE(session.dataSet.applyUpdates().applied, 1);
    // The stamp the server set is read back, so the row is found again.
    const QStringList stamp = session.serverRows(u"select cast([stamp] as char) from [t]"_s);
    QVERIFY(stamp != QStringList{u"2000-01-01 00:00:00.000000"_s});
    QCOMPARE(QStringList{session.dataSet.value(0, 2).toString()}, stamp);
    QVERIFY(session.set(0, u"name"_s, u"c"_s));
    const ApplyResult result = session.dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(session.serverRows(u"select [name] from [t]"_s), QStringList{u"c"_s});
}

QTEST_GUILESS_MAIN(TestRightRow)
#include "tst_right_row.moc"
