#include "CheckDone.h"
#include "ClientDataSet.h"
#include "CorvaneError.h"
#include "DataSetSession.h"
#include "ScratchDatabase.h"
#include "SqlConnection.h"
#include "TestServers.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QUuid>
#include <future>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using corvane::AllServerKinds;
using corvane::ApplyResult;
using corvane::ClientDataSet;
using corvane::CorvaneError;
using corvane::RowStatus;
using corvane::ServerKind;
using corvane::SqlConnection;
using corvane::TransactionGuard;
using corvane::test::execOn;
using corvane::test::FirebirdKind;
using corvane::test::isMySql;
using corvane::test::MySqlKind;
using corvane::test::openAdminConnection;
using corvane::test::ServerEnvironment;
using corvane::test::Session;

namespace {

// The table t (rows 1 a, 2 b, 3 c) and the side table w in the session's
// scratch database.
QString setUpTables(Session &session) {
    return session.setUp({u"create table t (id integer not null primary key, txt varchar(20))"_s,
                          u"create table w (id integer)"_s, u"insert into t values (1, 'a')"_s,
                          u"insert into t values (2, 'b')"_s, u"insert into t values (3, 'c')"_s});
}

QString openTable(Session &session) {
    // Firebird keeps unquoted names in capitals.
    return session.open(isMySql(session.env) ? u"t"_s : u"T"_s);
}

// Four pending changes in this order: row 1 changed, row 2 changed (the
// row another session holds), row 3 deleted, row 4 inserted.
QString makeChanges(ClientDataSet &dataSet) {
    if (!dataSet.setValue(1, u"A"_s) || !dataSet.moveTo(1) || !dataSet.setValue(1, u"B"_s) ||
        !dataSet.moveTo(2))
        return u"cannot edit the rows"_s;
    dataSet.deleteCurrent();
    dataSet.append();
    if (!dataSet.setValue(0, 4) || !dataSet.setValue(1, u"d"_s))
        return u"cannot fill the new row"_s;
    dataSet.post();
    return dataSet.changeCount() == 4 ? QString() : u"expected four pending changes"_s;
}

QStringList tableRows(Session &session) {
    return session.serverRows(u"select id, txt from t order by id"_s);
}

// The server's number of the data set's session.
qlonglong serverSession(Session &session) {
    QSqlQuery query(session.connection.database());
    if (!query.exec(isMySql(session.env) ? u"select connection_id()"_s
                                         : u"select current_connection from rdb$database"_s) ||
        !query.next())
        return -1;
    return query.value(0).toLongLong();
}

// "idle", "in a transaction" or an error text.
QString transactionState(Session &session) {
    QSqlDatabase database = session.connection.database();
    if (isMySql(session.env)) {
        QSqlQuery query(database);
        if (!query.exec(u"select @@in_transaction"_s) || !query.next())
            return query.lastError().text();
        return query.value(0).toInt() == 0 ? u"idle"_s : u"in a transaction"_s;
    }
    // QIBASE refuses a second transaction while one is open.
    if (!database.transaction())
        return u"in a transaction"_s;
    database.rollback();
    return u"idle"_s;
}

// What the other session does once the commit waits for the row it holds.
enum class Interference {
    Deadlock, // asks for the row the commit changed first: the server picks the commit as the victim
    Kill,     // ends the commit's session on the server
    Commit,   // commits its own change of the row and lets the commit go on
    OutWait,  // keeps the row until the commit stops waiting (a lock wait timeout)
};

struct InterferencePlan {
    ServerEnvironment env;
    QString database;
    qlonglong target = -1; // the data set's session
    Interference what = Interference::Kill;
};

// Ends a session on the server, over an administrator's connection.
QString endSessionOver(QSqlDatabase admin, const ServerEnvironment &env, qlonglong target) {
    return isMySql(env)
               ? execOn(admin, u"kill connection "_s + QString::number(target))
               : execOn(admin, u"delete from mon$attachments where mon$attachment_id = ?"_s, {target});
}

// One look at the data set's session: whether it is running its UPDATE,
// which can only be waiting for the held row (InnoDB's transaction table in
// information_schema is a cache that can lag behind, so MySQL asks the
// process list), or why that could not be told.
struct Look {
    std::optional<bool> updating;
    QString error;
};

Look lookAtTarget(QSqlDatabase monitor, const InterferencePlan &plan) {
    const bool mysql = isMySql(plan.env);
    // Firebird's monitoring tables are a snapshot per transaction: each look takes a new one.
    if (!mysql && !monitor.transaction())
        return {std::nullopt, monitor.lastError().text()};
    Look look;
    {
        QSqlQuery query(monitor);
        query.prepare(mysql ? u"select count(*) from information_schema.processlist"
                              u" where id = ? and info like 'update%'"_s
                            : u"select count(*) from mon$statements where mon$attachment_id = ?"
                              u" and mon$state = 1 and mon$sql_text containing 'update'"_s);
        query.addBindValue(plan.target);
        if (query.exec() && query.next())
            look.updating = query.value(0).toInt() > 0;
        else
            look.error = query.lastError().text();
    }
    if (!mysql)
        monitor.commit();
    return look;
}

// Polls until the data set's session waits for the row (or no longer does);
// an error text when that does not happen within a minute. The commit runs
// other UPDATEs before the one on the held row, and a look may catch one of
// those in flight: only an UPDATE seen running over several looks in a row is
// taken for the wait.
QString pollUntil(QSqlDatabase monitor, const InterferencePlan &plan, bool waiting) {
    constexpr int LooksToTrustAWait = 6; // 300 ms; an unblocked row update takes a few
    int seenInARow = 0;
    for (int attempt = 0; attempt < 1200; ++attempt) {
        const Look look = lookAtTarget(monitor, plan);
        if (!look.updating)
            return look.error;
        seenInARow = *look.updating ? seenInARow + 1 : 0;
        if (waiting ? seenInARow >= LooksToTrustAWait : !*look.updating)
            return {};
        QThread::msleep(50);
    }
    return waiting ? u"the commit never waited for the held row"_s : u"the commit kept waiting"_s;
}

QString act(QSqlDatabase holder, QSqlDatabase monitor, const InterferencePlan &plan) {
    if (QString error = pollUntil(monitor, plan, true); !error.isEmpty())
        return error;
    switch (plan.what) {
    case Interference::Deadlock:
        return execOn(holder, u"update t set txt = 'held' where id = 1"_s);
    case Interference::Kill:
        return endSessionOver(monitor, plan.env, plan.target);
    case Interference::Commit:
        return holder.commit() ? QString() : holder.lastError().text();
    case Interference::OutWait:
        return pollUntil(monitor, plan, false);
    }
    return {};
}

// The other session, on a thread of its own: it changes row 2 of t in an open
// transaction (after enough other rows to weigh more than the commit), says
// so through `held`, then interferes as planned and rolls back what is left.
// Returns the problems it met, empty when none.
QString interfere(InterferencePlan plan, std::promise<QString> held) {
    const QString holderName = u"interferer-holder-"_s + QUuid::createUuid().toString(QUuid::Id128);
    const QString monitorName = u"interferer-monitor-"_s + QUuid::createUuid().toString(QUuid::Id128);
    QString problem = openAdminConnection(plan.env, plan.database, holderName);
    if (problem.isEmpty())
        problem = openAdminConnection(plan.env, plan.database, monitorName);
    {
        QSqlDatabase holder = QSqlDatabase::database(holderName, false);
        QSqlDatabase monitor = QSqlDatabase::database(monitorName, false);
        if (problem.isEmpty() && !holder.transaction())
            problem = holder.lastError().text();
        for (int row = 0; problem.isEmpty() && row < 50; ++row)
            problem = execOn(holder, u"insert into w values (?)"_s, {row});
        if (problem.isEmpty())
            problem = execOn(holder, u"update t set txt = 'held' where id = 2"_s);
        held.set_value(problem);
        if (problem.isEmpty())
            problem = act(holder, monitor, plan);
        holder.rollback();
        holder.close();
        monitor.close();
    }
    QSqlDatabase::removeDatabase(holderName);
    QSqlDatabase::removeDatabase(monitorName);
    return problem;
}

// Sets up the tables, opens t and makes the four changes, then starts the
// other session on a thread of its own and returns once it holds row 2: an
// error text when any of that failed. `done` later gives the other session's
// problems, empty when none.
QString startInterference(Session &session, Interference what, std::future<QString> &done,
                          const QString &sessionSetting = QString()) {
    QString problem = setUpTables(session);
    if (problem.isEmpty())
        problem = openTable(session);
    if (problem.isEmpty())
        problem = makeChanges(session.dataSet);
    if (problem.isEmpty() && !sessionSetting.isEmpty())
        problem = execOn(session.connection.database(), sessionSetting);
    if (!problem.isEmpty())
        return problem;
    const qlonglong target = serverSession(session);
    if (target <= 0)
        return u"the data set's session on the server is unknown"_s;
    std::promise<QString> held;
    std::future<QString> heldReported = held.get_future();
    done = std::async(std::launch::async, interfere,
                      InterferencePlan{session.env, session.scratch.name(), target, what}, std::move(held));
    return heldReported.get();
}

// The texts a refused change carries, the same for both kinds of server.
const QString LockedRowText =
    u"他のセッションがこの行をロックしているため、この行には何も書き込みませんでした"_s;
const QString RowNotFoundText =
    u"対象の行が見つかりません。読み込んだ後に他のユーザーが変更または削除した可能性があります"_s;

// A lock wait of its own for the commits of one test, in whole seconds
// (0 keeps the default), read when the connection opens and when a commit starts.
class LockWaitSetting final {
public:
    explicit LockWaitSetting(int seconds) {
        if (seconds > 0)
            qputenv("CORVANE_LOCK_WAIT_TIMEOUT", QByteArray::number(seconds));
    }
    ~LockWaitSetting() { qunsetenv("CORVANE_LOCK_WAIT_TIMEOUT"); }
    LockWaitSetting(const LockWaitSetting &) = delete;
    LockWaitSetting &operator=(const LockWaitSetting &) = delete;
};

// How the other session lets go of the row it holds.
enum class Release { Commit, Rollback };

enum class Ending { Committed, ScopeLeft, Thrown };

// How the data set's transaction may end behind the driver's back.
enum class TransactionEnd {
    None,         // it lives on
    ServerEnded,  // the server ended it and the session goes on without one
    SessionEnded, // the server ended the session
};

// Ends the session on the server, over an administrator's connection of its own.
QString endSession(Session &session, qlonglong target) {
    const QString name = u"session-ender-"_s + QUuid::createUuid().toString(QUuid::Id128);
    QString problem = openAdminConnection(session.env, session.scratch.name(), name);
    if (problem.isEmpty()) {
        QSqlDatabase admin = QSqlDatabase::database(name, false);
        problem = endSessionOver(admin, session.env, target);
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

} // namespace

Q_DECLARE_METATYPE(Interference)
Q_DECLARE_METATYPE(Release)
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(TransactionEnd)

class TestCommitGuard final : public QObject {
    Q_OBJECT

private slots:
    void guardRollsBackUnlessCommitted_data();
    void guardRollsBackUnlessCommitted();
    void guardThatCannotStartThrows();
    void brokenTransactionKeepsEveryChangePending_data();
    void brokenTransactionKeepsEveryChangePending();
    void waitingChangeRefusedAlone_data();
    void waitingChangeRefusedAlone();
    void transactionThatEndedIsToldApart_data();
    void transactionThatEndedIsToldApart();
    void lockedRowRefusedUntilReleased_data();
    void lockedRowRefusedUntilReleased();
};

void TestCommitGuard::guardRollsBackUnlessCommitted_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QStringList>("serverRows");
    for (const ServerKind kind : AllServerKinds) {
        QTest::addRow("%s committed", qPrintable(corvane::serverKindText(kind)))
            << kind << Ending::Committed << QStringList{u"9,z"_s};
        QTest::addRow("%s scope left", qPrintable(corvane::serverKindText(kind)))
            << kind << Ending::ScopeLeft << QStringList{};
        QTest::addRow("%s exception", qPrintable(corvane::serverKindText(kind)))
            << kind << Ending::Thrown << QStringList{};
    }
}

void TestCommitGuard::guardRollsBackUnlessCommitted() {
    QFETCH(ServerKind, kind);
    QFETCH(Ending, ending);
    QFETCH(QStringList, serverRows);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(setUpTables(session));
    CHECK_DONE(session.scratch.exec(u"delete from t"_s));
    session.connection.open();

    try {
        TransactionGuard guard(session.connection.database());
        QVERIFY(guard.isActive());
        CHECK_DONE(execOn(session.connection.database(), u"insert into t values (9, 'z')"_s));
        if (ending == Ending::Committed) {
            guard.commit();
            QVERIFY(!guard.isActive());
        }
        if (ending == Ending::Thrown)
            throw std::runtime_error("interrupted");
    } catch (const std::runtime_error &) {
        QCOMPARE(ending, Ending::Thrown);
    }
    QCOMPARE(transactionState(session), u"idle"_s);
    QCOMPARE(tableRows(session), serverRows);
}

void TestCommitGuard::guardThatCannotStartThrows() {
    SqlConnection closed; // never opened: its database is not valid
    QVERIFY_THROWS_EXCEPTION(CorvaneError, TransactionGuard{closed.database()});
}

void TestCommitGuard::brokenTransactionKeepsEveryChangePending_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<Interference>("what");
    QTest::addColumn<QString>("fragment"); // of the driver's text
    QTest::newRow("MySQL deadlock") << MySqlKind << Interference::Deadlock << u"Deadlock"_s;
    QTest::newRow("MySQL session killed") << MySqlKind << Interference::Kill << QString();
    QTest::newRow("FireBird attachment killed") << FirebirdKind << Interference::Kill << u"shutdown"_s;
}

