/*
 * Checks, without a server, how a column is described and how its values travel. A QSqlField as a
 * driver would report it becomes a FieldInfo through the server's dialect, and catalogue facts
 * then refine that description. The description steers the rest: readValue() turns what the driver
 * delivers into the value held, toFieldValue() turns an edit into a held value or refuses it, and
 * valueText() gives the text shown. Rows come from the slots ending in _data and reach the slot of
 * the same name by QFETCH, so column names and types must agree on both sides.
 */
#include "Catalogue.h"
#include "FieldInfo.h"
#include "ServerDialect.h"
#include "ValueConversion.h"

#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QTest>
#include <QTime>
#include <ibase.h>
#include <mysql.h>

using namespace Qt::StringLiterals;
using corvane::ColumnCatalogue;
using corvane::FieldInfo;
using corvane::FieldKind;
using corvane::ReadAs;
using corvane::ServerKind;

// Test columns of these types are stored and fetched through Qt's meta-type system. The macro
// specialises a template of Qt's own, so it has to stand at global scope, outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(FieldKind)
Q_DECLARE_METATYPE(FieldInfo)
Q_DECLARE_METATYPE(ColumnCatalogue)

namespace {

// The bit Firebird's client sets on the type code of a column that may be NULL.
constexpr int Nullable = 1;

// Builds a field as a driver would report it. What precision carries depends on the type: 2
// becomes the scale of a MySQL decimal, 3 the digits of a second in datetime(3), and for a
// Firebird BLOB a value other than 0 marks text.
QSqlField sqlField(QMetaType type, int typeId, int precision = 0, bool autoValue = false) {
    QSqlField field(u"c"_s, type);
    field.setSqlType(typeId);
    field.setPrecision(precision);
    field.setAutoValue(autoValue);
    return field;
}

// Builds a description by hand, so that conversions are tested apart from the dialects. A scale or
// length of -1 means not known and sets no limit. Everything else keeps FieldInfo's defaults; a
// test that needs a flag or an onRead step sets it on the result.
FieldInfo fieldOf(FieldKind kind, QMetaType type, int scale = -1, int maxLength = -1) {
    FieldInfo field;
    field.name = u"c"_s;
    field.kind = kind;
    field.type = type;
    field.scale = scale;
    field.maxLength = maxLength;
    return field;
}

// What sets a field apart from a plain one of its kind, in a fixed order.
QString traitsOf(const FieldInfo &info) {
    // The rows compare this text as a whole, so the order of the checks below is part of each
    // expected string: "scale 4, within ms" matches, "within ms, scale 4" would not. A new trait
    // needs a place here and in the rows that have it.
    QStringList traits;
    // Zero is a known scale and is written out, as in "scale 0, as text" for a date; only a
    // negative number, meaning not known, is left out. The same holds for the precision and the
    // length below.
    if (info.scale >= 0)
        traits.append(u"scale %1"_s.arg(info.scale));
    if (info.declaredPrecision >= 0)
        traits.append(u"precision %1"_s.arg(info.declaredPrecision));
    if (info.maxLength >= 0)
        traits.append(u"length %1"_s.arg(info.maxLength));
    if (info.isBlob)
        traits.append(u"blob"_s);
    // Written in the negative, because taking part in the where clause is the ordinary case: a row
    // that expects an empty text also expects inWhere to be set.
    if (!info.inWhere)
        traits.append(u"no where"_s);
    if (info.isReadOnly)
        traits.append(u"read-only"_s);
    if (info.compareAsText)
        traits.append(u"as text"_s);
    if (info.bindAsText)
        traits.append(u"bind text"_s);
    if (info.bindAsBytes)
        traits.append(u"bind bytes"_s);
    if (info.matchWithinMillisecond)
        traits.append(u"within ms"_s);
    if (info.localeTimeText)
        traits.append(u"locale time"_s);
    // There is no default branch, so a compiler that checks switches over enumerations can point
    // out a step that is missing here. Such a step would add nothing to the text, and the rows
    // could not tell it from Keep.
    switch (info.onRead) {
    case FieldInfo::OnRead::Keep:
        break;
    case FieldInfo::OnRead::DecodeUtf8:
        traits.append(u"utf8"_s);
        break;
    case FieldInfo::OnRead::TrimPadding:
        traits.append(u"trim"_s);
        break;
    case FieldInfo::OnRead::RoundToScale:
        traits.append(u"round"_s);
        break;
    case FieldInfo::OnRead::TextOrBytes:
        traits.append(u"text or bytes"_s);
        break;
    case FieldInfo::OnRead::ZoneFree:
        traits.append(u"zone free"_s);
        break;
    case FieldInfo::OnRead::ToDouble:
        traits.append(u"to double"_s);
        break;
    }
    return traits.join(u", "_s);
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it is called first to fill the table, and the slot without the ending then runs once for each
// row. A slot with no such partner runs once.
class TestFieldInfo final : public QObject {
    Q_OBJECT

private slots:
    void describesDriverTypes_data();
    void describesDriverTypes();
    void catalogueRefines();
    void catalogueReadsExactly_data();
    void catalogueReadsExactly();
    void readValues_data();
    void readValues();
    void firebirdNamesDecodedAsUtf8_data();
    void firebirdNamesDecodedAsUtf8();
    void nullIsNotEmptyText();
    void convertsEdits_data();
    void convertsEdits();
    void editsFitTheColumn_data();
    void editsFitTheColumn();
    void decimalExponentsAreExact_data();
    void decimalExponentsAreExact();
    void decimalDigitsWithinTheColumn_data();
    void decimalDigitsWithinTheColumn();
    void valueTexts_data();
    void valueTexts();
    void localeTimeTexts_data();
    void localeTimeTexts();
};

// Each row gives what the driver reports (type, type code, precision) and what describeField()
// must make of it: the kind, the type the value is held in and the traits. No catalogue facts are
// involved yet.
void TestFieldInfo::describesDriverTypes_data() {
    QTest::addColumn<ServerKind>("dbms");
    QTest::addColumn<QMetaType>("reported");
    QTest::addColumn<int>("typeId");
    QTest::addColumn<int>("precision");
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QMetaType>("held");
    QTest::addColumn<QString>("traits"); // see traitsOf()

    const auto my = ServerKind::MySQL;
    const auto fb = ServerKind::FireBird;
    const auto text = QMetaType::fromType<QString>();
    const auto bytes = QMetaType::fromType<QByteArray>();
    const auto integer = QMetaType::fromType<qlonglong>();
    const auto real = QMetaType::fromType<double>();
    const auto dateTime = QMetaType::fromType<QDateTime>();
    // Type codes as the two client libraries report them. Only the rows that
    // record a choice: a plain lookup of a type code would restate the switch.
    // A one-digit integer is a number, not a truth value.
    QTest::newRow("MySQL tinyint(1)") << my << QMetaType::fromType<char>() << int(MYSQL_TYPE_TINY) << 0
                                      << FieldKind::Integer << integer << u""_s;
    // Unsigned numbers keep their sign in the widest unsigned type.
    QTest::newRow("MySQL bigint unsigned")
        << my << QMetaType::fromType<qulonglong>() << int(MYSQL_TYPE_LONGLONG) << 0 << FieldKind::Integer
        << QMetaType::fromType<qulonglong>() << u""_s;
    // Exact numbers are held as their text, with the scale the driver reports.
    QTest::newRow("MySQL decimal") << my << real << int(MYSQL_TYPE_NEWDECIMAL) << 2 << FieldKind::Decimal
                                   << text << u"scale 2"_s;
    // A FLOAT is found by its text, as the server shows it, not by a double.
    QTest::newRow("MySQL float") << my << real << int(MYSQL_TYPE_FLOAT) << 31 << FieldKind::Float << text
                                 << u"as text"_s;
    // The text type VARCHAR comes with the same type code, so the reported QByteArray decides for
    // Binary here. A text column with a _bin collation is reported in the same way;
    // catalogueReadsExactly() covers how the catalogue tells the two apart.
    QTest::newRow("MySQL varbinary") << my << bytes << int(MYSQL_TYPE_VAR_STRING) << 0 << FieldKind::Binary
                                     << bytes << u""_s;
    QTest::newRow("MySQL blob") << my << bytes << int(MYSQL_TYPE_BLOB) << 0 << FieldKind::Blob << bytes
                                << u"blob"_s;
    // Taken by its fields alone, in no time zone.
    QTest::newRow("MySQL datetime") << my << dateTime << int(MYSQL_TYPE_DATETIME) << 0 << FieldKind::DateTime
                                    << dateTime << u"zone free"_s;
    // The reported precision 3 becomes the scale, while the 0 of the row above leaves the scale
    // unknown. Three digits fit the milliseconds of QDateTime, so this column stays in the where
    // clause, unlike the six digits of the next row.
    QTest::newRow("MySQL datetime(3)") << my << dateTime << int(MYSQL_TYPE_DATETIME) << 3
                                       << FieldKind::DateTime << dateTime << u"scale 3, zone free"_s;
    // Microseconds that QDateTime would round: left out of the where-all rule.
    QTest::newRow("MySQL timestamp(6)")
        << my << dateTime << int(MYSQL_TYPE_TIMESTAMP) << 6 << FieldKind::DateTime << dateTime
        << u"scale 6, no where, zone free"_s;
    // May exceed a day, so it stays text.
    QTest::newRow("MySQL time") << my << text << int(MYSQL_TYPE_TIME) << 0 << FieldKind::Time << text
                                << u""_s;
    // Raw bytes decoded as text: neither found nor written back (a table reads it as a number).
    QTest::newRow("MySQL bit") << my << text << int(MYSQL_TYPE_BIT) << 0 << FieldKind::Other << text
                               << u"no where, read-only"_s;
    // The "nullable" bit does not change the type.
    QTest::newRow("Firebird nullable bigint")
        << fb << integer << (SQL_INT64 | Nullable) << 0 << FieldKind::Integer << integer << u""_s;
    // A scaled integer arrives through a double: its digits are cut to the scale and it is bound as text.
    QTest::newRow("Firebird numeric") << fb << real << (SQL_INT64 | Nullable) << 2 << FieldKind::Decimal
                                      << text << u"scale 2, bind text, round"_s;
    // CHAR arrives padded to its length in bytes.
    QTest::newRow("Firebird char") << fb << text << (SQL_TEXT | Nullable) << 0 << FieldKind::Text << text
                                   << u"trim"_s;
    // Text BLOBs carry a character set, other BLOBs none.
    QTest::newRow("Firebird text blob")
        << fb << bytes << (SQL_BLOB | Nullable) << 4 << FieldKind::Memo << bytes << u"blob"_s;
    // Differs from the row above only in the reported precision, 0 against 4, and that alone turns
    // Memo into Blob. Both are held as bytes and both count as BLOBs.
    QTest::newRow("Firebird binary blob")
        << fb << bytes << (SQL_BLOB | Nullable) << 0 << FieldKind::Blob << bytes << u"blob"_s;
    // The driver keeps only milliseconds of the ten-thousandths the server has.
    QTest::newRow("Firebird timestamp")
        << fb << dateTime << (SQL_TIMESTAMP | Nullable) << 0 << FieldKind::DateTime << dateTime
        << u"scale 4, within ms, zone free"_s;
    // The field reports precision 0, so the scale of 4 comes from the dialect and not from the
    // driver. A QTime has no time zone, which is why "zone free" is missing here while the
    // timestamp above has it.
    QTest::newRow("Firebird time") << fb << QMetaType::fromType<QTime>() << (SQL_TYPE_TIME | Nullable) << 0
                                   << FieldKind::Time << QMetaType::fromType<QTime>()
                                   << u"scale 4, within ms"_s;
}

// Describes one reported field and compares the result piece by piece, so that a failure names the
// part that differs before the joined traits are compared.
void TestFieldInfo::describesDriverTypes() {
    QFETCH(ServerKind, dbms);
    QFETCH(QMetaType, reported);
    QFETCH(int, typeId);
    QFETCH(int, precision);
    QFETCH(FieldKind, kind);
    QFETCH(QMetaType, held);
    QFETCH(QString, traits);

    const FieldInfo info = corvane::dialectFor(dbms).describeField(sqlField(reported, typeId, precision));
    QCOMPARE(info.name, u"c"_s);
    QCOMPARE(info.kind, kind);
    QCOMPARE(info.type, held);
    // The type code is kept as it was reported, nullable bit included: a row passing SQL_INT64 |
    // Nullable expects that same number back, although the kind is chosen without regard to the
    // bit.
    QCOMPARE(info.driverType, typeId);
    QCOMPARE(traitsOf(info), traits);
}

// Uses the free applyCatalogue(), which changes one field in place and matches no names. Matching
// by name belongs to the dialect's function of the same name and is tested in
// catalogueReadsExactly().
void TestFieldInfo::catalogueRefines() {
    // The last argument makes the driver report an automatic value. That is enough for the column
    // to count as auto-increment and to refuse being set, before any catalogue facts are applied.
    FieldInfo id = corvane::dialectFor(ServerKind::MySQL)
                       .describeField(sqlField(QMetaType::fromType<int>(), MYSQL_TYPE_LONG, 0, true));
    QVERIFY(id.isAutoIncrement);
    QVERIFY(!id.isSettable());

    // A Firebird text BLOB read with character set NONE looks binary until the catalogue tells.
    FieldInfo memo = corvane::dialectFor(ServerKind::FireBird)
                         .describeField(sqlField(QMetaType::fromType<QByteArray>(), SQL_BLOB | Nullable, 0));
    // Checked before the facts are applied, so that the change to Memo below can only come from
    // the catalogue. The field has to remain a BLOB through that change.
    QCOMPARE(memo.kind, FieldKind::Blob);
    ColumnCatalogue textBlob;
    textBlob.isTextBlob = true;
    corvane::applyCatalogue(memo, textBlob);
    QCOMPARE(memo.kind, FieldKind::Memo);
    QVERIFY(memo.isBlob);

    FieldInfo computed = corvane::dialectFor(ServerKind::FireBird)
                             .describeField(sqlField(QMetaType::fromType<qlonglong>(), SQL_INT64 | Nullable));
    ColumnCatalogue readOnly = textBlob; // isTextBlob means nothing for a number
    // Being read-only is a second reason for a column not to be settable, beside the automatic
    // value above. The kind must stay Integer although the copied facts still carry isTextBlob.
    readOnly.isReadOnly = true;
    corvane::applyCatalogue(computed, readOnly);
    QVERIFY(computed.isReadOnly);
    QCOMPARE(computed.kind, FieldKind::Integer);
    QVERIFY(!computed.isSettable());
}

// Each row pairs what the driver reports for the select with the facts of the catalogue, and
// expects the description after both. Comparing a row with its namesake in
// describesDriverTypes_data() shows what the facts change.
void TestFieldInfo::catalogueReadsExactly_data() {
    QTest::addColumn<ServerKind>("dbms");
    QTest::addColumn<QMetaType>("reported"); // as the select that the catalogue asked for reads it
    QTest::addColumn<int>("typeId");
    QTest::addColumn<ColumnCatalogue>("facts");
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QMetaType>("held");
    QTest::addColumn<QString>("traits");

    const auto my = ServerKind::MySQL;
    const auto fb = ServerKind::FireBird;
    const auto text = QMetaType::fromType<QString>();
    const auto bytes = QMetaType::fromType<QByteArray>();
    // The facts below are built by copying an earlier object and changing a few members, so an
    // edit to one reaches its copies: decimal passes into fineTime, that into firebirdStamp, and
    // that into firebirdTime.
    ColumnCatalogue decimal;
    decimal.readAs = ReadAs::Text;
    decimal.textKind = FieldKind::Decimal;
    decimal.scale = 4;
    decimal.declaredPrecision = 18;
    ColumnCatalogue fineTime = decimal;
    // The copy brought the precision 18 of the decimal along. Without this reset it would be
    // carried into the rows for date and time, whose traits expect no precision.
    fineTime.declaredPrecision = -1;
    fineTime.textKind = FieldKind::DateTime;
    fineTime.scale = 6;
    ColumnCatalogue firebirdStamp = fineTime;
    firebirdStamp.scale = 4;
    firebirdStamp.localeTimeText = true;
    ColumnCatalogue firebirdTime = firebirdStamp;
    firebirdTime.textKind = FieldKind::Time;
    ColumnCatalogue date;
    date.readAs = ReadAs::Text;
    date.textKind = FieldKind::Date;
    date.scale = 0;
    ColumnCatalogue octets;
    octets.readAs = ReadAs::Bytes;
    octets.textKind = FieldKind::Binary;
    octets.isText = false;
    octets.maxLength = 8;
    // The same bytes of at most 8 as octets, but declared as text. The row that uses it therefore
    // expects a Text column held as QString, with the reading step that decides between text and
    // bytes for each value.
    ColumnCatalogue noCharacterSet = octets;
    noCharacterSet.textKind = FieldKind::Text;
    noCharacterSet.isText = true;
    // The length counts bits here, not characters or bytes; editsFitTheColumn() shows what it
    // means for an edit.
    ColumnCatalogue bits;
    bits.readAs = ReadAs::Unsigned;
    bits.maxLength = 8;
    // These two differ only in isText, and the last four rows apply them to both servers to show
    // what that one fact decides: decoding as UTF-8 on MySQL, trimming the padding on Firebird.
    ColumnCatalogue textOf5;
    textOf5.isText = true;
    textOf5.maxLength = 5;
    ColumnCatalogue bytesOf5 = textOf5;
    bytesOf5.isText = false;

    ColumnCatalogue mySqlDecimal;
    mySqlDecimal.declaredPrecision = 10;
    QTest::newRow("MySQL decimal with its precision")
        << my << QMetaType::fromType<double>() << int(MYSQL_TYPE_NEWDECIMAL) << mySqlDecimal
        << FieldKind::Decimal << text << u"scale 0, precision 10"_s;
    // The server's text carries the exact digits, so the rounding step that "Firebird numeric"
    // needs for a value arriving through a double is gone. The type code is that of a text, so the
    // kind Decimal comes from the facts.
    QTest::newRow("Firebird numeric read as text")
        << fb << text << (SQL_VARYING | Nullable) << decimal << FieldKind::Decimal << text
        << u"scale 4, precision 18, bind text"_s;
    // As text the six digits survive, so the column may take part in the where clause again. The
    // same precision read as a QDateTime, in "MySQL timestamp(6)", is left out of it. The
    // zone-free step goes too, since a text has no time zone.
    QTest::newRow("MySQL datetime(6) read as text") << my << text << int(MYSQL_TYPE_VAR_STRING) << fineTime
                                                    << FieldKind::DateTime << text << u"scale 6, as text"_s;
    // Read as the server's text, bound as text: the driver would cut the
    // ten-thousandths of a second.
    QTest::newRow("Firebird timestamp read as text")
        << fb << text << (SQL_VARYING | Nullable) << firebirdStamp << FieldKind::DateTime << text
        << u"scale 4, as text, bind text, locale time"_s;
    QTest::newRow("Firebird time read as text")
        << fb << text << (SQL_VARYING | Nullable) << firebirdTime << FieldKind::Time << text
        << u"scale 4, as text, bind text, locale time"_s;
    // Read as the server's text: 0000-00-00 kept, no time zone involved.
    QTest::newRow("MySQL date read as text") << my << text << int(MYSQL_TYPE_VAR_STRING) << date
                                             << FieldKind::Date << text << u"scale 0, as text"_s;
    // Read as a BLOB's bytes, since QIBASE decodes such text lossily.
    QTest::newRow("Firebird octets read as bytes") << fb << bytes << (SQL_BLOB | Nullable) << octets
                                                   << FieldKind::Binary << bytes << u"length 8, bind bytes"_s;
    // The bytes are delivered as for octets, yet the column is held as text. The trait "text or
    // bytes" marks that a single value may still stay a QByteArray, as readValues_data() shows
    // with bytes that are not UTF-8.
    QTest::newRow("Firebird character set none read as bytes")
        << fb << bytes << (SQL_BLOB | Nullable) << noCharacterSet << FieldKind::Text << text
        << u"length 8, bind bytes, text or bytes"_s;
    // Read as a number, the column loses the "no where, read-only" of "MySQL bit" in
    // describesDriverTypes_data(): its value can be found and written back.
    QTest::newRow("MySQL bit read as a number")
        << my << QMetaType::fromType<qulonglong>() << int(MYSQL_TYPE_LONGLONG) << bits << FieldKind::Integer
        << QMetaType::fromType<qulonglong>() << u"length 8"_s;
    // The driver reports bytes although the column holds text. The catalogue's isText settles it:
    // the column becomes Text, and the bytes are decoded as UTF-8 when read.
    QTest::newRow("MySQL varchar with a _bin collation")
        << my << bytes << int(MYSQL_TYPE_VAR_STRING) << textOf5 << FieldKind::Text << text
        << u"length 5, utf8"_s;
    QTest::newRow("MySQL varbinary") << my << bytes << int(MYSQL_TYPE_VAR_STRING) << bytesOf5
                                     << FieldKind::Binary << bytes << u"length 5"_s;
    QTest::newRow("Firebird char") << fb << text << (SQL_TEXT | Nullable) << textOf5 << FieldKind::Text
                                   << text << u"length 5, trim"_s;
    // With isText false the trimming of the row above is taken back, because a trailing blank in
    // octets is data and not padding. The kind stays Text, as the driver reports it.
    QTest::newRow("Firebird char of octets keeps its blanks")
        << fb << text << (SQL_TEXT | Nullable) << bytesOf5 << FieldKind::Text << text << u"length 5"_s;
}

// Describes the field, applies the facts by name and compares the result. For Firebird it first
// proves that a name in other letters changes nothing.
void TestFieldInfo::catalogueReadsExactly() {
    QFETCH(ServerKind, dbms);
    QFETCH(QMetaType, reported);
    QFETCH(int, typeId);
    QFETCH(ColumnCatalogue, facts);
    QFETCH(FieldKind, kind);
    QFETCH(QMetaType, held);
    QFETCH(QString, traits);

    // The dialect takes the whole list of fields and finds each one's facts by its name, so the
    // field goes into a list and gets a name in mixed case for the matching below.
    QList<FieldInfo> fields{corvane::dialectFor(dbms).describeField(sqlField(reported, typeId))};
    fields[0].name = u"Col"_s;
    // Matched by name: without regard to case on MySQL only.
    corvane::dialectFor(dbms).applyCatalogue(fields, {{u"COL"_s, facts}});
    // On Firebird "COL" and "Col" are two columns, so the call above must have left the field as
    // it was. A freshly described field serves as the measure; traitsOf() leaves the name out, so
    // "c" against "Col" makes no difference. Only then are the facts applied under the exact name.
    // On MySQL the call above has already matched.
    if (dbms == ServerKind::FireBird) {
        QCOMPARE(traitsOf(fields.at(0)),
                 traitsOf(corvane::dialectFor(dbms).describeField(sqlField(reported, typeId))));
        corvane::dialectFor(dbms).applyCatalogue(fields, {{u"Col"_s, facts}});
    }
    QCOMPARE(fields.at(0).kind, kind);
    QCOMPARE(fields.at(0).type, held);
    QCOMPARE(traitsOf(fields.at(0)), traits);
}

// Pairs a value as the driver delivers it with the value held after the field's onRead step. Each
// field is built by hand with the one step its rows are about.
void TestFieldInfo::readValues_data() {
    QTest::addColumn<FieldInfo>("field");
    QTest::addColumn<QVariant>("delivered");
    QTest::addColumn<QVariant>("held");

    const auto text = QMetaType::fromType<QString>();
    FieldInfo utf8 = fieldOf(FieldKind::Text, text);
    utf8.onRead = FieldInfo::OnRead::DecodeUtf8;
    FieldInfo padded = fieldOf(FieldKind::Text, text);
    padded.onRead = FieldInfo::OnRead::TrimPadding;
    FieldInfo scaled = fieldOf(FieldKind::Decimal, text, 2);
    scaled.onRead = FieldInfo::OnRead::RoundToScale;

    QTest::newRow("UTF-8 bytes as text") << utf8 << QVariant(u"社員"_s.toUtf8()) << QVariant(u"社員"_s);
    // A QVariant built from a type alone is null but typed. The NULL must survive decoding and
    // also change its type from bytes to text, so that the column holds one type throughout.
    QTest::newRow("NULL bytes as NULL text")
        << utf8 << QVariant(QMetaType::fromType<QByteArray>()) << QVariant(text);
    QTest::newRow("padding goes, leading and full-width blanks stay")
        << padded << QVariant(u" a\u3000 b   "_s) << QVariant(u" a\u3000 b"_s);
    // Trimming leaves an empty text here and not NULL; the next row is the counterpart, where NULL
    // must not turn into empty text.
    QTest::newRow("all blanks") << padded << QVariant(u"     "_s) << QVariant(u""_s);
    QTest::newRow("NULL stays NULL") << padded << QVariant(text) << QVariant(text);
    QTest::newRow("a double's digits cut to the scale")
        << scaled << QVariant(u"1.1500000000000001"_s) << QVariant(u"1.15"_s);
    QTest::newRow("scale filled") << scaled << QVariant(u"-0.5"_s) << QVariant(u"-0.50"_s);
    FieldInfo noCharacterSet = fieldOf(FieldKind::Text, text);
    noCharacterSet.onRead = FieldInfo::OnRead::TextOrBytes;
    QTest::newRow("UTF-8 bytes of no character set as text")
        << noCharacterSet << QVariant(u"社員"_s.toUtf8()) << QVariant(u"社員"_s);
    // The first byte, 0x8e, can only continue a UTF-8 sequence and not begin one, so the value is
    // no valid UTF-8. It is then held as the untouched QByteArray, because decoding it would lose
    // the original bytes.
    QTest::newRow("Shift_JIS bytes kept as bytes")
        << noCharacterSet << QVariant(QByteArray("\x8e\xd0\x88\xf5"))
        << QVariant(QByteArray("\x8e\xd0\x88\xf5"));
    QTest::newRow("NULL bytes of no character set as NULL text")
        << noCharacterSet << QVariant(QMetaType::fromType<QByteArray>()) << QVariant(text);
    FieldInfo zoneFree = fieldOf(FieldKind::DateTime, QMetaType::fromType<QDateTime>());
    zoneFree.onRead = FieldInfo::OnRead::ZoneFree;
    // The delivered value is in local time and the held one in UTC, with the same date and clock
    // fields: it is relabelled, not converted. In much of the United States the clocks jumped from
    // 2:00 to 3:00 that day, so 2:30 exists in UTC but not there.
    QTest::newRow("date and time by its fields")
        << zoneFree << QVariant(QDateTime(QDate(2021, 3, 14), QTime(2, 30)))
        << QVariant(QDateTime(QDate(2021, 3, 14), QTime(2, 30), Qt::UTC));
    // The field keeps the default step, so trailing blanks stay: trimming is asked for by the
    // description and is not done to text in general.
    QTest::newRow("others as delivered")
        << fieldOf(FieldKind::Text, text) << QVariant(u"a  "_s) << QVariant(u"a  "_s);
}

// Null state and type are compared before the value, because the value alone says too little: a
// null QString equals an empty one, so a NULL read as empty text would pass the last comparison.
void TestFieldInfo::readValues() {
    QFETCH(FieldInfo, field);
    QFETCH(QVariant, delivered);
    QFETCH(QVariant, held);
    const QVariant value = corvane::readValue(field, delivered);
    QCOMPARE(value.isNull(), held.isNull());
    QCOMPARE(value.metaType(), held.metaType());
    QCOMPARE(value, held);
}

void TestFieldInfo::firebirdNamesDecodedAsUtf8_data() {
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("name");
    QTest::newRow("ASCII") << u"NAME"_s << u"NAME"_s;
    // Imitates a driver that takes each byte of the name for one Latin-1 character. The four
    // characters are 3 + 3 + 1 + 1 = 8 bytes in UTF-8, so eight characters are reported and must
    // be put back together into four.
    QTest::newRow("UTF-8 bytes read as Latin-1")
        << QString::fromLatin1(u"社員\"`"_s.toUtf8()) << u"社員\"`"_s;
    // As Latin-1 the last letter is the single byte 0xE9, which in UTF-8 would have to be followed
    // by two more bytes. The name is therefore no valid UTF-8 and stays as reported.
    QTest::newRow("a real Latin-1 name") << u"café"_s << u"café"_s;
    // These characters have no Latin-1 byte at all, so the name cannot be bytes misread as Latin-1
    // and must not be decoded a second time.
    QTest::newRow("already decoded") << u"社員"_s << u"社員"_s;
}

void TestFieldInfo::firebirdNamesDecodedAsUtf8() {
    QFETCH(QString, reported);
    QFETCH(QString, name);
    QSqlField field(reported, QMetaType::fromType<int>());
    field.setSqlType(SQL_LONG);
    QCOMPARE(corvane::dialectFor(ServerKind::FireBird).describeField(field).name, name);
    // Other drivers give names as they are.
    QCOMPARE(corvane::dialectFor(ServerKind::MySQL).describeField(field).name, reported);
}

// The difference between NULL and empty text must hold in both orders of the arguments, since a
// comparison that looks at only one side for NULL could pass the first check and not the second.
void TestFieldInfo::nullIsNotEmptyText() {
    const QVariant null(QMetaType::fromType<QString>());
    const QVariant empty(u""_s);
    QVERIFY(null.isNull());
    QVERIFY(!empty.isNull());
    QVERIFY(!corvane::sameValue(null, empty));
    QVERIFY(!corvane::sameValue(empty, null));
    // NULL equals NULL whatever the type: one is a typed null text, the other an invalid QVariant.
    // Numbers below are likewise compared across int and qlonglong by their value.
    QVERIFY(corvane::sameValue(null, QVariant()));
    QVERIFY(corvane::sameValue(empty, QVariant(QString(u""_s))));
    QVERIFY(corvane::sameValue(QVariant(5), QVariant(qlonglong(5))));
    QVERIFY(!corvane::sameValue(QVariant(5), QVariant(6)));
}

// Edits for columns without a known scale or length, so only the kind and the held type decide.
// Where accepted is false the expected value is not looked at and is left invalid.
void TestFieldInfo::convertsEdits_data() {
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QMetaType>("held");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("expected");

    const auto text = QMetaType::fromType<QString>();
    const auto bytes = QMetaType::fromType<QByteArray>();
    const auto integer = QMetaType::fromType<qlonglong>();
    // The input is a NULL without a type; the result must be a NULL of the column's type, which
    // convertsEdits() checks through metaType().
    QTest::newRow("NULL stays NULL") << FieldKind::Text << text << QVariant() << true << QVariant(text);
    QTest::newRow("empty text stays text")
        << FieldKind::Text << text << QVariant(u""_s) << true << QVariant(u""_s);
    QTest::newRow("integer from text")
        << FieldKind::Integer << integer << QVariant(u" 42 "_s) << true << QVariant(qlonglong(42));
    QTest::newRow("integer refuses words")
        << FieldKind::Integer << integer << QVariant(u"abc"_s) << false << QVariant();
    QTest::newRow("integer refuses fractions")
        << FieldKind::Integer << integer << QVariant(u"1.5"_s) << false << QVariant();
    QTest::newRow("integer typed with an exponent")
        << FieldKind::Integer << integer << QVariant(u" -1.2E3 "_s) << true << QVariant(qlonglong(-1200));
    // Moving the point 18 places uses up all 18 digits of the fraction and gives exactly
    // 9223372036854775807. A double has too few digits for this and would round it to
    // 9223372036854775808, one past the range.
    QTest::newRow("the largest integer typed with an exponent")
        << FieldKind::Integer << integer << QVariant(u"9.223372036854775807e18"_s) << true
        << QVariant(qlonglong(9223372036854775807LL));
    QTest::newRow("integer refuses a fraction typed with an exponent")
        << FieldKind::Integer << integer << QVariant(u"1.5e0"_s) << false << QVariant();
    QTest::newRow("integer refuses a small fraction typed with an exponent")
        << FieldKind::Integer << integer << QVariant(u"1e-5"_s) << false << QVariant();
    // The exponent still fits a signed 64-bit number, but taking the four fraction digits off it
    // does not: -9223372036854775807 - 4 lies below the range. The edit must be refused without
    // relying on that sum.
    QTest::newRow("integer refuses a fraction with the most negative exponent")
        << FieldKind::Integer << integer << QVariant(u"0.0001e-9223372036854775807"_s) << false << QVariant();
    QTest::newRow("integer refuses an exponent past its range")
        << FieldKind::Integer << integer << QVariant(u"1e19"_s) << false << QVariant();
    // The held type sets the range: this number fits qulonglong but is about twice what qlonglong
    // can hold.
    QTest::newRow("unsigned beyond signed range")
        << FieldKind::Integer << QMetaType::fromType<qulonglong>() << QVariant(u"18446744073709551615"_s)
        << true << QVariant(qulonglong(18446744073709551615ULL));
    QTest::newRow("decimal keeps its digits")
        << FieldKind::Decimal << text << QVariant(u"12345678901234.5678"_s) << true
        << QVariant(u"12345678901234.5678"_s);
    QTest::newRow("decimal refuses words")
        << FieldKind::Decimal << text << QVariant(u"12a"_s) << false << QVariant();
    QTest::newRow("decimal from a number")
        << FieldKind::Decimal << text << QVariant(2.5) << true << QVariant(u"2.5"_s);
    QTest::newRow("float held as double")
        << FieldKind::Float << QMetaType::fromType<double>() << QVariant(u"2.25"_s) << true << QVariant(2.25);
    QTest::newRow("ISO date") << FieldKind::Date << QMetaType::fromType<QDate>() << QVariant(u"2024-02-29"_s)
                              << true << QVariant(QDate(2024, 2, 29));
    QTest::newRow("no such date") << FieldKind::Date << QMetaType::fromType<QDate>()
                                  << QVariant(u"2023-02-29"_s) << false << QVariant();
    // The typed fields are taken as UTC, as readValue() does for a delivered date and time, so an
    // edited value and a read one with the same fields are equal.
    QTest::newRow("date and time") << FieldKind::DateTime << QMetaType::fromType<QDateTime>()
                                   << QVariant(u"2024-01-02 03:04:05"_s) << true
                                   << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QTest::newRow("time") << FieldKind::Time << QMetaType::fromType<QTime>() << QVariant(u"7:08:09"_s) << true
                          << QVariant(QTime(7, 8, 9));
    QTest::newRow("memo bytes from text")
        << FieldKind::Memo << bytes << QVariant(u"社員"_s) << true << QVariant(u"社員"_s.toUtf8());
    const auto boolean = QMetaType::fromType<bool>();
    // Blanks around the word and the case of its letters do not matter. Besides the two words, 1
    // and 0 are taken, as text or as a number.
    QTest::newRow("boolean TRUE") << FieldKind::Boolean << boolean << QVariant(u" TRUE "_s) << true
                                  << QVariant(true);
    QTest::newRow("boolean false") << FieldKind::Boolean << boolean << QVariant(u"False"_s) << true
                                   << QVariant(false);
    QTest::newRow("boolean 1") << FieldKind::Boolean << boolean << QVariant(u"1"_s) << true << QVariant(true);
    QTest::newRow("boolean 0 as a number")
        << FieldKind::Boolean << boolean << QVariant(0) << true << QVariant(false);
    QTest::newRow("boolean from a checkbox")
        << FieldKind::Boolean << boolean << QVariant(true) << true << QVariant(true);
    // Anything else is refused, even words that other programs take for a truth value, and other
    // numbers such as 2 and -1. Empty text is refused too, although a text column accepts it. The
    // word goes into the row's name, so a failure tells which one it was.
    for (const char *word : {"no", "f", "yes", "t", "2", "-1", ""})
        QTest::addRow("boolean refuses \"%s\"", word)
            << FieldKind::Boolean << boolean << QVariant(QString::fromLatin1(word)) << false << QVariant();
}

// The same conversion with limits set. The length counts characters for text, bytes for binary
// data and bits for an unsigned number; the scale counts decimals, or digits of the second for
// dates and times. A limit of -1 does not apply.
void TestFieldInfo::editsFitTheColumn_data() {
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QMetaType>("held");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected"); // invalid: refused

    const auto text = QMetaType::fromType<QString>();
    const auto bytes = QMetaType::fromType<QByteArray>();
    const auto bits = QMetaType::fromType<qulonglong>();
    const QVariant refused;
    QTest::newRow("text of the length")
        << FieldKind::Text << text << -1 << 5 << QVariant(u"abcde"_s) << QVariant(u"abcde"_s);
    QTest::newRow("text too long") << FieldKind::Text << text << -1 << 5 << QVariant(u"abcdex"_s) << refused;
    // Five characters but six UTF-16 units, since the emoji takes a surrogate pair. Checking
    // QString::size() against the limit of 5 would refuse it.
    QTest::newRow("characters counted, not UTF-16 units")
        << FieldKind::Text << text << -1 << 5 << QVariant(u"社員😀ab"_s) << QVariant(u"社員😀ab"_s);
    QTest::newRow("wide characters too many")
        << FieldKind::Text << text << -1 << 5 << QVariant(u"社員😀abc"_s) << refused;
    QTest::newRow("no declared length")
        << FieldKind::Text << text << -1 << -1 << QVariant(u"abcdex"_s) << QVariant(u"abcdex"_s);
    QTest::newRow("bytes too many") << FieldKind::Binary << bytes << -1 << 4 << QVariant(u"abcde"_s)
                                    << refused;
    QTest::newRow("bytes of the length")
        << FieldKind::Binary << bytes << -1 << 4 << QVariant(u"abcd"_s) << QVariant(QByteArray("abcd"));
    QTest::newRow("one bit") << FieldKind::Integer << bits << -1 << 1 << QVariant(u"1"_s)
                             << QVariant(qulonglong(1));
    // One bit holds only 0 and 1; 2 needs a second bit and is refused.
    QTest::newRow("two in one bit") << FieldKind::Integer << bits << -1 << 1 << QVariant(u"2"_s) << refused;
    // At 64 bits the whole range of qulonglong is accepted. Shifting a 64-bit number by 64 is
    // undefined in C++, so a limit worked out as 1 shifted by the length cannot serve this row.
    QTest::newRow("sixty-four bits") << FieldKind::Integer << bits << -1 << 64
                                     << QVariant(u"18446744073709551615"_s)
                                     << QVariant(qulonglong(18446744073709551615ULL));
    QTest::newRow("negative bits") << FieldKind::Integer << bits << -1 << 8 << QVariant(u"-1"_s) << refused;

    // An accepted decimal is expected in one written form, filled with zeros to the scale, so the
    // same number typed in different ways gives the same text. An invalid QVariant as the expected
    // value means refused.
    const auto decimal = [&](const char *name, int scale, const QString &typed, const QVariant &expected) {
        QTest::newRow(name) << FieldKind::Decimal << text << scale << -1 << QVariant(typed) << expected;
    };
    decimal("scale filled", 2, u"1.5"_s, u"1.50"_s);
    // A digit past the scale is refused: the server would round it away.
    decimal("a digit past the scale", 2, u"1.555"_s, QVariant());
    decimal("a negative digit past the scale", 2, u"-1.555"_s, QVariant());
    decimal("two digits past the scale", 2, u"1.5549"_s, QVariant());
    decimal("nines past the scale", 2, u"9.999"_s, QVariant());
    // Five decimals are typed for a scale of 2, but the last three are zeros: dropping them
    // changes nothing, so the edit is accepted. What counts is the digits that would be lost, not
    // how many were typed.
    decimal("trailing zeros past the scale", 2, u"9.99000"_s, u"9.99"_s);
    decimal("no whole digits", 2, u".5"_s, u"0.50"_s);
    decimal("a small digit past the scale", 2, u"-0.001"_s, QVariant());
    decimal("negative zero has no sign", 2, u"-0.000"_s, u"0.00"_s);
    decimal("leading zeros and plus", 2, u"+007"_s, u"7.00"_s);
    decimal("scale zero", 0, u"2.5"_s, QVariant());
    decimal("scale zero, a zero fraction", 0, u"2.0"_s, u"2"_s);
    decimal("exponent", 1, u"1e2"_s, u"100.0"_s);
    decimal("eighteen digits", 4, u"12345678901234.5678"_s, u"12345678901234.5678"_s);
    // Refused for the fifth decimal and not for the total of nineteen digits: this test sets no
    // precision, so the whole part has no limit here.
    decimal("nineteen digits", 4, u"12345678901234.56789"_s, QVariant());
    decimal("words", 2, u"1.2x"_s, QVariant());
    QTest::newRow("decimal from a number")
        << FieldKind::Decimal << text << 2 << -1 << QVariant(2.5) << QVariant(u"2.50"_s);

    // A date and time held as text with six digits of the second, the way the catalogue has
    // MySQL's datetime(6) read. The expected text has a fixed form: two digits for month, day and
    // hour, a blank instead of the T, and six digits of the second.
    const auto fine = [&](const char *name, const QVariant &typed, const QVariant &expected) {
        QTest::newRow(name) << FieldKind::DateTime << text << 6 << -1 << typed << expected;
    };
    fine("microseconds kept", u"2024-01-02 03:04:05.123456"_s, u"2024-01-02 03:04:05.123456"_s);
    fine("fraction filled", u" 2024-1-2T3:04:05.5 "_s, u"2024-01-02 03:04:05.500000"_s);
    fine("date only", u"2024-01-02"_s, u"2024-01-02 00:00:00.000000"_s);
    fine("trailing zeros beyond the column", u"2024-01-02 03:04:05.1234560"_s,
         u"2024-01-02 03:04:05.123456"_s);
    fine("digits beyond the column", u"2024-01-02 03:04:05.1234567"_s, QVariant());
    fine("no such day", u"2023-02-29 00:00:00"_s, QVariant());
    fine("no such hour", u"2024-01-02 24:00:00"_s, QVariant());
    fine("words", u"soon"_s, QVariant());
    // 60 milliseconds are 0.060 of a second, so the fraction is .060000; writing the number 60
    // without its leading zero would make it .600000.
    fine("a QDateTime", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 60)), u"2024-01-02 03:04:05.060000"_s);
    // QDate cannot hold a zero year, month or day, which is why these columns are held as text.
    // Zeros are accepted as parts of a date, while month 13 and 29 February 2023 are still
    // refused.
    fine("zero date", u"0000-00-00 00:00:00"_s, u"0000-00-00 00:00:00.000000"_s);
    fine("zero month and day", u"2024-00-00"_s, u"2024-00-00 00:00:00.000000"_s);
    fine("month thirteen", u"2024-13-01"_s, QVariant());

