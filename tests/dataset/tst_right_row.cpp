// A change reaches the row the user means and no other: rows the program
// inserted hold what the server holds, and what it cannot know is never
// guessed at.
#include "CheckDone.h"
#include "DataSetSession.h"
#include "TestServers.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using corvane::AllServerKinds;
using corvane::ApplyResult;
using corvane::ClientDataSet;
using corvane::ServerKind;
using corvane::serverKindText;
using corvane::test::addKindRows;
using corvane::test::Session;

class TestRightRow final : public QObject {
    Q_OBJECT

private slots:
    void insertedRowIsReadBack_data() { addKindRows(); }
    void insertedRowIsReadBack();
    void rowWithUnknownValuesIsNotGuessedAt_data() { addKindRows(); }
    void rowWithUnknownValuesIsNotGuessedAt();
    void rowWithoutKeyIsReadBackByItsValues_data() { addKindRows(); }
    void rowWithoutKeyIsReadBackByItsValues();
    void rowGoneIsNotTheOneTheCommitWroteInItsPlace_data();
    void rowGoneIsNotTheOneTheCommitWroteInItsPlace();
    void rowWrittenInOtherLetterCaseIsNotLikeTheRowRead_data() { addKindRows(); }
    void rowWrittenInOtherLetterCaseIsNotLikeTheRowRead();
    void explicitNullIsSent_data() { addKindRows(); }
    void explicitNullIsSent();
    void onUpdateColumnIsReadBack();
    void manyRowsAreReadBackTogether_data();
    void manyRowsAreReadBackTogether();
    void inexactFloatFindsItsRow_data();
    void inexactFloatFindsItsRow();
    void keyChangedByTriggerIsTheInsertedRow_data();
    void keyChangedByTriggerIsTheInsertedRow();
    void shapesCostNoMoreThanOtherColumns();
    void textChangedOnlyInCaseOrBlanksIsNotTheRowRead_data();
    void textChangedOnlyInCaseOrBlanksIsNotTheRowRead();
    void typedTextStoredInTheServersFormIsFoundAgain_data();
    void typedTextStoredInTheServersFormIsFoundAgain();
};

void TestRightRow::insertedRowIsReadBack() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] {autoid}, [氏名] varchar(20),"
                              u" [区分] varchar(10) default '一般')"_s,
                              u"insert into [社員] ([氏名], [区分]) values ('同名', null)"_s}));
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    dataSet.append();
    QVERIFY(dataSet.setValue(1, u"同名"_s));
    QCOMPARE(dataSet.applyUpdates().applied, 1);
    // The key the server gave and the default it stored show at once (a
    // cluster node's keys step by the cluster's size: they are compared with
    // the server's, not taken to be 1 and 2).
    QCOMPARE(session.shownRows({u"氏名"_s, u"区分"_s}), (QStringList{u"同名,∅"_s, u"同名,一般"_s}));
    QCOMPARE(session.shownRows({u"番号"_s, u"氏名"_s, u"区分"_s}),
             session.serverRows(u"select [番号], [氏名], [区分] from [社員] order by [番号]"_s));

    // Changed again, the new row is found by what the server holds.
    QVERIFY(session.set(1, u"氏名"_s, u"改名"_s));
    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 1);
    QCOMPARE(session.serverRows(u"select [氏名], [区分] from [社員] order by [番号]"_s),
             (QStringList{u"同名,∅"_s, u"改名,一般"_s}));
}

