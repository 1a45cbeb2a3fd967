#include "FieldInfo.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QStringDecoder>
#include <QTime>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// MariaDB Connector/C type codes (enum_field_types).
namespace mysql {
constexpr int Decimal = 0, Tiny = 1, Short = 2, Long = 3, Float = 4, Double = 5, Timestamp = 7, LongLong = 8,
              Int24 = 9, Date = 10, Time = 11, DateTime = 12, Year = 13, NewDate = 14, VarChar = 15, Bit = 16,
              Json = 245, NewDecimal = 246, Enum = 247, Set = 248, TinyBlob = 249, MediumBlob = 250,
              LongBlob = 251, Blob = 252, VarString = 253, String = 254, Geometry = 255;
} // namespace mysql

// Firebird client type codes (SQL_*), without the "nullable" bit.
namespace firebird {
constexpr int Varying = 448, Text = 452, Double = 480, Float = 482, Long = 496, Short = 500, Timestamp = 510,
              Blob = 520, DFloat = 530, Array = 540, TypeTime = 560, TypeDate = 570, Int64 = 580,
              Boolean = 32764;
} // namespace firebird

bool isUnsignedType(QMetaType type) {
    switch (type.id()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isIntegerType(QMetaType type) {
    switch (type.id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return true;
    default:
        return isUnsignedType(type);
    }
}

void setKind(FieldInfo &info, FieldKind kind, QMetaType type) {
    info.kind = kind;
    info.type = type;
    info.isBlob = kind == FieldKind::Memo || kind == FieldKind::Blob;
    info.inWhere = !info.isBlob;
}

QMetaType integerType(QMetaType reported) {
    return isUnsignedType(reported) ? QMetaType::fromType<qulonglong>() : QMetaType::fromType<qlonglong>();
}

// Drivers other than ours: what the value type says.
void describeByMetaType(FieldInfo &info, QMetaType type) {
    if (isIntegerType(type))
        setKind(info, FieldKind::Integer, integerType(type));
    else if (type.id() == QMetaType::Double || type.id() == QMetaType::Float)
        setKind(info, FieldKind::Float, QMetaType::fromType<double>());
    else if (type.id() == QMetaType::Bool)
        setKind(info, FieldKind::Boolean, type);
    else if (type.id() == QMetaType::QString)
        setKind(info, FieldKind::Text, type);
    else if (type.id() == QMetaType::QByteArray)
        setKind(info, FieldKind::Blob, type);
    else if (type.id() == QMetaType::QDate)
        setKind(info, FieldKind::Date, type);
    else if (type.id() == QMetaType::QTime)
        setKind(info, FieldKind::Time, type);
    else if (type.id() == QMetaType::QDateTime)
        setKind(info, FieldKind::DateTime, type);
    else
        setKind(info, FieldKind::Other, type);
}

void describeMySql(FieldInfo &info, QMetaType type) {
    const auto text = QMetaType::fromType<QString>();
    const auto bytes = QMetaType::fromType<QByteArray>();
    const bool binary = type.id() == QMetaType::QByteArray;
    switch (info.driverType) {
    case mysql::Tiny:
    case mysql::Short:
    case mysql::Long:
    case mysql::LongLong:
    case mysql::Int24:
    case mysql::Year:
        setKind(info, FieldKind::Integer, integerType(type));
        break;
    case mysql::Decimal:
    case mysql::NewDecimal:
        setKind(info, FieldKind::Decimal, text);
        break;
    case mysql::Float:
        setKind(info, FieldKind::Float, text);
        info.compareAsText = true;
        break;
    case mysql::Double:
        setKind(info, FieldKind::Float, text);
        break;
    case mysql::Timestamp:
    case mysql::DateTime:
        setKind(info, FieldKind::DateTime, QMetaType::fromType<QDateTime>());
        break;
    case mysql::Date:
    case mysql::NewDate:
        setKind(info, FieldKind::Date, QMetaType::fromType<QDate>());
        break;
    case mysql::Time: // may exceed a day, so the driver keeps it as text
        setKind(info, FieldKind::Time, text);
        break;
    case mysql::Bit: // arrives as raw bytes in a text; it cannot be matched back
        setKind(info, FieldKind::Other, type);
        info.inWhere = false;
        break;
    case mysql::Json:
    case mysql::TinyBlob:
    case mysql::MediumBlob:
    case mysql::LongBlob:
    case mysql::Blob:
        setKind(info, binary ? FieldKind::Blob : FieldKind::Memo, binary ? bytes : text);
        break;
    case mysql::Geometry:
        setKind(info, FieldKind::Blob, bytes);
        break;
    case mysql::VarChar:
    case mysql::VarString:
    case mysql::String:
    case mysql::Enum:
    case mysql::Set:
        setKind(info, binary ? FieldKind::Binary : FieldKind::Text, binary ? bytes : text);
        break;
    default:
        describeByMetaType(info, type);
        break;
    }
}

void describeFirebird(FieldInfo &info, QMetaType type) {
    switch (info.driverType & ~1) {
    case firebird::Varying:
    case firebird::Text:
        setKind(info, FieldKind::Text, QMetaType::fromType<QString>());
        break;
    case firebird::Short:
    case firebird::Long:
    case firebird::Int64:
        // A scaled integer (NUMERIC, DECIMAL) is reported as a double and read as text.
        if (type.id() == QMetaType::Double)
            setKind(info, FieldKind::Decimal, QMetaType::fromType<QString>());
        else
            setKind(info, FieldKind::Integer, QMetaType::fromType<qlonglong>());
        break;
    case firebird::Double:
    case firebird::Float:
    case firebird::DFloat:
        setKind(info, FieldKind::Float, QMetaType::fromType<double>());
        break;
    case firebird::Timestamp:
        setKind(info, FieldKind::DateTime, QMetaType::fromType<QDateTime>());
        break;
    case firebird::TypeDate:
        setKind(info, FieldKind::Date, QMetaType::fromType<QDate>());
        break;
    case firebird::TypeTime:
        setKind(info, FieldKind::Time, QMetaType::fromType<QTime>());
        break;
    case firebird::Blob:
        // Text BLOBs carry their character set where other BLOBs have none;
        // the catalogue tells for sure when the table is known.
        setKind(info, info.precision != 0 ? FieldKind::Memo : FieldKind::Blob,
                QMetaType::fromType<QByteArray>());
        break;
    case firebird::Array:
        setKind(info, FieldKind::Other, type);
        info.inWhere = false;
        break;
    case firebird::Boolean:
        setKind(info, FieldKind::Boolean, QMetaType::fromType<bool>());
        break;
    default:
        describeByMetaType(info, type);
        break;
    }
}

bool isNumberText(const QString &text) {
    bool ok = false;
    QLocale::c().toDouble(text, &ok);
    return ok;
}

std::optional<QVariant> toNumberText(const QVariant &value) {
    QString text;
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        text = QString::number(value.toDouble(), 'g', 17);
        break;
    default:
        text = value.toString().trimmed();
        break;
    }
    if (!isNumberText(text))
        return std::nullopt;
    return QVariant(text);
}

std::optional<QVariant> toInteger(const FieldInfo &field, const QVariant &value) {
    bool ok = false;
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (field.type.id() == QMetaType::ULongLong) {
            const qulonglong number = text.toULongLong(&ok);
            return ok ? std::optional<QVariant>(number) : std::nullopt;
        }
        const qlonglong number = text.toLongLong(&ok);
        return ok ? std::optional<QVariant>(number) : std::nullopt;
    }
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
        const double number = value.toDouble();
        if (number != static_cast<double>(static_cast<qlonglong>(number)))
            return std::nullopt;
    }
    QVariant converted = value;
    if (!converted.convert(field.type))
        return std::nullopt;
    return converted;
}

