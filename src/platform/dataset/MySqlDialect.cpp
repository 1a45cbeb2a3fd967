#include "BoundQuery.h"
#include "CompactRowStorage.h"
#include "CorvaneError.h"
#include "DialectSupport.h"
#include "IdentifierQuoting.h"
#include "ServerText.h"
#include "ValueConversion.h"
#include "WaitWatch.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTime>
#include <algorithm>
#include <cstring>
#include <functional>
#include <mysql.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// --- Types ---

// By the client library's type code (enum_field_types).
void describeMySql(FieldInfo &info, QMetaType type) {
    const auto text = QMetaType::fromType<QString>();
    const auto bytes = QMetaType::fromType<QByteArray>();
    const bool binary = type.id() == QMetaType::QByteArray;
    switch (info.driverType) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        info.setKind(FieldKind::Integer, integerType(type));
        break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        info.setKind(FieldKind::Decimal, text);
        info.scale = info.precision;
        break;
    case MYSQL_TYPE_FLOAT:
        info.setKind(FieldKind::Float, text);
        info.compareAsText = true;
        break;
    case MYSQL_TYPE_DOUBLE:
        info.setKind(FieldKind::Float, text);
        break;
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATETIME:
        info.setKind(FieldKind::DateTime, QMetaType::fromType<QDateTime>());
        info.onRead = FieldInfo::OnRead::ZoneFree;
        // Shown with the digits of the second the column keeps.
        if (info.precision > 0)
            info.scale = std::min(info.precision, 6);
        // QDateTime rounds microseconds to milliseconds: such a value never
        // finds its row. A table's select reads them as text instead.
        info.inWhere = info.precision <= 3;
        break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        info.setKind(FieldKind::Date, QMetaType::fromType<QDate>());
        break;
    case MYSQL_TYPE_TIME: // may exceed a day, so the driver keeps it as text
        info.setKind(FieldKind::Time, text);
        break;
    case MYSQL_TYPE_BIT:
        // Arrives as raw bytes decoded as text, so it can be neither shown
        // nor written back; a table's select reads it as a number instead.
        info.setKind(FieldKind::Other, type);
        info.inWhere = false;
        info.isReadOnly = true;
        break;
    case MYSQL_TYPE_JSON:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        info.setKind(binary ? FieldKind::Blob : FieldKind::Memo, binary ? bytes : text);
        break;
    case MYSQL_TYPE_GEOMETRY:
        info.setKind(FieldKind::Blob, bytes);
        info.inWhere = false; // a shape is not compared by "="
        break;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
        info.setKind(binary ? FieldKind::Binary : FieldKind::Text, binary ? bytes : text);
        break;
    default:
        describeByMetaType(info, type);
        break;
    }
}

// --- The catalogue ---

// The spatial types, as information_schema names them.
bool isShapeType(const QString &dataType) {
    static const QStringList shapes{
        u"geometry"_s,   u"point"_s,           u"linestring"_s,   u"polygon"_s,
        u"multipoint"_s, u"multilinestring"_s, u"multipolygon"_s, u"geometrycollection"_s};
    return shapes.contains(dataType);
}

// What information_schema tells of each column.
QList<CatalogueColumn> mySqlCatalogue(QSqlQuery &query) {
    QList<CatalogueColumn> columns;
    while (query.next()) {
        CatalogueColumn column;
        ColumnCatalogue &facts = column.facts;
        column.name = query.value(0).toString();
        const QString extra = query.value(1).toString();
        const QString dataType = query.value(2).toString().toLower();
        const bool hasCharacterSet = !query.value(3).isNull();
        const int fractionDigits = query.value(6).isNull() ? 0 : query.value(6).toInt();
        facts.isAutoIncrement = extra.contains(u"auto_increment"_s, Qt::CaseInsensitive);
        facts.isReadOnly = extra.contains(u"generated"_s, Qt::CaseInsensitive);
        facts.changesOnUpdate = extra.contains(u"on update"_s, Qt::CaseInsensitive);
        facts.isKey = query.value(7).toString() == u"PRI"_s;
        facts.isTextBlob = dataType.endsWith(u"text"_s) || dataType == u"json"_s;
        if (dataType == u"char"_s || dataType == u"varchar"_s || dataType == u"binary"_s ||
            dataType == u"varbinary"_s || dataType == u"enum"_s || dataType == u"set"_s) {
            facts.isText = hasCharacterSet;
            facts.maxLength = query.value(4).toInt();
        } else if (dataType == u"decimal"_s) {
            facts.declaredPrecision = query.value(5).toInt();
        } else if (dataType == u"bit"_s) {
            facts.readAs = ReadAs::Unsigned;
            facts.maxLength = query.value(5).toInt();
        } else if (isShapeType(dataType)) {
            facts.readAs = ReadAs::Blob;
        } else if (dataType == u"double"_s && !query.value(8).isNull()) {
            // A DOUBLE(M,D) arrives rounded to D places, which is not the
            // double the server compares with.
            facts.readAs = ReadAs::Double;
            facts.scale = query.value(8).toInt();
        } else if (dataType == u"datetime"_s || dataType == u"timestamp"_s || dataType == u"date"_s) {
            // Read as the server's text: the driver turns 0000-00-00 into
            // nothing, places the value in the local time zone (where a time
            // in a daylight-saving gap does not exist) and rounds microseconds.
            facts.readAs = ReadAs::Text;
            facts.textKind = dataType == u"date"_s ? FieldKind::Date : FieldKind::DateTime;
            facts.scale = fractionDigits;
        }
        columns.append(column);
    }
    return columns;
}