// The server rolls back the commit's transaction while the second change
// waits: the first change is gone with it, so nothing may count as written,
// and the later changes must not run outside the transaction.
void TestCommitGuard::brokenTransactionKeepsEveryChangePending() {
    QFETCH(ServerKind, kind);
    QFETCH(Interference, what);
    QFETCH(QString, fragment);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    std::future<QString> interference;
    CHECK_DONE(startInterference(session, what, interference));

    QString thrown;
    try {
        session.dataSet.applyUpdates();
    } catch (const CorvaneError &error) {
        thrown = error.text();
    }
    CHECK_DONE(interference.get());
    QVERIFY2(!thrown.isEmpty(), "the commit did not fail");
    QVERIFY2(thrown.contains(fragment, Qt::CaseInsensitive), qPrintable(thrown));

    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.changeCount(), 4);
    QCOMPARE(dataSet.rowStatus(0), RowStatus::Modified);
    QCOMPARE(dataSet.rowStatus(1), RowStatus::Modified);
    QCOMPARE(dataSet.rowStatus(2), RowStatus::Inserted);
    QCOMPARE(tableRows(session), (QStringList{u"1,a"_s, u"2,b"_s, u"3,c"_s}));

    // Nothing was taken, so the next commit sends every change again.
    ApplyResult again;
    try {
        again = dataSet.applyUpdates();
    } catch (const CorvaneError &error) {
        QFAIL(qPrintable(u"the next commit failed: "_s + error.text()));
    }
    QCOMPARE(again.refused, 0);
    QCOMPARE(again.applied, 4);
    QCOMPARE(tableRows(session), (QStringList{u"1,A"_s, u"2,B"_s, u"4,d"_s}));
    QCOMPARE(transactionState(session), u"idle"_s);
}

