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
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTime>
#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <ibase.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// Digits of the second that TIME and TIMESTAMP keep.
constexpr int SecondFractionDigits = 4;

// Room for any exact number's text, sign and point included.
const QString TextType = u"varchar(64)"_s;

// --- Types ---

// By the client library's type code (SQL_*), less the "nullable" bit.
void describeFirebird(FieldInfo &info, QMetaType type) {
    switch (info.driverType & ~1) {
    case SQL_VARYING:
        info.setKind(FieldKind::Text, QMetaType::fromType<QString>());
        break;
    case SQL_TEXT:
        // Padded to its length in bytes, four per character over UTF-8.
        info.setKind(FieldKind::Text, QMetaType::fromType<QString>());
        info.onRead = FieldInfo::OnRead::TrimPadding;
        break;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // A scaled integer (NUMERIC, DECIMAL) is reported as a double and
        // arrives as the double's text; a table's select reads it exactly.
        if (type.id() == QMetaType::Double) {
            info.setKind(FieldKind::Decimal, QMetaType::fromType<QString>());
            info.scale = info.precision;
            info.onRead = FieldInfo::OnRead::RoundToScale;
            info.bindAsText = true;
        } else {
            info.setKind(FieldKind::Integer, QMetaType::fromType<qlonglong>());
        }
        break;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        info.setKind(FieldKind::Float, QMetaType::fromType<double>());
        break;
    case SQL_TIMESTAMP:
        info.setKind(FieldKind::DateTime, QMetaType::fromType<QDateTime>());
        info.onRead = FieldInfo::OnRead::ZoneFree;
        info.matchWithinMillisecond = true;
        // Shown with the four digits of the second the server keeps, as a
        // table's select reads them.
        info.scale = SecondFractionDigits;
        break;
    case SQL_TYPE_DATE:
        info.setKind(FieldKind::Date, QMetaType::fromType<QDate>());
        break;
    case SQL_TYPE_TIME:
        info.setKind(FieldKind::Time, QMetaType::fromType<QTime>());
        info.matchWithinMillisecond = true;
        info.scale = SecondFractionDigits;
        break;
    case SQL_BLOB:
        // Text BLOBs carry their character set where other BLOBs have none;
        // the catalogue tells for sure when the table is known.
        info.setKind(info.precision != 0 ? FieldKind::Memo : FieldKind::Blob,
                     QMetaType::fromType<QByteArray>());
        break;
    case SQL_ARRAY:
        info.setKind(FieldKind::Other, type);
        info.inWhere = false;
        break;
    case SQL_BOOLEAN:
        info.setKind(FieldKind::Boolean, QMetaType::fromType<bool>());
        break;
    default:
        describeByMetaType(info, type);
        break;
    }
}

// QIBASE turns column names into text as Latin-1, though our connections
// talk UTF-8: a name such as 社員 arrives as its UTF-8 bytes, one character
// each, and a byte 0x85 on the way is taken for a blank and can be lost.
// This repairs what can be repaired; columnLabels() has the exact names.
QString repairedFirebirdName(const QString &name) {
    return decodedServerText(name);
}

// The output columns of a statement as the server describes them, through
// the client library on the driver's own attachment. A statement is
// prepared, never run, in a read-only transaction of its own.
std::optional<QStringList> describeOutputNames(isc_db_handle database, const QString &statement) {
    ISC_STATUS_ARRAY status{};
    isc_tr_handle transaction = 0;
    static const char readOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                    isc_tpb_rec_version};
    if (isc_start_transaction(status, &transaction, 1, &database, short(sizeof readOnly), readOnly) != 0)
        return std::nullopt;
    isc_stmt_handle handle = 0;
    std::vector<char> area(XSQLDA_LENGTH(1));
    auto *sqlda = reinterpret_cast<XSQLDA *>(area.data());
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = 1;
    std::optional<QStringList> names;
    const QByteArray text = statement.toUtf8();
    if (isc_dsql_allocate_statement(status, &database, &handle) == 0 &&
        isc_dsql_prepare(status, &transaction, &handle, 0, text.constData(), SQL_DIALECT_V6, sqlda) == 0) {
        if (sqlda->sqld > sqlda->sqln) {
            const short count = sqlda->sqld;
            area.assign(XSQLDA_LENGTH(count), 0);
            sqlda = reinterpret_cast<XSQLDA *>(area.data());
            sqlda->version = SQLDA_VERSION1;
            sqlda->sqln = count;
            if (isc_dsql_describe(status, &handle, SQLDA_VERSION1, sqlda) != 0)
                sqlda = nullptr;
        }
        if (sqlda) {
            QStringList list;
            for (int i = 0; i < sqlda->sqld; ++i) {
                const XSQLVAR &column = sqlda->sqlvar[i];
                const auto length =
                    std::clamp<qsizetype>(column.aliasname_length, 0, sizeof column.aliasname);
                list.append(QString::fromUtf8(column.aliasname, length));
            }
            names = list;
        }
    }
    if (handle)
        isc_dsql_free_statement(status, &handle, DSQL_drop);
    isc_rollback_transaction(status, &transaction);
    return names;
}

