#include "FieldInfo.h"

#include "IdentifierQuoting.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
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
        info.scale = info.precision;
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
        // QDateTime rounds microseconds to milliseconds: such a value never
        // finds its row. A table's select reads them as text instead.
        info.inWhere = info.precision <= 3;
        break;
    case mysql::Date:
    case mysql::NewDate:
        setKind(info, FieldKind::Date, QMetaType::fromType<QDate>());
        break;
    case mysql::Time: // may exceed a day, so the driver keeps it as text
        setKind(info, FieldKind::Time, text);
        break;
    case mysql::Bit:
        // Arrives as raw bytes decoded as text, so it can be neither shown
        // nor written back; a table's select reads it as a number instead.
        setKind(info, FieldKind::Other, type);
        info.inWhere = false;
        info.isReadOnly = true;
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
        setKind(info, FieldKind::Text, QMetaType::fromType<QString>());
        break;
    case firebird::Text:
        // Padded to its length in bytes, four per character over UTF-8.
        setKind(info, FieldKind::Text, QMetaType::fromType<QString>());
        info.onRead = FieldInfo::OnRead::TrimPadding;
        break;
    case firebird::Short:
    case firebird::Long:
    case firebird::Int64:
        // A scaled integer (NUMERIC, DECIMAL) is reported as a double and
        // arrives as the double's text; a table's select reads it exactly.
        if (type.id() == QMetaType::Double) {
            setKind(info, FieldKind::Decimal, QMetaType::fromType<QString>());
            info.scale = info.precision;
            info.onRead = FieldInfo::OnRead::RoundToScale;
            info.bindAsText = true;
        } else {
            setKind(info, FieldKind::Integer, QMetaType::fromType<qlonglong>());
        }
        break;
    case firebird::Double:
    case firebird::Float:
    case firebird::DFloat:
        setKind(info, FieldKind::Float, QMetaType::fromType<double>());
        break;
    case firebird::Timestamp:
        setKind(info, FieldKind::DateTime, QMetaType::fromType<QDateTime>());
        info.matchWithinMillisecond = true;
        break;
    case firebird::TypeDate:
        setKind(info, FieldKind::Date, QMetaType::fromType<QDate>());
        break;
    case firebird::TypeTime:
        setKind(info, FieldKind::Time, QMetaType::fromType<QTime>());
        info.matchWithinMillisecond = true;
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

// A plain decimal text written with exactly `scale` digits after the point,
// rounded half away from zero; a scale below zero leaves it as it is.
QString withScale(const QString &text, int scale) {
    static const QRegularExpression plain(u"^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"_s);
    if (scale < 0)
        return text;
    const QRegularExpressionMatch match = plain.match(text);
    if (!match.hasMatch()) // an exponent: the double is as exact as the text was
        return QString::number(QLocale::c().toDouble(text), 'f', scale);
    const bool negative = match.captured(1) == u"-"_s;
    QString whole = match.captured(2);
    QString fraction = match.captured(3);
    const bool roundUp = fraction.size() > scale && fraction.at(scale) >= u'5';
    fraction = fraction.left(scale).leftJustified(scale, u'0');
    QString digits = whole + fraction;
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits.at(i) == u'9'; --i)
            digits[i] = u'0';
        if (i >= 0)
            digits[i] = QChar(digits.at(i).unicode() + 1);
        else
            digits.prepend(u'1');
    }
    whole = digits.left(digits.size() - scale);
    fraction = digits.right(scale);
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = u"0"_s;
    const bool zero = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == u'0'; });
    return (negative && !zero ? u"-"_s : QString()) + whole + (scale > 0 ? u"."_s + fraction : QString());
}

std::optional<QVariant> toDecimal(const FieldInfo &field, const QVariant &value) {
    const auto text = toNumberText(value);
    if (!text)
        return std::nullopt;
    return QVariant(withScale(text->toString(), field.scale));
}

// Only the words a person means by them: QVariant would make any text true.
std::optional<QVariant> toBoolean(const QVariant &value) {
    if (value.metaType().id() == QMetaType::Bool)
        return value;
    const QString text = value.toString().trimmed();
    if (text.compare(u"true"_s, Qt::CaseInsensitive) == 0 || text == u"1"_s)
        return QVariant(true);
    if (text.compare(u"false"_s, Qt::CaseInsensitive) == 0 || text == u"0"_s)
        return QVariant(false);
    return std::nullopt;
}

// Characters as a server counts them: a surrogate pair is one.
qsizetype characterCount(const QString &text) {
    return text.size() -
           std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLowSurrogate(); });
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

