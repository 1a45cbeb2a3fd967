/*
 * Tests SqlConnection against real MySQL and Firebird servers: opening and closing, listing
 * tables, quoting names, counting updated rows and reporting failures. Each test takes a server
 * kind from its _data method, gets that server's details in env through CORVANE_REQUIRE_SERVER,
 * and applies settings before it opens the connection. Tests that create tables do so in a
 * ScratchDatabase and look at the result through a separate SqlConnection. Failures have to arrive
 * as CorvaneError with a text, and must leave the connection closed.
 */
#include "CheckDone.h"
#include "CorvaneError.h"
#include "DriverSettings.h"
#include "IdentifierQuoting.h"
#include "ScratchDatabase.h"
#include "SqlConnection.h"
#include "TestServers.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using corvane::AllServerKinds;
using corvane::CorvaneError;
using corvane::ServerKind;
using corvane::serverKindText;
using corvane::SqlConnection;
using corvane::test::addKindRows;
using corvane::test::FirebirdKind;
using corvane::test::hostWithPort;
using corvane::test::isMySql;
using corvane::test::MySqlKind;
using corvane::test::ScratchDatabase;
using corvane::test::settingsFor;
using corvane::test::testUserSettings;

// Each _data slot supplies the "kind" column that its test fetches, so one test body serves both
// servers and branches with isMySql() where the dialects differ.
class TestSqlConnection final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void silentServerTimesOut_data() { addKindRows(); }
    void silentServerTimesOut();

    void connectAndQuery_data();
    void connectAndQuery();
    void connectionsAreIndependent_data() { addKinds(); }
    void connectionsAreIndependent();
    void tablesAndViewsListedInOrder_data() { addKinds(); }
    void tablesAndViewsListedInOrder();
    void databaseWithoutTablesGivesEmptyList_data() { addKinds(); }
    void databaseWithoutTablesGivesEmptyList();
    void listedNamesKeepTheirSpelling_data();
    void listedNamesKeepTheirSpelling();
    void droppedSessionIsMadeAgainForListing_data() { addKinds(); }
    void droppedSessionIsMadeAgainForListing();
    void quotedNamesReadBack_data() { addKinds(); }
    void quotedNamesReadBack();
    void updateReportsMatchedRows_data() { addKinds(); }
    void updateReportsMatchedRows();
    void refusedLoginThrowsDriverText_data();
    void refusedLoginThrowsDriverText();
    void unreachableHostThrows_data() { addKinds(); }
    void unreachableHostThrows();
    void missingDatabaseThrows_data() { addKinds(); }
    void missingDatabaseThrows();

private:
    static void addKinds();
};

// Runs once before the first test. By code point "B_view" would come before "b"; the lists
// expected below follow the language order A, b, B_view, c.
void TestSqlConnection::initTestCase() {
    // The order of names is pinned to one locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestSqlConnection::addKinds() {
    addKindRows();
}

void TestSqlConnection::connectAndQuery_data() {
    // Host forms: MySQL passes the port of host:port to the driver; Firebird
    // takes its own host/port:database form, or the default port.
    QTest::addColumn<ServerKind>("kind");
    // {host} and {port} are filled in by connectAndQuery() from the server's details.
    QTest::addColumn<QString>("hostForm");
    QTest::newRow("MySQL host:port") << MySqlKind << u"{host}:{port}"_s;
    QTest::newRow("MySQL [host]:port") << MySqlKind << u"[{host}]:{port}"_s;
    // The client library would take "localhost" for its socket and drop the port.
    QTest::newRow("MySQL localhost:port") << MySqlKind << u"localhost:{port}"_s;
    QTest::newRow("MySQL LocalHost:port") << MySqlKind << u"LocalHost:{port}"_s;
    QTest::newRow("FireBird host/port") << FirebirdKind << u"{host}/{port}"_s;
    // Without a port the client goes to Firebird's default, 3050; the test skips this row when the
    // server listens elsewhere.
    QTest::newRow("FireBird host") << FirebirdKind << u"{host}"_s;
}

