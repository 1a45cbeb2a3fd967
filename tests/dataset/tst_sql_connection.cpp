#include "CorvaneError.h"
#include "DriverSettings.h"
#include "IdentifierQuoting.h"
#include "SqlConnection.h"
#include "TestServers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using corvane::CorvaneError;
using corvane::SqlConnection;
using corvane::test::ServerEnvironment;

namespace {

const QString MySqlKind = u"MySQL"_s;
const QString FirebirdKind = u"FireBird"_s;

bool isMySql(const ServerEnvironment &env) {
    return env.kind == MySqlKind;
}

// The host as a user types it into a profile: MySQL "host:port", Firebird
// "host/port" (the database follows after a colon).
QString hostWithPort(const ServerEnvironment &env, int port) {
    return env.host + (isMySql(env) ? u':' : u'/') + QString::number(port);
}

corvane::DriverSettings settingsFor(const ServerEnvironment &env, const QString &host,
                                    const QString &database, const QString &user, const QString &password) {
    return corvane::driverSettingsForKind(isMySql(env) ? 0 : 1, {host, database, user, password});
}

corvane::DriverSettings testUserSettings(const ServerEnvironment &env) {
    return settingsFor(env, hostWithPort(env, env.port), env.database, env.user, env.password);
}

QString sqlLiteral(QString text) {
    return u'\'' + text.replace(u'\'', u"''"_s) + u'\'';
}

// A database of its own for one test, made and dropped as the administrator:
// a scratch database on MariaDB, a scratch file beside the test database on
// Firebird (created with isql-fb, since QIBASE only attaches).
class ScratchDatabase final {
public:
    explicit ScratchDatabase(const ServerEnvironment &env)
        : m_env(env)
        , m_connectionName(u"scratch-admin-"_s + QUuid::createUuid().toString(QUuid::Id128)) {
        const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(12);
        m_name = isMySql(env) ? u"corvane_scratch_"_s + unique
                              : QFileInfo(env.database).absolutePath() + u"/scratch_"_s + unique + u".fdb"_s;
    }

    ~ScratchDatabase() {
        closeAdmin();
        if (!m_created)
            return;
        if (isMySql(m_env))
            execOnMySqlServer(u"drop database `"_s + m_name + u'`');
        else
            runIsql(u"connect "_s + firebirdTarget() + u";\ndrop database;\n"_s);
    }

    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    // Creates the database and opens an administrator connection to it.
    // Returns an error text, empty on success.
    QString create() {
        const QString error =
            isMySql(m_env)
                ? execOnMySqlServer(u"create database `"_s + m_name + u"` character set utf8mb4"_s)
                : runIsql(u"create database "_s + firebirdTarget() + u" default character set UTF8;\n"_s);
        if (!error.isEmpty())
            return error;
        m_created = true;
        QSqlDatabase admin =
            QSqlDatabase::addDatabase(isMySql(m_env) ? u"QMYSQL"_s : u"QIBASE"_s, m_connectionName);
        if (isMySql(m_env)) {
            admin.setHostName(m_env.host);
            admin.setPort(m_env.port);
            admin.setDatabaseName(m_name);
        } else {
            admin.setDatabaseName(m_env.host + u'/' + QString::number(m_env.port) + u':' + m_name);
            admin.setConnectOptions(u"ISC_DPB_LC_CTYPE=UTF8"_s);
        }
        admin.setUserName(m_env.adminUser);
        admin.setPassword(m_env.adminPassword);
        if (!admin.open())
            return admin.lastError().text();
        return {};
    }

    // Runs a statement as the administrator; returns an error text, empty on success.
    QString exec(const QString &statement) {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        return query.exec(statement) ? QString() : statement + u": "_s + query.lastError().text();
    }

    // The database as a profile names it: a database name or a file path.
    const QString &name() const { return m_name; }

