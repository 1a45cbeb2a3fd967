#include "StatementWriter.h"

#include <QTest>

using namespace Qt::StringLiterals;
using corvane::BoundStatement;
using corvane::FieldInfo;
using corvane::FieldKind;
using corvane::SqlDialect;
using corvane::StatementWriter;

Q_DECLARE_METATYPE(QSqlDriver::DbmsType)

namespace {

FieldInfo field(const QString &name, FieldKind kind, QMetaType type) {
    FieldInfo info;
    info.name = name;
    info.kind = kind;
    info.type = type;
    info.isBlob = kind == FieldKind::Memo || kind == FieldKind::Blob;
    info.inWhere = !info.isBlob;
    return info;
}

// id (auto-increment), name, note (memo), calc (computed), amount (decimal), f (MySQL FLOAT).
QList<FieldInfo> tableFields() {
    const auto text = QMetaType::fromType<QString>();
    FieldInfo id = field(u"id"_s, FieldKind::Integer, QMetaType::fromType<qlonglong>());
    id.isAutoIncrement = true;
    FieldInfo calc = field(u"calc"_s, FieldKind::Integer, QMetaType::fromType<qlonglong>());
    calc.isReadOnly = true;
    FieldInfo f = field(u"f"_s, FieldKind::Float, text);
    f.compareAsText = true;
    return {id,   field(u"name"_s, FieldKind::Text, text),      field(u"note"_s, FieldKind::Memo, text),
            calc, field(u"amount"_s, FieldKind::Decimal, text), f};
}

const QVariant Null = QVariant(QMetaType::fromType<QString>());

QVariantList row(qlonglong id, const QVariant &name, const QVariant &note, qlonglong calc,
                 const QVariant &amount, const QVariant &f) {
    return {QVariant(id), name, note, QVariant(calc), amount, f};
}

const QVariantList Original = row(1, u"a"_s, u"memo"_s, 2, u"1.50"_s, u"1.1"_s);

SqlDialect dialect(QSqlDriver::DbmsType dbms) {
    return {dbms == QSqlDriver::MySqlServer ? QChar(u'`') : QChar(u'"'), dbms};
}

// The statement with its values, so one comparison shows both.
QString shown(const BoundStatement &statement) {
    QStringList values;
    for (const QVariant &value : statement.values)
        values.append(value.isNull() ? u"NULL"_s : u'<' + value.toString() + u'>');
    return statement.text + u" | "_s + values.join(u' ');
}

QString shown(const std::optional<BoundStatement> &statement) {
    return statement ? shown(*statement) : u"(none)"_s;
}

} // namespace

class TestStatementWriter final : public QObject {
    Q_OBJECT

private slots:
    void statements_data();
    void statements();
    void tableWithoutUsableColumn();
    void changedColumnsSkipUnsettable();
};