// --- The session ---

// The client library reads "localhost" as its Unix socket and then ignores
// the port, so a host given with a port goes over TCP to the loopback address.
QString mySqlHostName(const HostAndPort &host) {
    if (host.port && host.host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return u"127.0.0.1"_s;
    return host.host;
}

// The client library's handle of an open connection; null for another driver.
MYSQL *nativeHandle(const QSqlDatabase &database) {
    const QVariant handle = database.driver()->handle();
    // The driver registers the handle under the struct's own name.
    const bool isMySqlHandle =
        qstrcmp(handle.typeName(), "st_mysql*") == 0 || qstrcmp(handle.typeName(), "MYSQL*") == 0;
    return isMySqlHandle ? *static_cast<MYSQL *const *>(handle.constData()) : nullptr;
}

struct StatementClose {
    void operator()(MYSQL_STMT *statement) const { mysql_stmt_close(statement); }
};
using StatementHandle = std::unique_ptr<MYSQL_STMT, StatementClose>;

StatementHandle preparedStatement(MYSQL *mysql, const QByteArray &text) {
    StatementHandle statement(mysql ? mysql_stmt_init(mysql) : nullptr);
    if (statement &&
        mysql_stmt_prepare(statement.get(), text.constData(), static_cast<unsigned long>(text.size())) != 0)
        statement.reset();
    return statement;
}

// A prepared statement of the client library. QSqlQuery would reset the
// statement on the server before every run: two round trips where one does.
// Values are bound as the Qt driver binds them; a date or a time is left to it.
class MySqlStatementRunner final : public StatementRunner {
public:
    static std::unique_ptr<MySqlStatementRunner> prepare(MYSQL *mysql, const QString &text) {
        std::unique_ptr<MySqlStatementRunner> runner(new MySqlStatementRunner(mysql, text.toUtf8()));
        return runner->m_statement ? std::move(runner) : nullptr;
    }

    bool takes(const QVariantList &values) const override {
        return m_statement &&
               static_cast<size_t>(values.size()) == mysql_stmt_param_count(m_statement.get()) &&
               std::all_of(values.cbegin(), values.cend(), [](const QVariant &value) {
                   const int type = value.metaType().id();
                   return value.isNull() || type == QMetaType::Bool || isIntegerType(value.metaType()) ||
                          type == QMetaType::Float || type == QMetaType::Double ||
                          type == QMetaType::QByteArray || type == QMetaType::QString;
               });
    }

    std::optional<Outcome> run(const QVariantList &values) override {
        const auto count = static_cast<size_t>(values.size());
        if (!takes(values))
            return std::nullopt;
        // Every bind points into these, so none may grow once filled.
        std::vector<MYSQL_BIND> binds(count);
        std::vector<long long> numbers(count);
        std::vector<double> doubles(count);
        std::vector<QByteArray> bytes(count);
        for (size_t i = 0; i < count; ++i) {
            const QVariant &value = values.at(static_cast<qsizetype>(i));
            MYSQL_BIND &bind = binds[i];
            std::memset(&bind, 0, sizeof bind);
            // A null text or byte array is NULL too, as the Qt driver binds it.
            const int type = value.metaType().id();
            if (value.isNull() || (type == QMetaType::QString && value.toString().isNull()) ||
                (type == QMetaType::QByteArray && value.toByteArray().isNull())) {
                bind.buffer_type = MYSQL_TYPE_NULL;
                continue;
            }
            if (type == QMetaType::Bool || isIntegerType(value.metaType())) {
                bind.is_unsigned = isUnsignedType(value.metaType());
                const qulonglong number =
                    bind.is_unsigned ? value.toULongLong() : qulonglong(value.toLongLong());
                std::memcpy(&numbers[i], &number, sizeof number);
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.buffer = &numbers[i];
                continue;
            }
            switch (type) {
            case QMetaType::Float:
            case QMetaType::Double:
                doubles[i] = value.toDouble();
                bind.buffer_type = MYSQL_TYPE_DOUBLE;
                bind.buffer = &doubles[i];
                break;
            case QMetaType::QByteArray:
                bytes[i] = value.toByteArray();
                bind.buffer_type = MYSQL_TYPE_BLOB;
                break;
            case QMetaType::QString:
                bytes[i] = value.toString().toUtf8();
                bind.buffer_type = MYSQL_TYPE_STRING;
                break;
            default:
                return std::nullopt;
            }
            if (bind.buffer_type == MYSQL_TYPE_BLOB || bind.buffer_type == MYSQL_TYPE_STRING) {
                bind.buffer = bytes[i].data();
                bind.buffer_length = static_cast<unsigned long>(bytes[i].size());
            }
        }
        MYSQL_STMT *const statement = m_statement.get();
        Outcome outcome;
        if (mysql_stmt_bind_param(statement, binds.data()) != 0 || mysql_stmt_execute(statement) != 0) {
            outcome.error = QSqlError(
                u"QMYSQL3: Unable to execute statement"_s, QString::fromUtf8(mysql_stmt_error(statement)),
                QSqlError::StatementError, QString::number(mysql_stmt_errno(statement)));
            return outcome;
        }
        outcome.rowsAffected = static_cast<qlonglong>(mysql_stmt_affected_rows(statement));
        if (const my_ulonglong id = mysql_stmt_insert_id(statement))
            outcome.lastInsertId = QVariant(qulonglong(id));
        if (mysql_stmt_field_count(statement) > 0) {
            // A RETURNING statement's own failure (a duplicate key) comes
            // with its rows, on the session.
            if (!fetchReturned(outcome.returned))
                outcome.error =
                    QSqlError(u"QMYSQL3: Unable to fetch data"_s, QString::fromUtf8(mysql_error(m_mysql)),
                              QSqlError::StatementError, QString::number(mysql_errno(m_mysql)));
        }
        return outcome;
    }

private:
    // The one row an INSERT ... RETURNING gives, each value as the client
    // library writes it as text; false when the statement failed on the
    // way. The session is ready for the next statement afterwards.
    bool fetchReturned(QVariantList &values) {
        MYSQL_STMT *const statement = m_statement.get();
        const unsigned columns = mysql_stmt_field_count(statement);
        std::vector<MYSQL_BIND> binds(columns);
        std::vector<unsigned long> lengths(columns);
        std::vector<my_bool> nulls(columns);
        for (unsigned i = 0; i < columns; ++i) {
            std::memset(&binds[i], 0, sizeof binds[i]);
            binds[i].buffer_type = MYSQL_TYPE_STRING; // no room: each value is fetched on its own
            binds[i].length = &lengths[i];
            binds[i].is_null = &nulls[i];
        }
        if (mysql_stmt_bind_result(statement, binds.data()) != 0)
            return false;
        int fetched = mysql_stmt_fetch(statement);
        if (fetched == 0 || fetched == MYSQL_DATA_TRUNCATED) {
            for (unsigned i = 0; i < columns; ++i) {
                if (nulls[i]) {
                    values.append(QVariant());
                    continue;
                }
                QByteArray text(static_cast<qsizetype>(lengths[i]), Qt::Uninitialized);
                unsigned long length = 0;
                MYSQL_BIND one;
                std::memset(&one, 0, sizeof one);
                one.buffer_type = MYSQL_TYPE_STRING;
                one.buffer = text.data();
                one.buffer_length = lengths[i];
                one.length = &length;
                if (mysql_stmt_fetch_column(statement, &one, i, 0) != 0) {
                    values.clear();
                    break;
                }
                values.append(QString::fromUtf8(text.left(static_cast<qsizetype>(length))));
            }
        }
        while (fetched == 0 || fetched == MYSQL_DATA_TRUNCATED)
            fetched = mysql_stmt_fetch(statement);
        mysql_stmt_free_result(statement);
        return fetched == MYSQL_NO_DATA;
    }

    MySqlStatementRunner(MYSQL *mysql, const QByteArray &text)
        : m_mysql(mysql)
        , m_statement(preparedStatement(m_mysql, text)) {}

    MYSQL *m_mysql;
    StatementHandle m_statement;
};

// A cell of a text-protocol result as the Qt driver turns it into a value,
// for the types readTableRows() takes; NULL is a null of the driver's type.
QVariant driverValue(QMetaType type, QByteArrayView bytes) {
    if (bytes.data() == nullptr)
        return QVariant(type);
    switch (type.id()) {
    case QMetaType::LongLong:
        return bytes.toLongLong();
    case QMetaType::ULongLong:
        return bytes.toULongLong();
    case QMetaType::Char:
    case QMetaType::Short:
    case QMetaType::Int:
        return bytes.toInt();
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return bytes.toUInt();
    case QMetaType::QByteArray:
        return bytes.toByteArray();
    case QMetaType::QDate:
        return bytes.isEmpty() ? QDate() : QDate::fromString(QString::fromUtf8(bytes), Qt::ISODate);
    default:
        // Texts, and exact and floating numbers as their text (the data set
        // reads with high precision).
        return QString::fromUtf8(bytes);
    }
}

bool readsAsTheDriverDoes(QMetaType type) {
    switch (type.id()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QString:
    case QMetaType::Double:
        return true;
    default:
        // Times and date-times are left to the driver: its conversion of them
        // differs between versions.
        return false;
    }
}

// The result a query of the Qt driver holds whole (a statement it ran, not
// prepared); null for another.
MYSQL_RES *storedResult(const QSqlQuery &query) {
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    // The driver registers the result under the struct's own name.
    const bool isResult =
        qstrcmp(handle.typeName(), "MYSQL_RES*") == 0 || qstrcmp(handle.typeName(), "st_mysql_res*") == 0;
    return isResult ? *static_cast<MYSQL_RES *const *>(handle.constData()) : nullptr;
}

// The rows of a result, each cell kept as the server's bytes and turned into
// the value the Qt driver would have given (`driverTypes`), then into the
// field's form, only when it is read. `cancel` runs when `progress` asks to
// stop, before OperationCancelled is thrown.
std::unique_ptr<CompactRowStorage> wireRows(MYSQL_RES *result, const QList<FieldInfo> &fields,
                                            const QList<QMetaType> &driverTypes, const ReadProgress &progress,
                                            const std::function<void()> &cancel) {
    const int columns = static_cast<int>(fields.size());
    auto rows = std::make_unique<CompactRowStorage>(columns);
    for (int column = 0; column < columns; ++column) {
        rows->setWireDecoder(
            column, [field = fields.at(column), type = driverTypes.at(column)](QByteArrayView bytes) {
                return readValue(field, driverValue(type, bytes));
            });
    }
    std::vector<QByteArrayView> cells(static_cast<size_t>(columns));
    qint64 count = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        if (++count % ReadProgressStep == 0 && progress && !progress(count)) {
            if (cancel)
                cancel();
            throw OperationCancelled();
        }
        const unsigned long *lengths = mysql_fetch_lengths(result);
        for (int column = 0; column < columns; ++column) {
            const char *cell = row[column];
            cells[static_cast<size_t>(column)] =
                cell ? QByteArrayView(cell, static_cast<qsizetype>(lengths[column])) : QByteArrayView();
        }
        rows->appendWireRow(cells);
    }
    return rows;
}

