#include "FieldInfo.h"

#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QTest>
#include <QTime>

using namespace Qt::StringLiterals;
using corvane::FieldInfo;
using corvane::FieldKind;

Q_DECLARE_METATYPE(FieldKind)
Q_DECLARE_METATYPE(QSqlDriver::DbmsType)

namespace {

QSqlField sqlField(QMetaType type, int typeId, int precision = 0, bool autoValue = false) {
    QSqlField field(u"c"_s, type);
    field.setSqlType(typeId);
    field.setPrecision(precision);
    field.setAutoValue(autoValue);
    return field;
}

FieldInfo fieldOf(FieldKind kind, QMetaType type) {
    FieldInfo field;
    field.name = u"c"_s;
    field.kind = kind;
    field.type = type;
    return field;
}

} // namespace

class TestFieldInfo final : public QObject {
    Q_OBJECT

private slots:
    void describesDriverTypes_data();
    void describesDriverTypes();
    void catalogueRefines();
    void firebirdNamesDecodedAsUtf8_data();
    void firebirdNamesDecodedAsUtf8();
    void nullIsNotEmptyText();
    void convertsEdits_data();
    void convertsEdits();
    void valueTexts_data();
    void valueTexts();
};

void TestFieldInfo::describesDriverTypes_data() {
    QTest::addColumn<QSqlDriver::DbmsType>("dbms");
    QTest::addColumn<QMetaType>("reported");
    QTest::addColumn<int>("typeId");
    QTest::addColumn<int>("precision");
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QMetaType>("held");
    QTest::addColumn<bool>("isBlob");
    QTest::addColumn<bool>("inWhere");
    QTest::addColumn<bool>("compareAsText");

    const auto my = QSqlDriver::MySqlServer;
    const auto fb = QSqlDriver::Interbase;
    const auto text = QMetaType::fromType<QString>();
    const auto bytes = QMetaType::fromType<QByteArray>();
    const auto integer = QMetaType::fromType<qlonglong>();
    const auto real = QMetaType::fromType<double>();
    // Type codes as the two client libraries report them (checked against real columns).
    QTest::newRow("MySQL int") << my << QMetaType::fromType<int>() << 3 << 0 << FieldKind::Integer << integer
                               << false << true << false;
    QTest::newRow("MySQL tinyint(1)") << my << QMetaType::fromType<char>() << 1 << 0 << FieldKind::Integer
                                      << integer << false << true << false;
    QTest::newRow("MySQL bigint unsigned")
        << my << QMetaType::fromType<qulonglong>() << 8 << 0 << FieldKind::Integer
        << QMetaType::fromType<qulonglong>() << false << true << false;
    QTest::newRow("MySQL decimal") << my << real << 246 << 2 << FieldKind::Decimal << text << false << true
                                   << false;
    QTest::newRow("MySQL float") << my << real << 4 << 31 << FieldKind::Float << text << false << true
                                 << true;
    QTest::newRow("MySQL double") << my << real << 5 << 31 << FieldKind::Float << text << false << true
                                  << false;
    QTest::newRow("MySQL varchar") << my << text << 253 << 0 << FieldKind::Text << text << false << true
                                   << false;
    QTest::newRow("MySQL varbinary") << my << bytes << 253 << 0 << FieldKind::Binary << bytes << false << true
                                     << false;
    QTest::newRow("MySQL text") << my << text << 252 << 0 << FieldKind::Memo << text << true << false
                                << false;
    QTest::newRow("MySQL blob") << my << bytes << 252 << 0 << FieldKind::Blob << bytes << true << false
                                << false;
    QTest::newRow("MySQL datetime") << my << QMetaType::fromType<QDateTime>() << 12 << 0
                                    << FieldKind::DateTime << QMetaType::fromType<QDateTime>() << false
                                    << true << false;
    QTest::newRow("MySQL time") << my << text << 11 << 0 << FieldKind::Time << text << false << true << false;
    QTest::newRow("MySQL bit") << my << text << 16 << 0 << FieldKind::Other << text << false << false
                               << false;
    QTest::newRow("Firebird integer") << fb << QMetaType::fromType<int>() << 496 << 0 << FieldKind::Integer
                                      << integer << false << true << false;
    QTest::newRow("Firebird nullable bigint")
        << fb << integer << 581 << 0 << FieldKind::Integer << integer << false << true << false;
    QTest::newRow("Firebird numeric")
        << fb << real << 581 << 2 << FieldKind::Decimal << text << false << true << false;
    QTest::newRow("Firebird float") << fb << real << 483 << 0 << FieldKind::Float << real << false << true
                                    << false;
    QTest::newRow("Firebird varchar")
        << fb << text << 449 << 0 << FieldKind::Text << text << false << true << false;
    QTest::newRow("Firebird text blob")
        << fb << bytes << 521 << 4 << FieldKind::Memo << bytes << true << false << false;
    QTest::newRow("Firebird binary blob")
        << fb << bytes << 521 << 0 << FieldKind::Blob << bytes << true << false << false;
    QTest::newRow("Firebird time") << fb << QMetaType::fromType<QTime>() << 561 << 0 << FieldKind::Time
                                   << QMetaType::fromType<QTime>() << false << true << false;
    QTest::newRow("Firebird boolean") << fb << QMetaType::fromType<bool>() << 32765 << 0 << FieldKind::Boolean
                                      << QMetaType::fromType<bool>() << false << true << false;
}

