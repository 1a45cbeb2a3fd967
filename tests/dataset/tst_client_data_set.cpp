/*
 * Checks ClientDataSet against live servers: rows are read, changed in memory, committed with
 * applyUpdates() and compared with what the server then holds. Data functions repeat the tests per
 * server kind. The usual path is setUp() for the tables, open() for reading, setValue(),
 * deleteCurrent() and the like for changes, then a commit whose applied and refused counts are
 * checked together with changeCount() and serverRows(). To play another user, a test changes rows
 * through session.scratch after open(), which makes the data set's copy stale. The last test
 * drives the same data set through DataSetModel.
 */
#include "CheckDone.h"
#include "ClientDataSet.h"
#include "CorvaneError.h"
#include "DataSetModel.h"
#include "DataSetSession.h"
#include "IdentifierQuoting.h"
#include "TestServers.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using corvane::AllServerKinds;
using corvane::ApplyResult;
using corvane::ClientDataSet;
using corvane::CommandType;
using corvane::CorvaneError;
using corvane::DataSetModel;
using corvane::DataSetState;
using corvane::FieldKind;
using corvane::RowStatus;
using corvane::ServerKind;
using corvane::serverKindText;
using corvane::test::addKindRows;
using corvane::test::fieldNames;
using corvane::test::FirebirdKind;
using corvane::test::MySqlKind;
using corvane::test::rendered;
using corvane::test::Session;

// Qt Test runs a slot once for each row that the slot of the same name plus _data adds. The tests
// build their own Session, so none depends on rows left by another.
class TestClientDataSet final : public QObject {
    Q_OBJECT

private slots:
    void opensTableWithEveryValueWhole_data() { addKinds(); }
    void opensTableWithEveryValueWhole();
    void writesEditsInsertsAndDeletes_data() { addKinds(); }
    void writesEditsInsertsAndDeletes();
    void refusesRowsChangedOnServer_data();
    void refusesRowsChangedOnServer();
    void refusesStatementsTheServerRejects_data() { addKinds(); }
    void refusesStatementsTheServerRejects();
    void cancelAfterPartialCommit_data() { addKinds(); }
    void cancelAfterPartialCommit();
    void refusesDuplicateRowsWithoutKey_data();
    void refusesDuplicateRowsWithoutKey();
    void nullsInWhereAll_data() { addKinds(); }
    void nullsInWhereAll();
    void blobsInWhereAll_data() { addKinds(); }
    void blobsInWhereAll();
    void commitsRowStillInEdit_data() { addKinds(); }
    void commitsRowStillInEdit();
    void generatedColumnsNeverSet_data() { addKinds(); }
    void generatedColumnsNeverSet();
    void namesWithQuotes_data() { addKinds(); }
    void namesWithQuotes();
    void namesWithDots_data();
    void namesWithDots();
    void emptyTable_data() { addKinds(); }
    void emptyTable();
    void everyColumnTypeFindsItsRow_data() { addKinds(); }
    void everyColumnTypeFindsItsRow();
    void commitThatCannotStartThrows_data() { addKinds(); }
    void commitThatCannotStartThrows();
    void openFailureLeavesDataSetClosed_data() { addKinds(); }
    void openFailureLeavesDataSetClosed();
    void queryMode_data() { addKinds(); }
    void queryMode();
    void modelFollowsDataSet_data() { addKinds(); }
    void modelFollowsDataSet();

private:
    static void addKinds();
};

// Has to supply the column "kind", which the tests fetch as a ServerKind.
void TestClientDataSet::addKinds() {
    addKindRows();
}

