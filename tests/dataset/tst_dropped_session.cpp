// A session the server dropped (idle timeout, KILL, a restart) is made again
// before the next statement, so nothing fails for good.
#include "CheckDone.h"
#include "CorvaneError.h"
#include "DataSetSession.h"
#include "TestServers.h"

#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using corvane::ClientDataSet;
using corvane::CommandType;
using corvane::ServerKind;
using corvane::serverKindText;
using corvane::test::Session;

namespace {

enum class Operation { OpenTable, RunQuery, Commit };

// Ends the data set's session from the administrator's connection.
QString dropSession(Session &session) {
    QSqlQuery query(session.connection.database());
    const bool mysql = session.env.kind == ServerKind::MySQL;
    if (!query.exec(mysql ? u"select connection_id()"_s : u"select current_connection from rdb$database"_s) ||
        !query.next())
        return u"cannot tell the session"_s;
    const qlonglong id = query.value(0).toLongLong();
    query.finish();
    return mysql ? session.scratch.exec(u"kill connection "_s + QString::number(id))
                 : session.scratch.exec(u"delete from mon$attachments where mon$attachment_id = ?"_s, {id});
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestDroppedSession final : public QObject {
    Q_OBJECT

private slots:
    void nextUseMakesTheSessionAgain_data();
    void nextUseMakesTheSessionAgain();
    void stoppedCommitGivesUpADroppedSession_data();
    void stoppedCommitGivesUpADroppedSession();
    void sessionDroppedJustBeforeTheCommit_data();
    void sessionDroppedJustBeforeTheCommit();
    void serverTellsWhetherItHoldsASession_data();
    void serverTellsWhetherItHoldsASession();
};

void TestDroppedSession::nextUseMakesTheSessionAgain_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<Operation>("operation");
    for (const ServerKind kind : corvane::AllServerKinds) {
        const QByteArray k = serverKindText(kind).toUtf8();
        QTest::addRow("%s open a table", k.constData()) << kind << Operation::OpenTable;
        QTest::addRow("%s run a query", k.constData()) << kind << Operation::RunQuery;
        QTest::addRow("%s commit", k.constData()) << kind << Operation::Commit;
    }
}

void TestDroppedSession::nextUseMakesTheSessionAgain() {
    QFETCH(ServerKind, kind);
    QFETCH(Operation, operation);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] integer primary key, [氏名] varchar(20))"_s,
                              u"insert into [社員] values (1, '山田')"_s}));
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    if (operation == Operation::Commit)
        QVERIFY(session.set(0, u"氏名"_s, u"山本"_s));
    CHECK_DONE(dropSession(session));

    switch (operation) {
    case Operation::OpenTable:
        CHECK_DONE(session.open(u"社員"_s));
        QCOMPARE(session.shownRows({u"氏名"_s}), QStringList{u"山田"_s});
        break;
    case Operation::RunQuery:
        CHECK_DONE(session.open(session.sql(u"select [氏名] from [社員]"_s), CommandType::Query));
        QCOMPARE(session.shownRows({u"氏名"_s}), QStringList{u"山田"_s});
        break;
    case Operation::Commit: {
        const corvane::ApplyResult result = dataSet.applyUpdates();
        QCOMPARE(result.firstRefusal, QString());
        QCOMPARE(result.applied, 1);
        QCOMPARE(session.serverRows(u"select [氏名] from [社員]"_s), QStringList{u"山本"_s});
        break;
    }
    }
}

void TestDroppedSession::stoppedCommitGivesUpADroppedSession_data() {
    QTest::addColumn<ServerKind>("kind");
    for (const ServerKind kind : corvane::AllServerKinds)
        QTest::newRow(serverKindText(kind).toUtf8().constData()) << kind;
}