template <typename T> std::optional<QVariant> parsedOrNothing(const T &parsed) {
    return parsed.isValid() ? std::optional<QVariant>(QVariant::fromValue(parsed)) : std::nullopt;
}

std::optional<QVariant> toDateOrTime(const FieldInfo &field, const QVariant &value) {
    if (value.metaType() == field.type)
        return value;
    if (value.metaType().id() != QMetaType::QString) {
        QVariant converted = value;
        return converted.convert(field.type) ? std::optional<QVariant>(converted) : std::nullopt;
    }
    // ISO forms first, then the way the locale writes them.
    const QString text = value.toString().trimmed();
    const QLocale locale;
    switch (field.type.id()) {
    case QMetaType::QDate: {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return parsedOrNothing(date.isValid() ? date : locale.toDate(text, QLocale::ShortFormat));
    }
    case QMetaType::QTime: {
        QTime time = QTime::fromString(text, Qt::ISODateWithMs);
        if (!time.isValid())
            time = QTime::fromString(text, u"H:mm:ss"_s);
        return parsedOrNothing(time);
    }
    default: {
        QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dateTime.isValid())
            dateTime = QDateTime::fromString(text, u"yyyy-MM-dd H:mm:ss"_s);
        if (!dateTime.isValid())
            dateTime = locale.toDateTime(text, locale.dateFormat(QLocale::ShortFormat) + u" H:mm:ss"_s);
        return parsedOrNothing(dateTime);
    }
    }
}