// Reads short, empty, NULL and long values back. The long row is written by the scratch connection
// with bound values, so reading is checked independently of the data set's own writing.
void TestClientDataSet::opensTableWithEveryValueWhole() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(
        session.setUp({u"create table [t] ([id] integer primary key, [name] varchar(40), [memo] {memo},"
                       u" [data] {blob})"_s,
                       u"insert into [t] values (1, 'a', 'short', null)"_s,
                       u"insert into [t] values (2, '', null, null)"_s}));
    // Long values: BLOBs and memos are read whole.
    QString longText;
    // Gives 148,890 characters: 60,000 for the two signs and the blank, 88,890 for the digits. In
    // UTF-8 that is 228,890 bytes. The running number makes a lost or swapped piece visible.
    for (int i = 0; i < 20'000; ++i)
        longText += u"社員%1 "_s.arg(i);
    QByteArray longBytes(300'000, '\0');
    // Stepping by 7 modulo 256 passes through all 256 byte values, zero included, because 7 is
    // odd; i = 37 gives 259, stored as 3. A read that stops at a zero byte or decodes the data as
    // text would therefore fail the comparison.
    for (qsizetype i = 0; i < longBytes.size(); ++i)
        longBytes[i] = static_cast<char>(i * 7);
    CHECK_DONE(session.scratch.exec(session.sql(u"insert into [t] values (3, null, ?, ?)"_s),
                                    {longText, longBytes}));

    // Blanks and tabs around the name are cut off, as the next check of commandText() shows.
    CHECK_DONE(session.open(u"  t \t"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.commandText(), u"t"_s);
    QVERIFY(dataSet.isOpen());
    QVERIFY(!dataSet.isReadOnly());
    QVERIFY(session.connection.isConnected()); // stays open for commits and queries
    QCOMPARE(fieldNames(dataSet), u"id,name,memo,data"_s);
    // Field lookup ignores case, and an unknown name gives -1 instead of an error.
    QCOMPARE(dataSet.fieldIndex(u"NAME"_s), 1);
    QCOMPARE(dataSet.fieldIndex(u"nothing"_s), -1);
    const QList<bool> blobs{false, false, true, true};
    for (int column = 0; column < 4; ++column)
        QCOMPARE(dataSet.fields().at(column).isBlob, blobs.at(column));
    QCOMPARE(dataSet.fields().at(2).kind, FieldKind::Memo);
    QCOMPARE(dataSet.fields().at(3).kind, FieldKind::Blob);

    QCOMPARE(dataSet.rowCount(), 3);
    QCOMPARE(dataSet.currentRow(), 0);
    QCOMPARE(dataSet.state(), DataSetState::Browse);
    // NULL and the empty text stay apart.
    QCOMPARE(dataSet.value(0, 1).toString(), u"a"_s);
    QVERIFY(!dataSet.value(1, 1).isNull());
    QVERIFY(dataSet.value(1, 1).toString().isEmpty());
    QVERIFY(dataSet.value(2, 1).isNull());
    QVERIFY(dataSet.value(1, 2).isNull());

    // The memo may arrive as bytes or as text depending on the driver, so bytes are decoded as
    // UTF-8 before the comparison.
    const QVariant memo = dataSet.value(2, 2);
    const QString memoText = memo.metaType().id() == QMetaType::QByteArray
                                 ? QString::fromUtf8(memo.toByteArray())
                                 : memo.toString();
    // Compared first, so that a truncated value fails with two lengths instead of two very long
    // texts.
    QCOMPARE(memoText.size(), longText.size());
    QCOMPARE(memoText, longText);
    QCOMPARE(dataSet.value(2, 3).toByteArray(), longBytes);

    dataSet.edit(); // the first row is ready for typing, as the table view wants it
    QCOMPARE(dataSet.state(), DataSetState::Edit);
    dataSet.close();
    QVERIFY(!dataSet.isOpen());
    QCOMPARE(dataSet.rowCount(), 0);
    dataSet.close(); // closing a closed data set does nothing
}

// Sends a change, a NULL, a delete and two new rows in a single commit. Moving to another row
// posts the one being left, so the steps need no explicit post. After the delete, id 4 moves up to
// row 2; append() puts id 5 at row 3, and insert() opens id 6 in its place and pushes id 5 down.
void TestClientDataSet::writesEditsInsertsAndDeletes() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(
        {u"create table [t] ([id] integer primary key, [name] varchar(40), [memo] {memo})"_s,
         u"insert into [t] values (1, 'a', 'm1')"_s, u"insert into [t] values (2, 'b', null)"_s,
         u"insert into [t] values (3, 'c', null)"_s, u"insert into [t] values (4, 'd', null)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;

    QVERIFY(dataSet.setValue(1, u"A"_s)); // row 1 changed
    QVERIFY(dataSet.setValue(2, u"memo 社員"_s));
    QVERIFY(dataSet.moveTo(1));
    QVERIFY(dataSet.setValue(1, QVariant())); // row 2: name to NULL
    QVERIFY(dataSet.moveTo(2));
    dataSet.deleteCurrent(); // row 3 deleted
    dataSet.append();
    QVERIFY(dataSet.setValue(0, 5));
    QVERIFY(dataSet.setValue(1, u""_s)); // an empty text, not NULL
    dataSet.insert();                    // posts row 5, starts another new row before it
    QVERIFY(dataSet.setValue(0, u"6"_s));
    QVERIFY(dataSet.setValue(1, u"f"_s));
    // NULL is rendered as ∅ and an empty text as nothing, so "2,∅" and "5," are different results.
    QCOMPARE(session.shownRows({u"id"_s, u"name"_s}),
             (QStringList{u"1,A"_s, u"2,∅"_s, u"4,d"_s, u"6,f"_s, u"5,"_s}));
    // The four are ids 1, 2, 3 and 5; id 6 is still in insert state.
    QCOMPARE(dataSet.changeCount(), 4); // the row being typed is not posted yet

    // Posts id 6 first, which is why five changes are applied and not the four counted above.
    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 0);
    QCOMPARE(result.applied, 5);
    QVERIFY(result.firstRefusal.isEmpty());
    QCOMPARE(dataSet.changeCount(), 0);
    QCOMPARE(dataSet.state(), DataSetState::Browse);
    for (int row = 0; row < dataSet.rowCount(); ++row)
        QCOMPARE(dataSet.rowStatus(row), RowStatus::Unchanged);
    QCOMPARE(session.serverRows(u"select [id], [name], [memo] from [t] order by [id]"_s),
             (QStringList{u"1,A,memo 社員"_s, u"2,∅,∅"_s, u"4,d,∅"_s, u"5,,∅"_s, u"6,f,∅"_s}));

    // Nothing pending: nothing is sent.
    const ApplyResult again = dataSet.applyUpdates();
    QCOMPARE(again.applied, 0);
    QCOMPARE(again.refused, 0);
}

// serverRows is what the server must hold after the first commit. Id 3 is missing from both lists
// because the test deletes it, and id 2 shows the other user's change, not the data set's X.
void TestClientDataSet::refusesRowsChangedOnServer_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("serverChange"); // made after the rows were read
    QTest::addColumn<QStringList>("serverRows");
    for (const ServerKind kind : AllServerKinds) {
        QTest::addRow("%s row changed", qPrintable(serverKindText(kind)))
            << kind << u"update [t] set [name] = 'B2' where [id] = 2"_s << QStringList{u"1,A"_s, u"2,B2"_s};
        QTest::addRow("%s row deleted", qPrintable(serverKindText(kind)))
            << kind << u"delete from [t] where [id] = 2"_s << QStringList{u"1,A"_s};
    }
}

// The table has no key, so a row can be identified only by its values as read. The test takes one
// refused change through three commits: refused beside two accepted ones, refused again alone, and
// accepted once the server's row matches.
void TestClientDataSet::refusesRowsChangedOnServer() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, serverChange);
    QFETCH(QStringList, serverRows);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer, [name] varchar(40))"_s,
                              u"insert into [t] values (1, 'a')"_s, u"insert into [t] values (2, 'b')"_s,
                              u"insert into [t] values (3, 'c')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    CHECK_DONE(session.scratch.exec(session.sql(serverChange)));

    QVERIFY(dataSet.setValue(1, u"A"_s));
    QVERIFY(dataSet.moveTo(1));
    QVERIFY(dataSet.setValue(1, u"X"_s));
    QVERIFY(dataSet.moveTo(2));
    dataSet.deleteCurrent();

    // Called without a limit, the commit goes on past a refusal: ids 1 and 3 are written although
    // id 2 fails between them.
    ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 1);
    QCOMPARE(result.applied, 2);
    // The expected words mean "not found": no row on the server matches the values as read.
    QVERIFY2(result.firstRefusal.contains(u"見つかりません"_s), qPrintable(result.firstRefusal));
    QCOMPARE(session.serverRows(u"select [id], [name] from [t] order by [id]"_s), serverRows);
    // The refused change stays pending as it was; the accepted ones are rows as read.
    QCOMPARE(dataSet.changeCount(), 1);
    QCOMPARE(session.shownRows({u"id"_s, u"name"_s}), (QStringList{u"1,A"_s, u"2,X"_s}));
    QCOMPARE(dataSet.rowStatus(0), RowStatus::Unchanged);
    QCOMPARE(dataSet.rowStatus(1), RowStatus::Modified);
    // The value as read has to survive the refusal, because the next commit searches for it; with
    // X in its place the row could not be found later.
    QCOMPARE(dataSet.originalValue(1, 1).toString(), u"b"_s);

    // A second commit sends only what is still pending: row 1, changed on
    // the server since, is not written again.
    CHECK_DONE(session.scratch.exec(session.sql(u"update [t] set [name] = 'A-other' where [id] = 1"_s)));
    // Sending row 1 again would show up either as a second refusal or as A-other being
    // overwritten.
    result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 1);
    QCOMPARE(result.applied, 0);
    QCOMPARE(session.serverRows(u"select [name] from [t] where [id] = 1"_s), QStringList{u"A-other"_s});

    // Once the row on the server is as it was read again, the change goes through.
    CHECK_DONE(session.scratch.exec(session.sql(u"delete from [t] where [id] = 2"_s)));
    // A new row with the old values is enough, since the match goes by values and not by the
    // identity of the stored row.
    CHECK_DONE(session.scratch.exec(session.sql(u"insert into [t] values (2, 'b')"_s)));
    result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 0);
    QCOMPARE(result.applied, 1);
    QCOMPARE(session.serverRows(u"select [id], [name] from [t] order by [id]"_s),
             (QStringList{u"1,A-other"_s, u"2,X"_s}));
    QCOMPARE(dataSet.changeCount(), 0);
}