struct ResultFree {
    void operator()(MYSQL_RES *result) const { mysql_free_result(result); }
};

// The value type the Qt driver gives a column the client library describes.
QMetaType driverMetaType(const MYSQL_FIELD &field) {
    const bool isUnsigned = (field.flags & UNSIGNED_FLAG) != 0;
    switch (field.type) {
    case MYSQL_TYPE_TINY:
        return isUnsigned ? QMetaType::fromType<uchar>() : QMetaType::fromType<char>();
    case MYSQL_TYPE_SHORT:
        return isUnsigned ? QMetaType::fromType<ushort>() : QMetaType::fromType<short>();
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        return isUnsigned ? QMetaType::fromType<uint>() : QMetaType::fromType<int>();
    case MYSQL_TYPE_YEAR:
        return QMetaType::fromType<int>();
    case MYSQL_TYPE_LONGLONG:
        return isUnsigned ? QMetaType::fromType<qulonglong>() : QMetaType::fromType<qlonglong>();
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QMetaType::fromType<double>();
    case MYSQL_TYPE_DATE:
        return QMetaType::fromType<QDate>();
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QMetaType::fromType<QDateTime>();
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_JSON:
        // The flag, not the character set: a _bin collation's text is bytes too.
        return (field.flags & BINARY_FLAG) != 0 ? QMetaType::fromType<QByteArray>()
                                                : QMetaType::fromType<QString>();
    default:
        // A time (it may exceed a day), a BIT, an ENUM or SET and the rest: text.
        return QMetaType::fromType<QString>();
    }
}