    // A date column has scale 0 and no room for a time of day. A time typed along with the date is
    // accepted only at midnight, where dropping it loses nothing.
    const auto date = [&](const char *name, const QVariant &typed, const QVariant &expected) {
        QTest::newRow(name) << FieldKind::Date << text << 0 << -1 << typed << expected;
    };
    date("date as the server writes it", u" 2024-1-2 "_s, u"2024-01-02"_s);
    date("zero date kept", u"0000-00-00"_s, u"0000-00-00"_s);
    date("midnight of a date", u"2024-01-02 00:00:00"_s, u"2024-01-02"_s);
    date("a time of day for a date", u"2024-01-02 03:04:05"_s, QVariant());
    date("no such date", u"2023-02-29"_s, QVariant());
    date("a QDate", QDate(2024, 2, 29), u"2024-02-29"_s);

    // Firebird's TIME read as its text, with 1/10000 s.
    const auto clock = [&](const char *name, const QVariant &typed, const QVariant &expected) {
        QTest::newRow(name) << FieldKind::Time << text << 4 << -1 << typed << expected;
    };
    clock("ten-thousandths kept", u"12:34:56.1235"_s, u"12:34:56.1235"_s);
    clock("the first ten-thousandth", u" 00:00:00.0001 "_s, u"00:00:00.0001"_s);
    clock("a whole second", u"7:08:09"_s, u"07:08:09.0000"_s);
    clock("minutes alone", u"7:08"_s, u"07:08:00.0000"_s);
    clock("trailing zeros past the column", u"12:34:56.123400"_s, u"12:34:56.1234"_s);
    clock("a fifth digit", u"12:34:56.12345"_s, QVariant());
    // This is a time of day and ends before 24:00:00. A MySQL TIME, which may run past a day, is
    // held as text as well, but without the flag that editsFitTheColumn() sets for these rows.
    clock("no such hour", u"24:00:00"_s, QVariant());
    clock("no such minute", u"12:60:00"_s, QVariant());
    clock("words", u"noon"_s, QVariant());
    clock("a QTime", QTime(1, 2, 3, 45), u"01:02:03.0450"_s);
    const auto stamp = [&](const char *name, const QVariant &typed, const QVariant &expected) {
        QTest::newRow(name) << FieldKind::DateTime << text << 4 << -1 << typed << expected;
    };
    stamp("a timestamp's ten-thousandths", u"2024-01-02 03:04:05.5678"_s, u"2024-01-02 03:04:05.5678"_s);
    stamp("a timestamp's fifth digit", u"2024-01-02 03:04:05.56789"_s, QVariant());
}