// Two statements violate the primary key and two are fine. Id 1 cannot become 2, because 2 exists;
// that leaves 1 in place, so the new row with id 1 fails as well. The insert of id 3 and the
// change of b to B have to survive these errors within the same commit.
void TestClientDataSet::refusesStatementsTheServerRejects() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer not null primary key, [name] varchar(5))"_s,
                              u"insert into [t] values (1, 'a')"_s, u"insert into [t] values (2, 'b')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    QVERIFY(dataSet.setValue(0, 2)); // a key that exists
    dataSet.append();
    QVERIFY(dataSet.setValue(0, 1)); // the same again
    QVERIFY(dataSet.setValue(1, u"dup"_s));
    // Appending again posts the "dup" row, so the refused insert ends up at row 2 and this one at
    // row 3.
    dataSet.append();
    QVERIFY(dataSet.setValue(0, 3));
    QVERIFY(dataSet.setValue(1, u"c"_s));
    QVERIFY(dataSet.moveTo(1));
    QVERIFY(dataSet.setValue(1, u"B"_s));

    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 2);
    QCOMPARE(result.applied, 2);
    QVERIFY(!result.firstRefusal.isEmpty()); // the server's own words
    QCOMPARE(session.serverRows(u"select [id], [name] from [t] order by [id]"_s),
             (QStringList{u"1,a"_s, u"2,B"_s, u"3,c"_s}));
    // Both refused rows keep their kind of change, so the user can correct them and commit again.
    // Row 2 is the "dup" row.
    QCOMPARE(dataSet.changeCount(), 2);
    QCOMPARE(dataSet.rowStatus(0), RowStatus::Modified);
    QCOMPARE(dataSet.rowStatus(2), RowStatus::Inserted);
}

// cancelUpdates() goes back to the last state the server accepted, not to the state first read.
// Ids 1 and 3 are accepted here and id 2 is refused, so cancelling undoes X but keeps A and the
// deletion.
void TestClientDataSet::cancelAfterPartialCommit() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer, [name] varchar(40))"_s,
                              u"insert into [t] values (1, 'a')"_s, u"insert into [t] values (2, 'b')"_s,
                              u"insert into [t] values (3, 'c')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    // Made after the read, so that the data set still looks for 'b' and its change of id 2 is
    // refused.
    CHECK_DONE(session.scratch.exec(session.sql(u"update [t] set [name] = 'B2' where [id] = 2"_s)));
    QVERIFY(dataSet.setValue(1, u"A"_s));
    QVERIFY(dataSet.moveTo(1));
    QVERIFY(dataSet.setValue(1, u"X"_s));
    QVERIFY(dataSet.moveTo(2));
    dataSet.deleteCurrent();
    QCOMPARE(dataSet.applyUpdates().refused, 1);

    // Typing after the commit is dropped as well.
    QVERIFY(dataSet.moveTo(0));
    QVERIFY(dataSet.setValue(1, u"typed"_s));
    dataSet.cancelUpdates();
    QCOMPARE(dataSet.changeCount(), 0);
    QCOMPARE(dataSet.state(), DataSetState::Browse);
    // The refused change is undone; the accepted ones stay as written.
    QCOMPARE(session.shownRows({u"id"_s, u"name"_s}), (QStringList{u"1,A"_s, u"2,b"_s}));
    // The server keeps B2 while the data set shows b: cancelling restores the values read earlier
    // and does not fetch the row again.
    QCOMPARE(session.serverRows(u"select [id], [name] from [t] order by [id]"_s),
             (QStringList{u"1,A"_s, u"2,B2"_s}));
}