void TestRightRow::rowWithUnknownValuesIsNotGuessedAt() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    // No key to read the new row back by, and a default the INSERT leaves to the server.
    CHECK_DONE(session.setUp({u"create table [t] ([name] varchar(20), [d] varchar(10) default 'dflt')"_s,
                              u"insert into [t] values ('same', null)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    dataSet.append();
    QVERIFY(dataSet.setValue(0, u"same"_s));
    QCOMPARE(dataSet.applyUpdates().applied, 1);

    QVERIFY(session.set(1, u"name"_s, u"renamed"_s));
    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 1);
    QVERIFY2(result.firstRefusal.contains(u"開き直して"_s), qPrintable(result.firstRefusal));
    QCOMPARE(session.serverRows(u"select [name], [d] from [t] order by [d]"_s),
             (QStringList{u"same,∅"_s, u"same,dflt"_s}));

    // Read afresh, the row is known and found.
    CHECK_DONE(session.open(u"t"_s));
    QCOMPARE(session.shownRows({u"name"_s, u"d"_s}).size(), 2);
}

// The one row its values find is the row written: what the server made of
// it shows at once, and another user's later change of only letter case or
// trailing blanks is seen.
void TestRightRow::rowWithoutKeyIsReadBackByItsValues() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(
        {u"create table [t] ([name] varchar(20), [c] char(5), [d] varchar(10) default '既定')"_s,
         u"insert into [t] values ('他', null, null)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    dataSet.append();
    QVERIFY(dataSet.setValue(0, u"新規"_s));
    QVERIFY(dataSet.setValue(1, u"ab "_s));
    ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 1);
    QCOMPARE(session.shownRows({u"name"_s, u"c"_s, u"d"_s}), (QStringList{u"他,∅,∅"_s, u"新規,ab,既定"_s}));

    CHECK_DONE(session.scratch.exec(session.sql(u"update [t] set [c] = 'AB' where [name] = '新規'"_s)));
    QVERIFY(session.set(1, u"name"_s, u"改名"_s));
    result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 1);
    QVERIFY2(result.firstRefusal.contains(u"対象の行が見つかりません"_s), qPrintable(result.firstRefusal));
    QCOMPARE(session.serverRows(u"select [name], trim([c]) from [t] order by [name]"_s),
             (QStringList{u"他,∅"_s, u"新規,AB"_s}));
}

// Another user deleted a row read; the same commit writes a row just like
// it (same key, same values), a new one or another row moved to it, before
// the change of the row read is sent. The change must not take the row
// written for the one read. Without a key, nothing but the values tells the
// two apart.
void TestRightRow::rowGoneIsNotTheOneTheCommitWroteInItsPlace_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<bool>("moved");  // another row is changed to be like it, else a new row is
    QTest::addColumn<bool>("remove"); // the user deletes the row read, else changes it
    for (const ServerKind kind : AllServerKinds) {
        for (const bool keyed : {true, false}) {
            for (const bool moved : {false, true}) {
                for (const bool remove : {false, true})
                    QTest::addRow("%s, %s, %s, %s", qPrintable(serverKindText(kind)),
                                  keyed ? "two-column key" : "no key", moved ? "row moved" : "new row",
                                  remove ? "delete" : "update")
                        << kind << keyed << moved << remove;
            }
        }
    }
}