// Builds the column from the row and converts the edit. An invalid expected value stands for a
// refusal, so its validity is compared with whether toFieldValue() returned anything, and the
// value is looked at only if it did.
void TestFieldInfo::editsFitTheColumn() {
    QFETCH(FieldKind, kind);
    QFETCH(QMetaType, held);
    QFETCH(int, scale);
    QFETCH(int, maxLength);
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);

    FieldInfo field = fieldOf(kind, held, scale, maxLength);
    // A time held as text with a known scale is Firebird's, read through the catalogue.
    field.localeTimeText = kind == FieldKind::Time && held.id() == QMetaType::QString && scale >= 0;
    const auto converted = corvane::toFieldValue(field, input);
    QCOMPARE(converted.has_value(), expected.isValid());
    if (converted)
        QCOMPARE(*converted, expected);
}

// A decimal typed with an exponent keeps every digit it was typed with: its
// point is moved in the digits themselves, then the column's scale is applied
// as for a plain text (half away from zero). Through a double, 1.1e0 became
// 1.100000000000000088817841970013 and 1e28 9999999999999999583119736832.
void TestFieldInfo::decimalExponentsAreExact_data() {
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("expected"); // invalid: refused

    // The widest number in these rows has 35 digits before the point and 30 after it, 65 together.
    const QString nines35(35, u'9');
    const QString zeros30(30, u'0');
    const auto row = [](const char *name, int scale, const QString &typed, const QVariant &expected) {
        QTest::newRow(name) << scale << typed << expected;
    };
    row("one point one", 30, u"1.1e0"_s, QVariant(u"1.1"_s + QString(29, u'0')));
    row("ten to the 28th", 0, u"1e28"_s, QVariant(u"1"_s + QString(28, u'0')));
    row("capital E and a plus", 30, u"1.1E+0"_s, QVariant(u"1.1"_s + QString(29, u'0')));
    // The typed number has 64 digits, 63 of them after the point. Moving the point 64 places uses
    // those 63 and adds one zero, which makes 65 digits.
    row("sixty-five digits, no point", 0,
        u"1.234567890123456789012345678901234567890123456789012345678901234e64"_s,
        QVariant(u"12345678901234567890123456789012345678901234567890123456789012340"_s));
    row("the widest whole part", 30, u"9.9999999999999999999999999999999999e34"_s,
        QVariant(nines35 + u'.' + zeros30));
    // Moving the point two places left turns 27 whole digits into 25 and 12 decimals into 14; 16
    // zeros then fill the scale of 30.
    row("point moved left into the fraction", 30, u"123456789012345678901234567.890123456789e-2"_s,
        QVariant(u"1234567890123456789012345.678901234567890000000000000000"_s));
    // 0.1e-29 is 1e-30, so its only digit lands on the thirtieth and last decimal. One place
    // further, in the rows below, it is refused.
    row("the last digit of the scale", 30, u"0.1e-29"_s, QVariant(u"0."_s + QString(29, u'0') + u'1'));
    // A digit the point moves past the scale is refused, however far it goes.
    row("half past the scale", 30, u"5e-31"_s, QVariant());
    row("a negative half past the scale", 30, u"-5e-31"_s, QVariant());
    // Rounding would give zero here and the edit would seem to succeed with its value gone. It is
    // refused like the half above: the size of the digit past the scale does not matter.
    row("below half past the scale", 30, u"4.9e-31"_s, QVariant());
    row("far below the scale", 2, u"1e-300"_s, QVariant());
    // The double nearest to 1.005 lies slightly below it. The three rows from here show that the
    // decision rests on the typed digits: all three decimals are kept at scale 3, and the same
    // number is refused at scale 2.
    row("a half a double holds below it", 3, u"1.005e0"_s, QVariant(u"1.005"_s));
    row("the same half, the point moved left", 3, u"1005e-3"_s, QVariant(u"1.005"_s));
    row("that half past a smaller scale", 2, u"1005e-3"_s, QVariant());
    row("ten-thousandths", 4, u"1.0005e0"_s, QVariant(u"1.0005"_s));
    row("a digit past the ten-thousandths", 4, u"1.00005e0"_s, QVariant());
    row("eighteen digits", 4, u"1.23456789012345678e13"_s, QVariant(u"12345678901234.5678"_s));
    row("the largest bigint", 0, u"9.223372036854775807e18"_s, QVariant(u"9223372036854775807"_s));
    row("a half to whole", 0, u"2.5e0"_s, QVariant());
    row("a negative half to whole", 0, u"-2.5e0"_s, QVariant());
    row("nines past the scale", 2, u"9.995e0"_s, QVariant());
    row("a small digit past the scale", 2, u"-4e-3"_s, QVariant());
    row("negative zero has no sign", 2, u"-0e-3"_s, QVariant(u"0.00"_s));
    row("trailing zeros moved past the scale", 2, u"1.2300e0"_s, QVariant(u"1.23"_s));
    row("no whole digits", 2, u".5e1"_s, QVariant(u"5.00"_s));
    row("no fraction digits", 2, u"5.e-1"_s, QVariant(u"0.50"_s));
    row("leading zeros", 0, u"000.0001e4"_s, QVariant(u"1"_s));
    // The exponent has twenty digits and fits no 64-bit integer, but zero stays zero wherever the
    // point goes. The digits must therefore be looked at before the exponent can be a reason to
    // refuse.
    row("zero with a huge exponent", 2, u"0e99999999999999999999"_s, QVariant(u"0.00"_s));
    row("group separators", 0, u"1,234,567,890,123,456,789e0"_s, QVariant(u"1234567890123456789"_s));
    // With no precision set there is no limit on the whole part, so all 308 digits are written
    // out.
    row("wider than any column: left to the server", 0, u"1e307"_s, QVariant(u"1"_s + QString(307, u'0')));
    row("no exponent digits", 2, u"1e"_s, QVariant());
    row("not a number", 2, u"nan"_s, QVariant());
    row("not finite", 2, u"inf"_s, QVariant());
}