// Deleting and changing are separate cases because each sends its own kind of statement, and both
// could hit two rows.
void TestClientDataSet::refusesDuplicateRowsWithoutKey_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<bool>("deleteIt"); // else change it
    for (const ServerKind kind : AllServerKinds) {
        QTest::addRow("%s change", qPrintable(serverKindText(kind))) << kind << false;
        QTest::addRow("%s delete", qPrintable(serverKindText(kind))) << kind << true;
    }
}

// Two rows ('x', 1) cannot be told apart, so a statement meant for one of them matches both. Such
// a change has to be refused and undone, while the change to 'y' beside it is still written.
void TestClientDataSet::refusesDuplicateRowsWithoutKey() {
    QFETCH(ServerKind, kind);
    QFETCH(bool, deleteIt);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([name] varchar(10), [qty] integer)"_s,
                              u"insert into [t] values ('x', 1)"_s, u"insert into [t] values ('x', 1)"_s,
                              u"insert into [t] values ('y', 2)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    const QString query = u"select [name], [qty] from [t] order by [name], [qty]"_s;
    // Kept to prove the rollback below: the server must look exactly like this after the first
    // commit.
    const QStringList before = session.serverRows(query);

    if (deleteIt)
        dataSet.deleteCurrent();
    else
        QVERIFY(dataSet.setValue(1, 5));
    // After a delete 'y' has moved up from row 2 to row 1; after a change it is still at row 2.
    QVERIFY(dataSet.moveTo(deleteIt ? 1 : 2));
    // Guards that arithmetic. On the wrong row the counts below would fail for a reason hard to
    // see.
    QCOMPARE(dataSet.value(dataSet.currentRow(), 0).toString(), u"y"_s);
    QVERIFY(dataSet.setValue(1, 3));

    // Allowed no refusal at all, the commit rolls everything back.
    ApplyResult result = dataSet.applyUpdates(0);
    // Applied is 0 although the statement for 'y' would succeed on its own: its write is rolled
    // back too, and both changes stay pending for the next commit.
    QCOMPARE(result.refused, 1);
    QCOMPARE(result.applied, 0);
    QCOMPARE(dataSet.changeCount(), 2);
    QCOMPARE(session.serverRows(query), before);

    result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 1);
    QCOMPARE(result.applied, 1);
    // The expected words mean "2 rows", the number of rows the statement matched.
    QVERIFY2(result.firstRefusal.contains(u"2 行"_s), qPrintable(result.firstRefusal));
    // Neither of the twins changed; the other row was written.
    QCOMPARE(session.serverRows(query), (QStringList{u"x,1"_s, u"x,1"_s, u"y,3"_s}));
    QCOMPARE(dataSet.changeCount(), 1);
}

// In SQL a comparison "= NULL" does not hold even for a NULL, so the condition needs IS NULL for
// values read as NULL and an ordinary comparison for the rest. Rows 1 and 2 are found this way.
// Row 3 was read with a NULL note that is now 'v', so it has to be refused instead of being
// matched by id and name alone.
void TestClientDataSet::nullsInWhereAll() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(
        session.setUp({u"create table [t] ([id] integer, [name] varchar(10), [note] varchar(10))"_s,
                       u"insert into [t] values (1, null, 'n')"_s, u"insert into [t] values (2, '', null)"_s,
                       u"insert into [t] values (3, 'c', null)"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    // A NULL read must still be NULL: row 3's note gets a value meanwhile.
    CHECK_DONE(session.scratch.exec(session.sql(u"update [t] set [note] = 'v' where [id] = 3"_s)));

    QVERIFY(dataSet.setValue(2, u"n2"_s)); // found by name IS NULL
    QVERIFY(dataSet.moveTo(1));
    QVERIFY(dataSet.setValue(1, u"e"_s)); // found by name = '' and note IS NULL
    QVERIFY(dataSet.moveTo(2));
    QVERIFY(dataSet.setValue(1, u"C"_s));

    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.applied, 2);
    QCOMPARE(result.refused, 1);
    QCOMPARE(session.serverRows(u"select [id], [name], [note] from [t] order by [id]"_s),
             (QStringList{u"1,∅,n2"_s, u"2,e,∅"_s, u"3,c,v"_s}));
}

// Memos and BLOBs take part in finding a row, in a table with other columns and in one that has
// nothing else. The tables have no key, so leaving these columns out of the condition would let a
// stale row be overwritten unnoticed.
void TestClientDataSet::blobsInWhereAll() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(
        session.setUp({u"create table [t] ([id] integer, [name] varchar(10), [memo] {memo}, [data] {blob})"_s,
                       u"create table [only_blobs] ([memo] {memo}, [data] {blob})"_s}));
    CHECK_DONE(session.scratch.exec(session.sql(u"insert into [t] values (1, 'a', 'm', ?)"_s),
                                    {QByteArray("\x01", 1)}));
    CHECK_DONE(session.scratch.exec(session.sql(u"insert into [only_blobs] values ('m', ?)"_s),
                                    {QByteArray("\x01", 1)}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    // A memo or BLOB that another user changed after the rows were read
    // keeps the row from being found: our change would overwrite theirs.
    for (const QString &change : {u"[memo] = 'changed'"_s, u"[data] = ?"_s}) {
        // Reopening drops the refused change of the round before and reads what it left on the
        // server. The second round thus starts from memo 'changed' and byte 01, and only the byte
        // goes stale.
        CHECK_DONE(session.open(u"t"_s));
        // The memo change carries its value in the text, the BLOB change needs one bound value;
        // the list has to match the number of ? marks.
        const QVariantList values =
            change.contains(u'?') ? QVariantList{QByteArray("\x02", 1)} : QVariantList{};
        CHECK_DONE(
            session.scratch.exec(session.sql(u"update [t] set "_s + change + u" where [id] = 1"_s), values));
        QVERIFY(dataSet.setValue(1, u"b"_s));
        const ApplyResult refused = dataSet.applyUpdates();
        QCOMPARE(refused.refused, 1);
        QCOMPARE(refused.applied, 0);
    }
    // Both changes of the other user are there and the name is still a, so neither refused commit
    // wrote anything.
    QCOMPARE(session.serverRows(u"select [id], [name], [memo], [data] from [t]"_s),
             QStringList{u"1,a,changed,0x02"_s});

    // Read afresh, the row is found by its memo and BLOB too.
    CHECK_DONE(session.open(u"t"_s));
    QVERIFY(dataSet.setValue(1, u"b"_s));
    ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 0);
    QCOMPARE(result.applied, 1);
    // The length is given because the value ends in a zero byte, at which a plain C string would
    // stop. The row is not read again after the commit before, so it has to be found by the name
    // 'b' just written.
    QVERIFY(dataSet.setValue(3, QByteArray("\x03\x00", 2)));
    QCOMPARE(dataSet.applyUpdates().applied, 1);
    QCOMPARE(session.serverRows(u"select [name], [data] from [t]"_s), QStringList{u"b,0x0300"_s});

    // A table of nothing but BLOBs finds its rows by them.
    CHECK_DONE(session.open(u"only_blobs"_s));
    QVERIFY(dataSet.setValue(0, u"new"_s));
    result = dataSet.applyUpdates();
    // Checked before the count, so that a failure prints the reason for the refusal.
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 1);
    QCOMPARE(session.serverRows(u"select [memo] from [only_blobs]"_s), QStringList{u"new"_s});
}

