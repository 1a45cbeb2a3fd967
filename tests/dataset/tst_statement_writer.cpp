/*
 * Compares the SQL text and bound values that StatementWriter builds for table rows on MySQL and
 * Firebird with expected strings; nothing here opens a database. Helper functions describe columns
 * as FieldInfo lists and give rows as value lists in the same column order. The slots ending in
 * _data fill tables of cases, and the matching test slot builds a writer from fields and a
 * dialect, asks it for a statement and flattens the result with shown(). The expected strings
 * therefore fix the order of the bound values as well as the SQL, so a change to the writer's
 * wording or spacing has to be made here too.
 */
#include "StatementWriter.h"

#include <QDateTime>
#include <QTest>
#include <QTime>

using namespace Qt::StringLiterals;
using corvane::BoundStatement;
using corvane::CatalogueColumn;
using corvane::FieldInfo;
using corvane::FieldKind;
using corvane::ReadAs;
using corvane::ServerKind;
using corvane::StatementWriter;

// QTest keeps test data by meta type, so the types used as data columns in selectOfTable_data()
// and textsComparedExactly_data() are declared to the meta type system.
Q_DECLARE_METATYPE(QList<corvane::CatalogueColumn>)
Q_DECLARE_METATYPE(corvane::FieldInfo)

namespace {

// Memo and Blob columns are marked as blobs and thereby kept out of where clauses; other kinds
// take part. Callers set further flags on the result, and may override these, as the memo in
// textsComparedExactly_data() does.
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
    // This order must stay in step with row(): values reach the writer as plain lists, matched to
    // fields by position only.
    return {id,   field(u"name"_s, FieldKind::Text, text),      field(u"note"_s, FieldKind::Memo, text),
            calc, field(u"amount"_s, FieldKind::Decimal, text), f};
}

// A null variant that still has the type QString. It differs from u""_s, which is a value: shown()
// prints this one as NULL and the empty text as <>.
const QVariant Null = QVariant(QMetaType::fromType<QString>());

QVariantList row(qlonglong id, const QVariant &name, const QVariant &note, qlonglong calc,
                 const QVariant &amount, const QVariant &f) {
    return {QVariant(id), name, note, QVariant(calc), amount, f};
}

// The row as first read. Edited rows in the cases repeat its values except where a change is
// meant, because a differing value in a settable column ends up in the set clause.
const QVariantList Original = row(1, u"a"_s, u"memo"_s, 2, u"1.50"_s, u"1.1"_s);

const corvane::ServerDialect &dialect(ServerKind kind) {
    return corvane::dialectFor(kind);
}

// The statement with its values, so one comparison shows both.
QString shown(const BoundStatement &statement) {
    // Null values are printed bare and others in angle brackets, so a text "NULL" would appear as
    // <NULL> and not be mistaken for a null. With no values the result ends in "| ", which the
    // inserts of defaults expect.
    QStringList values;
    for (const QVariant &value : statement.values)
        values.append(value.isNull() ? u"NULL"_s : u'<' + value.toString() + u'>');
    return statement.text + u" | "_s + values.join(u' ');
}

// A missing statement becomes a readable text, so a case that expected SQL fails with a clear
// difference instead of reading an empty optional.
QString shown(const std::optional<BoundStatement> &statement) {
    return statement ? shown(*statement) : u"(none)"_s;
}

// Columns whose values the drivers would not give back exactly: amount
// (a scaled number bound as text), ts and tm (Firebird times, kept to 1/10000 s),
// us (a MySQL time with microseconds, read as its text).
QList<FieldInfo> exactFields() {
    const auto text = QMetaType::fromType<QString>();
    FieldInfo amount = field(u"amount"_s, FieldKind::Decimal, text);
    amount.bindAsText = true;
    FieldInfo ts = field(u"ts"_s, FieldKind::DateTime, QMetaType::fromType<QDateTime>());
    // Makes the writer match a range of one millisecond, >= the value and < the value plus 1 ms,
    // because a stored fraction finer than a millisecond would not equal the value read.
    ts.matchWithinMillisecond = true;
    FieldInfo tm = field(u"tm"_s, FieldKind::Time, QMetaType::fromType<QTime>());
    tm.matchWithinMillisecond = true;
    FieldInfo us = field(u"us"_s, FieldKind::DateTime, text);
    // Takes effect on MySQL, where the column is cast to char before comparing; the Firebird cases
    // expect a plain comparison for the same flag.
    us.compareAsText = true;
    return {amount, ts, tm, us};
}