void TestSqlConnection::connectAndQuery() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, hostForm);
    CORVANE_REQUIRE_SERVER(env, kind);
    if (!hostForm.contains(u"{port}"_s) && env.port != 3050)
        QSKIP("Firebird is not on its default port");
    const QString host =
        QString(hostForm).replace(u"{host}"_s, env.host).replace(u"{port}"_s, QString::number(env.port));

    SqlConnection connection;
    connection.applySettings(settingsFor(env, host, env.database, env.user, env.password));
    QVERIFY(!connection.isConnected());
    // Caught here so that a failed connect shows the driver's text as the reason of the test
    // failure.
    try {
        connection.open();
    } catch (const CorvaneError &error) {
        QFAIL(qPrintable(error.text()));
    }
    QVERIFY(connection.isConnected());

    QSqlQuery query(connection.database());
    // MySQL: the server's own port shows that the connection reached the test server.
    const QString statement = isMySql(env) ? u"select current_user(), database(), @@port"_s
                                           : u"select current_user, mon$database_name, 0 from mon$database"_s;
    QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    QVERIFY(query.next());
    const QString user = query.value(0).toString().trimmed();
    const QString database = query.value(1).toString().trimmed();
    const int port = query.value(2).toInt();
    query.finish();
    // Lets go of the query before close() further down. Qt can remove a connection properly only
    // when no query refers to it any more.
    query = QSqlQuery();
    // MySQL answers in the form user@host; the added "@" makes sure the whole user name matched
    // and not just its beginning. Firebird gives the bare name, in upper case for ordinary users,
    // hence the comparison without case.
    QVERIFY2(user.startsWith(env.user + (isMySql(env) ? u"@"_s : QString()), Qt::CaseInsensitive),
             qPrintable(user));
    // A MySQL database is a plain name, a Firebird one a file path. The paths are compared in
    // canonical form because the same file can be spelled differently, for example through a
    // symbolic link.
    if (isMySql(env))
        QCOMPARE(database, env.database);
    else
        QCOMPARE(QFileInfo(database).canonicalFilePath(), QFileInfo(env.database).canonicalFilePath());
    if (isMySql(env))
        QCOMPARE(port, env.port);

    connection.open(); // already connected: nothing happens
    QVERIFY(connection.isConnected());
    connection.close();
    QVERIFY(!connection.isConnected());
    // Closing also takes the connection out of Qt's global list, which would otherwise keep the
    // entry under that name.
    QVERIFY(!QSqlDatabase::contains(connection.connectionName()));
    connection.close();
    connection.open(); // reconnects with the settings it keeps
    QVERIFY(connection.isConnected());
}

void TestSqlConnection::connectionsAreIndependent() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);

    // Kept outside the block so that the name can still be looked up after both connections are
    // destroyed.
    QString name;
    {
        SqlConnection first;
        SqlConnection second;
        first.applySettings(testUserSettings(env));
        second.applySettings(testUserSettings(env));
        first.open();
        second.open();
        // Qt keeps connections by name in one global list, and adding a name twice replaces the
        // earlier one. Two objects therefore need different names to live side by side.
        QVERIFY(first.connectionName() != second.connectionName());
        first.close();
        QVERIFY(!first.isConnected());
        // Closing the first must leave the second open, although both use the same settings.
        QVERIFY(second.isConnected());
        name = second.connectionName();
    }
    QVERIFY(!QSqlDatabase::contains(name)); // removed on destruction
}