// applyUpdates() posts the current row itself. An edit state without typing must not turn into a
// statement, and typing that was not posted must not be lost.
void TestClientDataSet::commitsRowStillInEdit() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(
        {u"create table [t] ([id] integer, [name] varchar(10))"_s, u"insert into [t] values (1, 'a')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;

    // Right after opening, in edit state without a change: nothing is sent.
    dataSet.edit();
    ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.applied, 0);
    QCOMPARE(dataSet.state(), DataSetState::Browse);

    // Typing not yet posted is part of the commit.
    QVERIFY(dataSet.setValue(1, u"typed"_s));
    QCOMPARE(dataSet.state(), DataSetState::Edit);
    // The count covers posted rows, so a value still being typed shows in state() but not here.
    // Code that asks whether anything is unsaved has to look at both.
    QCOMPARE(dataSet.changeCount(), 0);
    result = dataSet.applyUpdates();
    QCOMPARE(result.applied, 1);
    QCOMPARE(dataSet.state(), DataSetState::Browse);
    QCOMPARE(session.serverRows(u"select [name] from [t]"_s), QStringList{u"typed"_s});
}

// Columns filled by the server must stay out of the insert and update statements, since a server
// may reject a value for a computed column. The values it assigns have to come back into the data
// set after the commit.
void TestClientDataSet::generatedColumnsNeverSet() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] {autoid}, [name] varchar(10), [twice] {twice})"_s,
                              u"insert into [t] ([name]) values ('a')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    QVERIFY(dataSet.fields().at(0).isAutoIncrement);
    QVERIFY(!dataSet.fields().at(1).isAutoIncrement);
    QVERIFY(!dataSet.fields().at(1).isReadOnly);
    QVERIFY(dataSet.fields().at(2).isReadOnly);

    dataSet.append();
    // Assigned by the server (a Firebird identity BY DEFAULT takes a typed
    // value: tst_firebird_columns).
    if (kind == ServerKind::MySQL)
        QVERIFY(!dataSet.setValue(0, 999));
    // A column that cannot be set answers with false and does not throw.
    QVERIFY(!dataSet.setValue(2, 5)); // computed by the server
    QVERIFY(dataSet.setValue(1, u"b"_s));
    // Leaving the appended row posts it, so together with the change to the first row two changes
    // are pending.
    QVERIFY(dataSet.first());
    QVERIFY(dataSet.setValue(1, u"A"_s));
    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 0);
    QCOMPARE(result.applied, 2);
    // A cluster node hands out keys in steps of the cluster's size, so the
    // keys are not taken to be 1 and 2.
    QCOMPARE(session.serverRows(u"select [name], [twice] - 2 * [id] from [t] order by [id]"_s),
             (QStringList{u"A,0"_s, u"b,0"_s}));
    // The new row is read back: the values the server assigned show at once.
    const QStringList newRow = session.serverRows(u"select [id], [twice] from [t] where [name] = 'b'"_s);
    QCOMPARE(u"%1,%2"_s.arg(dataSet.value(1, 0).toString(), dataSet.value(1, 2).toString()), newRow.value(0));
}

// The names contain a single quote, a double quote and a backtick besides Japanese text. Whichever
// character the server uses for quoting therefore occurs inside a name and has to be doubled: with
// backticks the key is written `番号"```.
void TestClientDataSet::namesWithQuotes() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    const QString table = u"社員'\"`表"_s;
    const QString key = u"番号\"`"_s;
    const QString name = u"名前'"_s;
    const QChar quote = session.scratch.quote();
    const QString t = corvane::quoteIdentifier(table, quote);
    const QString k = corvane::quoteIdentifier(key, quote);
    const QString n = corvane::quoteIdentifier(name, quote);
    // Makes the database without tables. The statements that follow carry names already quoted, so
    // they go straight to the scratch connection and not through the [name] notation.
    CHECK_DONE(session.setUp({}));
    CHECK_DONE(session.scratch.execAll(
        {u"create table "_s + t + u" ("_s + k + u" integer, "_s + n + u" varchar(10))"_s,
         u"insert into "_s + t + u" values (1, 'a')"_s, u"insert into "_s + t + u" values (2, 'b')"_s}));
    CHECK_DONE(session.open(table));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(fieldNames(dataSet), key + u',' + name);
    // Both kinds of quote in a value have to arrive as plain data.
    QVERIFY(dataSet.setValue(1, u"x'y\"z"_s));
    QVERIFY(dataSet.moveTo(1));
    dataSet.deleteCurrent();
    dataSet.append();
    QVERIFY(dataSet.setValue(0, 3));
    QVERIFY(dataSet.setValue(1, u"新"_s));
    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 0);
    QCOMPARE(result.applied, 3);
    // The changed row 1, the deleted row 2 and the new row 3 show that all three kinds of
    // statement quote their names correctly.
    QCOMPARE(
        rendered(session.scratch.rows(u"select "_s + k + u", "_s + n + u" from "_s + t + u" order by 1"_s)),
        (QStringList{u"1,x'y\"z"_s, u"3,新"_s}));
}