void TestCommitGuard::waitingChangeRefusedAlone_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<Interference>("what");
    QTest::addColumn<QString>("sessionSetting"); // for the data set's session
    QTest::addColumn<QStringList>("serverRows");
    QTest::addColumn<int>("lockWait"); // seconds; 0 keeps the default
    QTest::addColumn<QString>("refusal");
    // InnoDB undoes only the statement that timed out (innodb_rollback_on_timeout is off by default).
    QTest::newRow("MySQL lock wait timeout")
        << MySqlKind << Interference::OutWait << u"set session innodb_lock_wait_timeout = 1"_s
        << QStringList{u"1,A"_s, u"2,b"_s, u"4,d"_s} << 0 << LockedRowText;
    QTest::newRow("MySQL row changed while waiting")
        << MySqlKind << Interference::Commit << QString() << QStringList{u"1,A"_s, u"2,held"_s, u"4,d"_s} << 0
        << RowNotFoundText;
    QTest::newRow("FireBird update conflict")
        << FirebirdKind << Interference::Commit << QString() << QStringList{u"1,A"_s, u"2,held"_s, u"4,d"_s}
        << 0 << RowNotFoundText;
    // Without a bound, QIBASE's transaction would wait for the row until the session is cut.
    QTest::newRow("FireBird lock wait") << FirebirdKind << Interference::OutWait << QString()
                                        << QStringList{u"1,A"_s, u"2,b"_s, u"4,d"_s} << 1 << LockedRowText;
}

