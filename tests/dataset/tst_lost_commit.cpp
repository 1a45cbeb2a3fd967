// A connection lost while a commit's answer is on its way: the server may or
// may not have committed. The data set asks it afterwards and never sends a
// change twice.
#include "CheckDone.h"
#include "CorvaneError.h"
#include "CuttingProxy.h"
#include "DataSetSession.h"
#include "TestServers.h"

#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using corvane::ApplyResult;
using corvane::ClientDataSet;
using corvane::ServerKind;
using corvane::serverKindText;
using corvane::test::CuttingProxy;
using corvane::test::Session;

Q_DECLARE_METATYPE(CuttingProxy::Cut)

namespace {

// The session's data set reaches its server through the proxy.
void connectThrough(Session &session, const CuttingProxy &proxy) {
    const corvane::test::ServerEnvironment &env = session.env;
    session.connection.applySettings(
        corvane::test::settingsFor(env, corvane::test::hostWithPort(env, proxy.port()),
                                   session.scratch.name(), env.adminUser, env.adminPassword));
}

// Rows of kind × how × (the COMMIT's answer lost, or the COMMIT itself).
void addHowRows(const QStringList &hows) {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<CuttingProxy::Cut>("cut");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<QString>("how");
    for (const ServerKind kind : corvane::AllServerKinds) {
        const QByteArray k = serverKindText(kind).toUtf8();
        for (const QString &how : hows) {
            const QByteArray by = how.toUtf8();
            QTest::addRow("%s, %s, answer lost", k.constData(), by.constData())
                << kind << CuttingProxy::Cut::AfterNextRequest << true << how;
            QTest::addRow("%s, %s, commit lost", k.constData(), by.constData())
                << kind << CuttingProxy::Cut::BeforeNextRequest << false << how;
        }
    }
}

} // namespace

class TestLostCommit final : public QObject {
    Q_OBJECT

private slots:
    void outcomeIsAskedOfTheServer_data();
    void outcomeIsAskedOfTheServer();
    void keyTakenOverInTheSameCommit_data();
    void keyTakenOverInTheSameCommit();
    void rowJustLikeOneThereWithoutKey_data();
    void rowJustLikeOneThereWithoutKey();
    void valuesTheServerNormalisedAreFound_data();
    void valuesTheServerNormalisedAreFound();
    void aDeadLinkIsGivenUpOn_data();
    void aDeadLinkIsGivenUpOn();
    void aSilentSessionIsNotAwaited_data();
    void aSilentSessionIsNotAwaited();
};

void TestLostCommit::outcomeIsAskedOfTheServer_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("key"); // the key column's declaration, empty for none
    QTest::addColumn<CuttingProxy::Cut>("cut");
    QTest::addColumn<bool>("committed");
    for (const ServerKind kind : corvane::AllServerKinds) {
        const QByteArray k = serverKindText(kind).toUtf8();
        for (const QString &key : {u" primary key"_s, QString()}) {
            const char *keyed = key.isEmpty() ? "no key" : "key";
            QTest::addRow("%s %s, answer lost", k.constData(), keyed)
                << kind << key << CuttingProxy::Cut::AfterNextRequest << true;
            QTest::addRow("%s %s, commit lost", k.constData(), keyed)
                << kind << key << CuttingProxy::Cut::BeforeNextRequest << false;
        }
    }
}