// Pairs a name as typed with the table it must open; an empty table means that the open has to
// fail. The order of precedence is the exact name, then the trimmed name, then a split at the dot.
// " lead" therefore stays itself although "lead" exists too, while " t " falls back to "t".
void TestClientDataSet::namesWithDots_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("name");  // {db} is the scratch database
    QTest::addColumn<QString>("table"); // the table it reaches, empty when none
    for (const ServerKind kind : AllServerKinds) {
        // Held in a variable because constData() points into it while the rows are being added.
        const QByteArray k = serverKindText(kind).toUtf8();
        // A name the catalogue lists is one identifier, dots and blanks and all.
        QTest::addRow("%s listed name with a dot", k.constData()) << kind << u"a.b"_s << u"a.b"_s;
        QTest::addRow("%s listed name with a leading blank", k.constData())
            << kind << u" lead"_s << u" lead"_s;
        QTest::addRow("%s trimmed name when the blank one is not listed", k.constData())
            << kind << u" t "_s << u"t"_s;
        QTest::addRow("%s unlisted qualified name", k.constData()) << kind << u"x.t"_s << QString();
    }
    // Only a name no table has is split: a database and its table on MariaDB.
    QTest::newRow("MySQL database.table") << MySqlKind << u"{db}.t"_s << u"t"_s;
    // Splitting this name at the dot leads to a database that does not exist, so the open must
    // fail and not fall back to the table t.
    QTest::newRow("MySQL unknown database") << MySqlKind << u"nosuchdb.t"_s << QString();
    QTest::newRow("MySQL listed name that looks qualified") << MySqlKind << u"{db}.lead"_s << u"{db}.lead"_s;
}

// Opens one of several tables with confusingly similar names, changes its row and then looks at
// all of them to see that the write reached the right one.
void TestClientDataSet::namesWithDots() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, name);
    QFETCH(QString, table);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    const QString db = session.scratch.name(); // known before it is made
    // " lead" and "lead" exist side by side, so trimming too early would open the wrong table
    // instead of failing.
    QStringList tables{u"t"_s, u"a.b"_s, u" lead"_s, u"lead"_s};
    if (kind == ServerKind::MySQL)
        tables.append(db + u".lead"_s);
    QStringList statements;
    for (const QString &each : std::as_const(tables)) {
        statements.append(u"create table ["_s + each + u"] ([id] integer, [name] varchar(60))"_s);
        // Each table holds its own name, so the value read tells which one was opened. The longest
        // text on MariaDB is 36 characters ("in ", a 28 character database name and ".lead"), well
        // within varchar(60).
        statements.append(u"insert into ["_s + each + u"] values (1, 'in "_s + each + u"')"_s);
    }
    CHECK_DONE(session.setUp(statements));
    name.replace(u"{db}"_s, db);
    table.replace(u"{db}"_s, db);

    const QString error = session.open(name);
    // The two must agree: an open without error exactly when a table is expected.
    QCOMPARE(error.isEmpty(), !table.isEmpty());
    // The command text is trimmed even when the name with the blank is the one opened, so it
    // cannot serve to tell " lead" from "lead".
    QCOMPARE(session.dataSet.commandText(), name.trimmed());
    if (table.isEmpty())
        return;
    QCOMPARE(session.dataSet.value(0, 1).toString(), u"in "_s + table);
    QVERIFY(session.dataSet.setValue(1, u"changed"_s));
    QCOMPARE(session.dataSet.applyUpdates().applied, 1);
    // The other tables must still hold their first text; a commit that resolved the name
    // differently from the open would show here.
    for (const QString &each : std::as_const(tables)) {
        const QString expected = each == table ? u"changed"_s : u"in "_s + each;
        QCOMPARE(session.serverRows(u"select [name] from ["_s + each + u"]"_s), QStringList{expected});
    }
}

void TestClientDataSet::emptyTable() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer, [name] varchar(10))"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    QCOMPARE(dataSet.rowCount(), 0);
    // With no rows there is no current row, which is reported as -1.
    QCOMPARE(dataSet.currentRow(), -1);
    // There is nothing to edit, so edit() starts a new row instead, and that row counts in
    // rowCount() at once.
    dataSet.edit();
    QCOMPARE(dataSet.state(), DataSetState::Insert);
    QCOMPARE(dataSet.rowCount(), 1);

    // Nothing typed: nothing is sent and the new row disappears.
    ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.applied, 0);
    QCOMPARE(dataSet.rowCount(), 0);
    QCOMPARE(dataSet.state(), DataSetState::Browse);
    QCOMPARE(session.serverRows(u"select [id], [name] from [t]"_s), QStringList());

    dataSet.edit();
    QVERIFY(dataSet.setValue(1, u"n"_s));
    result = dataSet.applyUpdates();
    QCOMPARE(result.applied, 1);
    // The id was not typed and the column has no default, so it ends up NULL.
    QCOMPARE(session.serverRows(u"select [id], [name] from [t]"_s), QStringList{u"∅,n"_s});
}