// --- The catalogue ---

// What the system tables tell of each column.
QList<CatalogueColumn> firebirdCatalogue(QSqlQuery &query) {
    // RDB$FIELD_TYPE codes.
    constexpr int SmallInt = 7, Integer = 8, BigInt = 16, Char = 14, VarChar = 37, BlobType = 261, Time = 13,
                  Timestamp = 35;
    constexpr int NoCharacterSet = 0, OctetsCharacterSet = 1;
    constexpr int IdentityByDefault = 1;
    QList<CatalogueColumn> columns;
    while (query.next()) {
        CatalogueColumn column;
        ColumnCatalogue &facts = column.facts;
        column.name = query.value(0).toString().trimmed();
        facts.isAutoIncrement = !query.value(1).isNull();
        // RDB$IDENTITY_TYPE 1 is BY DEFAULT (the only kind Firebird 3 has);
        // ALWAYS (0, later versions) refuses a typed value.
        facts.takesTypedValue = facts.isAutoIncrement && query.value(1).toInt() == IdentityByDefault;
        facts.isReadOnly = query.value(2).toInt() != 0;
        facts.isKey = query.value(8).toInt() != 0;
        const int type = query.value(3).toInt();
        const int scale = query.value(5).toInt();
        const bool noCharacterSet = query.value(7).toInt() == NoCharacterSet;
        if (type == BlobType) {
            facts.isTextBlob = query.value(4).toInt() == 1;
            facts.legacyText = *facts.isTextBlob && noCharacterSet;
        } else if ((type == SmallInt || type == Integer || type == BigInt) && scale < 0) {
            // QIBASE passes scaled integers through a double; their text is exact.
            facts.readAs = ReadAs::Text;
            facts.textKind = FieldKind::Decimal;
            facts.scale = -scale;
            facts.declaredPrecision = query.value(9).toInt();
        } else if (type == Time || type == Timestamp) {
            // QIBASE hands them over as Qt's time types, cut to the
            // millisecond; their text keeps the ten-thousandths.
            facts.readAs = ReadAs::Text;
            facts.textKind = type == Time ? FieldKind::Time : FieldKind::DateTime;
            facts.scale = SecondFractionDigits;
            facts.localeTimeText = true;
        } else if (type == Char || type == VarChar) {
            const int characterSet = query.value(7).toInt();
            facts.isText = characterSet != OctetsCharacterSet;
            if (!query.value(6).isNull())
                facts.maxLength = query.value(6).toInt();
            // QIBASE decodes these as UTF-8 and loses every byte that is not;
            // read as bytes, they are kept as the server holds them.
            if (characterSet == OctetsCharacterSet || characterSet == NoCharacterSet) {
                facts.readAs = ReadAs::Bytes;
                facts.legacyText = noCharacterSet;
                facts.textKind = characterSet == OctetsCharacterSet ? FieldKind::Binary : FieldKind::Text;
            }
        }
        columns.append(column);
    }
    return columns;
}

// The client library's handle of an open attachment; nothing for another driver.
std::optional<isc_db_handle> nativeHandle(const QSqlDatabase &database) {
    const QVariant handle = database.driver()->handle();
    // The driver hands out the attachment handle as the plain number it is.
    static_assert(sizeof(isc_db_handle) == sizeof(uint));
    if (handle.metaType().id() != QMetaType::UInt && qstrcmp(handle.typeName(), "isc_db_handle") != 0)
        return std::nullopt;
    return *static_cast<const isc_db_handle *>(handle.constData());
}

// --- Reading a table through the client library ---

// How readTableRows() keeps a column's cells. A whole number is kept as its
// text, which an export writes as it is; a floating number, a date or a
// boolean as the client library's bytes, which no reader takes for text. A
// column the Qt driver reads as the server's text of it (a scaled number, a
// time, a timestamp: see readAsTextNatively()) is read as it is and kept as
// that text, written here as the server writes it. Elsewhere (a statement's
// result) the driver's own forms of them are made from the client library's
// bytes: a scaled number through a double, a time cut to the millisecond.
enum class CellForm : quint8 {
    Integer,
    Float,
    Double,
    Date,
    Boolean,
    Text,
    PaddedText,
    ScaledText,
    TimeText,
    TimestampText,
    ScaledDouble,
    Time,
    Timestamp
};

struct NativeColumn {
    CellForm form = CellForm::Text;
    QMetaType driverType; // what the Qt driver makes of the column
    int scale = 0;        // of a scaled number, as the client library gives it
};