void TestStatementWriter::statements_data() {
    QTest::addColumn<QSqlDriver::DbmsType>("dbms");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariantList>("original");
    QTest::addColumn<QVariantList>("edited");
    QTest::addColumn<QString>("expected");

    const auto my = QSqlDriver::MySqlServer;
    const auto fb = QSqlDriver::Interbase;
    const QVariantList none;
    const QString whereMy =
        u" where `id` = ? and `name` = ? and `calc` = ? and `amount` = ? and cast(`f` as char) = ?"_s;
    const QString whereFb =
        u" where \"id\" = ? and \"name\" = ? and \"calc\" = ? and \"amount\" = ? and \"f\" = ?"_s;
    const QString originalValues = u"<1> <a> <2> <1.50> <1.1>"_s;

    QTest::newRow("MySQL update sets only the changed column")
        << my << u"t"_s << u"update"_s << Original << row(1, u"b"_s, u"memo"_s, 2, u"1.50"_s, u"1.1"_s)
        << u"update `t` set `name` = ?"_s + whereMy + u" | <b> "_s + originalValues;
    QTest::newRow("Firebird update compares FLOAT as a number")
        << fb << u"t"_s << u"update"_s << Original << row(1, u"b"_s, u"memo"_s, 2, u"1.50"_s, u"1.1"_s)
        << u"update \"t\" set \"name\" = ?"_s + whereFb + u" | <b> "_s + originalValues;
    QTest::newRow("update to NULL binds NULL")
        << my << u"t"_s << u"update"_s << Original << row(1, Null, u"memo"_s, 2, u"1.50"_s, u"1.1"_s)
        << u"update `t` set `name` = ?"_s + whereMy + u" | NULL "_s + originalValues;
    QTest::newRow("original NULL must still be NULL")
        << my << u"t"_s << u"update"_s << row(1, Null, u"memo"_s, 2, Null, u"1.1"_s)
        << row(1, u"x"_s, u"memo"_s, 2, Null, u"1.1"_s)
        << u"update `t` set `name` = ? where `id` = ? and `name` is null and `calc` = ? and `amount` is null"
           u" and cast(`f` as char) = ? | <x> <1> <2> <1.1>"_s;
    QTest::newRow("original empty text is matched as text")
        << fb << u"t"_s << u"delete"_s << row(1, u""_s, u"memo"_s, 2, u"1.50"_s, u"1.1"_s) << none
        << u"delete from \"t\""_s + whereFb + u" | <1> <> <2> <1.50> <1.1>"_s;
    QTest::newRow("memo is set but never compared")
        << my << u"t"_s << u"update"_s << Original << row(1, u"a"_s, u"new memo"_s, 2, u"1.50"_s, u"1.1"_s)
        << u"update `t` set `note` = ?"_s + whereMy + u" | <new memo> "_s + originalValues;
    QTest::newRow("auto-increment and computed columns are never set")
        << my << u"t"_s << u"update"_s << Original << row(9, u"b"_s, u"memo"_s, 7, u"2"_s, u"1.1"_s)
        << u"update `t` set `name` = ?, `amount` = ?"_s + whereMy + u" | <b> <2> "_s + originalValues;
    QTest::newRow("delete") << my << u"t"_s << u"delete"_s << Original << none
                            << u"delete from `t`"_s + whereMy + u" | "_s + originalValues;
    QTest::newRow("count") << fb << u"t"_s << u"count"_s << Original << none
                           << u"select count(*) from \"t\""_s + whereFb + u" | "_s + originalValues;
    QTest::newRow("insert of the settable columns holding a value")
        << my << u"t"_s << u"insert"_s << none << row(5, u""_s, Null, 3, u"2.5"_s, Null)
        << u"insert into `t` (`name`, `amount`) values (?, ?) | <> <2.5>"_s;
    QTest::newRow("MySQL insert of defaults only")
        << my << u"t"_s << u"insert"_s << none << row(5, Null, Null, 3, Null, Null)
        << u"insert into `t` () values () | "_s;
    QTest::newRow("Firebird insert of defaults only")
        << fb << u"t"_s << u"insert"_s << none << row(5, Null, Null, 3, Null, Null)
        << u"insert into \"t\" default values | "_s;
    QTest::newRow("quotes in names are doubled, dots split the table name")
        << my << u"a`b.c\"d"_s << u"delete"_s << Original << none
        << u"delete from `a``b`.`c\"d`"_s + whereMy + u" | "_s + originalValues;
    QTest::newRow("Firebird quote doubled")
        << fb << u"社員\"表"_s << u"insert"_s << none << row(0, u"x"_s, Null, 0, Null, Null)
        << u"insert into \"社員\"\"表\" (\"name\") values (?) | <x>"_s;
}

void TestStatementWriter::statements() {
    QFETCH(QSqlDriver::DbmsType, dbms);
    QFETCH(QString, table);
    QFETCH(QString, operation);
    QFETCH(QVariantList, original);
    QFETCH(QVariantList, edited);
    QFETCH(QString, expected);

    const StatementWriter writer(table, tableFields(), dialect(dbms));
    QString actual;
    if (operation == u"update"_s)
        actual = shown(writer.updateRow(original, edited));
    else if (operation == u"delete"_s)
        actual = shown(writer.deleteRow(original));
    else if (operation == u"count"_s)
        actual = shown(writer.countRows(original));
    else
        actual = shown(writer.insertRow(edited));
    QCOMPARE(actual, expected);
}

void TestStatementWriter::tableWithoutUsableColumn() {
    const QList<FieldInfo> fields{field(u"doc"_s, FieldKind::Memo, QMetaType::fromType<QString>()),
                                  field(u"img"_s, FieldKind::Blob, QMetaType::fromType<QByteArray>())};
    const StatementWriter writer(u"t"_s, fields, dialect(QSqlDriver::MySqlServer));
    const QVariantList original{QVariant(u"a"_s), QVariant(QByteArray("x"))};
    const QVariantList edited{QVariant(u"b"_s), QVariant(QByteArray("x"))};
    QVERIFY(!writer.canFindRows());
    QVERIFY(!writer.updateRow(original, edited));
    QVERIFY(!writer.deleteRow(original));
    QVERIFY(!writer.countRows(original));
    QCOMPARE(shown(writer.insertRow(edited)), u"insert into `t` (`doc`, `img`) values (?, ?) | <b> <x>"_s);
}

void TestStatementWriter::changedColumnsSkipUnsettable() {
    const StatementWriter writer(u"t"_s, tableFields(), dialect(QSqlDriver::Interbase));
    QCOMPARE(writer.changedColumns(Original, Original), QList<int>());
    QCOMPARE(writer.changedColumns(Original, row(8, u"a"_s, Null, 9, u"1.50"_s, u"1.1"_s)), QList<int>{2});
}

QTEST_GUILESS_MAIN(TestStatementWriter)
#include "tst_statement_writer.moc"