// A column of the client library's description as the Qt driver's record
// holds it.
QSqlField driverField(const MYSQL_FIELD &field) {
    QSqlField info(QString::fromUtf8(field.name), driverMetaType(field), QString::fromUtf8(field.table));
    info.setRequired((field.flags & NOT_NULL_FLAG) != 0);
    // The driver's int takes LONGTEXT's 4294967295 as -1.
    info.setLength(static_cast<int>(field.length));
    info.setPrecision(static_cast<int>(field.decimals));
    info.setSqlType(field.type);
    info.setAutoValue((field.flags & AUTO_INCREMENT_FLAG) != 0);
    return info;
}

// Turns the columns of a result the client library holds into the forms its
// rows are read in: a date or a date and time as the server's text, where
// the driver would turn 0000-00-00 into an invalid date and cut microseconds
// to milliseconds. False when a column is of a type wireRows() cannot read.
bool readFormsOfResult(QList<FieldInfo> &fields, QList<QMetaType> &driverTypes) {
    for (qsizetype column = 0; column < fields.size(); ++column) {
        const int type = driverTypes.at(column).id();
        if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
            FieldInfo &field = fields[column];
            field.setKind(field.kind, QMetaType::fromType<QString>());
            field.onRead = FieldInfo::OnRead::Keep;
            field.compareAsText = true;
            driverTypes[column] = QMetaType::fromType<QString>();
        } else if (!readsAsTheDriverDoes(driverTypes.at(column))) {
            return false;
        }
    }
    return true;
}