// The form of a column the Qt driver reads into `driverType`, when
// readTableRows() reads it exactly as the driver would; nothing otherwise.
// Only `field` is known before the statement runs: `column` is null then.
std::optional<NativeColumn> nativeColumn(const FieldInfo &field, QMetaType driverType,
                                         const XSQLVAR *column) {
    constexpr int NoCharacterSet = 0, OctetsCharacterSet = 1;
    const int type = (column ? column->sqltype : field.driverType) & ~1;
    const auto expect = [&](CellForm form, QMetaType::Type metaType) -> std::optional<NativeColumn> {
        if (driverType.id() != metaType)
            return std::nullopt;
        return NativeColumn{form, driverType};
    };
    // Bytes of no character set are read as bytes, the Qt driver would
    // take them for UTF-8.
    if (field.legacyText)
        return std::nullopt;
    // Read as the server's text by the driver's select, as it is by ours.
    if (column && driverType.id() == QMetaType::QString) {
        if ((type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && column->sqlscale < 0 &&
            field.kind == FieldKind::Decimal)
            return NativeColumn{CellForm::ScaledText, driverType, column->sqlscale};
        if (type == SQL_TYPE_TIME && field.kind == FieldKind::Time)
            return NativeColumn{CellForm::TimeText, driverType};
        if (type == SQL_TIMESTAMP && field.kind == FieldKind::DateTime)
            return NativeColumn{CellForm::TimestampText, driverType};
    }
    // Read by the driver in its own forms: a statement's result.
    if (column && field.precision == -column->sqlscale) {
        if ((type == SQL_SHORT || (type == SQL_LONG && column->sqllen == 4) || type == SQL_INT64) &&
            column->sqlscale < 0) {
            if (driverType.id() != QMetaType::Double)
                return std::nullopt;
            return NativeColumn{CellForm::ScaledDouble, driverType, column->sqlscale};
        }
        if (type == SQL_TYPE_TIME)
            return expect(CellForm::Time, QMetaType::QTime);
        if (type == SQL_TIMESTAMP)
            return expect(CellForm::Timestamp, QMetaType::QDateTime);
    }
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
        // A scaled integer goes through a double in the driver.
        if (field.precision != 0 ||
            (column && (column->sqlscale != 0 || (type == SQL_LONG && column->sqllen != 4))))
            return std::nullopt;
        return expect(CellForm::Integer, QMetaType::Int);
    case SQL_INT64:
        if (field.precision != 0 || (column && column->sqlscale != 0))
            return std::nullopt;
        return expect(CellForm::Integer, QMetaType::LongLong);
    case SQL_FLOAT:
        return expect(CellForm::Float, QMetaType::Double);
    case SQL_DOUBLE:
        return expect(CellForm::Double, QMetaType::Double);
    case SQL_TYPE_DATE:
        return expect(CellForm::Date, QMetaType::QDate);
    case SQL_BOOLEAN:
        return NativeColumn{CellForm::Boolean, driverType};
    case SQL_VARYING:
    case SQL_TEXT: {
        if (column && ((column->sqlsubtype & 0xFF) == NoCharacterSet ||
                       (column->sqlsubtype & 0xFF) == OctetsCharacterSet))
            return std::nullopt;
        // Blanks that pad a CHAR are kept only where the reading keeps them.
        const bool padded = type == SQL_TEXT && field.onRead == FieldInfo::OnRead::TrimPadding;
        return expect(padded ? CellForm::PaddedText : CellForm::Text, QMetaType::QString);
    }
    default:
        // Times and timestamps reach a table's select as their text; BLOBs,
        // arrays and the rest are left to the driver.
        return std::nullopt;
    }
}

// A kept cell as the Qt driver's value: what QIBASE makes of the column's
// buffer, a NULL as a null of the driver's type.
QVariant driverValue(const NativeColumn &column, QByteArrayView bytes) {
    if (bytes.data() == nullptr) {
        // Read with high precision, the driver turns the NULL of any type it
        // reports as a double into a null text.
        if (column.driverType.id() == QMetaType::Double)
            return QVariant(QMetaType::fromType<QString>());
        return QVariant(column.driverType);
    }
    switch (column.form) {
    case CellForm::Integer:
        if (column.driverType.id() == QMetaType::Int)
            return QVariant(bytes.toInt());
        return QVariant(bytes.toLongLong());
    case CellForm::Float: {
        float number = 0;
        std::memcpy(&number, bytes.data(), std::min(sizeof number, size_t(bytes.size())));
        return QVariant(double(number));
    }
    case CellForm::Double: {
        double number = 0;
        std::memcpy(&number, bytes.data(), std::min(sizeof number, size_t(bytes.size())));
        return QVariant(number);
    }
    case CellForm::Date: {
        ISC_DATE days = 0;
        std::memcpy(&days, bytes.data(), std::min(sizeof days, size_t(bytes.size())));
        // The client library counts days from 17 November 1858.
        static const QDate base(1858, 11, 17);
        return QVariant(base.addDays(days));
    }
    case CellForm::Boolean:
        return QVariant(!bytes.isEmpty() && bytes.front() != 0);
    case CellForm::ScaledDouble: {
        // As the driver makes it: the number times the scale's power of
        // ten, as a double, then that double's text.
        qint64 number = 0;
        std::memcpy(&number, bytes.data(), std::min(sizeof number, size_t(bytes.size())));
        QVariant value(double(number) * std::pow(10.0, column.scale));
        value.convert(QMetaType::fromType<QString>());
        return value;
    }
    case CellForm::Time: {
        ISC_TIME time = 0;
        std::memcpy(&time, bytes.data(), std::min(sizeof time, size_t(bytes.size())));
        return QVariant(QTime(0, 0).addMSecs(int(time / 10)));
    }
    case CellForm::Timestamp: {
        ISC_TIMESTAMP stamp{};
        std::memcpy(&stamp, bytes.data(), std::min(sizeof stamp, size_t(bytes.size())));
        static const QDate base(1858, 11, 17);
        return QVariant(QDateTime(base.addDays(stamp.timestamp_date),
                                  QTime(0, 0).addMSecs(int(stamp.timestamp_time / 10))));
    }
    case CellForm::Text:
    case CellForm::PaddedText:
    case CellForm::ScaledText:
    case CellForm::TimeText:
    case CellForm::TimestampText:
        return QVariant(QString::fromUtf8(bytes));
    }
    return QVariant();
}