void TestLostCommit::outcomeIsAskedOfTheServer() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, key);
    QFETCH(CuttingProxy::Cut, cut);
    QFETCH(bool, committed);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] integer"_s + key + u", [氏名] varchar(20))"_s,
                              u"insert into [社員] values (1, '山田')"_s,
                              u"insert into [社員] values (2, '佐藤')"_s}));
    CuttingProxy proxy(static_cast<quint16>(env.port));
    QVERIFY(proxy.port() != 0);
    connectThrough(session, proxy);
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    QVERIFY(session.set(0, u"氏名"_s, u"山本"_s)); // changed
    QVERIFY(dataSet.moveTo(1));
    dataSet.deleteCurrent(); // deleted
    dataSet.append();        // inserted
    QVERIFY(dataSet.setValue(0, 3));
    QVERIFY(dataSet.setValue(1, u"鈴木"_s));
    dataSet.post();
    dataSet.setBeforeCommit([&] { proxy.cutAt(cut); });

    const ApplyResult result = dataSet.applyUpdates();
    dataSet.setBeforeCommit({});
    QVERIFY(result.settledAfterLostCommit.has_value());
    QCOMPARE(result.applied, committed ? 3 : 0);
    QCOMPARE(dataSet.changeCount(), committed ? 0 : 3);
    const QStringList before{u"1,山田"_s, u"2,佐藤"_s};
    const QStringList after{u"1,山本"_s, u"3,鈴木"_s};
    const QString rows = u"select [番号], [氏名] from [社員] order by [番号]"_s;
    QCOMPARE(session.serverRows(rows), committed ? after : before);

    // Committing again sends only what the server does not hold: nothing twice.
    const ApplyResult again = dataSet.applyUpdates();
    QCOMPARE(again.firstRefusal, QString());
    QCOMPARE(again.applied, committed ? 0 : 3);
    QCOMPARE(session.serverRows(rows), after);
}

void TestLostCommit::keyTakenOverInTheSameCommit_data() {
    // How the freed key is taken: "changed" (another row moves to it), "new"
    // (a new row just like the one that left), "replaced" (that row is
    // deleted and a new one just like it takes its key, beside a plain delete).
    addHowRows({u"changed"_s, u"new"_s, u"replaced"_s});
}

// One change moves a row to a key another change of the same commit frees:
// after a commit that did not happen, the row found by the new key is still
// the one that held it before, and must not pass for the change written,
// even where a new row takes the key with the very values that row has.
void TestLostCommit::keyTakenOverInTheSameCommit() {
    QFETCH(ServerKind, kind);
    QFETCH(CuttingProxy::Cut, cut);
    QFETCH(bool, committed);
    QFETCH(QString, how);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(
        {u"create table [社員] ([番号] integer not null primary key, [氏名] varchar(20))"_s,
         u"insert into [社員] values (1, '山田')"_s, u"insert into [社員] values (2, '佐藤')"_s}));
    CuttingProxy proxy(static_cast<quint16>(env.port));
    QVERIFY(proxy.port() != 0);
    connectThrough(session, proxy);
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    int changes = 2;
    if (how == u"replaced"_s) {
        QVERIFY(dataSet.moveTo(1));
        dataSet.deleteCurrent();
        QVERIFY(dataSet.moveTo(0));
        dataSet.deleteCurrent();
        changes = 3;
    } else {
        QVERIFY(session.set(1, u"番号"_s, 3));
    }
    if (how == u"changed"_s) {
        QVERIFY(session.set(0, u"番号"_s, 2));
    } else {
        dataSet.append();
        QVERIFY(dataSet.setValue(0, 2));
        QVERIFY(dataSet.setValue(1, u"佐藤"_s));
        dataSet.post();
    }
    dataSet.setBeforeCommit([&] { proxy.cutAt(cut); });

    const ApplyResult result = dataSet.applyUpdates();
    dataSet.setBeforeCommit({});
    QVERIFY(result.settledAfterLostCommit.has_value());
    QCOMPARE(result.applied, committed ? changes : 0);
    QCOMPARE(dataSet.changeCount(), committed ? 0 : changes);
    const QString rows = u"select [番号], [氏名] from [社員] order by [番号]"_s;
    const QStringList after = how == u"changed"_s ? QStringList{u"2,山田"_s, u"3,佐藤"_s}
                              : how == u"new"_s   ? QStringList{u"1,山田"_s, u"2,佐藤"_s, u"3,佐藤"_s}
                                                  : QStringList{u"2,佐藤"_s};
    const QStringList before{u"1,山田"_s, u"2,佐藤"_s};
    QCOMPARE(session.serverRows(rows), committed ? after : before);

    const ApplyResult again = dataSet.applyUpdates();
    QCOMPARE(again.firstRefusal, QString());
    QCOMPARE(again.applied, committed ? 0 : changes);
    QCOMPARE(session.serverRows(rows), after);
}

void TestLostCommit::rowJustLikeOneThereWithoutKey_data() {
    // "new": a new row just like one there; "new twice": two of them;
    // "changed": a row changed to be just like another.
    addHowRows({u"new"_s, u"new twice"_s, u"changed"_s});
}