// A commit stopped after its session was dropped under it cannot be rolled
// back: the session is given up rather than kept as if the rollback had been
// done, every change stays pending, and the next commit writes them all.
void TestDroppedSession::stoppedCommitGivesUpADroppedSession() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] integer primary key, [氏名] varchar(20))"_s,
                              u"insert into [社員] values (1, '山田')"_s,
                              u"insert into [社員] values (2, '鈴木')"_s}));
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    QVERIFY(session.set(0, u"氏名"_s, u"山本"_s));
    QVERIFY(session.set(1, u"氏名"_s, u"佐藤"_s));
    dataSet.post();
    QString dropped = u"the commit never got to its second change"_s;
    dataSet.setCommitProgress([&](qint64 sent) {
        if (sent == 0)
            return true;
        dropped = dropSession(session);
        return false;
    });

    QVERIFY_THROWS_EXCEPTION(corvane::OperationCancelled, dataSet.applyUpdates());
    CHECK_DONE(dropped);
    QVERIFY(!session.connection.isConnected());
    QCOMPARE(dataSet.changeCount(), 2);

    dataSet.setCommitProgress({});
    const corvane::ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 2);
    QCOMPARE(session.serverRows(u"select [氏名] from [社員] order by [番号]"_s),
             (QStringList{u"山本"_s, u"佐藤"_s}));
}

void TestDroppedSession::sessionDroppedJustBeforeTheCommit_data() {
    stoppedCommitGivesUpADroppedSession_data();
}

// In a table without a key the rows like each change are counted after the
// last statement, just before the COMMIT. A session dropped then fails the
// commit as a whole: nothing is written, nothing more is sent on the dead
// session, and the next commit writes every change.
void TestDroppedSession::sessionDroppedJustBeforeTheCommit() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] integer, [氏名] varchar(20))"_s,
                              u"insert into [社員] values (1, '山田')"_s,
                              u"insert into [社員] values (2, '鈴木')"_s}));
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    QVERIFY(session.set(0, u"氏名"_s, u"山本"_s));
    dataSet.append();
    QVERIFY(dataSet.setValue(0, 3));
    QVERIFY(dataSet.setValue(1, u"佐藤"_s));
    dataSet.post();
    QString dropped = u"the commit never got past its last change"_s;
    dataSet.setCommitProgress([&](qint64 sent) {
        if (sent == 2)
            dropped = dropSession(session);
        return true;
    });

    QVERIFY_THROWS_EXCEPTION(corvane::CorvaneError, dataSet.applyUpdates());
    CHECK_DONE(dropped);
    QCOMPARE(dataSet.changeCount(), 2);
    const QString rows = u"select [番号], [氏名] from [社員] order by [番号]"_s;
    QCOMPARE(session.serverRows(rows), (QStringList{u"1,山田"_s, u"2,鈴木"_s}));

    dataSet.setCommitProgress({});
    const corvane::ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 2);
    QCOMPARE(session.serverRows(rows), (QStringList{u"1,山本"_s, u"2,鈴木"_s, u"3,佐藤"_s}));
}

void TestDroppedSession::serverTellsWhetherItHoldsASession_data() {
    stoppedCommitGivesUpADroppedSession_data();
}

// What a commit whose answer was lost wrote is asked only once the server
// has let go of the session it was sent on (it may still be committing):
// another session learns whether the server holds it, by the number the
// server's own SQL knows it by.
void TestDroppedSession::serverTellsWhetherItHoldsASession() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] integer)"_s}));
    CHECK_DONE(session.open(u"社員"_s));
    const corvane::ServerDialect &dialect = session.connection.dialect();
    const auto serversNumber = [&session, kind]() -> std::optional<qlonglong> {
        QSqlQuery query(session.connection.database());
        if (!query.exec(kind == ServerKind::MySQL ? u"select connection_id()"_s
                                                  : u"select current_connection from rdb$database"_s) ||
            !query.next())
            return std::nullopt;
        return query.value(0).toLongLong();
    };
    // The number the connection took when it connected, as a commit uses it.
    const std::optional<qlonglong> number = session.connection.sessionNumber();
    QVERIFY(number.has_value());
    QCOMPARE(serversNumber(), number);

    corvane::SqlConnection other;
    other.applySettings(session.scratch.adminSettings());
    other.open();
    QCOMPARE(dialect.holdsSession(other.database(), *number), std::optional<bool>(true));
    CHECK_DONE(dropSession(session));
    QTRY_COMPARE_WITH_TIMEOUT(dialect.holdsSession(other.database(), *number), std::optional<bool>(false),
                              10000);

    // A session made anew has a number of its own.
    session.connection.reviveIfDropped();
    QVERIFY(session.connection.sessionNumber() != number);
    QCOMPARE(serversNumber(), session.connection.sessionNumber());
}

QTEST_GUILESS_MAIN(TestDroppedSession)
#include "tst_dropped_session.moc"