// The longest text a scaled number or a timestamp is written as here.
constexpr size_t LongestCellText = 32;
using CellText = std::array<char, LongestCellText>;

// The server's text of a scaled integer (`scale` < 0): every digit the scale
// keeps, a zero in front of the point, a minus for a value below zero, as
// cast(... as varchar) writes it.
QByteArrayView scaledText(qint64 number, int scale, CellText &text) {
    const bool negative = number < 0;
    quint64 magnitude = negative ? 0 - quint64(number) : quint64(number);
    const int places = -scale;
    char digits[LongestCellText];
    int count = 0;
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 || count <= places);
    size_t length = 0;
    if (negative)
        text[length++] = '-';
    for (int i = count - 1; i >= 0; --i) {
        if (i == places - 1)
            text[length++] = '.';
        text[length++] = digits[i];
    }
    return QByteArrayView(text.data(), qsizetype(length));
}

// Writes `value` as `width` digits at `out`, with zeros in front.
char *zeroPadded(char *out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// "HH:MM:SS.ffff" of a time in the client library's ten-thousandths of a second.
char *writeClock(char *out, ISC_TIME time) {
    constexpr unsigned PerSecond = 10000;
    const unsigned seconds = time / PerSecond;
    out = zeroPadded(out, seconds / 3600, 2);
    *out++ = ':';
    out = zeroPadded(out, seconds / 60 % 60, 2);
    *out++ = ':';
    out = zeroPadded(out, seconds % 60, 2);
    *out++ = '.';
    return zeroPadded(out, time % PerSecond, SecondFractionDigits);
}

// "YYYY-MM-DD" of a day the client library counts from 17 November 1858,
// in the proleptic Gregorian calendar the server keeps.
char *writeDay(char *out, ISC_DATE day) {
    // Days from 1 March of year 0, where the leap day ends a year.
    constexpr qint64 FromMarchOfYearZero = 678881;
    const qint64 days = qint64(day) + FromMarchOfYearZero;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 ofEra = days - era * 146097;
    const qint64 yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
    const qint64 dayOfYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    const qint64 dayOfMonth = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const qint64 month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    out = zeroPadded(out, unsigned(year), 4);
    *out++ = '-';
    out = zeroPadded(out, unsigned(month), 2);
    *out++ = '-';
    return zeroPadded(out, unsigned(dayOfMonth), 2);
}

// The whole number in a column of SMALLINT, INTEGER or BIGINT.
qint64 integerAt(const XSQLVAR &column) {
    if (column.sqllen == 2) {
        qint16 value = 0;
        std::memcpy(&value, column.sqldata, sizeof value);
        return value;
    }
    if (column.sqllen == 4) {
        qint32 value = 0;
        std::memcpy(&value, column.sqldata, sizeof value);
        return value;
    }
    qint64 value = 0;
    std::memcpy(&value, column.sqldata, sizeof value);
    return value;
}

// An output descriptor with room for every column's value and NULL flag.
class OutputArea {
public:
    explicit OutputArea(short columns)
        : m_area(XSQLDA_LENGTH(columns)) {
        sqlda()->version = SQLDA_VERSION1;
        sqlda()->sqln = columns;
    }

    XSQLDA *sqlda() { return reinterpret_cast<XSQLDA *>(m_area.data()); }

    // Points each column at its room, once the statement has described them.
    void bind() {
        XSQLDA *const da = sqlda();
        std::vector<size_t> offsets;
        size_t size = 0;
        for (int i = 0; i < da->sqld; ++i) {
            const XSQLVAR &column = da->sqlvar[i];
            offsets.push_back(size);
            const size_t length =
                size_t(column.sqllen) + ((column.sqltype & ~1) == SQL_VARYING ? sizeof(short) : 0);
            size += (length + 7) & ~size_t(7);
        }
        m_values.assign(std::max<size_t>(size, 1) / sizeof(quint64) + 1, 0);
        m_nulls.assign(size_t(std::max<short>(da->sqld, 1)), 0);
        for (int i = 0; i < da->sqld; ++i) {
            da->sqlvar[i].sqldata = reinterpret_cast<char *>(m_values.data()) + offsets[size_t(i)];
            da->sqlvar[i].sqlind = &m_nulls[size_t(i)];
        }
    }

private:
    std::vector<char> m_area;
    std::vector<quint64> m_values; // 8-byte aligned
    std::vector<short> m_nulls;
};

// The error QIBASE reports when a fetch fails, so that the user reads the
// same text as from the driver.
QSqlError fetchError(const ISC_STATUS *status) {
    const ISC_LONG code = isc_sqlcode(status);
    QString text;
    char buffer[512];
    const ISC_STATUS *cursor = status;
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        if (!text.isEmpty())
            text += u" - "_s;
        text += QString::fromUtf8(buffer);
    }
    return QSqlError(QCoreApplication::translate("QIBaseResult", "Could not fetch next item"), text,
                     QSqlError::StatementError, code != -1 ? QString::number(code) : QString());
}

