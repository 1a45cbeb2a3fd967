/*
 * Creates a uniquely named database on a test server, keeps an administrator connection to it for
 * setup and checks, and drops it when the object is destroyed. The constructor just chooses names;
 * create() makes the database and opens the connection, which exec(), execAll() and rows() need.
 * That connection lives in Qt's registry under m_connectionName and is looked up per call, so no
 * member holds a handle that would block its removal. Creating and dropping bypass it: MariaDB
 * gets a short-lived second connection, Firebird an isql-fb process.
 */
#include "ScratchDatabase.h"

#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace corvane::test {

namespace {

// Any TLS option makes the client library encrypt when the server offers
// it, so the administrator reaches a server that takes encrypted clients only.
constexpr QLatin1StringView EncryptWhenOffered{"SSL_CIPHER="};

// Doubles embedded quotes so that the text stays one literal: it's becomes 'it''s'. The parameter
// is a copy because replace() works in place.
QString sqlLiteral(QString text) {
    return u'\'' + text.replace(u'\'', u"''"_s) + u'\'';
}

} // namespace

bool isMySql(const ServerEnvironment &env) {
    return env.kind == ServerKind::MySQL;
}

QString hostWithPort(const ServerEnvironment &env, int port) {
    return env.host + (isMySql(env) ? u':' : u'/') + QString::number(port);
}

DriverSettings settingsFor(const ServerEnvironment &env, const QString &host, const QString &database,
                           const QString &user, const QString &password) {
    return driverSettingsForKind(env.kind, {host, database, user, password});
}

DriverSettings testUserSettings(const ServerEnvironment &env) {
    return settingsFor(env, hostWithPort(env, env.port), env.database, env.user, env.password);
}

// The connection stays registered under connectionName even when open() fails, so the caller has
// to remove it; ScratchDatabase does that in closeAdmin().
QString openAdminConnection(const ServerEnvironment &env, const QString &database,
                            const QString &connectionName) {
    QSqlDatabase admin = QSqlDatabase::addDatabase(isMySql(env) ? u"QMYSQL"_s : u"QIBASE"_s, connectionName);
    if (isMySql(env)) {
        admin.setHostName(env.host);
        admin.setPort(env.port);
        admin.setDatabaseName(database);
        admin.setConnectOptions(EncryptWhenOffered);
    } else {
        // Server, port and file travel in one string, such as host/3050:/data/x.fdb, instead of
        // through setHostName() and setPort().
        admin.setDatabaseName(env.host + u'/' + QString::number(env.port) + u':' + database);
        admin.setConnectOptions(u"ISC_DPB_LC_CTYPE=UTF8"_s);
    }
    admin.setUserName(env.adminUser);
    admin.setPassword(env.adminPassword);
    return admin.open() ? QString() : admin.lastError().text();
}

QString execOn(QSqlDatabase database, const QString &statement, const QVariantList &values) {
    QSqlQuery query(database);
    if (!query.prepare(statement))
        return statement + u": "_s + query.lastError().text();
    // Binding is positional: the first value goes to the first ? and so on.
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec() ? QString() : statement + u": "_s + query.lastError().text();
}

ScratchDatabase::ScratchDatabase(const ServerEnvironment &env)
    : m_env(env)
    , m_connectionName(u"scratch-admin-"_s + QUuid::createUuid().toString(QUuid::Id128)) {
    // Id128 yields 32 hex digits without braces or hyphens, so the first 12 fit both a database
    // name and a file name.
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(12);
    // For Firebird, /data/test.fdb leads to /data/scratch_<12 digits>.fdb.
    m_name = isMySql(env) ? u"corvane_scratch_"_s + unique
                          : QFileInfo(env.database).absolutePath() + u"/scratch_"_s + unique + u".fdb"_s;
}

// The own connection goes first, since Firebird does not drop a database that others are attached
// to. Errors from the drop are discarded.
ScratchDatabase::~ScratchDatabase() {
    closeAdmin();
    if (!m_created)
        return;
    if (isMySql(m_env))
        execOnMySqlServer(u"drop database `"_s + m_name + u'`');
    else
        runIsql(u"connect "_s + firebirdTarget() + u";\ndrop database;\n"_s);
}

