#include "SqlConnection.h"

#include "CorvaneError.h"
#include "IdentifierQuoting.h"

#include <QCollator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

constexpr QLatin1StringView QtMySqlDriver{"QMYSQL"};
constexpr QLatin1StringView QtFirebirdDriver{"QIBASE"};

QString uniqueConnectionName() {
    static std::atomic<quint64> counter{0};
    return u"corvane.SqlConnection.%1"_s.arg(++counter);
}

QString errorText(const QSqlError &error, const QString &fallback) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? fallback : text;
}

// The client library reads "localhost" as its Unix socket and then ignores
// the port, so a host given with a port goes over TCP to the loopback address.
QString mySqlHostName(const HostAndPort &host) {
    if (host.port && host.host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return u"127.0.0.1"_s;
    return host.host;
}

// The catalogue statement that lists the user's tables and views. MySQL: the
// current database's base tables (system-versioned ones included) and views.
// Firebird: every relation that is not the system's; the names are CHAR and
// padded, so the padding goes (only at the end: spaces inside or in front of
// a quoted name belong to it).
QString tableListStatement(QSqlDriver::DbmsType dbms) {
    if (dbms == QSqlDriver::MySqlServer)
        return u"select table_name from information_schema.tables where table_schema = database()"
               u" and table_type in ('BASE TABLE', 'SYSTEM VERSIONED', 'VIEW')"_s;
    return u"select trim(trailing from rdb$relation_name) from rdb$relations"
           u" where coalesce(rdb$system_flag, 0) = 0"_s;
}

} // namespace

std::optional<QLatin1StringView> qtDriverFor(const QString &driverName) {
    if (driverName.compare(MySqlDriverName, Qt::CaseInsensitive) == 0)
        return QtMySqlDriver;
    if (driverName.compare(FirebirdDriverName, Qt::CaseInsensitive) == 0)
        return QtFirebirdDriver;
    return std::nullopt;
}

QStringList sortTableNames(QStringList names, const QLocale &locale) {
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

SqlConnection::SqlConnection()
    : m_connectionName(uniqueConnectionName()) {}

SqlConnection::~SqlConnection() {
    Close();
}

void SqlConnection::clearParams() {
    m_settings.Params.clear();
}

void SqlConnection::setDriverName(const QString &name) {
    m_settings.DriverName = name;
}

void SqlConnection::setGetDriverFunc(const QString &name) {
    m_settings.GetDriverFunc = name;
}

void SqlConnection::setLibraryName(const QString &name) {
    m_settings.LibraryName = name;
}

void SqlConnection::setVendorLib(const QString &name) {
    m_settings.VendorLib = name;
}

void SqlConnection::setParam(const QString &name, const QString &value) {
    for (NamedParam &param : m_settings.Params) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
            param.value = value;
            return;
        }
    }
    m_settings.Params.append({name, value});
}

QString SqlConnection::param(const QString &name) const {
    for (const NamedParam &param : m_settings.Params) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0)
            return param.value;
    }
    return {};
}

void SqlConnection::applySettings(const DriverSettings &settings) {
    clearParams();
    setDriverName(settings.DriverName);
    setGetDriverFunc(settings.GetDriverFunc);
    setLibraryName(settings.LibraryName);
    setVendorLib(settings.VendorLib);
    for (const NamedParam &param : settings.Params)
        setParam(param.name, param.value);
}

void SqlConnection::configure(QSqlDatabase &db, QLatin1StringView qtDriver) const {
    db.setDatabaseName(param(u"Database"_s));
    db.setUserName(param(u"User_Name"_s));
    db.setPassword(param(u"Password"_s));
    if (qtDriver == QtMySqlDriver) {
        const HostAndPort host = parseMySqlHost(param(u"HostName"_s));
        db.setHostName(mySqlHostName(host));
        if (host.port)
            db.setPort(*host.port);
        // An UPDATE then reports the rows it matched, also when no value changed.
        db.setConnectOptions(u"CLIENT_FOUND_ROWS"_s);
    } else {
        // "host:database" (or "host/port:database") goes to the client library
        // whole; the host name stays empty so the driver adds nothing in front.
        db.setConnectOptions(u"ISC_DPB_LC_CTYPE=UTF8"_s);
    }
}

void SqlConnection::Open() {
    if (Connected())
        return;
    Close();
    const auto qtDriver = qtDriverFor(m_settings.DriverName);
    if (!qtDriver)
        throw CorvaneError(u"Unknown database driver \"%1\""_s.arg(m_settings.DriverName));

    QSqlDatabase db = QSqlDatabase::addDatabase(*qtDriver, m_connectionName);
    configure(db, *qtDriver);
    if (!db.open()) {
        QString text = db.lastError().text().trimmed();
        if (text.isEmpty())
            text = u"Cannot connect through the %1 driver"_s.arg(*qtDriver);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw CorvaneError(text);
    }
    m_database = db;
}

bool SqlConnection::Connected() const {
    return m_database.isValid() && m_database.isOpen();
}

QStringList SqlConnection::GetTableNames() {
    Open();
    // QSqlDatabase::tables() answers a failure with an empty list, which would
    // show as a database without tables; our own query reports it.
    QStringList names;
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!query.exec(tableListStatement(m_database.driver()->dbmsType())))
        throw CorvaneError(errorText(query.lastError(), u"Cannot list the tables"_s));
    while (query.next())
        names.append(query.value(0).toString());
    if (query.lastError().isValid())
        throw CorvaneError(errorText(query.lastError(), u"Cannot list the tables"_s));
    return sortTableNames(std::move(names));
}

void SqlConnection::Close() {
    if (!m_database.isValid())
        return;
    m_database.close();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::optional<QChar> SqlConnection::identifierQuote() const {
    if (!m_database.isValid())
        return std::nullopt;
    return corvane::identifierQuote(m_database.driver());
}

TransactionGuard::TransactionGuard(QSqlDatabase database)
    : m_database(std::move(database)) {
    if (!m_database.transaction()) {
        const QString text = errorText(m_database.lastError(), u"Cannot start a transaction"_s);
        m_database.rollback(); // a half-started transaction must not stay behind
        throw CorvaneError(text);
    }
    m_active = true;
}

TransactionGuard::~TransactionGuard() {
    if (m_active)
        m_database.rollback();
}

void TransactionGuard::commit() {
    if (!m_active)
        return;
    if (!m_database.commit()) {
        const QString text = errorText(m_database.lastError(), u"Cannot commit the transaction"_s);
        rollback();
        throw CorvaneError(text);
    }
    m_active = false;
}

bool TransactionGuard::rollback() {
    if (!m_active)
        return true;
    m_active = false;
    return m_database.rollback();
}

} // namespace corvane