void TestFieldInfo::describesDriverTypes() {
    QFETCH(QSqlDriver::DbmsType, dbms);
    QFETCH(QMetaType, reported);
    QFETCH(int, typeId);
    QFETCH(int, precision);
    QFETCH(FieldKind, kind);
    QFETCH(QMetaType, held);
    QFETCH(bool, isBlob);
    QFETCH(bool, inWhere);
    QFETCH(bool, compareAsText);

    const FieldInfo info = corvane::describeField(sqlField(reported, typeId, precision), dbms);
    QCOMPARE(info.name, u"c"_s);
    QCOMPARE(info.kind, kind);
    QCOMPARE(info.type, held);
    QCOMPARE(info.driverType, typeId);
    QCOMPARE(info.isBlob, isBlob);
    QCOMPARE(info.inWhere, inWhere);
    QCOMPARE(info.compareAsText, compareAsText);
    QVERIFY(info.isSettable());
}

void TestFieldInfo::catalogueRefines() {
    FieldInfo id =
        corvane::describeField(sqlField(QMetaType::fromType<int>(), 3, 0, true), QSqlDriver::MySqlServer);
    QVERIFY(id.isAutoIncrement);
    QVERIFY(!id.isSettable());

    // A Firebird text BLOB read with character set NONE looks binary until the catalogue tells.
    FieldInfo memo =
        corvane::describeField(sqlField(QMetaType::fromType<QByteArray>(), 521, 0), QSqlDriver::Interbase);
    QCOMPARE(memo.kind, FieldKind::Blob);
    corvane::applyCatalogue(memo, {false, false, true});
    QCOMPARE(memo.kind, FieldKind::Memo);
    QVERIFY(memo.isBlob);

    FieldInfo computed =
        corvane::describeField(sqlField(QMetaType::fromType<qlonglong>(), 581), QSqlDriver::Interbase);
    corvane::applyCatalogue(computed, {true, false, true}); // isTextBlob means nothing for a number
    QVERIFY(computed.isReadOnly);
    QCOMPARE(computed.kind, FieldKind::Integer);
    QVERIFY(!computed.isSettable());
}

void TestFieldInfo::firebirdNamesDecodedAsUtf8_data() {
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("name");
    QTest::newRow("ASCII") << u"NAME"_s << u"NAME"_s;
    QTest::newRow("UTF-8 bytes read as Latin-1")
        << QString::fromLatin1(u"社員\"`"_s.toUtf8()) << u"社員\"`"_s;
    QTest::newRow("a real Latin-1 name") << u"café"_s << u"café"_s;
    QTest::newRow("already decoded") << u"社員"_s << u"社員"_s;
}

