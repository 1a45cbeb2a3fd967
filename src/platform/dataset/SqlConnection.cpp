#include "SqlConnection.h"

#include "CorvaneError.h"
#include "IdentifierQuoting.h"

#include <QCollator>
#include <QSqlDriver>
#include <QSqlError>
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
        db.setHostName(host.host);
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
    // QSql::TableType is a plain enum used as flags.
    const auto tablesAndViews = static_cast<QSql::TableType>(QSql::Tables | QSql::Views);
    return sortTableNames(m_database.tables(tablesAndViews));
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

} // namespace corvane