// An error of the session as the Qt driver reports it: its own words (in the
// user's language where Qt's translations are loaded) and the server's.
QSqlError driverError(MYSQL *mysql, const char *what) {
    return QSqlError(u"QMYSQL: "_s + QCoreApplication::translate("QMYSQLResult", what),
                     QString::fromLatin1(mysql_error(mysql)), QSqlError::StatementError,
                     QString::number(mysql_errno(mysql)));
}

// Whether the session is inside a transaction begun by an earlier statement.
bool inTransaction(MYSQL *mysql) {
    unsigned int status = 0;
    return mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0 &&
           (status & SERVER_STATUS_IN_TRANS) != 0;
}

// Stops a read of mysql_use_result() that is not wanted any more: freeing the
// result would read every row that is left, so the session is cut. A
// transaction the user began with an earlier statement (on the query page)
// would end with it, though: then the rest is read and dropped.
void stopRead(MYSQL *mysql) {
    if (!inTransaction(mysql))
        mariadb_cancel(mysql);
}

// Reads and drops the results a statement sends after its first (a stored
// procedure's), so the session takes the next statement.
void dropOtherResults(MYSQL *mysql) {
    while (mysql_next_result(mysql) == 0) {
        if (MYSQL_RES *const result = mysql_store_result(mysql))
            mysql_free_result(result);
    }
}

class MySqlDialect final : public ServerDialect {
public:
    QLatin1StringView qtDriverName() const override { return QLatin1StringView("QMYSQL"); }

    void configure(QSqlDatabase &database, const DriverSettings &settings) const override {
        database.setDatabaseName(settings.param(u"Database"_s));
        database.setUserName(settings.param(u"User_Name"_s));
        database.setPassword(settings.param(u"Password"_s));
        const HostAndPort host = parseMySqlHost(settings.param(u"HostName"_s));
        database.setHostName(mySqlHostName(host));
        if (host.port)
            database.setPort(*host.port);
        // An UPDATE then reports the rows it matched, also when no value changed.
        const ServerTimeouts timeouts = serverTimeouts();
        database.setConnectOptions(
            u"CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT=%1;"
            u"MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%3;"_s.arg(timeouts.connect)
                .arg(timeouts.read)
                .arg(timeouts.write) +
            encryptionOption(settings));
    }

    // The client library encrypts only when it is given a TLS option; any of
    // them makes it encrypt whenever the server offers TLS and talk plainly
    // to one that does not (an empty cipher list leaves the library's own).
    // With an authority, the server's certificate must be signed by it.
    static QString encryptionOption(const DriverSettings &settings) {
        const QString authority = settings.param(SslCaParam);
        return authority.isEmpty() ? u"SSL_CIPHER="_s : u"SSL_CA="_s + authority;
    }

    static bool asksForAuthority(const QSqlDatabase &database) {
        return database.connectOptions().contains(u";SSL_CA="_s);
    }

    QString openFailureText(const QSqlError &error, const DriverSettings &settings,
                            const QString &text) const override {
        constexpr QLatin1StringView TlsFailure{"2026"};
        if (error.nativeErrorCode() != TlsFailure)
            return text;
        const QString authority = settings.param(SslCaParam);
        if (authority.isEmpty())
            return u"サーバーと暗号化した接続を確立できませんでした（%1）"_s.arg(text);
        return u"サーバーの証明書が認証局 %1 の署名したものと確かめられないため、接続しませんでした。"
               u"接続先が正しいか、認証局の証明書ファイルが正しいかを確認してください（%2）"_s.arg(authority,
                                                                                                   text);
    }