void TestRightRow::rowGoneIsNotTheOneTheCommitWroteInItsPlace() {
    QFETCH(ServerKind, kind);
    QFETCH(bool, keyed);
    QFETCH(bool, moved);
    QFETCH(bool, remove);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(
        {u"create table [t] ([n] integer not null, [k] varchar(5) not null, "
         u"[name] varchar(20)%1)"_s.arg(keyed ? u", primary key ([n], [k])"_s : QString()),
         u"insert into [t] values (1, 'd', '大阪の店')"_s, u"insert into [t] values (2, 'e', '東京')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    QCOMPARE(session.shownRows({u"n"_s}), (QStringList{u"1"_s, u"2"_s}));
    CHECK_DONE(session.scratch.exec(session.sql(u"delete from [t] where [n] = 1"_s)));
    ClientDataSet &dataSet = session.dataSet;
    if (moved) {
        QVERIFY(session.set(1, u"n"_s, 1));
        QVERIFY(session.set(1, u"k"_s, u"d"_s));
        QVERIFY(session.set(1, u"name"_s, u"大阪の店"_s));
    } else {
        dataSet.append();
        QVERIFY(dataSet.setValue(0, 1));
        QVERIFY(dataSet.setValue(1, u"d"_s));
        QVERIFY(dataSet.setValue(2, u"大阪の店"_s));
        dataSet.post();
    }
    if (remove) {
        QVERIFY(dataSet.moveTo(0));
        dataSet.deleteCurrent();
    } else {
        QVERIFY(session.set(0, u"k"_s, u"a"_s));
    }

    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.applied, 1);
    QCOMPARE(result.refused, 1);
    QVERIFY2(result.firstRefusal.contains(u"対象の行が見つかりません"_s), qPrintable(result.firstRefusal));
    const QStringList written{u"1,d,大阪の店"_s};
    QCOMPARE(session.serverRows(u"select [n], [k], [name] from [t] order by [n]"_s),
             moved ? written : written + QStringList{u"2,e,東京"_s});
}

// A new row that differs from a row read only in letter case, and that
// cannot be read back (its values find two rows), is not like that row as
// the exact count of rows like it sees them: the change of the row read goes
// through.
void TestRightRow::rowWrittenInOtherLetterCaseIsNotLikeTheRowRead() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(
        session.setUp({u"create table [t] ([name] varchar(20), [n] integer)"_s,
                       u"insert into [t] values ('A', null)"_s, u"insert into [t] values ('a', null)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    QCOMPARE(session.shownRows({u"name"_s}), (QStringList{u"A"_s, u"a"_s}));
    ClientDataSet &dataSet = session.dataSet;
    dataSet.append();
    QVERIFY(dataSet.setValue(0, u"A"_s));
    dataSet.post();
    QVERIFY(session.set(1, u"n"_s, 928));

    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 2);
    QCOMPARE(session.serverRows(u"select [name], [n] from [t] order by [n], [name]"_s),
             (QStringList{u"A,∅"_s, u"A,∅"_s, u"a,928"_s}));
}

void TestRightRow::explicitNullIsSent() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(
        session.setUp({u"create table [t] ([id] integer primary key, [d] varchar(10) default 'dflt')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    dataSet.edit(); // an empty table starts with a new row
    QVERIFY(dataSet.setValue(0, 1));
    QVERIFY(dataSet.setValue(1, QVariant())); // set to NULL on purpose
    dataSet.append();
    QVERIFY(dataSet.setValue(0, 2)); // d left alone: the default
    dataSet.append();
    QVERIFY(dataSet.setValue(0, 3));
    QVERIFY(dataSet.setValue(1, QString())); // a null text is NULL too, not ''
    QCOMPARE(dataSet.applyUpdates().applied, 3);
    QCOMPARE(session.serverRows(u"select [id], [d] from [t] order by [id]"_s),
             (QStringList{u"1,∅"_s, u"2,dflt"_s, u"3,∅"_s}));
    QCOMPARE(session.shownRows({u"id"_s, u"d"_s}), (QStringList{u"1,∅"_s, u"2,dflt"_s, u"3,∅"_s}));

    // A new row whose only change is a NULL is still a new row.
    dataSet.append();
    QVERIFY(dataSet.setValue(1, QVariant()));
    QVERIFY(dataSet.isModified());
}

void TestRightRow::onUpdateColumnIsReadBack() {
    CORVANE_REQUIRE_SERVER(env, ServerKind::MySQL); // Firebird has no ON UPDATE columns
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer primary key, [name] varchar(10),"
                              u" [stamp] datetime(6) not null default '2000-01-01'"
                              u" on update current_timestamp(6))"_s,
                              u"insert into [t] ([id], [name]) values (1, 'a')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    QVERIFY(session.set(0, u"name"_s, u"b"_s));
    QCOMPARE(session.dataSet.applyUpdates().applied, 1);
    // The stamp the server set is read back, so the row is found again.
    const QStringList stamp = session.serverRows(u"select cast([stamp] as char) from [t]"_s);
    QVERIFY(stamp != QStringList{u"2000-01-01 00:00:00.000000"_s});
    QCOMPARE(QStringList{session.dataSet.value(0, 2).toString()}, stamp);
    QVERIFY(session.set(0, u"name"_s, u"c"_s));
    const ApplyResult result = session.dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(session.serverRows(u"select [name] from [t]"_s), QStringList{u"c"_s});
}

void TestRightRow::manyRowsAreReadBackTogether_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("keyColumns"); // the table's columns that make up its key
    QTest::addColumn<QVariant>("newKey");    // of the row the commit inserts, as typed
    for (const ServerKind kind : corvane::AllServerKinds) {
        const QByteArray name = serverKindText(kind).toUtf8();
        QTest::addRow("%s, integer key", name.constData())
            << kind << u"[番号] integer not null"_s << QVariant(u"1000"_s);
        QTest::addRow("%s, two-column key", name.constData())
            << kind << u"[番号] integer not null, [枝番] varchar(10) not null"_s << QVariant(u"1000"_s);
        // The server stores the typed key in its own form.
        QTest::addRow("%s, decimal key", name.constData())
            << kind << u"[番号] decimal(10,2) not null"_s << QVariant(u"1000.5"_s);
    }
}

// More changed rows than one read brings back: every row must come back with
// what the server's trigger made of it, or the next commit would not find it.
void TestRightRow::manyRowsAreReadBackTogether() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, keyColumns);
    QFETCH(QVariant, newKey);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    const bool twoColumnKey = keyColumns.contains(u"[枝番]"_s);
    QStringList statements{u"create table [受注] ("_s + keyColumns +
                           u", [品名] varchar(20), [表示名] varchar(20), primary key ([番号]"_s +
                           (twoColumnKey ? u", [枝番]))"_s : u"))"_s)};
    if (corvane::test::isMySql(session.env)) {
        statements << u"create trigger [受注_bi] before insert on [受注] for each row"
                      u" set new.[表示名] = upper(new.[品名])"_s
                   << u"create trigger [受注_bu] before update on [受注] for each row"
                      u" set new.[表示名] = upper(new.[品名])"_s;
    } else {
        statements << u"create trigger [受注_biu] for [受注] before insert or update as begin"
                      u" new.[表示名] = upper(new.[品名]); end"_s;
    }
    constexpr int Rows = 250; // two whole reads and part of a third
    for (int row = 1; row <= Rows; ++row) {
        statements << (twoColumnKey ? u"insert into [受注] values (%1, '枝%1', '品%1', null)"_s
                                    : u"insert into [受注] values (%1, '品%1', null)"_s)
                          .arg(row);
    }
    CHECK_DONE(session.setUp(statements));
    CHECK_DONE(session.open(u"受注"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.rowCount(), Rows);

    const QStringList columns = twoColumnKey ? QStringList{u"番号"_s, u"枝番"_s, u"品名"_s, u"表示名"_s}
                                             : QStringList{u"番号"_s, u"品名"_s, u"表示名"_s};
    // Each round changes every row, so a row the data set holds wrongly is refused.
    for (const QString &name : {u"abc"_s, u"xyz"_s}) {
        for (int row = 0; row < dataSet.rowCount(); ++row)
            QVERIFY(session.set(row, u"品名"_s, u"%1 %2 商品"_s.arg(name).arg(row)));
        if (name == u"abc"_s) {
            QVERIFY(session.set(0, u"番号"_s, 2000)); // a key the commit changes
            QVERIFY(dataSet.moveTo(1));
            dataSet.deleteCurrent();
            dataSet.append();
            QVERIFY(dataSet.setValue(dataSet.fieldIndex(u"番号"_s), newKey));
            if (twoColumnKey)
                QVERIFY(dataSet.setValue(dataSet.fieldIndex(u"枝番"_s), u"新"_s));
            QVERIFY(dataSet.setValue(dataSet.fieldIndex(u"品名"_s), u"new 新品"_s));
        }
        dataSet.post();
        const int changes = dataSet.changeCount();
        const ApplyResult result = dataSet.applyUpdates();
        QCOMPARE(result.firstRefusal, QString());
        QCOMPARE(result.applied, changes);
    }
    QStringList held = session.shownRows(columns);
    QCOMPARE(held.filter(u"XYZ"_s).size(), Rows);
    CHECK_DONE(session.open(u"受注"_s));
    QStringList readAfresh = session.shownRows(columns);
    held.sort();
    readAfresh.sort();
    QCOMPARE(held, readAfresh);
}

void TestRightRow::inexactFloatFindsItsRow_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("shown"); // 1.14 as the grid shows it; empty: not checked
    const auto add = [](ServerKind kind, const QString &type, const QString &shown) {
        QTest::addRow("%s, %s", qPrintable(serverKindText(kind)), qPrintable(type)) << kind << type << shown;
    };
    // MariaDB sends a DOUBLE(M,D) rounded to its places: what it sends for
    // 1.14 is not the double it holds and compares with.
    add(ServerKind::MySQL, u"double(10,2)"_s, u"1.14"_s);
    add(ServerKind::MySQL, u"double"_s, u"1.14"_s);
    add(ServerKind::FireBird, u"double precision"_s, u"1.14"_s);
    add(ServerKind::FireBird, u"float"_s, QString());
}

// Every value of a range that a server holds inexactly finds its row again,
// and a value another user changed still does not.
void TestRightRow::inexactFloatFindsItsRow() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, type);
    QFETCH(QString, shown);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    constexpr int Rows = 20001; // -100.00 to 100.00, a hundredth apart
    const QString fill =
        corvane::test::isMySql(session.env)
            ? u"insert into [p] select cast(seq as signed) - 10001, 0, (cast(seq as signed) - 10001) / 100"
              u" from seq_1_to_20001"_s
            : u"execute block as declare i integer = -10000; begin while (i <= 10000) do begin"
              u" insert into [p] values (:i, 0, :i / 100.00); i = i + 1; end end"_s;
    CHECK_DONE(session.setUp(
        {u"create table [p] ([id] integer primary key, [n] integer, [price] "_s + type + u')', fill}));
    CHECK_DONE(session.open(u"p"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.rowCount(), Rows);
    const auto rowOf = [&dataSet](int id) {
        for (int row = 0; row < dataSet.rowCount(); ++row) {
            if (dataSet.value(row, 0).toInt() == id)
                return row;
        }
        return -1;
    };
    if (!shown.isEmpty())
        QCOMPARE(session.shownRows({u"price"_s}).at(rowOf(114)), shown);

    for (int row = 0; row < Rows; ++row)
        QVERIFY(session.set(row, u"n"_s, 1));
    ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, Rows);
    QCOMPARE(session.serverRows(u"select count(*) from [p] where [n] = 1"_s), QStringList{u"20001"_s});

    // Another user's change of a price: that row is no longer the one read.
    CHECK_DONE(session.scratch.exec(session.sql(u"update [p] set [price] = 1.15 where [id] = 114"_s)));
    QVERIFY(session.set(rowOf(114), u"n"_s, 2));
    QVERIFY(session.set(rowOf(228), u"n"_s, 2));
    result = dataSet.applyUpdates();
    QCOMPARE(result.applied, 1);
    QCOMPARE(result.refused, 1);
    QVERIFY2(result.firstRefusal.contains(u"対象の行が見つかりません"_s), qPrintable(result.firstRefusal));
    QCOMPARE(session.serverRows(u"select [id], [n] from [p] where [id] in (114, 228) order by [id]"_s),
             (QStringList{u"114,1"_s, u"228,2"_s}));
}