void TestSqlConnection::tablesAndViewsListedInOrder() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ScratchDatabase scratch(env);
    CHECK_DONE(scratch.create());

    // MySQL quotes names with a backtick, Firebird with a double quote. Quoting also keeps
    // lower-case names as written in Firebird, which turns unquoted ones into upper case.
    const QChar quote = isMySql(env) ? u'`' : u'"';
    const auto q = [quote](const QString &name) { return corvane::quoteIdentifier(name, quote); };
    // Created out of order and in mixed case, so the expected order cannot come from the order of
    // creation.
    for (const QString &table : {u"b"_s, u"A"_s, u"c"_s, u"社員"_s}) {
        CHECK_DONE(scratch.exec(u"create table "_s + q(table) + u" (id integer)"_s));
    }
    // The view reads from table b, so it has to come after the tables.
    CHECK_DONE(scratch.exec(u"create view "_s + q(u"B_view"_s) + u" as select id from "_s + q(u"b"_s)));

    SqlConnection connection;
    connection.applySettings(scratch.adminSettings());
    connection.open();
    // Exactly these: no system tables (RDB$..., MON$..., information_schema).
    const QStringList expected{u"A"_s, u"b"_s, u"B_view"_s, u"c"_s, u"社員"_s};
    QCOMPARE(connection.tableNames(), expected);
}

void TestSqlConnection::databaseWithoutTablesGivesEmptyList() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ScratchDatabase scratch(env);
    CHECK_DONE(scratch.create());

    SqlConnection connection;
    connection.applySettings(scratch.adminSettings());
    QVERIFY(!connection.isConnected());
    // An empty list means there are no tables; a failure to list throws instead, as
    // droppedSessionIsMadeAgainForListing() checks.
    QCOMPARE(connection.tableNames(), QStringList()); // connects by itself
    QVERIFY(connection.isConnected());
}

void TestSqlConnection::listedNamesKeepTheirSpelling_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("create"); // {name} is the quoted name
    QTest::addColumn<QString>("name");
    // Every kind gets both rows. The kind's text is part of the row name, which keeps the names
    // apart.
    for (const ServerKind kind : AllServerKinds) {
        QTest::addRow("%s two spaces in a row", qPrintable(serverKindText(kind)))
            << kind << u"create table {name} (id integer)"_s << u"two  spaces"_s;
        QTest::addRow("%s leading space", qPrintable(serverKindText(kind)))
            << kind << u"create table {name} (id integer)"_s << u" lead"_s;
    }
    // MariaDB's catalogue gives such a table a type of its own instead of BASE TABLE, so a listing
    // that asks for base tables alone would miss it.
    QTest::newRow("MySQL system-versioned table")
        << MySqlKind << u"create table {name} (id integer) with system versioning"_s << u"versioned"_s;
    // Firebird's catalogue also marks these with a separate relation type, so a listing limited to
    // ordinary tables would leave them out.
    QTest::newRow("FireBird global temporary table")
        << FirebirdKind << u"create global temporary table {name} (id integer)"_s << u"TEMPORARY"_s;
}

// Spaces inside or in front of a quoted name are part of it; only the
// catalogue's padding goes.
void TestSqlConnection::listedNamesKeepTheirSpelling() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, create);
    QFETCH(QString, name);
    CORVANE_REQUIRE_SERVER(env, kind);
    ScratchDatabase scratch(env);
    CHECK_DONE(scratch.create());
    // The name is quoted before it goes into the statement; without quotes the leading space would
    // be lost and the double space would split the name.
    CHECK_DONE(
        scratch.exec(QString(create).replace(u"{name}"_s, corvane::quoteIdentifier(name, scratch.quote()))));

    SqlConnection connection;
    connection.applySettings(scratch.adminSettings());
    QCOMPARE(connection.tableNames(), QStringList{name});
}