    // The driver turns on multi-statement support, so "select 1; delete from t"
    // would run the delete too. A run sends one statement, as the server takes
    // it with the option off.
    std::optional<QString> prepareSession(QSqlDatabase &database) const override {
        MYSQL *const mysql = nativeHandle(database);
        if (!mysql)
            return u"MariaDB の接続を設定できませんでした"_s;
        // The client library talks plainly to a server without TLS even when
        // an authority is given: such a session is not used.
        if (asksForAuthority(database) && !mysql_get_ssl_cipher(mysql))
            return u"サーバーが暗号化した接続に対応していないため、接続しませんでした"
                   u"（このホストには認証局の証明書が指定されています）"_s;
        if (mysql_set_server_option(mysql, MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0)
            return decodedServerText(QString::fromUtf8(mysql_error(mysql)));
        // A row another session holds is given up on as soon as on Firebird,
        // not after InnoDB's 50 seconds.
        const QByteArray lockWait =
            "set session innodb_lock_wait_timeout = " + QByteArray::number(serverTimeouts().lockWait);
        // On a Galera cluster node a read waits until the node has applied
        // what the cluster committed before it, so a table opened on one
        // node shows a commit made through another. Elsewhere it costs nothing.
        const QByteArray syncWait = "set session wsrep_sync_wait = 1";
        for (const QByteArray &statement : {lockWait, syncWait}) {
            if (mysql_real_query(mysql, statement.constData(),
                                 static_cast<unsigned long>(statement.size())) != 0 &&
                QString::number(mysql_errno(mysql)) != UnknownSystemVariable)
                return decodedServerText(QString::fromUtf8(mysql_error(mysql)));
        }
        return std::nullopt;
    }

    // The driver takes the timeouts itself (see configure). An authority's
    // file that cannot be read is named here; the client library would only
    // say "No such file or directory".
    std::optional<QString> tryServer(const DriverSettings &settings) const override {
        const QString authority = settings.param(SslCaParam);
        // The driver's options are separated by semicolons.
        if (authority.contains(u';'))
            return u"認証局の証明書ファイルの名前 %1 に「;」は使えません"_s.arg(authority);
        if (!authority.isEmpty() && !QFileInfo(authority).isReadable())
            return u"認証局の証明書ファイル %1 を読めないため、接続しませんでした"_s.arg(authority);
        return std::nullopt;
    }

    // Asked before each use of a session that may have idled behind a link
    // gone silent: the ping waits no longer than a connect would, not the
    // read timeout meant for a real query's result, and the session then
    // counts as gone.
    bool isSessionAlive(const QSqlDatabase &database) const override {
        MYSQL *const mysql = nativeHandle(database);
        if (!mysql)
            return false;
        WaitWatch watch(std::chrono::seconds(serverTimeouts().connect), sessionCutter(database));
        watch.start();
        const bool answered = mysql_ping(mysql) == 0;
        watch.stop();
        return answered && !watch.expired();
    }

    std::optional<qlonglong> sessionNumber(const QSqlDatabase &database) const override {
        MYSQL *const mysql = nativeHandle(database);
        if (!mysql)
            return std::nullopt;
        return static_cast<qlonglong>(mysql_thread_id(mysql));
    }

    QString sessionCountStatement() const override {
        return u"select count(*) from information_schema.processlist where id = ?"_s;
    }

    // A socket shut down ends a call waiting on it at once, from any thread.
    // Not offered to the read timeouts (cutsSessions() stays false): the
    // client library bounds its own waits.
    std::function<void()> sessionCutter(const QSqlDatabase &database) const override {
        MYSQL *const mysql = nativeHandle(database);
        if (!mysql)
            return {};
        return [socket = mysql_get_socket(mysql)] { ::shutdown(socket, SHUT_RDWR); };
    }

    QChar identifierQuote() const override { return u'`'; }

    // The current database's base tables (system-versioned ones included) and views.
    QString tableListStatement() const override {
        return u"select table_name from information_schema.tables where table_schema = database()"
               u" and table_type in ('BASE TABLE', 'SYSTEM VERSIONED', 'VIEW')"_s;
    }

    bool listsTable(const QSqlDatabase &database, const QString &name) const override {
        // Compared as bytes: the catalogue's own comparison ignores trailing blanks.
        return yieldsRow(database,
                         u"select 1 from information_schema.tables where table_schema = database()"
                         u" and binary table_name = binary ?"_s,
                         {name});
    }

    QList<CatalogueColumn> readCatalogue(const QSqlDatabase &database,
                                         const QStringList &parts) const override {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        const bool qualified = parts.size() > 1;
        QVariantList values;
        if (qualified)
            values.append(parts.at(parts.size() - 2));
        values.append(parts.last());
        const bool read = execBound(query,
                                    u"select column_name, extra, data_type, character_set_name,"
                                    u" character_maximum_length, numeric_precision, datetime_precision,"
                                    u" column_key, numeric_scale"
                                    u" from information_schema.columns where table_schema = "_s +
                                        (qualified ? u"?"_s : u"database()"_s) +
                                        u" and table_name = ? order by ordinal_position"_s,
                                    values);
        return read ? mySqlCatalogue(query) : QList<CatalogueColumn>();
    }

    // Column names are not case-sensitive on MySQL.
    Qt::CaseSensitivity columnNameCase() const override { return Qt::CaseInsensitive; }

    FieldInfo describeField(const QSqlField &field) const override {
        FieldInfo info;
        info.name = field.name();
        info.driverType = field.typeID();
        info.length = field.length();
        info.precision = field.precision();
        info.isReadOnly = field.isReadOnly();
        info.isAutoIncrement = field.isAutoValue();
        describeMySql(info, field.metaType());
        return info;
    }

    // The driver decodes column names as UTF-8, as the connection sends them.
    std::optional<QStringList> columnLabels(const QSqlDatabase &, const QString &) const override {
        return std::nullopt;
    }

    QString describeOnlySuffix() const override { return u" limit 0"_s; }

    // mysql_use_result hands each row over as the server sent it, with no
    // second copy of the result and no conversion per value.
    std::unique_ptr<RowStorage> readTableRows(const QSqlDatabase &database, const QString &statement,
                                              const QList<FieldInfo> &fields,
                                              const QList<QMetaType> &driverTypes,
                                              const ReadProgress &progress) const override {
        MYSQL *const mysql = nativeHandle(database);
        if (!mysql || driverTypes.size() != fields.size() ||
            !std::all_of(driverTypes.cbegin(), driverTypes.cend(), readsAsTheDriverDoes))
            return nullptr;
        const auto fail = [mysql] {
            throw CorvaneError(decodedServerText(QString::fromUtf8(mysql_error(mysql))));
        };
        const QByteArray text = statement.toUtf8();
        if (mysql_real_query(mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0)
            fail();
        const std::unique_ptr<MYSQL_RES, ResultFree> result(mysql_use_result(mysql));
        if (!result)
            fail();
        const int columns = static_cast<int>(fields.size());
        if (static_cast<int>(mysql_num_fields(result.get())) != columns)
            throw CorvaneError(u"行を読み込めませんでした"_s);

        auto rows = wireRows(result.get(), fields, driverTypes, progress, [mysql] { stopRead(mysql); });
        // The end of the rows, or a read that broke off (a lost connection).
        if (mysql_errno(mysql) != 0)
            fail();
        return rows;
    }

    // The driver holds a statement's whole result in the client library, as
    // the server sent it: a date keeps its text, where the driver would turn
    // 0000-00-00 into an invalid date and cut microseconds to milliseconds.
    std::unique_ptr<RowStorage> readResultRows(const QSqlQuery &query, QList<FieldInfo> &fields,
                                               const QList<QMetaType> &driverTypes,
                                               const ReadProgress &progress) const override {
        MYSQL_RES *const result = storedResult(query);
        if (!result || driverTypes.size() != fields.size() ||
            static_cast<qsizetype>(mysql_num_fields(result)) != fields.size())
            return nullptr;
        QList<FieldInfo> read = fields;
        QList<QMetaType> types = driverTypes;
        if (!readFormsOfResult(read, types))
            return nullptr;
        mysql_data_seek(result, 0);
        auto rows = wireRows(result, read, types, progress, {});
        fields = std::move(read);
        return rows;
    }

    // The rows come as the server sends them, each kept once: the driver
    // would first hold the whole result in the client library. Read as
    // readResultRows() reads a result the driver holds.
    std::optional<StatementResult> runStatement(const QSqlDatabase &database, const QString &statement,
                                                const ReadProgress &progress) const override {
        MYSQL *const mysql = nativeHandle(database);
        if (!mysql)
            return std::nullopt;
        StatementResult outcome;
        const QByteArray text = statement.toUtf8();
        if (mysql_real_query(mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0) {
            outcome.error = driverError(mysql, "Unable to execute query");
            return outcome;
        }
        std::unique_ptr<MYSQL_RES, ResultFree> result(mysql_use_result(mysql));
        if (!result) {
            if (mysql_field_count(mysql) > 0)
                outcome.error = driverError(mysql, "Unable to store result");
            else
                dropOtherResults(mysql);
            return outcome;
        }

        const auto columns = static_cast<qsizetype>(mysql_num_fields(result.get()));
        const MYSQL_FIELD *const described = mysql_fetch_fields(result.get());
        QList<FieldInfo> fields;
        QList<QMetaType> driverTypes;
        fields.reserve(columns);
        driverTypes.reserve(columns);
        for (qsizetype column = 0; column < columns; ++column) {
            const QSqlField field = driverField(described[column]);
            fields.append(describeField(field));
            driverTypes.append(field.metaType());
        }
        // The driver's types are all read by wireRows().
        [[maybe_unused]] const bool readable = readFormsOfResult(fields, driverTypes);
        Q_ASSERT(readable);

        auto rows = wireRows(result.get(), fields, driverTypes, progress, [mysql] { stopRead(mysql); });
        // The end of the rows, or a read that broke off (an error the server
        // sent with the rows, a lost connection).
        if (mysql_errno(mysql) != 0) {
            outcome.error = driverError(mysql, "Unable to store result");
            return outcome;
        }
        result.reset();
        dropOtherResults(mysql);
        outcome.fields = std::move(fields);
        outcome.rows = std::move(rows);
        return outcome;
    }

    QString readAsText(const QString &quotedColumn) const override {
        return u"cast("_s + quotedColumn + u" as char) as "_s + quotedColumn;
    }

    // A date or a date and time comes over the text protocol as the very text
    // the cast gives, which readTableRows() keeps as it comes.
    QString readAsTextNatively(const QString &quotedColumn) const override { return quotedColumn; }

    QString readAsBytes(const QString &quotedColumn) const override {
        return u"cast("_s + quotedColumn + u" as binary) as "_s + quotedColumn;
    }

    QString readAsUnsigned(const QString &quotedColumn) const override {
        return u"cast("_s + quotedColumn + u" as unsigned) as "_s + quotedColumn;
    }

    // A sum with a double has no fixed places, so its text is the shortest
    // that reads back as the same double (CAST AS DOUBLE is newer).
    QString readAsDouble(const QString &quotedColumn) const override {
        return u"("_s + quotedColumn + u" + 0e0) as "_s + quotedColumn;
    }

    QString comparedAsText(const QString &quotedColumn) const override {
        return u"cast("_s + quotedColumn + u" as char)"_s;
    }

    // As bytes of one character set both sides: a binary string has no
    // collation and no padding.
    QString exactTextComparison(const FieldInfo &, const QString &quotedColumn,
                                const QString &marker) const override {
        return u"binary convert("_s + quotedColumn + u" using utf8mb4) = binary convert("_s + marker +
               u" using utf8mb4)"_s;
    }

    QString valueMarker(const FieldInfo &) const override { return u"?"_s; }

    QString returningClause(const QStringList &quotedColumns) const override {
        return quotedColumns.isEmpty() ? QString() : u" returning "_s + quotedColumns.join(u", "_s);
    }

    // MariaDB from 10.5; MySQL has no INSERT ... RETURNING.
    bool returnsInsertedRows(const QSqlDatabase &database) const override {
        MYSQL *const mysql = nativeHandle(database);
        if (!mysql)
            return false;
        const char *info = mysql_get_server_info(mysql);
        return info && std::strstr(info, "MariaDB") && mysql_get_server_version(mysql) >= 100500;
    }

    QString insertDefaultsStatement(const QString &quotedTable) const override {
        return u"insert into "_s + quotedTable + u" () values ()"_s;
    }

    static constexpr QLatin1StringView UnknownSystemVariable{"1193"};

    // InnoDB always rolls back the whole transaction for a deadlock; other
    // such cases show when the savepoint cannot be rolled back to.
    bool rolledBackTransaction(const QSqlError &error) const override {
        constexpr QLatin1StringView Deadlock{"1213"};
        return error.nativeErrorCode() == Deadlock;
    }

    bool isLockConflict(const QSqlError &error) const override {
        constexpr QLatin1StringView LockWaitTimeout{"1205"};
        return error.nativeErrorCode() == LockWaitTimeout;
    }

    // InnoDB reads the newest committed row once the lock is free, so the
    // where-all rule simply finds no row.
    bool isConcurrentChange(const QSqlError &) const override { return false; }

    std::unique_ptr<StatementRunner> statementRunner(const QSqlDatabase &database,
                                                     const QString &text) const override {
        return MySqlStatementRunner::prepare(nativeHandle(database), text);
    }

    // A lock wait timeout under innodb_rollback_on_timeout ends the
    // transaction too, and the session goes on without one.
    // MySQL has no @@in_transaction: there, a live session is all that can be told.
    bool transactionLivesOn(const QSqlDatabase &database) const override {
        QSqlQuery query(database);
        if (!query.exec(u"select @@in_transaction"_s))
            return query.lastError().nativeErrorCode() == UnknownSystemVariable && isSessionAlive(database);
        return query.next() && query.value(0).toInt() == 1;
    }
};

} // namespace

const ServerDialect &mySqlDialect() {
    static const MySqlDialect dialect;
    return dialect;
}

} // namespace corvane
