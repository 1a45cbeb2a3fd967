#include "CheckDone.h"
#include "DataSetSession.h"
#include "TestServers.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

// Column kinds that only Firebird has, as databases in use hold them.
class TestFirebirdColumns final : public QObject {
    Q_OBJECT

private slots:
    // An identity BY DEFAULT takes a typed value; left empty, the server
    // assigns one, as before.
    void identityTakesATypedValue() {
        CORVANE_REQUIRE_SERVER(env, ServerKind::FireBird);
        Session session(env);
        CHECK_DONE(session.setUp({u"create table [t] ([id] {autoid}, [v] varchar(10))"_s,
                                  u"insert into [t] ([v]) values ('a')"_s}));
        CHECK_DONE(session.open(u"t"_s));
        ClientDataSet &dataSet = session.dataSet;
        QVERIFY(dataSet.fields().at(0).isAutoIncrement);
        QVERIFY(dataSet.fields().at(0).isSettable());

        dataSet.append();
        QVERIFY(dataSet.setValue(0, 50));
        QVERIFY(dataSet.setValue(1, u"typed"_s));
        dataSet.append();
        QVERIFY(dataSet.setValue(1, u"auto"_s));
        QVERIFY(session.set(0, u"id"_s, 7));
        CHECK_APPLIED(dataSet, 3);
        QCOMPARE(session.serverRows(u"select [id], [v] from [t] order by [id]"_s),
                 (QStringList{u"2,auto"_s, u"7,a"_s, u"50,typed"_s}));
        QCOMPARE(session.shownRows({u"id"_s, u"v"_s}), (QStringList{u"7,a"_s, u"50,typed"_s, u"2,auto"_s}));
    }

    // Databases made before UTF8 was usual keep Shift_JIS bytes in columns of
    // character set NONE: shown as text, edited in the same encoding, and
    // every byte of what was not edited kept.
    void legacyShiftJisTexts() {
        CORVANE_REQUIRE_SERVER(env, ServerKind::FireBird);
        Session session(env);
        // 表 ends in 0x5C, a backslash on its own.
        CHECK_DONE(
            session.setUp({u"create table [legacy] ([id] int not null primary key,"
                           " [vc] varchar(20) character set none, [ch] char(6) character set none,"
                           " [memo] blob sub_type text character set none)"_s,
                           u"insert into [legacy] values (1, x'93FA967B', x'B6C58ABF', x'955C8EA6')"_s,
                           u"insert into [legacy] values (2, x'938C8B9E', x'91E58DE3', x'96BC8CC389AE')"_s,
                           u"insert into [legacy] values (3, 'ascii', 'abc', 'plain')"_s}));
        // As bytes: the administrator's driver would decode the texts.
        const QString storedBytes = u"select [id], cast([vc] as blob sub_type binary),"
                                    " cast([ch] as blob sub_type binary),"
                                    " cast([memo] as blob sub_type binary) from [legacy] order by [id]"_s;
        const QStringList before = session.serverRows(storedBytes);

        CHECK_DONE(session.open(u"legacy"_s));
        QCOMPARE(
            session.shownRows({u"id"_s, u"vc"_s, u"ch"_s, u"memo"_s}),
            (QStringList{u"1,日本,ｶﾅ漢  ,表示"_s, u"2,東京,大阪  ,名古屋"_s, u"3,ascii,abc   ,plain"_s}));

        QVERIFY(session.set(0, u"vc"_s, u"新宿"_s));
        QVERIFY(session.set(0, u"memo"_s, u"更新メモ"_s));
        QVERIFY(session.set(2, u"vc"_s, u"表"_s));
        // CP932 cannot hold it: refused at entry, not written as something else.
        QVERIFY(!session.set(1, u"vc"_s, u"😀"_s));
        CHECK_APPLIED(session.dataSet, 2);

        const QStringList after = session.serverRows(storedBytes);
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.at(0), u"1,0x90568f68,0xb6c58abf2020,0x8d58905683818382"_s);
        QCOMPARE(after.at(1), before.at(1)); // untouched, byte for byte
        QCOMPARE(after.at(2), u"3,0x955c,abc   ,plain"_s);

        CHECK_DONE(session.open(u"legacy"_s));
        QCOMPARE(session.shownRows({u"vc"_s, u"memo"_s}),
                 (QStringList{u"新宿,更新メモ"_s, u"東京,名古屋"_s, u"表,plain"_s}));
    }
};

QTEST_GUILESS_MAIN(TestFirebirdColumns)
#include "tst_firebird_columns.moc"
