#include "SqlConnection.h"

#include "CorvaneError.h"
#include "IdentifierQuoting.h"
#include "ServerText.h"
#include "WaitWatch.h"

#include <QCollator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

QString uniqueConnectionName() {
    static std::atomic<quint64> counter{0};
    return u"corvane.SqlConnection.%1"_s.arg(++counter);
}

// Connections live on more than one thread (a table listing runs on its own),
// and Qt's MySQL driver counts its instances in a plain integer, ending the
// client library when the count drops to zero: drivers are made and dropped
// under one lock.
std::mutex &driverLifeMutex() {
    static std::mutex mutex;
    return mutex;
}

QSqlDatabase addConnection(QLatin1StringView driver, const QString &name) {
    const std::lock_guard lock(driverLifeMutex());
    return QSqlDatabase::addDatabase(driver, name);
}

// `database` is the last handle of the connection besides Qt's own.
void removeConnection(QSqlDatabase &database, const QString &name) {
    const std::lock_guard lock(driverLifeMutex());
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

} // namespace

std::optional<QLatin1StringView> qtDriverFor(const QString &driverName) {
    if (const auto kind = kindOfDriverName(driverName))
        return dialectFor(*kind).qtDriverName();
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

void SqlConnection::prepareProcess() {
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

SqlConnection::SqlConnection()
    : m_connectionName(uniqueConnectionName()) {}

SqlConnection::~SqlConnection() {
    close();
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

void SqlConnection::applySettings(const DriverSettings &settings) {
    m_settings = settings;
}

void SqlConnection::open() {
    if (isConnected())
        return;
    close();
    const auto kind = kindOfDriverName(m_settings.DriverName);
    if (!kind)
        throw CorvaneError(u"データベースドライバ \"%1\" は使用できません"_s.arg(m_settings.DriverName));
    const ServerDialect &dialect = dialectFor(*kind);

    if (const auto unreachable = dialect.tryServer(m_settings))
        throw CorvaneError(*unreachable);
    QSqlDatabase db = addConnection(dialect.qtDriverName(), m_connectionName);
    dialect.configure(db, m_settings);
    if (!db.open()) {
        const QString text = dialect.openFailureText(
            db.lastError(), m_settings,
            serverErrorText(db.lastError(), u"%1 ドライバでデータベースに接続できませんでした"_s.arg(
                                                dialect.qtDriverName())));
        removeConnection(db, m_connectionName);
        throw CorvaneError(text);
    }
    if (const auto failure = dialect.prepareSession(db)) {
        db.close();
        removeConnection(db, m_connectionName);
        throw CorvaneError(*failure);
    }
    m_database = db;
    m_dialect = &dialect;
    // A session keeps its number while it lives; asking costs Firebird a round trip.
    m_sessionNumber = dialect.sessionNumber(db);
    const std::lock_guard lock(m_cutterMutex);
    m_cutter = dialect.sessionCutter(db);
}

bool SqlConnection::isConnected() const {
    return m_database.isValid() && m_database.isOpen();
}

void SqlConnection::reviveIfDropped() {
    if (isConnected() && !m_dialect->isSessionAlive(m_database))
        close();
    open();
}

QStringList SqlConnection::tableNames() {
    const WaitLimit limit(*this);
    reviveIfDropped();
    // QSqlDatabase::tables() answers a failure with an empty list, which would
    // show as a database without tables; our own query reports it.
    QStringList names;
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!query.exec(m_dialect->tableListStatement()))
        throw CorvaneError(serverErrorText(query.lastError(), u"テーブルの一覧を取得できませんでした"_s));
    while (query.next())
        names.append(query.value(0).toString());
    if (query.lastError().isValid())
        throw CorvaneError(serverErrorText(query.lastError(), u"テーブルの一覧を取得できませんでした"_s));
    return sortTableNames(std::move(names));
}

void SqlConnection::close() {
    {
        const std::lock_guard lock(m_cutterMutex);
        m_cutter = nullptr;
    }
    if (!m_database.isValid())
        return;
    m_database.close();
    m_dialect = nullptr;
    m_sessionNumber.reset();
    removeConnection(m_database, m_connectionName);
}

void SqlConnection::cutSession() {
    std::function<void()> cutter;
    {
        const std::lock_guard lock(m_cutterMutex);
        cutter = m_cutter;
    }
    if (cutter)
        cutter();
}

SqlConnection::WaitLimit::WaitLimit(SqlConnection &connection) {
    const auto kind = kindOfDriverName(connection.m_settings.DriverName);
    if (!kind || !dialectFor(*kind).cutsSessions())
        return;
    m_watch = std::make_unique<WaitWatch>(std::chrono::seconds(serverTimeouts().read),
                                          [&connection] { connection.cutSession(); });
    m_watch->start();
}

SqlConnection::WaitLimit::~WaitLimit() = default;

bool SqlConnection::WaitLimit::expired() const {
    return m_watch && m_watch->expired();
}

const ServerDialect &SqlConnection::dialect() const {
    Q_ASSERT(m_dialect); // only asked while connected
    return *m_dialect;
}

std::optional<QChar> SqlConnection::identifierQuote() const {
    if (!m_database.isValid())
        return std::nullopt;
    return corvane::identifierQuote(m_database.driver());
}

TransactionGuard::TransactionGuard(QSqlDatabase database)
    : m_database(std::move(database)) {
    if (!m_database.transaction()) {
        const QString text =
            serverErrorText(m_database.lastError(), u"トランザクションを開始できませんでした"_s);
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
        // A cluster refuses a commit that conflicts with one made on another
        // node; the server's own words ("Deadlock found") do not say that
        // nothing of the transaction was kept.
        const QString text =
            u"サーバーがコミットを受け付けなかったため、何も書き込まれていません（%1）"_s.arg(
                serverErrorText(m_database.lastError(), u"トランザクションをコミットできませんでした"_s));
        rollback();
        throw CorvaneError(text);
    }
    m_active = false;
}

std::optional<QString> TransactionGuard::rollback() {
    if (!m_active)
        return std::nullopt;
    m_active = false;
    if (m_database.rollback())
        return std::nullopt;
    return serverErrorText(m_database.lastError(), u"トランザクションをロールバックできませんでした"_s);
}

} // namespace corvane
