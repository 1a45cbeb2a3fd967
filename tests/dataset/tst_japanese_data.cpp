// Tables and servers as Japanese users have them: names and server texts
// that are not ASCII must arrive exactly, in headers, statements and messages.
#include "CheckDone.h"
#include "DataSetSession.h"
#include "TestServers.h"

#include <QTest>

using namespace Qt::StringLiterals;
using corvane::ApplyResult;
using corvane::ClientDataSet;
using corvane::CommandType;
using corvane::ServerKind;
using corvane::serverKindText;
using corvane::test::addKindRows;
using corvane::test::fieldNames;
using corvane::test::Session;

namespace {

// 入 is E5 85 A5 in UTF-8: the 0x85 is what a Latin-1 decode takes for a blank.
const QStringList JapaneseTable{
    u"create table [社員] ([番号] integer primary key, [氏名] varchar(20) not null, [入社日] date,"
    u" [備考] {memo})"_s,
    u"insert into [社員] values (1, '山田', '2020-04-01', null)"_s,
    u"insert into [社員] values (2, '佐藤', null, '入社予定')"_s,
};

} // namespace

// Lets the enum travel through the test table as a column type. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(CommandType)

class TestJapaneseData final : public QObject {
    Q_OBJECT

private slots:
    void japaneseNamesAreExact_data();
    void japaneseNamesAreExact();
    // The tests that differ only by server share one row builder, so each needs just a forwarding
    // data slot.
    void tableWithJapaneseNamesCommits_data() { addKindRows(); }
    void tableWithJapaneseNamesCommits();
    void refusalTextsReadAsTheServerWroteThem_data() { addKindRows(); }
    void refusalTextsReadAsTheServerWroteThem();
    void onlyOneStatementRunsPerQuery_data() { addKindRows(); }
    void onlyOneStatementRunsPerQuery();
};

void TestJapaneseData::japaneseNamesAreExact_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("command");
    QTest::addColumn<CommandType>("type");
    QTest::addColumn<QString>("names");
    for (const ServerKind kind : corvane::AllServerKinds) {
        const QByteArray name = serverKindText(kind).toUtf8();
        QTest::addRow("%s table", name.constData())
            << kind << u"社員"_s << CommandType::Table << u"番号,氏名,入社日,備考"_s;
        // The expected names follow the select list, not the table's column order, and the second
        // is the alias with its full-width brackets.
        QTest::addRow("%s query", name.constData())
            << kind << u"select [入社日], [氏名] as [名前（全角）] from [社員]"_s << CommandType::Query
            << u"入社日,名前（全角）"_s;
    }
}

void TestJapaneseData::japaneseNamesAreExact() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, command);
    QFETCH(CommandType, type);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(JapaneseTable));
    CHECK_DONE(session.open(session.sql(command), type));
    QTEST(fieldNames(session.dataSet), "names");
    // The two rows are the ones JapaneseTable inserts.
    QCOMPARE(session.dataSet.rowCount(), 2);
}

void TestJapaneseData::tableWithJapaneseNamesCommits() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(JapaneseTable));
    CHECK_DONE(session.open(u"社員"_s));
    QVERIFY(session.set(0, u"入社日"_s, u"2021-10-01"_s));
    QVERIFY(session.set(1, u"備考"_s, u"入社済み"_s));
    ClientDataSet &dataSet = session.dataSet;
    dataSet.append();
    // setValue() takes the column's position: 0 is 番号 and 1 is 氏名. The other two columns are left
    // alone and are expected as nulls below.
    QVERIFY(dataSet.setValue(0, 3));
    QVERIFY(dataSet.setValue(1, u"鈴木"_s));
    dataSet.post();

    const ApplyResult result = dataSet.applyUpdates();
    // Compared before the count, so that a failure prints the server's own message rather than
    // just a wrong number.
    QCOMPARE(result.firstRefusal, QString());
    // Two changed rows and one appended row make three.
    QCOMPARE(result.applied, 3);
    // ∅ marks a null. Row 1 keeps the null 備考 it was inserted with, while row 2 keeps its null 入社日
    // and has its 備考 replaced.
    QCOMPARE(session.serverRows(u"select [番号], [氏名], [入社日], [備考] from [社員] order by [番号]"_s),
             (QStringList{u"1,山田,2021-10-01,∅"_s, u"2,佐藤,∅,入社済み"_s, u"3,鈴木,∅,∅"_s}));
}

void TestJapaneseData::refusalTextsReadAsTheServerWroteThem() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(JapaneseTable));
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    dataSet.append(); // 氏名 is required and has no default
    // 9 is not among the keys in the table (1 and 2), so a duplicate key cannot be the reason for
    // the refusal.
    QVERIFY(dataSet.setValue(0, 9));
    dataSet.post();

    const ApplyResult result = dataSet.applyUpdates();
    QCOMPARE(result.refused, 1);
    // Only the column name is looked for, because the wording around it is the server's. A wrongly
    // decoded message would not contain it.
    QVERIFY2(result.firstRefusal.contains(u"氏名"_s), qPrintable(result.firstRefusal));
}

void TestJapaneseData::onlyOneStatementRunsPerQuery() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(JapaneseTable));
    const QString failure =
        session.open(session.sql(u"select 1 as [x] from [社員]; delete from [社員]"_s), CommandType::Query);
    QVERIFY(!failure.isEmpty());
    // The error alone would not show that the delete was held back, so the rows are counted: still
    // the two from the setup.
    QCOMPARE(session.serverRows(u"select count(*) from [社員]"_s), QStringList{u"2"_s});
}

// No window is needed, so the test runs on a QCoreApplication. The moc file is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestJapaneseData)
#include "tst_japanese_data.moc"