// In a table without a key, the rows a commit wrote look just like rows the
// server held before it: whether a commit whose answer was lost happened is
// told by how many such rows there are, not by whether there are any.
void TestLostCommit::rowJustLikeOneThereWithoutKey() {
    QFETCH(ServerKind, kind);
    QFETCH(CuttingProxy::Cut, cut);
    QFETCH(bool, committed);
    QFETCH(QString, how);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] integer, [氏名] varchar(20))"_s,
                              u"insert into [社員] values (1, '山田')"_s,
                              u"insert into [社員] values (2, '佐藤')"_s}));
    CuttingProxy proxy(static_cast<quint16>(env.port));
    QVERIFY(proxy.port() != 0);
    connectThrough(session, proxy);
    CHECK_DONE(session.open(u"社員"_s));
    ClientDataSet &dataSet = session.dataSet;
    const int changes = how == u"new twice"_s ? 2 : 1;
    if (how == u"changed"_s) {
        QVERIFY(session.set(0, u"番号"_s, 2));
        QVERIFY(session.set(0, u"氏名"_s, u"佐藤"_s));
    } else {
        for (int i = 0; i < changes; ++i) {
            dataSet.append();
            QVERIFY(dataSet.setValue(0, 2));
            QVERIFY(dataSet.setValue(1, u"佐藤"_s));
            dataSet.post();
        }
    }
    dataSet.setBeforeCommit([&] { proxy.cutAt(cut); });

    const ApplyResult result = dataSet.applyUpdates();
    dataSet.setBeforeCommit({});
    QVERIFY(result.settledAfterLostCommit.has_value());
    QCOMPARE(result.applied, committed ? changes : 0);
    QCOMPARE(dataSet.changeCount(), committed ? 0 : changes);
    const QString rows = u"select [番号], [氏名] from [社員] order by [番号]"_s;
    const QStringList before{u"1,山田"_s, u"2,佐藤"_s};
    QStringList after = how == u"changed"_s ? QStringList{u"2,佐藤"_s, u"2,佐藤"_s} : before;
    if (how != u"changed"_s) {
        for (int i = 0; i < changes; ++i)
            after.append(u"2,佐藤"_s);
    }
    QCOMPARE(session.serverRows(rows), committed ? after : before);

    const ApplyResult again = dataSet.applyUpdates();
    QCOMPARE(again.firstRefusal, QString());
    QCOMPARE(again.applied, committed ? 0 : changes);
    QCOMPARE(session.serverRows(rows), after);
}

void TestLostCommit::valuesTheServerNormalisedAreFound_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("before"); // a row's value before the change, as a literal
    QTest::addColumn<QString>("typed");  // what the user types, which the server stores in its own form
    QTest::addColumn<bool>("insert");    // a new row, or a change of the one there
    const QList<std::tuple<ServerKind, QString, QString, QString>> kinds{
        {ServerKind::MySQL, u"time"_s, u"'10:00'"_s, u"9:00"_s},
        {ServerKind::MySQL, u"double"_s, u"2"_s, u"1.0"_s},
        {ServerKind::MySQL, u"enum('Red','Green')"_s, u"'Green'"_s, u"red"_s},
        {ServerKind::MySQL, u"char(5)"_s, u"'xy'"_s, u"ab "_s},
        {ServerKind::FireBird, u"time"_s, u"'10:00'"_s, u"9:00:00"_s},
        {ServerKind::FireBird, u"double precision"_s, u"2"_s, u"1.0"_s},
        {ServerKind::FireBird, u"char(5)"_s, u"'xy'"_s, u"ab "_s},
    };
    for (const auto &[kind, type, before, typed] : kinds) {
        for (const bool insert : {true, false}) {
            QTest::addRow("%s %s, %s", qPrintable(serverKindText(kind)), qPrintable(type),
                          insert ? "insert" : "update")
                << kind << type << before << typed << insert;
        }
    }
}