// Finding a row by its values is delicate for types that lose or add something on the way. A float
// column keeps 1.1 as about 1.10000002, which does not equal the double 1.1; 'ab' in a char(3) may
// come back padded; and 123456789012 does not fit 32 bits. The second row adds a leap day,
// midnight and more digits than a float can hold.
void TestClientDataSet::everyColumnTypeFindsItsRow() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(
        {u"create table [t] ([id] integer, [big] bigint, [d] {decimal}, [f] float, [g] {double}, [dt] date,"
         u" [ts] {datetime}, [tm] time, [c] char(3), [b] {bool}, [v] varchar(10))"_s,
         u"insert into [t] values (1, 123456789012, 12.34, 1.1, 2.2, '2024-01-02', '2024-01-02 03:04:05',"
         u" '10:11:12', 'ab', {true}, 'v')"_s,
         u"insert into [t] values (2, 5, 1.2345678, 1.2345678, 0.1, '2000-02-29', '1999-12-31 23:59:59',"
         u" '00:00:00', 'xyz', {true}, 'w')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    // This column carries the change, so that the others are needed unaltered to find the row.
    const int v = dataSet.fieldIndex(u"v"_s);

    // Each row is found again by every one of its values.
    for (int row = 0; row < 2; ++row) {
        QVERIFY(dataSet.moveTo(row));
        QVERIFY(dataSet.setValue(v, u"changed"_s));
    }
    ApplyResult result = dataSet.applyUpdates();
    QVERIFY2(result.refused == 0, qPrintable(result.firstRefusal));
    QCOMPARE(result.applied, 2);

    // Values typed as text go to the server exactly, and the row is found by them afterwards.
    QVERIFY(dataSet.first());
    // 0.29 has no exact binary form: as a double, 0.29 * 100 gives 28.999999999999996, so a detour
    // through double that cuts off digits would store 0.28.
    QVERIFY(dataSet.setValue(dataSet.fieldIndex(u"d"_s), u"0.29"_s));
    QVERIFY(dataSet.setValue(dataSet.fieldIndex(u"f"_s), u"2.5"_s));
    QVERIFY(dataSet.setValue(dataSet.fieldIndex(u"dt"_s), u"2024-03-04"_s));
    // Below the 32-bit minimum of -2147483648, so a conversion through int would break it.
    QVERIFY(dataSet.setValue(dataSet.fieldIndex(u"big"_s), u"-9000000000"_s));
    // Text that is no number is refused and leaves the value set before in place, as the last
    // check shows.
    QVERIFY(!dataSet.setValue(dataSet.fieldIndex(u"big"_s), u"many"_s));
    result = dataSet.applyUpdates();
    QVERIFY2(result.refused == 0, qPrintable(result.firstRefusal));
    // The row is not read again in between, so this commit has to find it by the values the
    // previous one wrote.
    QVERIFY(dataSet.setValue(v, u"again"_s));
    result = dataSet.applyUpdates();
    QVERIFY2(result.refused == 0, qPrintable(result.firstRefusal));
    QCOMPARE(session.serverRows(u"select [big], [d], [f], [dt], [v] from [t] where [id] = 1"_s),
             QStringList{u"-9000000000,0.29,2.5,2024-03-04,again"_s});
}

// Tells two kinds of failure apart: a row the server does not accept is counted as refused, while
// a commit that cannot reach the server at all throws and must keep the pending change.
void TestClientDataSet::commitThatCannotStartThrows() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(
        {u"create table [t] ([id] integer, [name] varchar(10))"_s, u"insert into [t] values (1, 'a')"_s}));
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    QVERIFY(dataSet.setValue(1, u"b"_s));
    // The connection went away and cannot come back.
    session.connection.close();
    // Takes effect at the next connect, hence the close() before it.
    session.connection.setParam(u"Password"_s, env.adminPassword + u"-wrong"_s);
    QVERIFY_THROWS_EXCEPTION(CorvaneError, dataSet.applyUpdates());
    // The typed value was posted before the connection failed, so it now counts as a change and is
    // not lost.
    QCOMPARE(dataSet.changeCount(), 1);
    QCOMPARE(dataSet.rowStatus(0), RowStatus::Modified);
    QCOMPARE(session.serverRows(u"select [name] from [t]"_s), QStringList{u"a"_s});

    session.connection.setParam(u"Password"_s, env.adminPassword);
    // No explicit connect is needed: the commit opens the closed connection itself and sends the
    // change that was kept.
    QCOMPARE(dataSet.applyUpdates().applied, 1);
    QCOMPARE(session.serverRows(u"select [name] from [t]"_s), QStringList{u"b"_s});
}

void TestClientDataSet::openFailureLeavesDataSetClosed() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer)"_s, u"insert into [t] values (1)"_s}));
    // Opened successfully first, so that the failing open below has rows and a state to clear
    // away.
    CHECK_DONE(session.open(u"t"_s));
    const QString error = session.open(u"no_such_table"_s);
    QVERIFY(!error.isEmpty());
    QVERIFY(!session.dataSet.isOpen());
    QCOMPARE(session.dataSet.rowCount(), 0);
    QCOMPARE(session.dataSet.commandText(), u"no_such_table"_s); // the name last tried

    // A connection that cannot be made fails the open the same way.
    session.connection.close();
    // An open connection would not notice the wrong password, so it is closed first.
    session.connection.setParam(u"Password"_s, env.adminPassword + u"-wrong"_s);
    QVERIFY(!session.open(u"t"_s).isEmpty());
    QVERIFY(!session.dataSet.isOpen());
}

// A data set opened from a statement is read-only. The test covers what is cut off the text, how a
// colon is understood, and what happens to statements that return no rows or do not run.
void TestClientDataSet::queryMode() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] integer, [name] varchar(10))"_s,
                              u"insert into [t] values (1, 'a')"_s, u"insert into [t] values (2, ':b')"_s}));
    ClientDataSet &dataSet = session.dataSet;
    // Returns the error text of the open, empty on success. The statement passes through
    // session.sql() first because it is written in the [name] notation.
    const auto run = [&session](const QString &statement) {
        return session.open(session.sql(statement), CommandType::Query);
    };

    // The colon in ':x' sits inside a literal and must not be taken for a parameter. Line ends and
    // blanks around the statement are cut off, so the command text begins with the s of select.
    CHECK_DONE(run(u"\r\n select [id], [name] from [t] where [name] <> ':x' order by [id] \r\n"_s));
    QCOMPARE(dataSet.commandText().front(), u's');
    QVERIFY(dataSet.isReadOnly());
    QCOMPARE(session.shownRows({u"id"_s, u"name"_s}), (QStringList{u"1,a"_s, u"2,:b"_s}));
    // edit() throws on a read-only data set, whereas setValue() merely returns false.
    QVERIFY_THROWS_EXCEPTION(CorvaneError, dataSet.edit());
    QVERIFY(!dataSet.setValue(1, u"x"_s));
    QCOMPARE(dataSet.applyUpdates().applied, 0);

    // A statement without rows runs once, then fails the open.
    QCOMPARE(run(u"update [t] set [id] = [id] + 10"_s), u"問い合わせはカーソルを返しません"_s);
    QVERIFY(!dataSet.isOpen());
    QCOMPARE(session.serverRows(u"select [id] from [t] order by [id]"_s), (QStringList{u"11"_s, u"12"_s}));

    // A parameter marker keeps the statement from being sent at all.
    QCOMPARE(run(u"update [t] set [id] = 0 where [id] = :key"_s), u"パラメータ 'key' の値がありません"_s);
    QCOMPARE(session.serverRows(u"select [id] from [t] order by [id]"_s), (QStringList{u"11"_s, u"12"_s}));

    QVERIFY(!run(u"select nonsense from [t]"_s).isEmpty());
    QVERIFY(!dataSet.isOpen());
}

