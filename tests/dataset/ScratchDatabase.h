#pragma once

#include "DriverSettings.h"
#include "TestServers.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvane::test {

bool isMySql(const ServerEnvironment &env);

// The host as a user types it into a profile: MySQL "host:port", Firebird
// "host/port" (the database follows after a colon).
QString hostWithPort(const ServerEnvironment &env, int port);

DriverSettings settingsFor(const ServerEnvironment &env, const QString &host, const QString &database,
                           const QString &user, const QString &password);

// The test user on the test database.
DriverSettings testUserSettings(const ServerEnvironment &env);

// Opens an administrator connection of the given name to a database of the
// server (a name on MariaDB, a file path on Firebird); returns an error
// text, empty on success.
QString openAdminConnection(const ServerEnvironment &env, const QString &database,
                            const QString &connectionName);

// Prepares and runs a statement with values bound to its placeholders;
// returns an error text, empty on success.
QString execOn(QSqlDatabase database, const QString &statement, const QVariantList &values = {});

// A database of its own for one test, made and dropped as the administrator:
// a scratch database on MariaDB, a scratch file beside the test database on
// Firebird (created with isql-fb, since QIBASE only attaches). Its plain
// administrator connection is independent of the code under test, so tests
// set up and check the server's rows through it.
class ScratchDatabase final {
public:
    explicit ScratchDatabase(const ServerEnvironment &env);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    // Creates the database and opens an administrator connection to it.
    // Returns an error text, empty on success.
    QString create();

    // Opens the administrator connection afresh, after the server was
    // restarted under it; an error text, empty on success.
    QString reconnect();

    // Runs a statement as the administrator; returns an error text, empty on success.
    QString exec(const QString &statement);
    // The same with values bound to its placeholders.
    QString exec(const QString &statement, const QVariantList &values);
    // Runs the statements in order; stops at the first error and returns it.
    QString execAll(const QStringList &statements);
    // The rows of a query as the administrator sees them, or an error text in
    // the first cell of a single row (so a comparison fails and shows it).
    QList<QVariantList> rows(const QString &statement);

    // The database as a profile names it: a database name or a file path.
    const QString &name() const { return m_name; }
    // The identifier quote of the server kind.
    QChar quote() const;

    // Settings that reach this database as the administrator.
    DriverSettings adminSettings() const;

private:
    QString execOnMySqlServer(const QString &statement) const;
    void closeAdmin();
    QString firebirdTarget() const;
    static QString runIsql(const QString &statements);

    ServerEnvironment m_env;
    QString m_connectionName;
    QString m_name;
    bool m_created = false;
};

} // namespace corvane::test