void TestRightRow::keyChangedByTriggerIsTheInsertedRow_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<int>("typedKey"); // the server stores it one higher
    for (const ServerKind kind : corvane::AllServerKinds) {
        const QByteArray name = serverKindText(kind).toUtf8();
        // Reading back by the key as typed would bring the row already there.
        QTest::addRow("%s, typed key of another row", name.constData()) << kind << 5;
        QTest::addRow("%s, typed key of no row", name.constData()) << kind << 10;
    }
}

// A trigger changes the key of every new row: the data set holds the row the
// insert made, and a change of it reaches that row and no other.
void TestRightRow::keyChangedByTriggerIsTheInsertedRow() {
    QFETCH(ServerKind, kind);
    QFETCH(int, typedKey);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    const QString trigger =
        corvane::test::isMySql(session.env)
            ? u"create trigger [tk_bi] before insert on [tk] for each row set new.[id] = new.[id] + 1"_s
            : u"create trigger [tk_bi] for [tk] before insert as begin new.[id] = new.[id] + 1; end"_s;
    CHECK_DONE(session.setUp({u"create table [tk] ([id] integer not null primary key, [v] varchar(10))"_s,
                              trigger, u"insert into [tk] values (4, 'old')"_s}));
    CHECK_DONE(session.open(u"tk"_s));
    ClientDataSet &dataSet = session.dataSet;
    dataSet.append();
    QVERIFY(dataSet.setValue(0, typedKey));
    QVERIFY(dataSet.setValue(1, u"new"_s));
    ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 1);
    const QString stored = QString::number(typedKey + 1);
    QCOMPARE(session.shownRows({u"id"_s, u"v"_s}), (QStringList{u"5,old"_s, stored + u",new"_s}));

    QVERIFY(session.set(1, u"v"_s, u"edited"_s));
    result = dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 1);
    QCOMPARE(session.serverRows(u"select [id], [v] from [tk] order by [id]"_s),
             (QStringList{u"5,old"_s, stored + u",edited"_s}));
}