// The commit's answer is lost and the server holds the change in its own
// form ('9:00' as 09:00:00, 'red' as Red): the change counts as written and
// is not sent again.
void TestLostCommit::valuesTheServerNormalisedAreFound() {
    QFETCH(ServerKind, kind);
    QFETCH(QString, type);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, insert);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [t] ([id] {autoid}, [v] "_s + type + u')',
                              u"insert into [t] ([v]) values ("_s + before + u')'}));
    CuttingProxy proxy(static_cast<quint16>(env.port));
    QVERIFY(proxy.port() != 0);
    connectThrough(session, proxy);
    CHECK_DONE(session.open(u"t"_s));
    ClientDataSet &dataSet = session.dataSet;
    if (insert) {
        dataSet.append();
        QVERIFY(dataSet.setValue(1, typed));
    } else {
        QVERIFY(session.set(0, u"v"_s, typed));
    }
    dataSet.post();
    const QString rows = u"select [id], [v] from [t] order by [id]"_s;
    const QStringList server = session.serverRows(rows);
    dataSet.setBeforeCommit([&] { proxy.cutAt(CuttingProxy::Cut::AfterNextRequest); });
    const ApplyResult result = dataSet.applyUpdates();
    dataSet.setBeforeCommit({});
    QVERIFY(result.settledAfterLostCommit.has_value());
    QCOMPARE(result.applied, 1);
    QCOMPARE(dataSet.changeCount(), 0);
    const QStringList written = session.serverRows(rows);
    QVERIFY(written != server);
    QCOMPARE(written.size(), insert ? 2 : 1);

    // Nothing is left to send, and the server's rows stay as they are.
    const ApplyResult again = dataSet.applyUpdates();
    QCOMPARE(again.firstRefusal, QString());
    QCOMPARE(again.applied, 0);
    QCOMPARE(session.serverRows(rows), written);
}

// A link that goes dead without either side being told (a pulled cable):
// reading a table waits no longer than the read timeout, then fails with a
// message, and the window is free again. Firebird's client library has no
// read timeout of its own; its session is cut.
void TestLostCommit::aDeadLinkIsGivenUpOn_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::newRow("MySQL") << ServerKind::MySQL;
    QTest::newRow("FireBird") << ServerKind::FireBird;
}

void TestLostCommit::aDeadLinkIsGivenUpOn() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    qputenv("CORVANE_READ_TIMEOUT", "2");
    qputenv("CORVANE_CONNECT_TIMEOUT", "2");
    const auto restore = qScopeGuard([] {
        qunsetenv("CORVANE_READ_TIMEOUT");
        qunsetenv("CORVANE_CONNECT_TIMEOUT");
    });
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] integer, [氏名] varchar(20))"_s,
                              u"insert into [社員] values (1, '山田')"_s}));
    CuttingProxy proxy(static_cast<quint16>(env.port));
    QVERIFY(proxy.port() != 0);
    connectThrough(session, proxy);
    CHECK_DONE(session.open(u"社員"_s));

    proxy.stall();
    ClientDataSet &dataSet = session.dataSet;
    dataSet.close();
    QString error;
    try {
        dataSet.open();
    } catch (const corvane::CorvaneError &e) {
        error = e.text();
    }
    QVERIFY2(!error.isEmpty(), "the open must fail, not wait for good");
    QVERIFY(!dataSet.isOpen());
    if (kind == ServerKind::FireBird)
        QCOMPARE(error, u"サーバーが 2 秒応答しなかったため、接続を切りました"_s);
}

// Whether a session lives is asked before each use of it, and after a
// statement failed; a link gone silent meanwhile (or a server that stopped
// reading an attachment it ended) is not awaited for the read timeout, which
// is meant for a real query's result: the session counts as gone after the
// connect timeout.
void TestLostCommit::aSilentSessionIsNotAwaited_data() {
    aDeadLinkIsGivenUpOn_data();
}

void TestLostCommit::aSilentSessionIsNotAwaited() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    qputenv("CORVANE_CONNECT_TIMEOUT", "2");
    const auto restore = qScopeGuard([] { qunsetenv("CORVANE_CONNECT_TIMEOUT"); });
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] integer, [氏名] varchar(20))"_s}));
    CuttingProxy proxy(static_cast<quint16>(env.port));
    QVERIFY(proxy.port() != 0);
    connectThrough(session, proxy);
    CHECK_DONE(session.open(u"社員"_s));
    QVERIFY(session.connection.dialect().isSessionAlive(session.connection.database()));

    proxy.stall();
    QVERIFY(!session.connection.dialect().isSessionAlive(session.connection.database()));
}

QTEST_GUILESS_MAIN(TestLostCommit)
#include "tst_lost_commit.moc"