// A change that fails on a row lock while the transaction lives on is
// refused on its own; the others are written.
void TestCommitGuard::waitingChangeRefusedAlone() {
    QFETCH(ServerKind, kind);
    QFETCH(Interference, what);
    QFETCH(QString, sessionSetting);
    QFETCH(QStringList, serverRows);
    QFETCH(int, lockWait);
    QFETCH(QString, refusal);
    CORVANE_REQUIRE_SERVER(env, kind);
    const LockWaitSetting setting(lockWait);
    Session session(env);
    std::future<QString> interference;
    CHECK_DONE(startInterference(session, what, interference, sessionSetting));
    const ApplyResult result = session.dataSet.applyUpdates();
    CHECK_DONE(interference.get());

    QCOMPARE(result.refused, 1);
    QCOMPARE(result.applied, 3);
    QCOMPARE(result.firstRefusal, refusal);
    QCOMPARE(session.dataSet.changeCount(), 1);
    QCOMPARE(session.dataSet.rowStatus(1), RowStatus::Modified);
    QCOMPARE(tableRows(session), serverRows);
    QCOMPARE(transactionState(session), u"idle"_s);
}

void TestCommitGuard::transactionThatEndedIsToldApart_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<TransactionEnd>("end");
    for (const ServerKind kind : AllServerKinds) {
        const QByteArray name = corvane::serverKindText(kind).toUtf8();
        QTest::addRow("%s, open", name.constData()) << kind << TransactionEnd::None;
        QTest::addRow("%s, session ended", name.constData()) << kind << TransactionEnd::SessionEnded;
    }
    // Firebird never ends a transaction on its own while the attachment lives.
    QTest::newRow("MySQL, ended by the server") << MySqlKind << TransactionEnd::ServerEnded;
}