// A date and time held as text, the way the server writes it back
// ("yyyy-MM-dd HH:mm:ss" and `scale` digits of the second), so the text
// still finds the row once it is written. More digits than the column keeps
// are refused, since the server would drop or round them.
std::optional<QVariant> toDateTimeText(const FieldInfo &field, const QVariant &value) {
    static const QRegularExpression iso(
        u"^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})(?:[ T]([0-9]{1,2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]*))?)?)?$"_s);
    const int digits = std::max(field.scale, 0);
    QDateTime dateTime;
    QString fraction;
    const QRegularExpressionMatch match = iso.match(value.toString().trimmed());
    if (value.metaType().id() == QMetaType::QString && match.hasMatch()) {
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
        dateTime = QDateTime(date, time);
        fraction = match.captured(7);
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
    } else {
        FieldInfo asDateTime = field;
        asDateTime.type = QMetaType::fromType<QDateTime>();
        const auto parsed = toDateOrTime(asDateTime, value);
        if (!parsed)
            return std::nullopt;
        dateTime = parsed->toDateTime();
        fraction = dateTime.time().toString(u"zzz"_s);
    }
    while (fraction.size() > digits && fraction.endsWith(u'0'))
        fraction.chop(1);
    if (fraction.size() > digits)
        return std::nullopt;
    QString text = dateTime.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    if (digits > 0)
        text += u'.' + fraction.leftJustified(digits, u'0');
    return QVariant(text);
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
    if (catalogue.maxLength >= 0)
        field.maxLength = catalogue.maxLength;
    if (catalogue.scale >= 0)
        field.scale = catalogue.scale;
    switch (catalogue.readAs) {
    case ReadAs::Value:
        break;
    case ReadAs::Text:
        setKind(field, catalogue.textKind, QMetaType::fromType<QString>());
        field.onRead = FieldInfo::OnRead::Keep;
        field.matchWithinMillisecond = false;
        // The server's own text of the value: a decimal is bound as text for
        // the server to convert, a time is matched by that text.
        field.bindAsText = catalogue.textKind == FieldKind::Decimal;
        field.compareAsText = catalogue.textKind != FieldKind::Decimal;
        return;
    case ReadAs::Unsigned:
        setKind(field, FieldKind::Integer, QMetaType::fromType<qulonglong>());
        field.onRead = FieldInfo::OnRead::Keep;
        return;
    }
    if (field.isBlob || !catalogue.isText)
        return;
    if (*catalogue.isText && field.kind == FieldKind::Binary) {
        setKind(field, FieldKind::Text, QMetaType::fromType<QString>());
        field.onRead = FieldInfo::OnRead::DecodeUtf8;
    } else if (!*catalogue.isText && field.onRead == FieldInfo::OnRead::TrimPadding) {
        field.onRead = FieldInfo::OnRead::Keep; // bytes keep every byte
    }
}

void applyCatalogue(QList<FieldInfo> &fields, const QList<CatalogueColumn> &columns,
                    QSqlDriver::DbmsType dbms) {
    const Qt::CaseSensitivity sensitivity =
        dbms == QSqlDriver::MySqlServer ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const CatalogueColumn &column : columns) {
        for (FieldInfo &field : fields) {
            if (field.name.compare(column.name, sensitivity) == 0)
                applyCatalogue(field, column.facts);
        }
    }
}

QVariant readValue(const FieldInfo &field, const QVariant &value) {
    switch (field.onRead) {
    case FieldInfo::OnRead::Keep:
        return value;
    case FieldInfo::OnRead::DecodeUtf8:
        if (value.metaType().id() != QMetaType::QByteArray)
            return value;
        return value.isNull() ? nullValueOf(field) : QVariant(QString::fromUtf8(value.toByteArray()));
    case FieldInfo::OnRead::TrimPadding: {
        if (value.isNull() || value.metaType().id() != QMetaType::QString)
            return value;
        QString text = value.toString();
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == u' ')
            --end;
        text.truncate(end);
        return text;
    }
    case FieldInfo::OnRead::RoundToScale: {
        if (value.isNull() || field.scale < 0)
            return value;
        bool ok = false;
        const double number = value.metaType().id() == QMetaType::QString
                                  ? QLocale::c().toDouble(value.toString(), &ok)
                                  : value.toDouble(&ok);
        return ok ? QVariant(QString::number(number, 'f', field.scale)) : value;
    }
    }
    return value;
}

namespace {

// MariaDB: what information_schema tells of each column.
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
        facts.isTextBlob = dataType.endsWith(u"text"_s) || dataType == u"json"_s;
        if (dataType == u"char"_s || dataType == u"varchar"_s || dataType == u"binary"_s ||
            dataType == u"varbinary"_s || dataType == u"enum"_s || dataType == u"set"_s) {
            facts.isText = hasCharacterSet;
            facts.maxLength = query.value(4).toInt();
        } else if (dataType == u"bit"_s) {
            facts.readAs = ReadAs::Unsigned;
            facts.maxLength = query.value(5).toInt();
        } else if ((dataType == u"datetime"_s || dataType == u"timestamp"_s) && fractionDigits > 3) {
            facts.readAs = ReadAs::Text;
            facts.textKind = FieldKind::DateTime;
            facts.scale = fractionDigits;
        }
        columns.append(column);
    }
    return columns;
}