// The statement handle of a query of the Qt driver; nothing for another driver.
std::optional<isc_stmt_handle> statementHandle(const QSqlQuery &query) {
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    static_assert(sizeof(isc_stmt_handle) == sizeof(uint));
    if (handle.metaType().id() != QMetaType::UInt && qstrcmp(handle.typeName(), "isc_stmt_handle") != 0)
        return std::nullopt;
    return *static_cast<const isc_stmt_handle *>(handle.constData());
}

// The texts of a client library status vector, one line each.
QString statusText(const ISC_STATUS *status) {
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS *cursor = status;
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        lines.append(decodedServerText(QString::fromUtf8(buffer)));
    return lines.join(u'\n');
}

// Cancels what the attachment is doing, in the way `option` names, from
// another thread; nothing for another driver.
std::function<void()> canceller(const QSqlDatabase &database, ISC_USHORT option) {
    const std::optional<isc_db_handle> handle = nativeHandle(database);
    if (!handle)
        return {};
    return [attachment = *handle, option]() mutable {
        ISC_STATUS_ARRAY status{};
        fb_cancel_operation(status, &attachment, option);
    };
}

// A non-NULL cell of the row just fetched as readTableRows() keeps it: the
// client library's bytes, or its text written into `text`.
QByteArrayView keptCell(CellForm form, const XSQLVAR &column, CellText &text) {
    const char *data = column.sqldata;
    switch (form) {
    case CellForm::Integer: {
        const qint64 number = integerAt(column);
        const auto end = std::to_chars(text.data(), text.data() + text.size(), number).ptr;
        return QByteArrayView(text.data(), end - text.data());
    }
    case CellForm::ScaledText:
        return scaledText(integerAt(column), column.sqlscale, text);
    case CellForm::TimeText: {
        ISC_TIME time = 0;
        std::memcpy(&time, data, sizeof time);
        return QByteArrayView(text.data(), writeClock(text.data(), time) - text.data());
    }
    case CellForm::TimestampText: {
        ISC_TIMESTAMP stamp{};
        std::memcpy(&stamp, data, sizeof stamp);
        char *end = writeDay(text.data(), stamp.timestamp_date);
        *end++ = ' ';
        end = writeClock(end, stamp.timestamp_time);
        return QByteArrayView(text.data(), end - text.data());
    }
    case CellForm::Float:
    case CellForm::Double:
    case CellForm::Date:
    case CellForm::Boolean:
    case CellForm::Time:
    case CellForm::Timestamp:
        return QByteArrayView(data, column.sqllen);
    case CellForm::ScaledDouble: {
        const qint64 number = integerAt(column);
        std::memcpy(text.data(), &number, sizeof number);
        return QByteArrayView(text.data(), sizeof number);
    }
    case CellForm::Text: {
        if ((column.sqltype & ~1) != SQL_VARYING)
            return QByteArrayView(data, column.sqllen);
        short length = 0;
        std::memcpy(&length, data, sizeof length);
        return QByteArrayView(data + sizeof length, length);
    }
    case CellForm::PaddedText: {
        qsizetype length = column.sqllen;
        while (length > 0 && data[length - 1] == ' ')
            --length;
        return QByteArrayView(data, length);
    }
    }
    return {};
}