QVariantList exactRow(const QString &amount, QTime time) {
    // The timestamp is the same in each case, so its range always runs from .123 to .124. The last
    // value is text because QDateTime holds milliseconds and would lose the 456 microseconds.
    return {amount, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 123)), time, u"2024-01-02 03:04:05.123456"_s};
}

} // namespace

// QTest finds the private slots through the meta object and runs a test slot once for each row
// that its _data partner adds. A new test needs its declaration here, and its partner must have
// the same name plus _data.
class TestStatementWriter final : public QObject {
    Q_OBJECT

private slots:
    void statements_data();
    void statements();
    void tableWithoutUsableColumn();
    void exactValues_data();
    void exactValues();
    void selectOfTable_data();
    void selectOfTable();
    void changedColumnsSkipUnsettable();
    void oneRowAtMostNeedsTheWholeKeyExactly_data();
    void oneRowAtMostNeedsTheWholeKeyExactly();
    void selectOfSeveralRowsByKey_data();
    void selectOfSeveralRowsByKey();
    void textsComparedExactly_data();
    void textsComparedExactly();
};

void TestStatementWriter::statements_data() {
    // QFETCH looks columns up by name and type, so these must agree with the variables in
    // statements(), and each row must stream its values in this order.
    QTest::addColumn<ServerKind>("dbms");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariantList>("original");
    QTest::addColumn<QVariantList>("edited");
    QTest::addColumn<QString>("expected");

    const auto my = ServerKind::MySQL;
    const auto fb = ServerKind::FireBird;
    // Fills the place of the row an operation does not use: the edited one for delete and count,
    // the original one for insert.
    const QVariantList none;
    // Computed and auto-increment columns are compared although they are never set; the memo is
    // absent. The text column is compared twice, first plainly and then by its bytes, so its value
    // is bound twice. The FLOAT is compared through its text because of compareAsText.
    const QString whereMy = u" where `id` = ? and `name` = ? and binary convert(`name` using utf8mb4) ="
                            u" binary convert(? using utf8mb4) and `calc` = ? and `amount` = ? and"
                            u" cast(`f` as char) = ?"_s;
    // The name has a single comparison here: field() sets no maxLength, and the Firebird cases of
    // textsComparedExactly_data() get the byte comparison only where a length is known.
    const QString whereFb =
        u" where \"id\" = ? and \"name\" = ? and \"calc\" = ? and \"amount\" = ? and \"f\" = ?"_s;
    const QString originalValues = u"<1> <a> <2> <1.50> <1.1>"_s;
    const QString originalValuesMy = u"<1> <a> <a> <2> <1.50> <1.1>"_s; // the text twice, see whereMy

    // Values follow the placeholders from left to right: first the edited <b> for the set clause,
    // then the original values for the where clause, among them the old name <a>.
    QTest::newRow("MySQL update sets only the changed column")
        << my << u"t"_s << u"update"_s << Original << row(1, u"b"_s, u"memo"_s, 2, u"1.50"_s, u"1.1"_s)
        << u"update `t` set `name` = ?"_s + whereMy + u" | <b> "_s + originalValuesMy;
    QTest::newRow("Firebird update compares FLOAT as a number")
        << fb << u"t"_s << u"update"_s << Original << row(1, u"b"_s, u"memo"_s, 2, u"1.50"_s, u"1.1"_s)
        << u"update \"t\" set \"name\" = ?"_s + whereFb + u" | <b> "_s + originalValues;
    QTest::newRow("update to NULL binds NULL")
        << my << u"t"_s << u"update"_s << Original << row(1, Null, u"memo"_s, 2, u"1.50"_s, u"1.1"_s)
        << u"update `t` set `name` = ?"_s + whereMy + u" | NULL "_s + originalValuesMy;
    // In SQL "= NULL" is never true, so a null original turns into "is null" and binds nothing. Of
    // the six where values of whereMy, the two for name and the one for amount drop out, leaving
    // <1> <2> <1.1> after the new <x>.
    QTest::newRow("original NULL must still be NULL")
        << my << u"t"_s << u"update"_s << row(1, Null, u"memo"_s, 2, Null, u"1.1"_s)
        << row(1, u"x"_s, u"memo"_s, 2, Null, u"1.1"_s)
        << u"update `t` set `name` = ? where `id` = ? and `name` is null and `calc` = ? and `amount` is null"
           u" and cast(`f` as char) = ? | <x> <1> <2> <1.1>"_s;
    // Empty text must not be turned into "is null"; it is bound as the second value, shown as <>.
    QTest::newRow("original empty text is matched as text")
        << fb << u"t"_s << u"delete"_s << row(1, u""_s, u"memo"_s, 2, u"1.50"_s, u"1.1"_s) << none
        << u"delete from \"t\""_s + whereFb + u" | <1> <> <2> <1.50> <1.1>"_s;
    QTest::newRow("memo is set but never compared")
        << my << u"t"_s << u"update"_s << Original << row(1, u"a"_s, u"new memo"_s, 2, u"1.50"_s, u"1.1"_s)
        << u"update `t` set `note` = ?"_s + whereMy + u" | <new memo> "_s + originalValuesMy;
    // id goes from 1 to 9 and calc from 2 to 7, yet only name and amount are set. The where clause
    // still binds the original 1 and 2.
    QTest::newRow("auto-increment and computed columns are never set")
        << my << u"t"_s << u"update"_s << Original << row(9, u"b"_s, u"memo"_s, 7, u"2"_s, u"1.1"_s)
        << u"update `t` set `name` = ?, `amount` = ?"_s + whereMy + u" | <b> <2> "_s + originalValuesMy;
    QTest::newRow("delete") << my << u"t"_s << u"delete"_s << Original << none
                            << u"delete from `t`"_s + whereMy + u" | "_s + originalValuesMy;
    QTest::newRow("count") << fb << u"t"_s << u"count"_s << Original << none
                           << u"select count(*) from \"t\""_s + whereFb + u" | "_s + originalValues;
    // id 5 and calc 3 are dropped as unsettable, and the null note and f are left out so that the
    // server applies their defaults. The empty name counts as a value and is inserted.
    QTest::newRow("insert of the settable columns holding a value")
        << my << u"t"_s << u"insert"_s << none << row(5, u""_s, Null, 3, u"2.5"_s, Null)
        << u"insert into `t` (`name`, `amount`) values (?, ?) | <> <2.5>"_s;
    // With no column left to set, the two servers need different syntax: MySQL takes empty lists,
    // while Firebird takes "default values", as in the next case.
    QTest::newRow("MySQL insert of defaults only")
        << my << u"t"_s << u"insert"_s << none << row(5, Null, Null, 3, Null, Null)
        << u"insert into `t` () values () | "_s;
    QTest::newRow("Firebird insert of defaults only")
        << fb << u"t"_s << u"insert"_s << none << row(5, Null, Null, 3, Null, Null)
        << u"insert into \"t\" default values | "_s;
    // The name splits at the dot into a`b and c"d, and each part is quoted by itself. Only the
    // server's own quote character is doubled, so the double quote stays single here.
    QTest::newRow("quotes in names are doubled, dots split the table name")
        << my << u"a`b.c\"d"_s << u"delete"_s << Original << none
        << u"delete from `a``b`.`c\"d`"_s + whereMy + u" | "_s + originalValuesMy;
    QTest::newRow("Firebird quote doubled")
        << fb << u"社員\"表"_s << u"insert"_s << none << row(0, u"x"_s, Null, 0, Null, Null)
        << u"insert into \"社員\"\"表\" (\"name\") values (?) | <x>"_s;
}