// A listing that fails reports the driver's text instead of an empty list:
// here the server has dropped the session.
void TestSqlConnection::droppedSessionIsMadeAgainForListing() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ScratchDatabase scratch(env);
    CHECK_DONE(scratch.create());
    CHECK_DONE(scratch.exec(u"create table t (id integer)"_s));

    SqlConnection connection;
    connection.applySettings(scratch.adminSettings());
    // The table was created without quotes, so Firebird stores it as T while MySQL keeps t.
    QCOMPARE(connection.tableNames(), QStringList{isMySql(env) ? u"t"_s : u"T"_s});
    // The session's number, asked for on the connection under test. The query for it ends with its
    // block, so no query is left on the session when it is dropped.
    QString session;
    {
        QSqlQuery query(connection.database());
        QVERIFY(query.exec(isMySql(env) ? u"select connection_id()"_s
                                        : u"select current_connection from rdb$database"_s));
        QVERIFY(query.next());
        session = query.value(0).toString();
    }
    // The session is ended through scratch, not by the connection itself, which therefore learns
    // of it only on its next use. Firebird ends an attachment when its row in mon$attachments is
    // deleted; the number is bound as a 64-bit integer.
    CHECK_DONE(isMySql(env) ? scratch.exec(u"kill connection "_s + session)
                            : scratch.exec(u"delete from mon$attachments where mon$attachment_id = ?"_s,
                                           {session.toLongLong()}));

    // The dropped session is made again with the same settings, and the
    // tables are listed on the new one.
    QCOMPARE(connection.tableNames(), QStringList{isMySql(env) ? u"t"_s : u"T"_s});

    // A server that refuses the new session: the driver's text.
    connection.setParam(u"Password"_s, env.adminPassword + u"-wrong"_s);
    // The new session from the listing above is still open, so it has to be closed before the
    // changed password can matter. The next tableNames() then has to log in again.
    connection.close();
    try {
        const QStringList names = connection.tableNames();
        // Reached only if the listing returned; even an empty list counts as a failure here.
        QFAIL(qPrintable(u"listed "_s + names.join(u", "_s) + u" without a session"_s));
    } catch (const CorvaneError &failure) {
        QVERIFY(!failure.text().trimmed().isEmpty());
    }
}

// Names with the other dialect's quote, the own quote and a Japanese word
// read back through the statement built from the connection's quote character.
void TestSqlConnection::quotedNamesReadBack() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ScratchDatabase scratch(env);
    CHECK_DONE(scratch.create());

    SqlConnection connection;
    connection.applySettings(scratch.adminSettings());
    connection.open();
    const auto quote = connection.identifierQuote();
    // The quote is optional, so it is checked before it is dereferenced on the next line.
    QVERIFY(quote.has_value());
    QCOMPARE(*quote, isMySql(env) ? u'`' : u'"');

    // The connection's own quote inside a name has to be doubled. MySQL needs `a``b"c 社員` and
    // Firebird "a`b""c 社員"; the other dialect's quote stays single.
    const QString table = u"a`b\"c 社員"_s;
    CHECK_DONE(scratch.exec(u"create table "_s + corvane::quoteTableName(table, quote) + u" (id integer)"_s));
    CHECK_DONE(scratch.exec(u"insert into "_s + corvane::quoteTableName(table, quote) + u" values (42)"_s));

    // The listing gives the bare name, without the outer quotes or any doubling, so it can go
    // straight into selectAllStatement().
    QCOMPARE(connection.tableNames(), QStringList{table});
    {
        QSqlQuery query(connection.database());
        QVERIFY2(query.exec(corvane::selectAllStatement(table, quote)), qPrintable(query.lastError().text()));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 42);
    }
}

// An UPDATE that changes no value still reports the row it matched.
void TestSqlConnection::updateReportsMatchedRows() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ScratchDatabase scratch(env);
    CHECK_DONE(scratch.create());
    // The row already holds v = 5, the value the update below writes again.
    CHECK_DONE(
        scratch.execAll({u"create table t (id integer, v integer)"_s, u"insert into t values (1, 5)"_s}));

    SqlConnection connection;
    connection.applySettings(scratch.adminSettings());
    connection.open();
    QSqlQuery query(connection.database());
    QVERIFY(query.prepare(u"update t set v = ? where id = ?"_s));
    // Values are bound in the order of the question marks: 5 for v, then 1 for id.
    query.addBindValue(5);
    query.addBindValue(1);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    // MySQL by default counts only rows whose values changed, which would be 0 here. Code that
    // takes 0 for a row that is gone needs the count of matched rows, 1.
    QCOMPARE(query.numRowsAffected(), 1);
}