// Firebird: what the system tables tell of each column.
QList<CatalogueColumn> firebirdCatalogue(QSqlQuery &query) {
    // RDB$FIELD_TYPE codes.
    constexpr int SmallInt = 7, Integer = 8, BigInt = 16, Char = 14, VarChar = 37, BlobType = 261;
    constexpr int OctetsCharacterSet = 1;
    QList<CatalogueColumn> columns;
    while (query.next()) {
        CatalogueColumn column;
        ColumnCatalogue &facts = column.facts;
        column.name = query.value(0).toString().trimmed();
        facts.isAutoIncrement = !query.value(1).isNull();
        facts.isReadOnly = query.value(2).toInt() != 0;
        const int type = query.value(3).toInt();
        const int scale = query.value(5).toInt();
        if (type == BlobType) {
            facts.isTextBlob = query.value(4).toInt() == 1;
        } else if ((type == SmallInt || type == Integer || type == BigInt) && scale < 0) {
            // QIBASE passes scaled integers through a double; their text is exact.
            facts.readAs = ReadAs::Text;
            facts.textKind = FieldKind::Decimal;
            facts.scale = -scale;
        } else if (type == Char || type == VarChar) {
            facts.isText = query.value(7).toInt() != OctetsCharacterSet;
            if (!query.value(6).isNull())
                facts.maxLength = query.value(6).toInt();
        }
        columns.append(column);
    }
    return columns;
}

} // namespace

QList<CatalogueColumn> readCatalogue(const QSqlDatabase &database, const QString &tableName) {
    const QStringList parts = splitTableName(tableName);
    QSqlQuery query(database);
    query.setForwardOnly(true);
    switch (database.driver()->dbmsType()) {
    case QSqlDriver::MySqlServer: {
        const bool qualified = parts.size() > 1;
        if (!query.prepare(u"select column_name, extra, data_type, character_set_name,"
                           u" character_maximum_length, numeric_precision, datetime_precision"
                           u" from information_schema.columns where table_schema = "_s +
                           (qualified ? u"?"_s : u"database()"_s) +
                           u" and table_name = ? order by ordinal_position"_s))
            return {};
        if (qualified)
            query.addBindValue(parts.at(parts.size() - 2));
        query.addBindValue(parts.last());
        return query.exec() ? mySqlCatalogue(query) : QList<CatalogueColumn>();
    }
    case QSqlDriver::Interbase:
        if (!query.prepare(u"select rf.rdb$field_name, rf.rdb$identity_type,"
                           u" case when f.rdb$computed_blr is null then 0 else 1 end,"
                           u" f.rdb$field_type, f.rdb$field_sub_type, f.rdb$field_scale,"
                           u" f.rdb$character_length, f.rdb$character_set_id"
                           u" from rdb$relation_fields rf"
                           u" join rdb$fields f on f.rdb$field_name = rf.rdb$field_source"
                           u" where rf.rdb$relation_name = ? order by rf.rdb$field_position"_s))
            return {};
        query.addBindValue(parts.last());
        return query.exec() ? firebirdCatalogue(query) : QList<CatalogueColumn>();
    default:
        return {};
    }
}

QVariant nullValueOf(const FieldInfo &field) {
    return field.type.isValid() ? QVariant(field.type) : QVariant();
}

bool sameValue(const QVariant &a, const QVariant &b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

namespace {

std::optional<QVariant> convertedValue(const FieldInfo &field, const QVariant &value) {
    switch (field.kind) {
    case FieldKind::Integer:
        return toInteger(field, value);
    case FieldKind::Decimal:
        return toDecimal(field, value);
    case FieldKind::Float:
        if (field.type.id() == QMetaType::QString)
            return toNumberText(value);
        break;
    case FieldKind::Boolean:
        if (field.type.id() == QMetaType::Bool)
            return toBoolean(value);
        break;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        if (field.type.id() != QMetaType::QString)
            return toDateOrTime(field, value);
        if (field.kind == FieldKind::DateTime)
            return toDateTimeText(field, value);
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

bool fitsDeclaredLength(const FieldInfo &field, const QVariant &value) {
    if (field.maxLength < 0)
        return true;
    switch (field.kind) {
    case FieldKind::Text:
        return value.metaType().id() != QMetaType::QString ||
               characterCount(value.toString()) <= field.maxLength;
    case FieldKind::Binary:
        return value.metaType().id() != QMetaType::QByteArray ||
               value.toByteArray().size() <= field.maxLength;
    case FieldKind::Integer: // bits of a MySQL BIT
        return field.type.id() != QMetaType::ULongLong || field.maxLength >= 64 ||
               value.toULongLong() < (Q_UINT64_C(1) << field.maxLength);
    default:
        return true;
    }
}

} // namespace

std::optional<QVariant> toFieldValue(const FieldInfo &field, const QVariant &value) {
    if (value.isNull())
        return nullValueOf(field);
    std::optional<QVariant> converted = convertedValue(field, value);
    if (converted && !fitsDeclaredLength(field, *converted))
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