QString ScratchDatabase::create() {
    const QString error =
        isMySql(m_env)
            ? execOnMySqlServer(u"create database `"_s + m_name + u"` character set utf8mb4"_s)
            : runIsql(u"create database "_s + firebirdTarget() + u" default character set UTF8;\n"_s);
    if (!error.isEmpty())
        return error;
    // Set before connecting, so that a database that was made but cannot be opened is still
    // dropped by the destructor.
    m_created = true;
    return openAdminConnection(m_env, m_name, m_connectionName);
}

QString ScratchDatabase::exec(const QString &statement) {
    // With false the connection is returned as it is; a closed one is not reopened behind the
    // test's back.
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    return query.exec(statement) ? QString() : statement + u": "_s + query.lastError().text();
}

QString ScratchDatabase::exec(const QString &statement, const QVariantList &values) {
    return execOn(QSqlDatabase::database(m_connectionName, false), statement, values);
}

QString ScratchDatabase::execAll(const QStringList &statements) {
    for (const QString &statement : statements) {
        const QString error = exec(statement);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

QList<QVariantList> ScratchDatabase::rows(const QString &statement) {
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // Has to precede exec(). Asks for numbers as text, so that decimals are not rounded through a
    // double.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.exec(statement))
        return {{statement + u": "_s + query.lastError().text()}};
    QList<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        for (int column = 0; column < query.record().count(); ++column)
            row.append(query.value(column));
        result.append(row);
    }
    return result;
}

QChar ScratchDatabase::quote() const {
    return isMySql(m_env) ? u'`' : u'"';
}

DriverSettings ScratchDatabase::adminSettings() const {
    return settingsFor(m_env, hostWithPort(m_env, m_env.port), m_name, m_env.adminUser, m_env.adminPassword);
}

// One statement on the MariaDB server, outside any database; returns an
// error text, empty on success.
QString ScratchDatabase::execOnMySqlServer(const QString &statement) const {
    // A name of its own, because addDatabase() would replace a connection registered under the
    // same one.
    const QString name = m_connectionName + u"-server"_s;
    // Declared outside the block, whose end releases the connection and query handles;
    // removeDatabase() needs them gone.
    QString error;
    {
        QSqlDatabase server = QSqlDatabase::addDatabase(u"QMYSQL"_s, name);
        server.setHostName(m_env.host);
        server.setPort(m_env.port);
        server.setUserName(m_env.adminUser);
        server.setPassword(m_env.adminPassword);
        server.setConnectOptions(EncryptWhenOffered);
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

QString ScratchDatabase::reconnect() {
    closeAdmin();
    return openAdminConnection(m_env, m_name, m_connectionName);
}

void ScratchDatabase::closeAdmin() {
    // Nothing is registered before create() or after an earlier close.
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

// The part that "connect" and "create database" have in common: 'host/port:path' user 'name'
// password 'word'.
QString ScratchDatabase::firebirdTarget() const {
    return sqlLiteral(m_env.host + u'/' + QString::number(m_env.port) + u':' + m_name) + u" user "_s +
           sqlLiteral(m_env.adminUser) + u" password "_s + sqlLiteral(m_env.adminPassword);
}

// Runs isql-fb with the statements on stdin; returns an error text, empty on success.
QString ScratchDatabase::runIsql(const QString &statements) {
    const QString isql = QStandardPaths::findExecutable(u"isql-fb"_s);
    if (isql.isEmpty())
        return u"isql-fb not found"_s;
    QProcess process;
    // With -bail the first failing statement ends isql with a nonzero exit code, which the check
    // below relies on.
    process.start(isql, {u"-q"_s, u"-bail"_s, u"-charset"_s, u"UTF8"_s});
    process.write(statements.toUtf8());
    // End of input makes isql exit; without it the wait would run into its limit.
    process.closeWriteChannel();
    // Waits two minutes at most. On a timeout the QProcess destructor kills the process.
    if (!process.waitForFinished(120'000))
        return u"isql-fb did not finish"_s;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput());
    return {};
}

} // namespace corvane::test
