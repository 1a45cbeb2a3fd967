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
};

QTEST_GUILESS_MAIN(TestFirebirdColumns)
#include "tst_firebird_columns.moc"