namespace {

// The most memory the process has held since resetPeakMemory(), in bytes;
// -1 when the system does not tell.
qint64 peakMemory() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong() * 1024;
    }
    return -1;
}

bool resetPeakMemory() {
    QFile clear(u"/proc/self/clear_refs"_s);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

// The rows a commit reads back hold shapes: reading them must cost what any
// column does, not a buffer of a shape's declared 4 GiB each.
void TestRightRow::shapesCostNoMoreThanOtherColumns() {
    CORVANE_REQUIRE_SERVER(env, ServerKind::MySQL); // Firebird has no shapes
    Session session(env);
    CHECK_DONE(session.setUp(
        {u"create table [plain] ([id] integer primary key, [name] varchar(10), [a] varchar(100),"
         u" [b] varchar(100), [c] varchar(100))"_s,
         u"create table [shapes] ([id] integer primary key, [name] varchar(10), [g] geometry, [p] point,"
         u" [pg] polygon)"_s,
         u"insert into [plain] values (1, 'a', 'POINT(1 2)', 'POINT(3 4)', 'POLYGON((0 0,1 0,1 1,0 0))')"_s,
         u"insert into [plain] values (2, 'b', null, null, null)"_s,
         u"insert into [shapes] values (1, 'a', ST_GeomFromText('POINT(1 2)'), ST_GeomFromText('POINT(3 4)'),"
         u" ST_GeomFromText('POLYGON((0 0,1 0,1 1,0 0))'))"_s,
         u"insert into [shapes] values (2, 'b', null, null, null)"_s}));
    QStringList shapes;
    qint64 peaks[2] = {0, 0};
    for (const int table : {0, 1}) {
        const QString name = table == 0 ? u"plain"_s : u"shapes"_s;
        CHECK_DONE(session.open(name));
        ClientDataSet &dataSet = session.dataSet;
        QVERIFY(session.set(0, u"name"_s, u"x"_s));
        QVERIFY(session.set(1, u"name"_s, u"y"_s));
        dataSet.append();
        QVERIFY(dataSet.setValue(0, 3));
        QVERIFY(dataSet.setValue(1, u"z"_s));
        dataSet.post();
        if (!resetPeakMemory())
            QSKIP("the system does not reset a process's peak memory");
        const ApplyResult result = dataSet.applyUpdates();
        peaks[table] = peakMemory();
        QCOMPARE(result.firstRefusal, QString());
        QCOMPARE(result.applied, 3);
        if (table == 1) {
            // The shapes read back are the server's own bytes.
            for (int row = 0; row < dataSet.rowCount(); ++row)
                shapes.append(QString::fromLatin1(dataSet.value(row, 2).toByteArray().toHex()));
        }
    }
    QVERIFY(peaks[0] > 0);
    constexpr qint64 Allowance = 40 * 1024 * 1024;
    QVERIFY2(peaks[1] < peaks[0] + Allowance,
             qPrintable(u"peak %1 MB with shapes, %2 MB without"_s.arg(peaks[1] >> 20).arg(peaks[0] >> 20)));
    const QStringList server = session.serverRows(u"select hex([g]) from [shapes] order by [id]"_s);
    QCOMPARE(shapes.join(u','), server.join(u',').toLower().replace(u"∅"_s, QString()));
}

void TestRightRow::textChangedOnlyInCaseOrBlanksIsNotTheRowRead_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("stored"); // a literal
    QTest::addColumn<QString>("other");  // what another user stores; empty: nobody changes the row
    QTest::addColumn<bool>("remove");    // the user deletes the row, else changes another column
    QTest::addColumn<bool>("keyed");     // without a key the row is found by its values alone
    const auto add = [](ServerKind kind, const QString &type, const QString &stored, const QString &other) {
        // Without a key, the cases where another user changed the row, and
        // the first case of each kind nobody changed.
        static QList<ServerKind> unchangedWithoutKey;
        const bool alsoWithoutKey = !other.isEmpty() || !unchangedWithoutKey.contains(kind);
        if (other.isEmpty() && alsoWithoutKey)
            unchangedWithoutKey.append(kind);
        for (const bool keyed : {true, false}) {
            if (!keyed && !alsoWithoutKey)
                continue;
            for (const bool remove : {true, false}) {
                QTest::addRow("%s, %s, %s to %s, %s%s", qPrintable(serverKindText(kind)), qPrintable(type),
                              qPrintable(stored), other.isEmpty() ? "unchanged" : qPrintable(other),
                              remove ? "delete" : "update", keyed ? "" : ", no key")
                    << kind << type << stored << other << remove << keyed;
            }
        }
    };
    const ServerKind my = ServerKind::MySQL;
    const QString ci = u"varchar(10) character set utf8mb4 collate utf8mb4_general_ci"_s;
    // Both servers ignore letter case under these collations and trailing
    // blanks under any: the row another user changed so still compares equal.
    add(my, ci, u"'A'"_s, u"'a'"_s);
    add(my, ci, u"'a'"_s, u"'a '"_s);
    add(my, ci, u"'a '"_s, u"'a'"_s);
    add(my, u"varchar(10) character set utf8mb4 collate utf8mb4_bin"_s, u"'a'"_s, u"'a '"_s);
    add(my, u"char(5)"_s, u"'AB'"_s, u"'ab'"_s);
    add(my, u"longtext"_s, u"'Tx'"_s, u"'tx'"_s);
    add(my, u"varchar(10) character set latin1"_s, u"'é'"_s, u"'É'"_s);
    add(my, u"enum('Ab', 'ab', 'cd') character set utf8mb4 collate utf8mb4_bin"_s, u"'Ab'"_s, u"'ab'"_s);
    add(my, u"set('a', 'b') character set utf8mb4 collate utf8mb4_bin"_s, u"'a'"_s, u"'a,b'"_s);
    // Rows nobody changed are still found.
    add(my, ci, u"'a '"_s, QString());
    add(my, u"char(5)"_s, u"'ab'"_s, QString());
    add(my, u"longtext"_s, u"'Tx '"_s, QString());
    add(my, u"enum('Ab', 'cd')"_s, u"'Ab'"_s, QString());
    add(my, u"set('a', 'b')"_s, u"'a,b'"_s, QString());
    add(my, u"varchar(10) character set latin1"_s, u"'é '"_s, QString());
    add(my, u"varchar(10) character set sjis"_s, u"'日本'"_s, QString());
    const ServerKind fb = ServerKind::FireBird;
    const QString fbCi = u"varchar(10) character set utf8 collate unicode_ci"_s;
    add(fb, fbCi, u"'A'"_s, u"'a'"_s);
    add(fb, fbCi, u"'a'"_s, u"'a '"_s);
    add(fb, fbCi, u"'a '"_s, u"'a'"_s);
    add(fb, u"varchar(10) character set utf8"_s, u"'a'"_s, u"'a '"_s);
    add(fb, u"char(5) character set utf8 collate unicode_ci"_s, u"'AB'"_s, u"'ab'"_s);
    add(fb, u"varchar(10) character set win1252 collate win_ptbr"_s, u"'é'"_s, u"'É'"_s);
    add(fb, u"varchar(10) character set utf8"_s, u"'a '"_s, QString());
    add(fb, u"varchar(10) character set utf8 collate unicode_ci"_s, u"'A'"_s, QString());
    add(fb, u"char(5) character set utf8 collate unicode_ci"_s, u"'ab'"_s, QString());
    add(fb, u"blob sub_type text character set utf8"_s, u"'Tx '"_s, QString());
    add(fb, u"varchar(10) character set none"_s, u"x'93FA967B20'"_s, QString()); // CP932 and a blank
    add(fb, u"char(6) character set none"_s, u"x'93FA967B'"_s, QString());
    add(fb, u"varchar(10) character set win1252 collate win_ptbr"_s, u"'é '"_s, QString());
    add(fb, u"char(5) character set win1252"_s, u"'é'"_s, QString());
}