void TestSqlConnection::refusedLoginThrowsDriverText_data() {
    QTest::addColumn<ServerKind>("kind");
    // Only a piece of the message is compared, because the rest can differ, for example by user
    // and host name.
    QTest::addColumn<QString>("fragment"); // of the server's own message
    QTest::newRow("MySQL") << MySqlKind << u"Access denied"_s;
    QTest::newRow("FireBird") << FirebirdKind << u"user name and password are not defined"_s;
}

void TestSqlConnection::refusedLoginThrowsDriverText() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, fragment);
    CORVANE_REQUIRE_SERVER(env, kind);

    SqlConnection connection;
    corvane::DriverSettings wrong = testUserSettings(env);
    connection.applySettings(wrong);
    // Changes one setting of those already applied; open() has to use the changed value.
    connection.setParam(u"Password"_s, env.password + u"-wrong"_s);
    try {
        connection.open();
        QFAIL("a wrong password was accepted");
    } catch (const CorvaneError &error) {
        QVERIFY2(error.text().contains(fragment, Qt::CaseInsensitive), qPrintable(error.text()));
    }
    QVERIFY(!connection.isConnected());
    // A failed open must not leave its entry in Qt's list, or the later attempt on the same object
    // would meet a leftover under its name.
    QVERIFY(!QSqlDatabase::contains(connection.connectionName()));

    connection.setParam(u"Password"_s, env.password); // the same object connects afterwards
    connection.open();
    QVERIFY(connection.isConnected());
}

void TestSqlConnection::unreachableHostThrows() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);

    SqlConnection connection;
    // Everything but the port is right, so the failure can only come from reaching the server; the
    // test counts on nothing listening on port 1.
    connection.applySettings(settingsFor(env, hostWithPort(env, 1), env.database, env.user, env.password));
    try {
        connection.open();
        QFAIL("connected to port 1");
    } catch (const CorvaneError &error) {
        // The wording depends on the driver and the system, so only the presence of a text is
        // checked.
        QVERIFY(!error.text().isEmpty());
    }
    QVERIFY(!connection.isConnected());
}

void TestSqlConnection::missingDatabaseThrows() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    // For MySQL this is just an unknown name. For Firebird it is a path in the folder of the real
    // test database, so the folder exists and only the file is missing.
    const QString missing = isMySql(env)
                                ? u"corvane_no_such_database"_s
                                : QFileInfo(env.database).absolutePath() + u"/no_such_database.fdb"_s;

    SqlConnection connection;
    connection.applySettings(settingsFor(env, hostWithPort(env, env.port), missing, env.user, env.password));
    try {
        connection.open();
        QFAIL("opened a database that does not exist");
    } catch (const CorvaneError &error) {
        QVERIFY(!error.text().isEmpty());
    }
    QVERIFY(!connection.isConnected());
    // Opening must not create the Firebird file. For MySQL the value is no path, so the file check
    // does not apply.
    QVERIFY(!QFileInfo::exists(missing) || isMySql(env));
}

// A listener that takes the connection and never says a word: connecting
// gives up after the connect timeout and reports it like any failed connect.
void TestSqlConnection::silentServerTimesOut() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    QTcpServer silent; // never accepts: the kernel completes the handshake, nobody answers
    // No port is given, so the system picks a free one, which serverPort() returns below.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // Has to be set before open(), so that the test does not wait for the normal timeout.
    qputenv("CORVANE_CONNECT_TIMEOUT", "2");
    // Runs on every way out, also when a check below returns early; otherwise the tests that
    // follow in the same process would connect with the short timeout.
    const auto restore = qScopeGuard([] { qunsetenv("CORVANE_CONNECT_TIMEOUT"); });

    SqlConnection connection;
    connection.applySettings(
        settingsFor(env, hostWithPort(env, silent.serverPort()), env.database, env.user, env.password));
    QVERIFY_THROWS_EXCEPTION(CorvaneError, connection.open());
    QVERIFY(!connection.isConnected());
}

// The QCoreApplication made here is needed by Qt to load the SQL driver plugins; no display is
// required.
QTEST_GUILESS_MAIN(TestSqlConnection)
#include "tst_sql_connection.moc"