QString hexText(const QByteArray &bytes) {
    constexpr qsizetype shown = 32;
    QString text = u"0x"_s + QString::fromLatin1(bytes.left(shown).toHex().toUpper());
    if (bytes.size() > shown)
        text += u'…';
    return text;
}

// QIBASE turns column names into text as Latin-1, though our connections
// talk UTF-8: a name such as 社員 arrives as its UTF-8 bytes, one character
// each. Such a name is decoded again; one that is not valid UTF-8 that way
// (a real Latin-1 name, or a driver that decodes properly) stays as it is.
QString repairedFirebirdName(const QString &name) {
    bool beyondAscii = false;
    for (const QChar c : name) {
        if (c.unicode() > 0xFF)
            return name;
        beyondAscii = beyondAscii || c.unicode() >= 0x80;
    }
    if (!beyondAscii)
        return name;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(name.toLatin1());
    return decoder.hasError() ? name : decoded;
}

} // namespace

FieldInfo describeField(const QSqlField &field, QSqlDriver::DbmsType dbms) {
    FieldInfo info;
    info.name = field.name();
    info.driverType = field.typeID();
    info.length = field.length();
    info.precision = field.precision();
    info.isReadOnly = field.isReadOnly();
    info.isAutoIncrement = field.isAutoValue();
    switch (dbms) {
    case QSqlDriver::MySqlServer:
        describeMySql(info, field.metaType());
        break;
    case QSqlDriver::Interbase:
        info.name = repairedFirebirdName(info.name);
        describeFirebird(info, field.metaType());
        break;
    default:
        describeByMetaType(info, field.metaType());
        break;
    }
    return info;
}

void applyCatalogue(FieldInfo &field, const ColumnCatalogue &catalogue) {
    field.isReadOnly = field.isReadOnly || catalogue.isReadOnly;
    field.isAutoIncrement = field.isAutoIncrement || catalogue.isAutoIncrement;
    if (field.isBlob && catalogue.isTextBlob)
        field.kind = *catalogue.isTextBlob ? FieldKind::Memo : FieldKind::Blob;
}

QVariant nullValueOf(const FieldInfo &field) {
    return field.type.isValid() ? QVariant(field.type) : QVariant();
}

bool sameValue(const QVariant &a, const QVariant &b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

std::optional<QVariant> toFieldValue(const FieldInfo &field, const QVariant &value) {
    if (value.isNull())
        return nullValueOf(field);
    switch (field.kind) {
    case FieldKind::Integer:
        return toInteger(field, value);
    case FieldKind::Decimal:
        return toNumberText(value);
    case FieldKind::Float:
        if (field.type.id() == QMetaType::QString)
            return toNumberText(value);
        break;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        if (field.type.id() != QMetaType::QString)
            return toDateOrTime(field, value);
        break;
    case FieldKind::Memo:
    case FieldKind::Blob:
    case FieldKind::Binary:
        // Text typed into a byte column is stored as UTF-8.
        if (field.type.id() == QMetaType::QByteArray && value.metaType().id() == QMetaType::QString)
            return QVariant(value.toString().toUtf8());
        break;
    default:
        break;
    }
    if (!field.type.isValid() || value.metaType() == field.type)
        return value;
    if (field.type.id() == QMetaType::QString && value.metaType().id() == QMetaType::Double)
        return QVariant(QString::number(value.toDouble(), 'g', 17));
    QVariant converted = value;
    if (!converted.convert(field.type))
        return std::nullopt;
    return converted;
}

QString valueText(const FieldInfo &field, const QVariant &value, const QLocale &locale) {
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        if (field.kind == FieldKind::Decimal || field.kind == FieldKind::Float) {
            QString localised = text;
            return localised.replace(u'.', locale.decimalPoint());
        }
        return text;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return field.kind == FieldKind::Memo ? QString::fromUtf8(bytes) : hexText(bytes);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return locale.toString(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::QDate:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        return time.toString(time.msec() != 0 ? u"H:mm:ss.zzz"_s : u"H:mm:ss"_s);
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        const QTime time = dateTime.time();
        return locale.toString(dateTime.date(), QLocale::ShortFormat) + u' ' +
               time.toString(time.msec() != 0 ? u"H:mm:ss.zzz"_s : u"H:mm:ss"_s);
    }
    default:
        return value.toString();
    }
}

} // namespace corvane