void TestFieldInfo::decimalExponentsAreExact() {
    QFETCH(int, scale);
    QFETCH(QString, typed);
    QFETCH(QVariant, expected);

    const auto converted =
        corvane::toFieldValue(fieldOf(FieldKind::Decimal, QMetaType::fromType<QString>(), scale), typed);
    QCOMPARE(converted.has_value(), expected.isValid());
    if (converted)
        QCOMPARE(*converted, expected);
}

// An exact number with more digits after the point than the column's scale,
// or more before it than its precision leaves beside the scale, is refused
// with the column's limits in words: the servers would round it, or store a
// value outside the column. Zeros that add no digit are accepted.
void TestFieldInfo::decimalDigitsWithinTheColumn_data() {
    // A column of precision p and scale s leaves p - s digits before the point: 18 and 4 leave 14,
    // 4 and 4 leave none. The reason is compared as a whole, so the wording of the message is
    // tested too.
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QVariant>("expected"); // invalid: refused
    QTest::addColumn<QString>("reason");    // empty: none

    const QVariant refused;
    const QString of18And4 = u"この列の数値は精度 18、位取り 4 です（整数部 14 桁、小数部 4 桁まで）。"_s;
    const auto row = [](const char *name, int precision, int scale, const QVariant &typed,
                        const QVariant &expected, const QString &reason = QString()) {
        QTest::newRow(name) << precision << scale << typed << expected << reason;
    };
    row("a fifth decimal", 18, 4, u"1.00005"_s, refused, of18And4);
    // Rounded to four decimals this would become -100000000000000.0000, with fifteen whole digits.
    // It is refused for its fifth decimal, before any carrying could take place.
    row("a fifth decimal that would carry past the range", 18, 4, u"-99999999999999.99995"_s, refused,
        of18And4);
    row("the largest value", 18, 4, u"99999999999999.9999"_s, u"99999999999999.9999"_s);
    row("the smallest value", 18, 4, u"-99999999999999.9999"_s, u"-99999999999999.9999"_s);
    row("fifteen whole digits", 18, 4, u"100000000000000"_s, refused, of18And4);
    row("fifteen whole digits, negative", 18, 4, u"-123456789012345.5"_s, refused, of18And4);
    // Whole digits are counted after the point has moved: 1e14 has fifteen and is refused, while
    // 9.99999999999999e13 in the next row is 99999999999999.9 with fourteen and fits.
    row("whole digits by an exponent", 18, 4, u"1e14"_s, refused, of18And4);
    row("fourteen whole digits by an exponent", 18, 4, u"9.99999999999999e13"_s, u"99999999999999.9000"_s);
    row("a fifth decimal by an exponent", 18, 4, u"1.00005e0"_s, refused, of18And4);
    row("trailing zeros past the scale", 10, 2, u"1.50000"_s, u"1.50"_s);
    row("leading zeros are no digits", 10, 2, u"-000000000012345678.9"_s, u"-12345678.90"_s);
    row("zeros alone", 10, 2, u"0000000000000.000000"_s, u"0.00"_s);
    row("scale zero", 10, 0, u"1234567890"_s, u"1234567890"_s);
    row("scale zero, eleven digits", 10, 0, u"12345678901"_s, refused,
        u"この列の数値は精度 10、位取り 0 です（整数部 10 桁、小数部 0 桁まで）。"_s);
    row("scale zero, a fraction", 10, 0, u"1.5"_s, refused,
        u"この列の数値は精度 10、位取り 0 です（整数部 10 桁、小数部 0 桁まで）。"_s);
    // No whole digit is allowed here, yet the result is written with a zero before the point: that
    // zero only belongs to the written form and is not counted. The 1 of the next row is.
    row("no whole digits", 4, 4, u"-.1234"_s, u"-0.1234"_s);
    row("no whole digits, one typed", 4, 4, u"1.1234"_s, refused,
        u"この列の数値は精度 4、位取り 4 です（整数部 0 桁、小数部 4 桁まで）。"_s);
    row("the widest MariaDB decimal", 65, 30, u"9.9999999999999999999999999999999999e34"_s,
        QVariant(QString(35, u'9') + u'.' + QString(30, u'0')));
    row("past the widest MariaDB decimal", 65, 30, u"1e35"_s, refused,
        u"この列の数値は精度 65、位取り 30 です（整数部 35 桁、小数部 30 桁まで）。"_s);
    // Without a precision the twenty whole digits pass, and the refusal in the next row names only
    // the scale. Without a scale either, two rows on, the number is neither cut nor filled with
    // zeros.
    row("precision not known", -1, 2, u"12345678901234567890.5"_s, u"12345678901234567890.50"_s);
    row("precision not known, a digit past the scale", -1, 2, u"1.005"_s, refused,
        u"この列の数値は位取り 2 です（小数部 2 桁まで）。"_s);
    row("scale not known", -1, -1, u"1.00005"_s, u"1.00005"_s);
    // The double nearest to 0.1 has many more decimals than two. Its shortest text, "0.1", is what
    // counts, so the edit fits; 0.125 in the next row needs three decimals even at its shortest.
    row("a double by its shortest text", 10, 2, QVariant(0.1), u"0.10"_s);
    row("a double past the scale", 10, 2, QVariant(0.125), refused,
        u"この列の数値は精度 10、位取り 2 です（整数部 8 桁、小数部 2 桁まで）。"_s);
    // Refused without a reason: refusalReason() speaks only of the column's limits, and this text
    // is no number to measure against them.
    row("words are not a number", 18, 4, u"1.2x"_s, refused);
    row("NULL", 18, 4, QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<QString>()));
}