void TestStatementWriter::statements() {
    QFETCH(ServerKind, dbms);
    QFETCH(QString, table);
    QFETCH(QString, operation);
    QFETCH(QVariantList, original);
    QFETCH(QVariantList, edited);
    QFETCH(QString, expected);

    const StatementWriter writer(table, tableFields(), dialect(dbms));
    // Words other than update, delete and count fall through to insertRow(), so the data rows must
    // spell the operation exactly.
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

void TestStatementWriter::exactValues_data() {
    QTest::addColumn<ServerKind>("dbms");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariantList>("original");
    QTest::addColumn<QVariantList>("edited");
    QTest::addColumn<QString>("expected");

    const auto my = ServerKind::MySQL;
    const auto fb = ServerKind::FireBird;
    const QVariantList none;
    const QVariantList original = exactRow(u"12345678901234.5678"_s, QTime(10, 11, 12, 567));
    const QVariantList edited = exactRow(u"0.10"_s, QTime(10, 11, 12, 567));
    // Only amount differs between the rows, so only it is set. On Firebird its placeholder is cast
    // from varchar in both clauses, which keeps all digits of 12345678901234.5678. Each time binds
    // two values, such as 10:11:12.567 and 10:11:12.568.
    QTest::newRow("Firebird: decimal bound as text, times within their millisecond")
        << fb << u"update"_s << original << edited
        << u"update \"t\" set \"amount\" = cast(? as varchar(64))"
           u" where \"amount\" = cast(? as varchar(64)) and \"ts\" >= ? and \"ts\" < ?"
           u" and \"tm\" >= ? and \"tm\" < ? and \"us\" = ?"
           u" | <0.10> <12345678901234.5678> <2024-01-02T03:04:05.123> <2024-01-02T03:04:05.124>"
           u" <10:11:12.567> <10:11:12.568> <2024-01-02 03:04:05.123456>"_s;
    QTest::newRow("MySQL: decimal text as it is, microseconds compared as text")
        << my << u"delete"_s << original << none
        << u"delete from `t` where `amount` = ? and `ts` >= ? and `ts` < ? and `tm` >= ? and `tm` < ?"
           u" and cast(`us` as char) = ?"
           u" | <12345678901234.5678> <2024-01-02T03:04:05.123> <2024-01-02T03:04:05.124>"
           u" <10:11:12.567> <10:11:12.568> <2024-01-02 03:04:05.123456>"_s;
    // Adding 1 ms to 23:59:59.999 wraps a QTime round to 00:00, and "less than midnight" would
    // match no time at all. The upper bound of tm is therefore left out, while ts keeps its own
    // because a date can carry over.
    QTest::newRow("the day's last millisecond has no end")
        << fb << u"count"_s << exactRow(u"1.00"_s, QTime(23, 59, 59, 999)) << none
        << u"select count(*) from \"t\" where \"amount\" = cast(? as varchar(64)) and \"ts\" >= ?"
           u" and \"ts\" < ? and \"tm\" >= ? and \"us\" = ?"
           u" | <1.00> <2024-01-02T03:04:05.123> <2024-01-02T03:04:05.124> <23:59:59.999>"
           u" <2024-01-02 03:04:05.123456>"_s;
    // An insert stores values instead of matching them, so each time is bound once, without a
    // range; the cast of the decimal still applies.
    QTest::newRow("Firebird insert binds the decimal as text")
        << fb << u"insert"_s << none << edited
        << u"insert into \"t\" (\"amount\", \"ts\", \"tm\", \"us\")"
           u" values (cast(? as varchar(64)), ?, ?, ?)"
           u" | <0.10> <2024-01-02T03:04:05.123> <10:11:12.567> <2024-01-02 03:04:05.123456>"_s;
}

void TestStatementWriter::exactValues() {
    QFETCH(ServerKind, dbms);
    QFETCH(QString, operation);
    QFETCH(QVariantList, original);
    QFETCH(QVariantList, edited);
    QFETCH(QString, expected);

    const StatementWriter writer(u"t"_s, exactFields(), dialect(dbms));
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

void TestStatementWriter::selectOfTable_data() {
    QTest::addColumn<ServerKind>("dbms");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<CatalogueColumn>>("columns");
    QTest::addColumn<QString>("expected");

    const auto my = ServerKind::MySQL;
    const auto fb = ServerKind::FireBird;
    // Sets only the name and the way of reading, the facts that these cases vary.
    auto column = [](const QString &name, ReadAs readAs) {
        CatalogueColumn c;
        c.name = name;
        c.facts.readAs = readAs;
        return c;
    };
    QTest::newRow("no catalogue") << my << u"db.t"_s << QList<CatalogueColumn>()
                                  << u" select * from `db`.`t`"_s;
    // When no column needs a cast, the star is kept instead of a list of names, just as with an
    // empty catalogue.
    QTest::newRow("every column as it is")
        << fb << u"T"_s << QList<CatalogueColumn>{column(u"A"_s, ReadAs::Value)} << u" select * from \"T\""_s;
    // A single column that needs a cast makes the whole list be written out. Each cast gets the
    // column's own name as alias, so the result columns keep their names, and quotes inside a name
    // are doubled in the alias too.
    QTest::newRow("MySQL casts under the column's own name")
        << my << u"t"_s
        << QList<CatalogueColumn>{column(u"id"_s, ReadAs::Value), column(u"b`it"_s, ReadAs::Unsigned),
                                  column(u"at"_s, ReadAs::Text)}
        << u"select `id`, cast(`b``it` as unsigned) as `b``it`, cast(`at` as char) as `at` from `t`"_s;
    QTest::newRow("Firebird casts to varchar")
        << fb << u"社員"_s
        << QList<CatalogueColumn>{column(u"N\"1"_s, ReadAs::Text), column(u"C"_s, ReadAs::Value)}
        << u"select cast(\"N\"\"1\" as varchar(64)) as \"N\"\"1\", \"C\" from \"社員\""_s;
}

void TestStatementWriter::selectOfTable() {
    QFETCH(ServerKind, dbms);
    QFETCH(QString, table);
    QFETCH(QList<CatalogueColumn>, columns);
    QFETCH(QString, expected);
    QCOMPARE(corvane::selectTableStatement(table, columns, dialect(dbms)), expected);
}

// With only memo and blob columns there is nothing to put in a where clause. The writer must then
// return no statement, since an update or delete without a where clause would hit every row. An
// insert needs no where clause and still works.
void TestStatementWriter::tableWithoutUsableColumn() {
    const QList<FieldInfo> fields{field(u"doc"_s, FieldKind::Memo, QMetaType::fromType<QString>()),
                                  field(u"img"_s, FieldKind::Blob, QMetaType::fromType<QByteArray>())};
    const StatementWriter writer(u"t"_s, fields, dialect(ServerKind::MySQL));
    const QVariantList original{QVariant(u"a"_s), QVariant(QByteArray("x"))};
    // The doc text changes from a to b, so the missing update comes from the lack of a usable
    // where clause, not from a lack of changes.
    const QVariantList edited{QVariant(u"b"_s), QVariant(QByteArray("x"))};
    QVERIFY(!writer.canFindRows());
    QVERIFY(!writer.updateRow(original, edited));
    QVERIFY(!writer.deleteRow(original));
    QVERIFY(!writer.countRows(original));
    QCOMPARE(shown(writer.insertRow(edited)), u"insert into `t` (`doc`, `img`) values (?, ?) | <b> <x>"_s);
}

void TestStatementWriter::changedColumnsSkipUnsettable() {
    const StatementWriter writer(u"t"_s, tableFields(), dialect(ServerKind::FireBird));
    QCOMPARE(writer.changedColumns(Original, Original), QList<int>());
    // The results are positions in the field list: id, note and calc all differ here, but only
    // note, at index 2, can be set. A change to null counts as a change.
    QCOMPARE(writer.changedColumns(Original, row(8, u"a"_s, Null, 9, u"1.50"_s, u"1.1"_s)), QList<int>{2});
}

namespace {

// code (text), line (integer), ts (a Firebird timestamp), f (a MySQL FLOAT):
// the columns named in `keys` make up the primary key.
QList<FieldInfo> keyedFields(const QStringList &keys) {
    FieldInfo code = field(u"code"_s, FieldKind::Text, QMetaType::fromType<QString>());
    FieldInfo line = field(u"line"_s, FieldKind::Integer, QMetaType::fromType<qlonglong>());
    FieldInfo ts = field(u"ts"_s, FieldKind::DateTime, QMetaType::fromType<QDateTime>());
    ts.matchWithinMillisecond = true;
    FieldInfo f = field(u"f"_s, FieldKind::Float, QMetaType::fromType<QString>());
    f.compareAsText = true;
    // field() keeps memos out of the where clause, so a key that includes this column can never be
    // matched in full.
    FieldInfo memo = field(u"memo"_s, FieldKind::Memo, QMetaType::fromType<QString>());
    QList<FieldInfo> fields{code, line, ts, f, memo};
    for (FieldInfo &info : fields)
        info.isKey = keys.contains(info.name);
    return fields;
}

} // namespace

void TestStatementWriter::oneRowAtMostNeedsTheWholeKeyExactly_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("oneRowAtMost");
    // Without a key, two rows may hold the same values throughout, so even a where clause over all
    // the columns can find both.
    QTest::newRow("no key") << QStringList{} << false;
    QTest::newRow("text key") << QStringList{u"code"_s} << true;
    QTest::newRow("two-column key") << QStringList{u"code"_s, u"line"_s} << true;
    // A key matched within a millisecond or by a rounded text can match its neighbours.
    QTest::newRow("key with a time matched within a millisecond") << QStringList{u"line"_s, u"ts"_s} << false;
    QTest::newRow("key matched by its text") << QStringList{u"f"_s} << false;
    // Rows may share a code and differ only in memo, so matching the code alone does not pin down
    // one row.
    QTest::newRow("key the rule leaves out") << QStringList{u"code"_s, u"memo"_s} << false;
}

void TestStatementWriter::oneRowAtMostNeedsTheWholeKeyExactly() {
    QFETCH(QStringList, keys);
    QFETCH(bool, oneRowAtMost);
    // The dialect matters for the FLOAT key, because MySQL is where compareAsText leads to a
    // comparison of texts.
    const StatementWriter writer(u"t"_s, keyedFields(keys), dialect(ServerKind::MySQL));
    QCOMPARE(writer.findsOneRowAtMost(), oneRowAtMost);
}

void TestStatementWriter::selectOfSeveralRowsByKey_data() {
    QTest::addColumn<ServerKind>("dbms");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<QVariantList>>("keyValues");
    QTest::addColumn<QString>("expected");
    // Each value is bound once: selectByKeys() uses the plain comparison alone, without the byte
    // comparison that deleteRow() adds for MySQL text.
    QTest::newRow("MySQL, one key column")
        << ServerKind::MySQL << QStringList{u"code"_s} << QList<QVariantList>{{u"甲"_s}, {u"乙"_s}, {u"丙"_s}}
        << u"select * from `t` where `code` = ? or `code` = ? or `code` = ? | <甲> <乙> <丙>"_s;
    // With several key columns, each row's conditions are bracketed as a group and joined by "or".
    // The values run row by row, <甲> <1> and then <乙> <2>, not column by column.
    QTest::newRow("Firebird, two key columns")
        << ServerKind::FireBird << QStringList{u"code"_s, u"line"_s}
        << QList<QVariantList>{{u"甲"_s, 1}, {u"乙"_s, 2}}
        << u"select * from \"t\" where (\"code\" = ? and \"line\" = ?) or (\"code\" = ? and \"line\" = ?)"
           u" | <甲> <1> <乙> <2>"_s;
}

void TestStatementWriter::selectOfSeveralRowsByKey() {
    QFETCH(ServerKind, dbms);
    QFETCH(QStringList, keys);
    QFETCH(QList<QVariantList>, keyValues);
    QFETCH(QString, expected);
    const corvane::ServerDialect &serverDialect = dialect(dbms);
    const QString quote = serverDialect.identifierQuote();
    const StatementWriter writer(u"t"_s, keyedFields(keys), serverDialect);
    // The caller supplies the select up to the table name and the writer appends the where clause.
    // Taking the quote from the dialect lets one line serve both servers.
    QCOMPARE(shown(writer.selectByKeys(u"select * from "_s + quote + u't' + quote, keyValues)), expected);
}

void TestStatementWriter::textsComparedExactly_data() {
    QTest::addColumn<ServerKind>("dbms");
    QTest::addColumn<FieldInfo>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    const auto text = QMetaType::fromType<QString>();
    // The base column for the variants below. They are copies that change one property or a few,
    // so its key flag and length must be set before the copies are made.
    FieldInfo varChar = field(u"c"_s, FieldKind::Text, text);
    varChar.isKey = true;
    varChar.maxLength = 10;
    FieldInfo fixed = varChar;
    fixed.maxLength = 5;
    // Stands for a char column whose padding is cut off on reading. The column side must then be
    // trimmed in SQL as well, or the bytes of "a" would differ from those of "a" and four blanks.
    fixed.onRead = FieldInfo::OnRead::TrimPadding;
    FieldInfo legacy = varChar;
    legacy.legacyText = true;
    FieldInfo unknownLength = varChar;
    unknownLength.maxLength = -1;
    FieldInfo memo = field(u"c"_s, FieldKind::Memo, text);
    // Overrides what field() chose for a memo, so that the comparison of a memo can be tested at
    // all.
    memo.inWhere = true;
    memo.isKey = true;
    FieldInfo noKey = varChar;
    noKey.isKey = false;
    const auto my = ServerKind::MySQL;
    const auto fb = ServerKind::FireBird;
    // Both sides are converted to utf8mb4 before the byte comparison, so that a column in another
    // character set is not compared with differently encoded bytes. The value appears twice
    // because each comparison has its own placeholder.
    const QString binary =
        u" and binary convert(`c` using utf8mb4) = binary convert(? using utf8mb4) | <a> <a>"_s;
    QTest::newRow("MySQL text") << my << varChar << QVariant(u"a"_s)
                                << u"delete from `t` where `c` = ?"_s + binary;
    QTest::newRow("MySQL memo") << my << memo << QVariant(u"a"_s)
                                << u"delete from `t` where `c` = ?"_s + binary;
    // A value as read is compared exactly with or without a key.
    QTest::newRow("MySQL table without a key")
        << my << noKey << QVariant(u"a"_s) << u"delete from `t` where `c` = ?"_s + binary;
    QTest::newRow("Firebird table without a key")
        << fb << noKey << QVariant(u"a"_s)
        << u"delete from \"t\" where \"c\" = ? and cast(cast(\"c\" as varchar(10) character set utf8) as"
           u" varchar(40) character set octets) = cast(cast(? as varchar(10) character set utf8) as"
           u" varchar(40) character set octets) | <a> <a>"_s;
    // The type of the value counts as well as that of the column: bytes get the plain comparison
    // only, though the column is the same as in the first case.
    QTest::newRow("MySQL text held as bytes")
        << my << varChar << QVariant(QByteArray("a")) << u"delete from `t` where `c` = ? | <a>"_s;
    // The length for octets is four times that for characters, 10 to 40 here and 5 to 20 for the
    // char column, because a UTF-8 character can take up to four bytes. Without a known length
    // these casts cannot be written.
    QTest::newRow("Firebird varchar")
        << fb << varChar << QVariant(u"a"_s)
        << u"delete from \"t\" where \"c\" = ? and cast(cast(\"c\" as varchar(10) character set utf8) as"
           u" varchar(40) character set octets) = cast(cast(? as varchar(10) character set utf8) as"
           u" varchar(40) character set octets) | <a> <a>"_s;
    QTest::newRow("Firebird char less its padding")
        << fb << fixed << QVariant(u"a"_s)
        << u"delete from \"t\" where \"c\" = ? and cast(cast(trim(trailing from \"c\") as varchar(5) "
           u"character"
           u" set utf8) as varchar(20) character set octets) = cast(cast(? as varchar(5) character set utf8) "
           u"as"
           u" varchar(20) character set octets) | <a> <a>"_s;
    QTest::newRow("Firebird bytes of no character set")
        << fb << legacy << QVariant(u"a"_s) << u"delete from \"t\" where \"c\" = ? | <a>"_s;
    QTest::newRow("Firebird length not known")
        << fb << unknownLength << QVariant(u"a"_s) << u"delete from \"t\" where \"c\" = ? | <a>"_s;
    QTest::newRow("Firebird memo") << fb << memo << QVariant(u"a"_s)
                                   << u"delete from \"t\" where \"c\" = ? | <a>"_s;
}

// Beside the comparison that finds the row by an index, one that counts
// letter case and trailing blanks, where the server can make it.
void TestStatementWriter::textsComparedExactly() {
    QFETCH(ServerKind, dbms);
    QFETCH(FieldInfo, column);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    const StatementWriter writer(u"t"_s, {column}, dialect(dbms));
    QCOMPARE(shown(writer.deleteRow({value})), expected);
    // Values as typed are counted as the server would store them.
    const QString where = dbms == ServerKind::MySQL ? u"`t` where `c`"_s : u"\"t\" where \"c\""_s;
    // Passing all columns as the third argument drops the byte comparison and the trimming for
    // them. One expected text therefore serves each data row, with the value bound once.
    QCOMPARE(shown(writer.countRows({value}, {}, writer.allColumns())),
             u"select count(*) from "_s + where + u" = ? | <a>"_s);
}

// Runs the slots under a QCoreApplication, so no display is needed. The include that follows
// brings in the moc output, which a Q_OBJECT class defined in a .cpp file needs in order to link.
QTEST_GUILESS_MAIN(TestStatementWriter)
#include "tst_statement_writer.moc"