// Whether a statement the Qt driver has run is a select, whose rows are
// fetched one by one; an EXECUTE PROCEDURE or a RETURNING hands its one row
// over at once, and the driver holds it.
bool fetchesRows(isc_stmt_handle handle) {
    ISC_STATUS_ARRAY status{};
    static const char items[] = {isc_info_sql_stmt_type};
    char answer[16]{};
    if (isc_dsql_sql_info(status, &handle, short(sizeof items), items, short(sizeof answer), answer) != 0 ||
        answer[0] != isc_info_sql_stmt_type)
        return false;
    const short length = static_cast<short>(isc_vax_integer(answer + 1, 2));
    if (length <= 0 || length > 4)
        return false;
    const ISC_LONG type = isc_vax_integer(answer + 3, length);
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

// Fetches every row of a statement the Qt driver has run (not stepped yet)
// straight from the client library, as readTableRows() keeps them; nothing
// when a column is of a form it does not read, before any row is fetched.
std::unique_ptr<RowStorage> fetchedRows(isc_stmt_handle handle, const QList<FieldInfo> &fields,
                                        const QList<QMetaType> &driverTypes, const ReadProgress &progress) {
    const auto count = static_cast<int>(fields.size());
    if (count == 0 || count > SHRT_MAX || driverTypes.size() != fields.size())
        return nullptr;
    OutputArea area(static_cast<short>(count));
    ISC_STATUS_ARRAY status{};
    if (isc_dsql_describe(status, &handle, SQLDA_VERSION1, area.sqlda()) != 0 || area.sqlda()->sqld != count)
        return nullptr;
    std::vector<NativeColumn> columns;
    for (int i = 0; i < count; ++i) {
        const auto column = nativeColumn(fields.at(i), driverTypes.at(i), &area.sqlda()->sqlvar[i]);
        if (!column)
            return nullptr;
        columns.push_back(*column);
    }
    area.bind();

    auto rows = std::make_unique<CompactRowStorage>(count);
    for (int i = 0; i < count; ++i) {
        rows->setWireDecoder(i, [field = fields.at(i), column = columns[size_t(i)]](QByteArrayView bytes) {
            return readValue(field, driverValue(column, bytes));
        });
    }
    std::vector<QByteArrayView> cells(static_cast<size_t>(count));
    std::vector<CellText> texts(static_cast<size_t>(count));
    const XSQLDA *const da = area.sqlda();
    qint64 read = 0;
    for (;;) {
        const ISC_STATUS fetched = isc_dsql_fetch(status, &handle, SQLDA_VERSION1, area.sqlda());
        if (fetched == 100)
            break;
        if (fetched != 0)
            throw CorvaneError(serverErrorText(fetchError(status), u"行を読み込めませんでした"_s));
        // The query's end frees the statement and ends its transaction.
        if (++read % ReadProgressStep == 0 && progress && !progress(read))
            throw OperationCancelled();
        for (int i = 0; i < count; ++i) {
            const XSQLVAR &column = da->sqlvar[i];
            const bool null = (column.sqltype & 1) && *column.sqlind;
            cells[size_t(i)] =
                null ? QByteArrayView() : keptCell(columns[size_t(i)].form, column, texts[size_t(i)]);
        }
        rows->appendWireRow(cells);
    }
    return rows;
}

void appendDpb(QByteArray &dpb, char item, const QByteArray &value) {
    dpb.append(item);
    dpb.append(static_cast<char>(std::min<qsizetype>(value.size(), 255)));
    dpb.append(value.left(255));
}

class FirebirdDialect final : public ServerDialect {
public:
    QLatin1StringView qtDriverName() const override { return QLatin1StringView("QIBASE"); }

    void configure(QSqlDatabase &database, const DriverSettings &settings) const override {
        // "host:database" (or "host/port:database") goes to the client library
        // whole; the host name stays empty so the driver adds nothing in front.
        database.setDatabaseName(settings.param(u"Database"_s));
        database.setUserName(settings.param(u"User_Name"_s));
        database.setPassword(settings.param(u"Password"_s));
        database.setConnectOptions(u"ISC_DPB_LC_CTYPE=UTF8"_s);
    }

    // QIBASE has no connect timeout, and the client library would wait for a
    // server that accepts and never answers for good: an attachment of our
    // own, bounded by the timeout, goes first.
    std::optional<QString> tryServer(const DriverSettings &settings) const override {
        QByteArray dpb(1, char(isc_dpb_version1));
        const qint32 seconds = serverTimeouts().connect;
        dpb.append(char(isc_dpb_connect_timeout));
        dpb.append(char(sizeof seconds));
        dpb.append(reinterpret_cast<const char *>(&seconds), sizeof seconds);
        appendDpb(dpb, char(isc_dpb_user_name), settings.param(u"User_Name"_s).toUtf8());
        appendDpb(dpb, char(isc_dpb_password), settings.param(u"Password"_s).toUtf8());
        appendDpb(dpb, char(isc_dpb_lc_ctype), "UTF8");
        const QByteArray target = settings.param(u"Database"_s).toUtf8();
        ISC_STATUS_ARRAY status{};
        isc_db_handle handle = 0;
        if (isc_attach_database(status, 0, target.constData(), &handle, short(dpb.size()), dpb.constData()) !=
            0)
            return statusText(status);
        isc_detach_database(status, &handle);
        return std::nullopt;
    }

    std::optional<QString> prepareSession(QSqlDatabase &) const override { return std::nullopt; }

    bool cutsSessions() const override { return true; }

    // fb_cancel_abort closes the client's side of the attachment at once; it
    // is made to be called from another thread while a call waits.
    std::function<void()> sessionCutter(const QSqlDatabase &database) const override {
        return canceller(database, fb_cancel_abort);
    }

    // QIBASE starts its transactions with the default parameters, which wait
    // for a locked row without end, and offers no way to add a lock
    // timeout: the wait is ended from outside. fb_cancel_raise fails only
    // the running statement; the attachment and its transaction go on.
    std::function<void()> statementStopper(const QSqlDatabase &database) const override {
        return canceller(database, fb_cancel_raise);
    }

    // A server may stop reading an attachment it has ended (seen after a
    // delete from mon$attachments) without closing its socket, and the
    // client library would wait on that for good: the question is cut off
    // after the connect timeout, and the session then counts as gone.
    bool isSessionAlive(const QSqlDatabase &database) const override {
        auto handle = nativeHandle(database);
        if (!handle)
            return false;
        ISC_STATUS_ARRAY status{};
        static const char items[] = {isc_info_ods_version, isc_info_end};
        char answer[32]{};
        WaitWatch watch(std::chrono::seconds(serverTimeouts().connect), sessionCutter(database));
        watch.start();
        const bool answered = isc_database_info(status, &*handle, short(sizeof items), items,
                                                short(sizeof answer), answer) == 0;
        watch.stop();
        return answered && !watch.expired();
    }

    std::optional<qlonglong> sessionNumber(const QSqlDatabase &database) const override {
        auto handle = nativeHandle(database);
        if (!handle)
            return std::nullopt;
        ISC_STATUS_ARRAY status{};
        static const char items[] = {isc_info_attachment_id, isc_info_end};
        char answer[32]{};
        if (isc_database_info(status, &*handle, short(sizeof items), items, short(sizeof answer), answer) !=
                0 ||
            answer[0] != isc_info_attachment_id)
            return std::nullopt;
        const short length = static_cast<short>(isc_vax_integer(answer + 1, 2));
        if (length <= 0 || length > 8)
            return std::nullopt;
        return static_cast<qlonglong>(
            isc_portable_integer(reinterpret_cast<const ISC_UCHAR *>(answer + 3), length));
    }

    QString sessionCountStatement() const override {
        return u"select count(*) from mon$attachments where mon$attachment_id = ?"_s;
    }

    QChar identifierQuote() const override { return u'"'; }

    // Every relation that is not the system's. The names are CHAR and padded,
    // so the padding goes (only at the end: spaces inside or in front of a
    // quoted name belong to it).
    QString tableListStatement() const override {
        return u"select trim(trailing from rdb$relation_name) from rdb$relations"
               u" where coalesce(rdb$system_flag, 0) = 0"_s;
    }

    bool listsTable(const QSqlDatabase &database, const QString &name) const override {
        // The stored names are padded CHAR: only padding at the end goes.
        return yieldsRow(database,
                         u"select 1 from rdb$relations where trim(trailing from rdb$relation_name) = ?"_s,
                         {name});
    }

    QList<CatalogueColumn> readCatalogue(const QSqlDatabase &database,
                                         const QStringList &parts) const override {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        const bool read = execBound(query,
                                    u"select rf.rdb$field_name, rf.rdb$identity_type,"
                                    u" case when f.rdb$computed_blr is null then 0 else 1 end,"
                                    u" f.rdb$field_type, f.rdb$field_sub_type, f.rdb$field_scale,"
                                    u" f.rdb$character_length, f.rdb$character_set_id,"
                                    u" case when exists (select 1 from rdb$relation_constraints c"
                                    u" join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name"
                                    u" where c.rdb$relation_name = rf.rdb$relation_name"
                                    u" and c.rdb$constraint_type = 'PRIMARY KEY'"
                                    u" and s.rdb$field_name = rf.rdb$field_name) then 1 else 0 end,"
                                    u" f.rdb$field_precision"
                                    u" from rdb$relation_fields rf"
                                    u" join rdb$fields f on f.rdb$field_name = rf.rdb$field_source"
                                    u" where rf.rdb$relation_name = ? order by rf.rdb$field_position"_s,
                                    {parts.last()});
        return read ? firebirdCatalogue(query) : QList<CatalogueColumn>();
    }

    Qt::CaseSensitivity columnNameCase() const override { return Qt::CaseSensitive; }

    FieldInfo describeField(const QSqlField &field) const override {
        FieldInfo info;
        info.name = repairedFirebirdName(field.name());
        info.driverType = field.typeID();
        info.length = field.length();
        info.precision = field.precision();
        info.isReadOnly = field.isReadOnly();
        info.isAutoIncrement = field.isAutoValue();
        describeFirebird(info, field.metaType());
        return info;
    }

    std::optional<QStringList> columnLabels(const QSqlDatabase &database,
                                            const QString &statement) const override {
        const auto handle = nativeHandle(database);
        return handle ? describeOutputNames(*handle, statement) : std::nullopt;
    }

    // " rows 0" describes the select's columns without reading a row.
    QString describeOnlySuffix() const override { return u" rows 0"_s; }

    // QIBASE runs the select on the session's attachment and in its
    // transaction, as for any query; the rows are then fetched from its
    // statement into buffers of our own, with no QVariant and no QString
    // made per value until one is read.
    std::unique_ptr<RowStorage> readTableRows(const QSqlDatabase &database, const QString &statement,
                                              const QList<FieldInfo> &fields,
                                              const QList<QMetaType> &driverTypes,
                                              const ReadProgress &progress) const override {
        const auto count = static_cast<int>(fields.size());
        if (count == 0 || count > SHRT_MAX || driverTypes.size() != fields.size() || !nativeHandle(database))
            return nullptr;
        for (int i = 0; i < count; ++i) {
            if (!nativeColumn(fields.at(i), driverTypes.at(i), nullptr))
                return nullptr;
        }
        QSqlQuery query(database);
        query.setForwardOnly(true);
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!query.exec(statement))
            throw CorvaneError(serverErrorText(query.lastError(), u"データセットを開けませんでした"_s));
        std::optional<isc_stmt_handle> handle = statementHandle(query);
        if (!handle)
            return nullptr;
        return fetchedRows(*handle, fields, driverTypes, progress);
    }

    // The driver has run the statement and holds its cursor: its rows are
    // fetched from there as a table's are, with the driver's own values.
    std::unique_ptr<RowStorage> readResultRows(const QSqlQuery &query, QList<FieldInfo> &fields,
                                               const QList<QMetaType> &driverTypes,
                                               const ReadProgress &progress) const override {
        if (!clientLibraryTableReads())
            return nullptr;
        const std::optional<isc_stmt_handle> handle = statementHandle(query);
        if (!handle || !fetchesRows(*handle))
            return nullptr;
        return fetchedRows(*handle, fields, driverTypes, progress);
    }

    QString readAsText(const QString &quotedColumn) const override {
        return u"cast("_s + quotedColumn + u" as "_s + TextType + u") as "_s + quotedColumn;
    }

    // readTableRows() writes the text of a scaled number, a time and a
    // timestamp itself, as the cast would: the server need not.
    QString readAsTextNatively(const QString &quotedColumn) const override { return quotedColumn; }

    QString readAsBytes(const QString &quotedColumn) const override {
        return u"cast("_s + quotedColumn + u" as blob sub_type binary) as "_s + quotedColumn;
    }

    // Firebird has no unsigned numbers; nothing asks for this.
    QString readAsUnsigned(const QString &quotedColumn) const override { return quotedColumn; }

    // The driver hands over Firebird's floating numbers whole already.
    QString readAsDouble(const QString &quotedColumn) const override { return quotedColumn; }

    // The drivers give Firebird's text forms back exactly; the column itself is compared.
    QString comparedAsText(const QString &quotedColumn) const override { return quotedColumn; }

    // As the bytes of their UTF-8 forms, which octets compare with no
    // collation and no padding; a CHAR less the blanks that pad it, as it is
    // read. Bytes of no character set compare exactly already, but for
    // trailing blanks; a text BLOB would not fit a VARCHAR.
    QString exactTextComparison(const FieldInfo &field, const QString &quotedColumn,
                                const QString &marker) const override {
        constexpr int BytesPerCharacter = 4;
        constexpr int LongestVarChar = 32765;
        if (field.kind != FieldKind::Text || field.bindAsBytes || field.legacyText || field.maxLength <= 0 ||
            field.maxLength > LongestVarChar / BytesPerCharacter)
            return {};
        const QString text = u" as varchar(%1) character set utf8)"_s.arg(field.maxLength);
        const QString octets =
            u" as varchar(%1) character set octets)"_s.arg(field.maxLength * BytesPerCharacter);
        const QString column = field.onRead == FieldInfo::OnRead::TrimPadding
                                   ? u"trim(trailing from "_s + quotedColumn + u')'
                                   : quotedColumn;
        return u"cast(cast("_s + column + text + octets + u" = cast(cast("_s + marker + text + octets;
    }

    // QIBASE would pass a scaled NUMERIC through a double and lose digits, and
    // a time through Qt's time types, so such a value goes as text for the
    // server to convert. It would encode bytes as text, so they go as a BLOB,
    // which it writes as it is, made OCTETS text for the server to copy into
    // a column of any character set unchanged.
    QString valueMarker(const FieldInfo &field) const override {
        if (field.bindAsBytes) {
            constexpr int LongestVarChar = 32765;
            const int length = field.maxLength > 0 ? field.maxLength : LongestVarChar;
            return u"cast(cast(? as blob sub_type binary) as varchar(%1) character set octets)"_s.arg(length);
        }
        return field.bindAsText ? u"cast(? as "_s + TextType + u')' : u"?"_s;
    }

    QString returningClause(const QStringList &quotedColumns) const override {
        return quotedColumns.isEmpty() ? QString() : u" returning "_s + quotedColumns.join(u", "_s);
    }

    bool returnsInsertedRows(const QSqlDatabase &) const override { return true; }

    QString insertDefaultsStatement(const QString &quotedTable) const override {
        return u"insert into "_s + quotedTable + u" default values"_s;
    }

    // Firebird keeps the transaction after a failed statement; a broken one
    // shows when the savepoint cannot be rolled back to.
    bool rolledBackTransaction(const QSqlError &) const override { return false; }

    // The driver gives only the SQL code, shared by several causes; the
    // client library's texts are the same in every installation.
    bool isLockConflict(const QSqlError &error) const override {
        const QString text = error.databaseText();
        return text.contains(u"lock conflict on no wait transaction"_s, Qt::CaseInsensitive) ||
               text.contains(u"lock time-out on wait transaction"_s, Qt::CaseInsensitive);
    }

    bool isConcurrentChange(const QSqlError &error) const override {
        return error.databaseText().contains(u"update conflicts with concurrent update"_s,
                                             Qt::CaseInsensitive);
    }

    // Only a lost attachment takes the transaction with it.
    bool transactionLivesOn(const QSqlDatabase &database) const override { return isSessionAlive(database); }
};

} // namespace

const ServerDialect &firebirdDialect() {
    static const FirebirdDialect dialect;
    return dialect;
}

} // namespace corvane