// Runs the edit through both functions, so that what toFieldValue() refuses and what
// refusalReason() explains are checked against each other on the same column.
void TestFieldInfo::decimalDigitsWithinTheColumn() {
    QFETCH(int, precision);
    QFETCH(int, scale);
    QFETCH(QVariant, typed);
    QFETCH(QVariant, expected);
    QFETCH(QString, reason);

    FieldInfo field = fieldOf(FieldKind::Decimal, QMetaType::fromType<QString>(), scale);
    field.declaredPrecision = precision;
    const auto converted = corvane::toFieldValue(field, typed);
    QCOMPARE(converted.has_value(), expected.isValid());
    if (converted) {
        QCOMPARE(converted->isNull(), expected.isNull());
        QCOMPARE(*converted, expected);
    }
    // Asked for accepted edits as well, where no reason may come back. An absent reason is turned
    // into an empty text so that it can be compared with the row's empty one.
    QCOMPARE(corvane::refusalReason(field, typed).value_or(QString()), reason);
}

// Checks a conversion without column limits: whether the edit is accepted, then the null state,
// the type and the value of the result.
void TestFieldInfo::convertsEdits() {
    QFETCH(FieldKind, kind);
    QFETCH(QMetaType, held);
    QFETCH(QVariant, input);
    QFETCH(bool, accepted);
    QFETCH(QVariant, expected);

    const auto converted = corvane::toFieldValue(fieldOf(kind, held), input);
    QCOMPARE(converted.has_value(), accepted);
    // A refused edit gives an empty optional, and reading it below would be undefined behaviour.
    if (!accepted)
        return;
    QCOMPARE(converted->isNull(), expected.isNull());
    QCOMPARE(converted->metaType(), expected.metaType());
    if (!expected.isNull())
        QCOMPARE(*converted, expected);
}