void TestFieldInfo::firebirdNamesDecodedAsUtf8() {
    QFETCH(QString, reported);
    QFETCH(QString, name);
    QSqlField field(reported, QMetaType::fromType<int>());
    field.setSqlType(496);
    QCOMPARE(corvane::describeField(field, QSqlDriver::Interbase).name, name);
    // Other drivers give names as they are.
    QCOMPARE(corvane::describeField(field, QSqlDriver::MySqlServer).name, reported);
}

void TestFieldInfo::nullIsNotEmptyText() {
    const QVariant null(QMetaType::fromType<QString>());
    const QVariant empty(u""_s);
    QVERIFY(null.isNull());
    QVERIFY(!empty.isNull());
    QVERIFY(!corvane::sameValue(null, empty));
    QVERIFY(!corvane::sameValue(empty, null));
    QVERIFY(corvane::sameValue(null, QVariant()));
    QVERIFY(corvane::sameValue(empty, QVariant(QString(u""_s))));
    QVERIFY(corvane::sameValue(QVariant(5), QVariant(qlonglong(5))));
    QVERIFY(!corvane::sameValue(QVariant(5), QVariant(6)));
}

void TestFieldInfo::convertsEdits_data() {
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QMetaType>("held");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("expected");

    const auto text = QMetaType::fromType<QString>();
    const auto bytes = QMetaType::fromType<QByteArray>();
    const auto integer = QMetaType::fromType<qlonglong>();
    QTest::newRow("NULL stays NULL") << FieldKind::Text << text << QVariant() << true << QVariant(text);
    QTest::newRow("empty text stays text")
        << FieldKind::Text << text << QVariant(u""_s) << true << QVariant(u""_s);
    QTest::newRow("integer from text")
        << FieldKind::Integer << integer << QVariant(u" 42 "_s) << true << QVariant(qlonglong(42));
    QTest::newRow("integer refuses words")
        << FieldKind::Integer << integer << QVariant(u"abc"_s) << false << QVariant();
    QTest::newRow("integer refuses fractions")
        << FieldKind::Integer << integer << QVariant(u"1.5"_s) << false << QVariant();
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
    QTest::newRow("date and time") << FieldKind::DateTime << QMetaType::fromType<QDateTime>()
                                   << QVariant(u"2024-01-02 03:04:05"_s) << true
                                   << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    QTest::newRow("time") << FieldKind::Time << QMetaType::fromType<QTime>() << QVariant(u"7:08:09"_s) << true
                          << QVariant(QTime(7, 8, 9));
    QTest::newRow("memo bytes from text")
        << FieldKind::Memo << bytes << QVariant(u"社員"_s) << true << QVariant(u"社員"_s.toUtf8());
}

void TestFieldInfo::convertsEdits() {
    QFETCH(FieldKind, kind);
    QFETCH(QMetaType, held);
    QFETCH(QVariant, input);
    QFETCH(bool, accepted);
    QFETCH(QVariant, expected);

    const auto converted = corvane::toFieldValue(fieldOf(kind, held), input);
    QCOMPARE(converted.has_value(), accepted);
    if (!accepted)
        return;
    QCOMPARE(converted->isNull(), expected.isNull());
    QCOMPARE(converted->metaType(), expected.metaType());
    if (!expected.isNull())
        QCOMPARE(*converted, expected);
}

void TestFieldInfo::valueTexts_data() {
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("text as it is") << FieldKind::Text << QVariant(u" a,b "_s) << u"C"_s << u" a,b "_s;
    QTest::newRow("whole number") << FieldKind::Integer << QVariant(qlonglong(-12)) << u"C"_s << u"-12"_s;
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
    QTest::newRow("binary in hexadecimal")
        << FieldKind::Blob << QVariant(QByteArray("\x00\xff", 2)) << u"C"_s << u"0x00FF"_s;
    QTest::newRow("boolean") << FieldKind::Boolean << QVariant(true) << u"C"_s << u"True"_s;
}

void TestFieldInfo::valueTexts() {
    QFETCH(FieldKind, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, locale);
    QFETCH(QString, text);

    QCOMPARE(corvane::valueText(fieldOf(kind, value.metaType()), value, QLocale(locale)), text);
}

QTEST_GUILESS_MAIN(TestFieldInfo)
#include "tst_field_info.moc"