// After a failed statement, a commit that goes on in a transaction that is
// gone would write the remaining changes outside any transaction.
void TestCommitGuard::transactionThatEndedIsToldApart() {
    QFETCH(ServerKind, kind);
    QFETCH(TransactionEnd, end);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(setUpTables(session));
    session.connection.open();
    const qlonglong target = serverSession(session);
    QVERIFY(target > 0);
    QSqlDatabase database = session.connection.database();
    TransactionGuard guard(database);
    CHECK_DONE(execOn(database, u"insert into t values (9, 'z')"_s));
    if (end == TransactionEnd::ServerEnded)
        CHECK_DONE(execOn(database, u"rollback"_s)); // behind the driver's back
    if (end == TransactionEnd::SessionEnded)
        CHECK_DONE(endSession(session, target));
    QCOMPARE(session.connection.dialect().transactionLivesOn(database), end == TransactionEnd::None);
}

void TestCommitGuard::lockedRowRefusedUntilReleased_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<Release>("release");
    for (const ServerKind kind : AllServerKinds) {
        const QByteArray name = corvane::serverKindText(kind).toUtf8();
        QTest::addRow("%s, committed", name.constData()) << kind << Release::Commit;
        QTest::addRow("%s, rolled back", name.constData()) << kind << Release::Rollback;
    }
}

// A row that another session holds in an open transaction: the commit gives
// up on it after the lock wait and says so, writes nothing and keeps the
// change pending; once the row is free, the same change goes through.
void TestCommitGuard::lockedRowRefusedUntilReleased() {
    QFETCH(ServerKind, kind);
    QFETCH(Release, release);
    CORVANE_REQUIRE_SERVER(env, kind);
    const LockWaitSetting setting(1);
    Session session(env);
    CHECK_DONE(setUpTables(session));
    CHECK_DONE(openTable(session));
    QVERIFY(session.dataSet.setValue(1, u"A"_s));
    session.dataSet.post();

    const QString holderName = u"row-holder-"_s + QUuid::createUuid().toString(QUuid::Id128);
    CHECK_DONE(openAdminConnection(session.env, session.scratch.name(), holderName));
    const auto removeHolder = qScopeGuard([&holderName] { QSqlDatabase::removeDatabase(holderName); });
    {
        QSqlDatabase holder = QSqlDatabase::database(holderName, false);
        QVERIFY2(holder.transaction(), qPrintable(holder.lastError().text()));
        // Locks the row and leaves its values as they are, so the where-all
        // rule still finds it once the lock is gone.
        CHECK_DONE(execOn(holder, u"update t set txt = txt where id = 1"_s));

        const ApplyResult refused = session.dataSet.applyUpdates();
        QCOMPARE(refused.refused, 1);
        QCOMPARE(refused.applied, 0);
        QCOMPARE(refused.firstRefusal, LockedRowText);
        QCOMPARE(session.dataSet.changeCount(), 1);
        QCOMPARE(session.dataSet.rowStatus(0), RowStatus::Modified);
        QCOMPARE(session.dataSet.value(0, 1).toString(), u"A"_s);
        QCOMPARE(transactionState(session), u"idle"_s);

        QVERIFY(release == Release::Commit ? holder.commit() : holder.rollback());
        holder.close();
    }
    QCOMPARE(tableRows(session), (QStringList{u"1,a"_s, u"2,b"_s, u"3,c"_s}));
    CHECK_APPLIED(session.dataSet, 1);
    QCOMPARE(session.dataSet.changeCount(), 0);
    QCOMPARE(tableRows(session), (QStringList{u"1,A"_s, u"2,b"_s, u"3,c"_s}));
}

QTEST_GUILESS_MAIN(TestCommitGuard)
#include "tst_commit_guard.moc"