// Pairs a held value with its text in a locale. The same kind may be held in Qt's own type or as
// the server's text, and the rows cover both.
void TestFieldInfo::valueTexts_data() {
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("text as it is") << FieldKind::Text << QVariant(u" a,b "_s) << u"C"_s << u" a,b "_s;
    QTest::newRow("whole number") << FieldKind::Integer << QVariant(qlonglong(-12)) << u"C"_s << u"-12"_s;
    // Multiplying by 1.0 widens the float 1.1 to a double, which shows its error:
    // 1.100000023841857... Rounded to 15 significant digits this is 1.10000002384186.
    QTest::newRow("double, 15 digits")
        << FieldKind::Float << QVariant(1.1f * 1.0) << u"C"_s << u"1.10000002384186"_s;
    QTest::newRow("decimal separator of the locale")
        << FieldKind::Decimal << QVariant(u"12.30"_s) << u"de_DE"_s << u"12,30"_s;
    QTest::newRow("Japanese date") << FieldKind::Date << QVariant(QDate(2024, 1, 2)) << u"ja_JP"_s
                                   << u"2024/01/02"_s;
    QTest::newRow("Japanese date and time")
        << FieldKind::DateTime << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))) << u"ja_JP"_s
        << u"2024/01/02 3:04:05"_s;
    QTest::newRow("time") << FieldKind::Time << QVariant(QTime(13, 4, 5)) << u"C"_s << u"13:04:05"_s;
    QTest::newRow("memo bytes as UTF-8")
        << FieldKind::Memo << QVariant(u"社員"_s.toUtf8()) << u"C"_s << u"社員"_s;
    // The length is passed because the data begins with a zero byte: taken as a plain C string it
    // would be empty.
    QTest::newRow("binary in hexadecimal")
        << FieldKind::Blob << QVariant(QByteArray("\x00\xff", 2)) << u"C"_s << u"0x00FF"_s;
    QTest::newRow("boolean") << FieldKind::Boolean << QVariant(true) << u"C"_s << u"True"_s;
    QTest::newRow("bits in decimal") << FieldKind::Integer << QVariant(qulonglong(18446744073709551615ULL))
                                     << u"C"_s << u"18446744073709551615"_s;
    QTest::newRow("microseconds held as text")
        << FieldKind::DateTime << QVariant(u"2024-01-02 03:04:05.123456"_s) << u"ja_JP"_s
        << u"2024/01/02 3:04:05.123456"_s;
    QTest::newRow("a date held as text")
        << FieldKind::Date << QVariant(u"2024-01-02"_s) << u"ja_JP"_s << u"2024/01/02"_s;
    // A zero date is no valid QDate and has no form in a locale, so the server's text is shown
    // unchanged instead of an empty cell or another date.
    QTest::newRow("zero date held as text stays")
        << FieldKind::Date << QVariant(u"0000-00-00"_s) << u"ja_JP"_s << u"0000-00-00"_s;
    QTest::newRow("zero date and time held as text stays")
        << FieldKind::DateTime << QVariant(u"0000-00-00 00:00:00"_s) << u"ja_JP"_s
        << u"0000-00-00 00:00:00"_s;
    // A fraction made only of zeros is not shown, whereas the microseconds a few rows above are
    // shown in full.
    QTest::newRow("zero digits of the second held as text")
        << FieldKind::DateTime << QVariant(u"2024-01-02 03:04:05.000"_s) << u"ja_JP"_s
        << u"2024/01/02 3:04:05"_s;
    QTest::newRow("a time held as text")
        << FieldKind::Time << QVariant(u"09:30:00"_s) << u"C"_s << u"9:30:00"_s;
    // 838 hours are no time of day, so the text is passed through, while 09:30:00 above is
    // rewritten without its leading zero.
    QTest::newRow("a time past a day stays")
        << FieldKind::Time << QVariant(u"838:59:59"_s) << u"C"_s << u"838:59:59"_s;
}