    // Settings that reach this database as the administrator.
    corvane::DriverSettings adminSettings() const {
        return settingsFor(m_env, hostWithPort(m_env, m_env.port), m_name, m_env.adminUser,
                           m_env.adminPassword);
    }

private:
    // One statement on the MariaDB server, outside any database; returns an
    // error text, empty on success.
    QString execOnMySqlServer(const QString &statement) const {
        const QString name = m_connectionName + u"-server"_s;
        QString error;
        {
            QSqlDatabase server = QSqlDatabase::addDatabase(u"QMYSQL"_s, name);
            server.setHostName(m_env.host);
            server.setPort(m_env.port);
            server.setUserName(m_env.adminUser);
            server.setPassword(m_env.adminPassword);
            if (!server.open()) {
                error = server.lastError().text();
            } else {
                QSqlQuery query(server);
                if (!query.exec(statement))
                    error = query.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return error;
    }

    void closeAdmin() {
        if (QSqlDatabase::contains(m_connectionName)) {
            QSqlDatabase::database(m_connectionName, false).close();
            QSqlDatabase::removeDatabase(m_connectionName);
        }
    }

    QString firebirdTarget() const {
        return sqlLiteral(m_env.host + u'/' + QString::number(m_env.port) + u':' + m_name) + u" user "_s +
               sqlLiteral(m_env.adminUser) + u" password "_s + sqlLiteral(m_env.adminPassword);
    }

    // Runs isql-fb with the statements on stdin; returns an error text, empty on success.
    static QString runIsql(const QString &statements) {
        const QString isql = QStandardPaths::findExecutable(u"isql-fb"_s);
        if (isql.isEmpty())
            return u"isql-fb not found"_s;
        QProcess process;
        process.start(isql, {u"-q"_s, u"-bail"_s, u"-charset"_s, u"UTF8"_s});
        process.write(statements.toUtf8());
        process.closeWriteChannel();
        if (!process.waitForFinished(120'000))
            return u"isql-fb did not finish"_s;
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput());
        return {};
    }

    ServerEnvironment m_env;
    QString m_connectionName;
    QString m_name;
    bool m_created = false;
};

} // namespace

class TestSqlConnection final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void connectAndQuery_data();
    void connectAndQuery();
    void connectionsAreIndependent_data() { addKinds(); }
    void connectionsAreIndependent();
    void tablesAndViewsListedInOrder_data() { addKinds(); }
    void tablesAndViewsListedInOrder();
    void databaseWithoutTablesGivesEmptyList_data() { addKinds(); }
    void databaseWithoutTablesGivesEmptyList();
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

void TestSqlConnection::initTestCase() {
    // The order of names is pinned to one locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestSqlConnection::addKinds() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("MySQL") << MySqlKind;
    QTest::newRow("FireBird") << FirebirdKind;
}

void TestSqlConnection::connectAndQuery_data() {
    // Host forms: MySQL passes the port of host:port to the driver; Firebird
    // takes its own host/port:database form, or the default port.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("hostForm");
    QTest::newRow("MySQL host:port") << MySqlKind << u"{host}:{port}"_s;
    QTest::newRow("MySQL [host]:port") << MySqlKind << u"[{host}]:{port}"_s;
    QTest::newRow("FireBird host/port") << FirebirdKind << u"{host}/{port}"_s;
    QTest::newRow("FireBird host") << FirebirdKind << u"{host}"_s;
}

void TestSqlConnection::connectAndQuery() {
    QFETCH(QString, kind);
    QFETCH(QString, hostForm);
    CORVANE_REQUIRE_SERVER(env, kind);
    if (!hostForm.contains(u"{port}"_s) && env.port != 3050)
        QSKIP("Firebird is not on its default port");
    const QString host =
        QString(hostForm).replace(u"{host}"_s, env.host).replace(u"{port}"_s, QString::number(env.port));

    SqlConnection connection;
    connection.applySettings(settingsFor(env, host, env.database, env.user, env.password));
    QVERIFY(!connection.Connected());
    connection.Open();
    QVERIFY(connection.Connected());

    QSqlQuery query(connection.database());
    const QString statement = isMySql(env) ? u"select current_user(), database()"_s
                                           : u"select current_user, mon$database_name from mon$database"_s;
    QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    QVERIFY(query.next());
    const QString user = query.value(0).toString().trimmed();
    const QString database = query.value(1).toString().trimmed();
    query.finish();
    query = QSqlQuery();
    QVERIFY2(user.startsWith(env.user + (isMySql(env) ? u"@"_s : QString()), Qt::CaseInsensitive),
             qPrintable(user));
    if (isMySql(env))
        QCOMPARE(database, env.database);
    else
        QCOMPARE(QFileInfo(database).canonicalFilePath(), QFileInfo(env.database).canonicalFilePath());

    connection.Open(); // already connected: nothing happens
    QVERIFY(connection.Connected());
    connection.Close();
    QVERIFY(!connection.Connected());
    QVERIFY(!QSqlDatabase::contains(connection.connectionName()));
    connection.Close();
    connection.Open(); // reconnects with the settings it keeps
    QVERIFY(connection.Connected());
}

void TestSqlConnection::connectionsAreIndependent() {
    QFETCH(QString, kind);
    CORVANE_REQUIRE_SERVER(env, kind);

    QString name;
    {
        SqlConnection first;
        SqlConnection second;
        first.applySettings(testUserSettings(env));
        second.applySettings(testUserSettings(env));
        first.Open();
        second.Open();
        QVERIFY(first.connectionName() != second.connectionName());
        first.Close();
        QVERIFY(!first.Connected());
        QVERIFY(second.Connected());
        name = second.connectionName();
    }
    QVERIFY(!QSqlDatabase::contains(name)); // removed on destruction
}

void TestSqlConnection::tablesAndViewsListedInOrder() {
    QFETCH(QString, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ScratchDatabase scratch(env);
    const QString created = scratch.create();
    QVERIFY2(created.isEmpty(), qPrintable(created));

    const QChar quote = isMySql(env) ? u'`' : u'"';
    const auto q = [quote](const QString &name) { return corvane::quoteIdentifier(name, quote); };
    for (const QString &table : {u"b"_s, u"A"_s, u"c"_s, u"社員"_s}) {
        const QString error = scratch.exec(u"create table "_s + q(table) + u" (id integer)"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const QString error =
        scratch.exec(u"create view "_s + q(u"B_view"_s) + u" as select id from "_s + q(u"b"_s));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    SqlConnection connection;
    connection.applySettings(scratch.adminSettings());
    connection.Open();
    // Exactly these: no system tables (RDB$..., MON$..., information_schema).
    const QStringList expected{u"A"_s, u"b"_s, u"B_view"_s, u"c"_s, u"社員"_s};
    QCOMPARE(connection.GetTableNames(), expected);
}

void TestSqlConnection::databaseWithoutTablesGivesEmptyList() {
    QFETCH(QString, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ScratchDatabase scratch(env);
    const QString created = scratch.create();
    QVERIFY2(created.isEmpty(), qPrintable(created));

    SqlConnection connection;
    connection.applySettings(scratch.adminSettings());
    QVERIFY(!connection.Connected());
    QCOMPARE(connection.GetTableNames(), QStringList()); // connects by itself
    QVERIFY(connection.Connected());
}

// Names with the other dialect's quote, the own quote and a Japanese word
// read back through the statement built from the connection's quote character.
void TestSqlConnection::quotedNamesReadBack() {
    QFETCH(QString, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ScratchDatabase scratch(env);
    const QString created = scratch.create();
    QVERIFY2(created.isEmpty(), qPrintable(created));

    SqlConnection connection;
    connection.applySettings(scratch.adminSettings());
    connection.Open();
    const auto quote = connection.identifierQuote();
    QVERIFY(quote.has_value());
    QCOMPARE(*quote, isMySql(env) ? u'`' : u'"');

    const QString table = u"a`b\"c 社員"_s;
    QString error =
        scratch.exec(u"create table "_s + corvane::quoteTableName(table, quote) + u" (id integer)"_s);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    error = scratch.exec(u"insert into "_s + corvane::quoteTableName(table, quote) + u" values (42)"_s);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QCOMPARE(connection.GetTableNames(), QStringList{table});
    {
        QSqlQuery query(connection.database());
        QVERIFY2(query.exec(corvane::selectAllStatement(table, quote)), qPrintable(query.lastError().text()));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 42);
    }
}

// An UPDATE that changes no value still reports the row it matched.
void TestSqlConnection::updateReportsMatchedRows() {
    QFETCH(QString, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ScratchDatabase scratch(env);
    const QString created = scratch.create();
    QVERIFY2(created.isEmpty(), qPrintable(created));
    for (const QString &statement :
         {u"create table t (id integer, v integer)"_s, u"insert into t values (1, 5)"_s}) {
        const QString error = scratch.exec(statement);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    SqlConnection connection;
    connection.applySettings(scratch.adminSettings());
    connection.Open();
    QSqlQuery query(connection.database());
    QVERIFY(query.prepare(u"update t set v = ? where id = ?"_s));
    query.addBindValue(5);
    query.addBindValue(1);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    QCOMPARE(query.numRowsAffected(), 1);
}

void TestSqlConnection::refusedLoginThrowsDriverText_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fragment"); // of the server's own message
    QTest::newRow("MySQL") << MySqlKind << u"Access denied"_s;
    QTest::newRow("FireBird") << FirebirdKind << u"user name and password are not defined"_s;
}

void TestSqlConnection::refusedLoginThrowsDriverText() {
    QFETCH(QString, kind);
    QFETCH(QString, fragment);
    CORVANE_REQUIRE_SERVER(env, kind);

    SqlConnection connection;
    corvane::DriverSettings wrong = testUserSettings(env);
    connection.applySettings(wrong);
    connection.setParam(u"Password"_s, env.password + u"-wrong"_s);
    try {
        connection.Open();
        QFAIL("a wrong password was accepted");
    } catch (const CorvaneError &error) {
        QVERIFY2(error.text().contains(fragment, Qt::CaseInsensitive), qPrintable(error.text()));
    }
    QVERIFY(!connection.Connected());
    QVERIFY(!QSqlDatabase::contains(connection.connectionName()));

    connection.setParam(u"Password"_s, env.password); // the same object connects afterwards
    connection.Open();
    QVERIFY(connection.Connected());
}

void TestSqlConnection::unreachableHostThrows() {
    QFETCH(QString, kind);
    CORVANE_REQUIRE_SERVER(env, kind);

    SqlConnection connection;
    connection.applySettings(settingsFor(env, hostWithPort(env, 1), env.database, env.user, env.password));
    try {
        connection.Open();
        QFAIL("connected to port 1");
    } catch (const CorvaneError &error) {
        QVERIFY(!error.text().isEmpty());
    }
    QVERIFY(!connection.Connected());
}

void TestSqlConnection::missingDatabaseThrows() {
    QFETCH(QString, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    const QString missing = isMySql(env)
                                ? u"corvane_no_such_database"_s
                                : QFileInfo(env.database).absolutePath() + u"/no_such_database.fdb"_s;

    SqlConnection connection;
    connection.applySettings(settingsFor(env, hostWithPort(env, env.port), missing, env.user, env.password));
    try {
        connection.Open();
        QFAIL("opened a database that does not exist");
    } catch (const CorvaneError &error) {
        QVERIFY(!error.text().isEmpty());
    }
    QVERIFY(!connection.Connected());
    QVERIFY(!QFileInfo::exists(missing) || isMySql(env));
}

QTEST_GUILESS_MAIN(TestSqlConnection)
#include "tst_sql_connection.moc"