// A change that only the collation cannot see is still another user's
// change: the user's delete or update of the row read is refused, not
// written over it.
void TestRightRow::textChangedOnlyInCaseOrBlanksIsNotTheRowRead() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, type);
    QFETCH(QString, stored);
    QFETCH(QString, other);
    QFETCH(bool, remove);
    QFETCH(bool, keyed);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(
        session.setUp({u"create table [w] ([id] integer not null"_s +
                           (keyed ? u" primary key"_s : QString()) + u", [n] integer, [t] "_s + type + u')',
                       u"insert into [w] values (1, 0, "_s + stored + u')'}));
    CHECK_DONE(session.open(u"w"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.rowCount(), 1);
    if (!other.isEmpty())
        CHECK_DONE(
            session.scratch.exec(session.sql(u"update [w] set [t] = "_s + other + u" where [id] = 1"_s)));
    if (remove) {
        QVERIFY(dataSet.moveTo(0));
        dataSet.deleteCurrent();
    } else {
        QVERIFY(session.set(0, u"n"_s, 1));
    }
    const ApplyResult result = dataSet.applyUpdates();
    const QStringList left = session.serverRows(u"select [id], [n] from [w]"_s);
    if (other.isEmpty()) {
        QCOMPARE(result.firstRefusal, QString());
        QCOMPARE(result.applied, 1);
        QCOMPARE(left, remove ? QStringList() : QStringList{u"1,1"_s});
    } else {
        QCOMPARE(result.applied, 0);
        QCOMPARE(result.refused, 1);
        QVERIFY2(result.firstRefusal.contains(u"対象の行が見つかりません"_s),
                 qPrintable(result.firstRefusal));
        QCOMPARE(dataSet.changeCount(), 1);
        QCOMPARE(left, QStringList{u"1,0"_s});
    }
}