// Follows one table through open, edit, insert, delete, cancel, commit and close as a view would
// see it. The steps build on each other: row numbers depend on the inserts and deletes before
// them, so a step cannot be moved or left out by itself.
void TestClientDataSet::modelFollowsDataSet() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] {autoid}, [name] varchar(10), [memo] {memo})"_s,
                              u"insert into [t] ([name], [memo]) values ('a', null)"_s,
                              u"insert into [t] ([name], [memo]) values ('', 'm')"_s,
                              u"insert into [t] ([name], [memo]) values (null, null)"_s}));
    ClientDataSet &dataSet = session.dataSet;
    // Made while the data set is still closed, so the model has to learn of the rows from the data
    // set's own notifications.
    DataSetModel model(dataSet);
    // Checks the consistency of the model on each of its signals and reports a violation as a test
    // failure. It has to stay alive for the whole test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);

    CHECK_DONE(session.open(u"t"_s));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), u"name"_s);
    const auto cell = [&model](int row, int column, int role = Qt::DisplayRole) {
        return model.data(model.index(row, column), role);
    };
    QCOMPARE(cell(0, 1).toString(), u"a"_s);
    QCOMPARE(cell(1, 1).toString(), QString());
    // NULL is displayed as a marker text, while the edit role below still returns a null value, so
    // the marker does not end up in an editor as data.
    QCOMPARE(cell(2, 1).toString(), DataSetModel::nullText());
    QVERIFY(!cell(1, 1, DataSetModel::IsNullRole).toBool());
    QVERIFY(cell(2, 1, DataSetModel::IsNullRole).toBool());
    QVERIFY(cell(2, 1, Qt::EditRole).isNull());
    QCOMPARE(cell(1, 2, Qt::EditRole).toString(), u"m"_s);
    // An auto-increment is the server's; a Firebird identity BY DEFAULT takes a typed value.
    QCOMPARE(bool(model.flags(model.index(0, 0)) & Qt::ItemIsEditable), kind == ServerKind::FireBird);
    QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    // Editing another row moves there first and posts the row left.
    QVERIFY(model.setData(model.index(0, 1), u"A"_s));
    QCOMPARE(model.headerData(0, Qt::Vertical, DataSetModel::RowStateRole).toInt(),
             static_cast<int>(DataSetState::Edit));
    // The current row moves from 0 to 2, which posts the A typed before; hence one change and the
    // mark on row 0.
    QVERIFY(model.setData(model.index(2, 1), u"C"_s));
    QCOMPARE(dataSet.currentRow(), 2);
    QCOMPARE(dataSet.changeCount(), 1);
    // The vertical header shows * for a changed row, + for a new one and nothing for a row without
    // changes.
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), u"*"_s);
    QVERIFY(cell(0, 1, DataSetModel::CellChangedRole).toBool());
    QVERIFY(!cell(0, 2, DataSetModel::CellChangedRole).toBool());
    // Moves on to row 1 and posts row 2 on the way.
    QVERIFY(model.setData(model.index(1, 1), QVariant())); // empty text to NULL
    QCOMPARE(cell(1, 1).toString(), DataSetModel::nullText());
    if (kind == ServerKind::MySQL)
        QVERIFY(!model.setData(model.index(1, 0), 7));

    // Attached just before the insert, so that the counts start at zero.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // The new row goes before the current row 1 and becomes row 1 itself, so the rows that follow
    // move down by one.
    dataSet.insert();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model.headerData(1, Qt::Vertical).toString(), u"+"_s);
    QVERIFY(model.setData(model.index(0, 1), u"AA"_s)); // leaves the untouched new row
    QCOMPARE(removed.size(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(cell(0, 1).toString(), u"AA"_s);
    // Removes the row showing AA, which leaves two rows; the append after it creates row 2.
    dataSet.deleteCurrent();
    QCOMPARE(model.rowCount(), 2);
    dataSet.append();
    QVERIFY(model.setData(model.index(2, 2), u"新しいメモ"_s));
    // Discards the new row together with the memo typed into it.
    dataSet.cancel();
    QCOMPARE(model.rowCount(), 2);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Brings the deleted row back and undoes the posted changes. Rows may appear anywhere in the
    // list, so the model announces one reset instead of single inserts.
    dataSet.cancelUpdates();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(cell(0, 1).toString(), u"a"_s);

    QVERIFY(model.setData(model.index(1, 2), u"memo 2"_s));
    // Attached after setData(), so it records the signals of the commit alone: the mark in the
    // header has to vanish although no cell was typed into.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QCOMPARE(dataSet.applyUpdates().applied, 1);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(model.headerData(1, Qt::Vertical).toString(), QString());
    // The key is taken from the model, because the server assigns it and it need not be 2.
    QCOMPARE(session.serverRows(u"select [memo] from [t] where [id] = "_s + cell(1, 0).toString()),
             QStringList{u"memo 2"_s});

    // Closing removes the columns as well as the rows.
    dataSet.close();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
}

// Runs with a QCoreApplication, as item models need no GUI. The include after it brings in the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestClientDataSet)
#include "tst_client_data_set.moc"
