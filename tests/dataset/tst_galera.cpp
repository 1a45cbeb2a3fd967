// The data set on a MariaDB Galera cluster, connected to node 1: a commit
// the cluster refuses for a conflict with another node keeps everything
// pending and says so, a read on another node sees a commit at once, and a
// node that stops while changes are pending costs nothing and writes nothing
// twice.
#include "CheckDone.h"
#include "CorvaneError.h"
#include "DataSetSession.h"
#include "SqlConnection.h"
#include "TestServers.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using corvane::ApplyResult;
using corvane::ClientDataSet;
using corvane::CorvaneError;
using corvane::ServerKind;
using corvane::SqlConnection;
using corvane::test::openAdminConnection;
using corvane::test::ServerEnvironment;
using corvane::test::Session;

namespace {

// The cluster as scripts/test-servers.sh cluster exports it.
struct Cluster {
    QList<int> ports; // node 1, 2 and 3
    ServerEnvironment node(int n) const {
        ServerEnvironment env;
        env.kind = ServerKind::MySQL;
        env.host = qEnvironmentVariable("CORVANE_TEST_GALERA_HOST");
        env.port = ports.at(n - 1);
        env.user = qEnvironmentVariable("CORVANE_TEST_GALERA_USER");
        env.password = qEnvironmentVariable("CORVANE_TEST_GALERA_PASSWORD");
        env.database = qEnvironmentVariable("CORVANE_TEST_GALERA_DATABASE");
        env.adminUser = qEnvironmentVariable("CORVANE_TEST_GALERA_ADMIN_USER");
        env.adminPassword = qEnvironmentVariable("CORVANE_TEST_GALERA_ADMIN_PASSWORD");
        return env;
    }
    QString control; // the script that stops and starts a node
    QString folder;  // its servers' folder
};

std::optional<Cluster> cluster() {
    Cluster found;
    for (const char *name :
         {"CORVANE_TEST_GALERA_PORT1", "CORVANE_TEST_GALERA_PORT2", "CORVANE_TEST_GALERA_PORT3"})
        found.ports.append(qEnvironmentVariableIntValue(name));
    found.control = qEnvironmentVariable("CORVANE_TEST_GALERA_CONTROL");
    found.folder = qEnvironmentVariable("CORVANE_TEST_GALERA_DIR");
    if (found.ports.contains(0) || found.control.isEmpty() || found.folder.isEmpty() ||
        found.node(1).host.isEmpty())
        return std::nullopt;
    return found;
}

// Stops or starts a node through the server script; an error text, empty on
// success. Starting waits until the node has caught up with the cluster.
QString controlNode(const Cluster &cluster, const QString &action, int node) {
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(u"bash"_s, {cluster.control, action, QString::number(node), cluster.folder});
    if (!script.waitForFinished(300'000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0)
        return action + u" failed: "_s + QString::fromLocal8Bit(script.readAll());
    return {};
}

// Node 1 runs again when a test leaves, whatever happened in it.
class NodeBackOnExit final {
public:
    explicit NodeBackOnExit(const Cluster &cluster)
        : m_cluster(cluster) {}
    ~NodeBackOnExit() {
        if (const QString problem = controlNode(m_cluster, u"node-start"_s, 1); !problem.isEmpty())
            qWarning("%s", qPrintable(problem));
    }
    NodeBackOnExit(const NodeBackOnExit &) = delete;
    NodeBackOnExit &operator=(const NodeBackOnExit &) = delete;

private:
    const Cluster &m_cluster;
};

// An administrator's connection to a node that reads what the cluster has
// committed, whichever node committed it.
class NodeReader final {
public:
    NodeReader(const ServerEnvironment &env, const QString &database)
        : m_name(u"galera-reader-%1"_s.arg(env.port)) {
        m_problem = openAdminConnection(env, database, m_name);
        if (m_problem.isEmpty())
            m_problem = corvane::test::execOn(db(), u"set session wsrep_sync_wait = 1"_s);
    }
    ~NodeReader() {
        { QSqlDatabase::database(m_name, false).close(); }
        QSqlDatabase::removeDatabase(m_name);
    }
    NodeReader(const NodeReader &) = delete;
    NodeReader &operator=(const NodeReader &) = delete;

    const QString &problem() const { return m_problem; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    QString exec(const QString &statement) { return corvane::test::execOn(db(), statement); }
    QStringList names() {
        QStringList names;
        QSqlQuery query(db());
        if (!query.exec(u"select `名前` from `品目` order by `番号`"_s))
            return {query.lastError().text()};
        while (query.next())
            names.append(query.value(0).toString());
        return names;
    }

private:
    QString m_name;
    QString m_problem;
};

const QStringList ItemTable{u"create table [品目] ([番号] integer primary key, [名前] varchar(20))"_s,
                            u"insert into [品目] values (1, 'a'), (2, 'b')"_s};

// The text applyUpdates() fails with; empty when it does not.
QString commitFailure(ClientDataSet &dataSet, ApplyResult &result) {
    try {
        result = dataSet.applyUpdates();
    } catch (const CorvaneError &error) {
        return error.text();
    }
    return {};
}

} // namespace

#define REQUIRE_CLUSTER(var)                                                                                 \
    const auto var##Optional = cluster();                                                                    \
    if (!var##Optional) {                                                                                    \
        if (::corvane::test::runningUnderCi())                                                               \
            QFAIL("the Galera test cluster is not configured (run scripts/test-servers.sh cluster)");        \
        QSKIP(                                                                                               \
            "the Galera test cluster is not configured: eval \"$(scripts/test-servers.sh cluster)\" first"); \
    }                                                                                                        \
    const Cluster &var = *var##Optional

class TestGalera final : public QObject {
    Q_OBJECT

private slots:
    void commitRefusedForAConflictKeepsEverythingPending();
    void anotherNodeReadsTheCommitAtOnce();
    void nodeStoppedWhileChangesArePending_data();
    void nodeStoppedWhileChangesArePending();
};

// Another node changes the same row between our last statement and our
// COMMIT: the cluster certifies that change first and refuses ours.
void TestGalera::commitRefusedForAConflictKeepsEverythingPending() {
    REQUIRE_CLUSTER(nodes);
    Session session(nodes.node(1));
    CHECK_DONE(session.setUp(ItemTable));
    NodeReader other(nodes.node(2), session.scratch.name());
    CHECK_DONE(other.problem());
    CHECK_DONE(session.open(u"品目"_s));
    QVERIFY(session.set(0, u"名前"_s, u"x"_s));
    QVERIFY(session.set(1, u"名前"_s, u"y"_s));

    // Changed and changed back, so the row still holds what the data set read.
    session.dataSet.setBeforeCommit([&] {
        QCOMPARE(other.exec(u"update `品目` set `名前` = 'z' where `番号` = 1"_s), QString());
        QCOMPARE(other.exec(u"update `品目` set `名前` = 'a' where `番号` = 1"_s), QString());
    });
    ApplyResult result;
    const QString failure = commitFailure(session.dataSet, result);
    session.dataSet.setBeforeCommit({});
    QVERIFY2(failure.startsWith(u"サーバーがコミットを受け付けなかったため、何も書き込まれていません"_s),
             qPrintable(failure));
    QVERIFY2(failure.contains(u"Deadlock"_s),
             qPrintable(failure)); // the cluster's refusal, not another fault
    QCOMPARE(session.dataSet.changeCount(), 2);
    QCOMPARE(other.names(), (QStringList{u"a"_s, u"b"_s}));

    QVERIFY(commitFailure(session.dataSet, result).isEmpty());
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 2);
    QCOMPARE(session.dataSet.changeCount(), 0);
    QCOMPARE(other.names(), (QStringList{u"x"_s, u"y"_s}));
}

// The program's sessions wait for the node to catch up before they read, so
// a table opened on node 2 right after a commit through node 1 shows it.
void TestGalera::anotherNodeReadsTheCommitAtOnce() {
    REQUIRE_CLUSTER(nodes);
    Session session(nodes.node(1));
    CHECK_DONE(session.setUp(ItemTable));
    CHECK_DONE(session.open(u"品目"_s));

    SqlConnection secondConnection;
    const ServerEnvironment second = nodes.node(2);
    secondConnection.applySettings(
        corvane::test::settingsFor(second, corvane::test::hostWithPort(second, second.port),
                                   session.scratch.name(), second.adminUser, second.adminPassword));
    ClientDataSet secondView(secondConnection);
    secondView.setCommandText(u"品目"_s);

    for (int round = 0; round < 20; ++round) {
        const QString name = u"名前%1"_s.arg(round);
        QVERIFY(session.set(0, u"名前"_s, name));
        ApplyResult result;
        CHECK_DONE(commitFailure(session.dataSet, result));
        QCOMPARE(result.applied, 1);
        secondView.open();
        QCOMPARE(secondView.value(0, secondView.fieldIndex(u"名前"_s)).toString(), name);
    }
    QSqlQuery query(secondConnection.database());
    QVERIFY(query.exec(u"select @@session.wsrep_sync_wait"_s) && query.next());
    QCOMPARE(query.value(0).toInt() & 1, 1);
}

void TestGalera::nodeStoppedWhileChangesArePending_data() {
    QTest::addColumn<bool>("downAtCommit");
    QTest::newRow("node back before the commit") << false;
    QTest::newRow("node still down at the commit") << true;
}

// The session on node 1 dies with the node. The commit connects to node 1
// again; while node 1 is down it fails, writes nothing and keeps the changes.
void TestGalera::nodeStoppedWhileChangesArePending() {
    QFETCH(bool, downAtCommit);
    REQUIRE_CLUSTER(nodes);
    Session session(nodes.node(1));
    CHECK_DONE(session.setUp(ItemTable));
    NodeReader other(nodes.node(2), session.scratch.name());
    CHECK_DONE(other.problem());
    CHECK_DONE(session.open(u"品目"_s));
    ClientDataSet &dataSet = session.dataSet;
    QVERIFY(session.set(0, u"名前"_s, u"x"_s));
    dataSet.append();
    QVERIFY(dataSet.setValue(dataSet.fieldIndex(u"番号"_s), 3));
    QVERIFY(dataSet.setValue(dataSet.fieldIndex(u"名前"_s), u"c"_s));
    dataSet.post();
    QCOMPARE(dataSet.changeCount(), 2);

    const NodeBackOnExit nodeBack(nodes);
    CHECK_DONE(controlNode(nodes, u"node-stop"_s, 1));
    ApplyResult result;
    if (downAtCommit) {
        const QString failure = commitFailure(dataSet, result);
        QVERIFY2(!failure.isEmpty(), "a commit to a stopped node succeeded");
        QCOMPARE(dataSet.changeCount(), 2);
        QCOMPARE(other.names(), (QStringList{u"a"_s, u"b"_s}));
    }
    CHECK_DONE(controlNode(nodes, u"node-start"_s, 1));

    CHECK_DONE(commitFailure(dataSet, result));
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 2);
    QCOMPARE(dataSet.changeCount(), 0);
    QCOMPARE(other.names(), (QStringList{u"x"_s, u"b"_s, u"c"_s}));
    QSqlQuery query(session.connection.database());
    QVERIFY(query.exec(u"select @@port"_s) && query.next());
    QCOMPARE(query.value(0).toInt(), nodes.ports.at(0));
}

QTEST_GUILESS_MAIN(TestGalera)
#include "tst_galera.moc"