// Firebird's TIME and TIMESTAMP held as the server's text are shown as the
// same values held in Qt's types were, with each digit of the second the
// server keeps.
void TestFieldInfo::localeTimeTexts_data() {
    // The held texts have the form that toFieldValue() gives such columns: two digits for the hour
    // and four for the fraction of a second.
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    const auto time = FieldKind::Time;
    const auto stamp = FieldKind::DateTime;
    QTest::newRow("ten-thousandths") << time << u"12:34:56.1234"_s << u"C"_s << u"12:34:56.1234"_s;
    QTest::newRow("the first ten-thousandth") << time << u"00:00:00.0001"_s << u"C"_s << u"0:00:00.0001"_s;
    QTest::newRow("a whole second") << time << u"07:08:09.0000"_s << u"C"_s << u"7:08:09"_s;
    // A fraction is shown either with all four digits or not at all: .5000 keeps its zeros, while
    // .0000 in the row above disappears.
    QTest::newRow("a tenth") << time << u"07:08:09.5000"_s << u"C"_s << u"7:08:09.5000"_s;
    QTest::newRow("Japanese timestamp")
        << stamp << u"2024-01-02 03:04:05.1234"_s << u"ja_JP"_s << u"2024/01/02 3:04:05.1234"_s;
    QTest::newRow("Japanese timestamp, a whole second")
        << stamp << u"2024-01-02 03:04:05.0000"_s << u"ja_JP"_s << u"2024/01/02 3:04:05"_s;
    QTest::newRow("timestamp, the first ten-thousandth")
        << stamp << u"2024-01-02 00:00:00.0001"_s << u"ja_JP"_s << u"2024/01/02 0:00:00.0001"_s;
    // A text that cannot be read as a date and time is shown as it is, so nothing the column holds
    // is hidden from the user.
    QTest::newRow("a text of another form stays") << stamp << u"soon"_s << u"C"_s << u"soon"_s;
}

void TestFieldInfo::localeTimeTexts() {
    QFETCH(FieldKind, kind);
    QFETCH(QString, held);
    QFETCH(QString, locale);
    QFETCH(QString, text);

    // Scale 4 and the flag set below are what the catalogue gives Firebird's TIME and TIMESTAMP
    // read as text; valueTexts() leaves both unset.
    FieldInfo field = fieldOf(kind, QMetaType::fromType<QString>(), 4);
    field.localeTimeText = true;
    QCOMPARE(corvane::valueText(field, held, QLocale(locale)), text);
}

// The field takes its held type from the value itself, so a date given as a QString is described
// as a column held in text, and one given as a QDate as a column of that type.
void TestFieldInfo::valueTexts() {
    QFETCH(FieldKind, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, locale);
    QFETCH(QString, text);

    QCOMPARE(corvane::valueText(fieldOf(kind, value.metaType()), value, QLocale(locale)), text);
}

// Runs the slots under a QCoreApplication, without a window system. The include after it brings in
// the meta-object code, which moc writes to a separate .moc file because the class with Q_OBJECT
// stands in a source file and not in a header.
QTEST_GUILESS_MAIN(TestFieldInfo)
#include "tst_field_info.moc"