void TestRightRow::typedTextStoredInTheServersFormIsFoundAgain_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typed"); // stored in the server's own form
    QTest::addColumn<bool>("keyed");
    const QList<std::tuple<ServerKind, QString, QString>> cases{
        {ServerKind::MySQL, u"char(5)"_s, u"ab "_s},
        {ServerKind::MySQL, u"enum('Red', 'Green')"_s, u"red"_s},
        {ServerKind::FireBird, u"char(5)"_s, u"ab "_s},
    };
    for (const auto &[kind, type, typed] : cases) {
        for (const bool keyed : {true, false}) {
            QTest::addRow("%s %s, %s", qPrintable(serverKindText(kind)), qPrintable(type),
                          keyed ? "key" : "no key")
                << kind << type << typed << keyed;
        }
    }
}

// The row is found by what the server stored the next time it changes: read
// back by its key, or without one by the server's own comparison.
void TestRightRow::typedTextStoredInTheServersFormIsFoundAgain() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(bool, keyed);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(
        session.setUp({u"create table [w] ([n] integer"_s + (keyed ? u" not null primary key"_s : QString()) +
                           u", [t] "_s + type + u')',
                       u"insert into [w] values (0, null)"_s}));
    CHECK_DONE(session.open(u"w"_s));
    QVERIFY(session.set(0, u"t"_s, typed));
    ApplyResult result = session.dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 1);
    QVERIFY(session.set(0, u"n"_s, 1));
    result = session.dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 1);
    QCOMPARE(session.serverRows(u"select [n] from [w]"_s), QStringList{u"1"_s});
}

QTEST_GUILESS_MAIN(TestRightRow)
#include "tst_right_row.moc"
