#pragma once

#include "DriverSettings.h"
#include "ServerDialect.h"

#include <QChar>
#include <QLocale>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvane {

class WaitWatch;

// The main window's one database connection. It keeps the classic driver
// settings (driver name, entry function, libraries, named parameters) and maps
// them, through the dialect of the server kind the driver name selects, onto
// Qt's QMYSQL or QIBASE driver when it opens. Each instance owns its
// own QSqlDatabase connection, removed again on close() and on destruction;
// queries made on database() must be gone by then.
class SqlConnection final {
public:
    // Once at start, before any thread: without TZ, glibc looks at
    // /etc/localtime again for every local time it makes, and the Firebird
    // driver makes one per timestamp it reads (a third of a big read).
    static void prepareProcess();

    SqlConnection();
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    // Settings take effect at the next open().
    // Replaces every setting: the parameter list holds exactly the given ones.
    void applySettings(const DriverSettings &settings);
    const DriverSettings &settings() const { return m_settings; }
    // Replaces the parameter of that name (letter case ignored) or appends it.
    void setParam(const QString &name, const QString &value);
    // The value of a parameter (letter case ignored); empty when it is not set.
    QString param(const QString &name) const { return m_settings.param(name); }

    // Connects with the current settings, without a login prompt; does nothing
    // when already connected. Throws CorvaneError with the driver's text.
    void open();
    bool isConnected() const;
    // Connects again with the same settings when the server has dropped the
    // session (idle timeout, KILL, a restart); nothing has been sent on it.
    // Throws like open().
    void reviveIfDropped();
    // The tables and views of the connected database, without system tables,
    // sorted by sortTableNames(). Connects first when needed. Throws
    // CorvaneError with the driver's text when the catalogue cannot be read.
    QStringList tableNames();
    // Closes the connection; safe when it is closed.
    void close();

    // The underlying connection (invalid while closed) for the data sets.
    QSqlDatabase database() const { return m_database; }
    const QString &connectionName() const { return m_connectionName; }
    // The server's number for the open session (see
    // ServerDialect::sessionNumber), taken once when it connected.
    std::optional<qlonglong> sessionNumber() const { return m_sessionNumber; }
    // The open connection's identifier quote character, if its driver has one.
    std::optional<QChar> identifierQuote() const;
    // The dialect of the open connection's server.
    const ServerDialect &dialect() const;

    // Bounds how long the calls of its lifetime may wait for the server: after
    // the read timeout the session is cut, so a call stuck on a server that
    // stopped answering (a dead link, a hung server) fails instead of freezing
    // the window for good. Only for a client library without read timeouts
    // of its own (Firebird's); otherwise it does nothing.
    class WaitLimit final {
    public:
        explicit WaitLimit(SqlConnection &connection);
        ~WaitLimit();
        WaitLimit(const WaitLimit &) = delete;
        WaitLimit &operator=(const WaitLimit &) = delete;

        // True once the session was cut for waiting too long.
        bool expired() const;

    private:
        std::unique_ptr<WaitWatch> m_watch; // none where the client library bounds its waits
    };

    // Cuts the current session from another thread, so that a call waiting
    // on the server returns with an error (see WaitLimit); nothing where the
    // dialect cannot. The caller keeps close() from running meanwhile.
    void cutSession();

private:
    QString m_connectionName;
    DriverSettings m_settings;
    QSqlDatabase m_database;
    const ServerDialect *m_dialect = nullptr; // set while connected
    std::optional<qlonglong> m_sessionNumber; // of the open session
    std::mutex m_cutterMutex;
    std::function<void()> m_cutter; // of the open session, for WaitLimit
};

// A transaction that is rolled back when the guard goes out of scope without
// commit(), also when an exception leaves the scope, so no failure can leave
// a transaction open on the connection.
class TransactionGuard final {
public:
    // Starts a transaction; throws CorvaneError with the driver's text when
    // it cannot be started.
    explicit TransactionGuard(QSqlDatabase database);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    // Throws CorvaneError, after rolling back, when the server does not
    // commit: its text says that nothing was written and gives the driver's.
    // Does nothing once the transaction is over.
    void commit();
    // Rolls back now; the driver's text when the server could not be told
    // (the connection is gone). The transaction is over either way.
    std::optional<QString> rollback();
    bool isActive() const { return m_active; }

private:
    QSqlDatabase m_database;
    bool m_active = false;
};

// The Qt SQL driver for a driver name ("MySQL" → QMYSQL, "Interbase" → QIBASE).
std::optional<QLatin1StringView> qtDriverFor(const QString &driverName);

// Table names sorted without regard to letter case in the locale's order;
// names that differ only in case keep a fixed order.
QStringList sortTableNames(QStringList names, const QLocale &locale = QLocale());

} // namespace corvane
