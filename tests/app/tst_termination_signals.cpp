// SIGTERM and SIGINT end the real program cleanly while a Firebird table is
// open: the Firebird client library installs handlers of its own for both
// signals once it has connected, and those keep the process alive.
#include "ProgramCopy.h"
#include "ServerClients.h"
#include "TestServers.h"

#include <QProcess>
#include <QTest>
#include <csignal>

using namespace Qt::StringLiterals;

namespace corvane {

using namespace test;

namespace {

const QString Table = u"CORVANE_SIGNAL_T"_s;

QString attachmentsOf(const ServerEnvironment &fb, qint64 pid) {
    return clientQuery(fb, fb.database,
                       u"select count(*) from mon$attachments where mon$remote_pid = %1"_s.arg(pid))
        .join(u' ');
}

} // namespace

class TerminationSignalsTest final : public QObject {
    Q_OBJECT

private slots:
    void endsCleanlyWithTableOpen_data();
    void endsCleanlyWithTableOpen();
};

void TerminationSignalsTest::endsCleanlyWithTableOpen_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int{SIGTERM};
    QTest::newRow("SIGINT") << int{SIGINT};
}

void TerminationSignalsTest::endsCleanlyWithTableOpen() {
    QFETCH(int, signal);
    CORVANE_REQUIRE_SERVER(fb, FirebirdKind);

    const QStringList created =
        clientQuery(fb, fb.database,
                    u"recreate table %1 (id integer not null primary key, name varchar(20));\n"
                    "insert into %1 values (1, 'a');\ncommit"_s.arg(Table));
    QVERIFY2(!created.join(u' ').contains(u"<client failed"), qPrintable(created.join(u' ')));

    const ProgramCopy program;
    QVERIFY2(program.error().isEmpty(), qPrintable(program.error()));
    const QString entry = u"シグナル FB"_s;
    const ProgramCopy::Outcome registered = program.registerHost(
        {u"FireBird"_s, entry, u"%1/%2"_s.arg(fb.host).arg(fb.port), fb.user, fb.database}, fb.password);
    QVERIFY2(registered.exitCode == 0, qPrintable(registered.errors));

    QProcess corvane;
    program.prepare(corvane);
    corvane.setArguments({u"--connect"_s, u"FireBird"_s, entry, fb.database, Table});
    corvane.start();
    QVERIFY(corvane.waitForStarted(60000));
    const qint64 pid = corvane.processId();

    // The table is open: the program holds an attachment (listing the tables
    // alone closes the connection again).
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return corvane.state() != QProcess::Running || attachmentsOf(fb, pid) == u"1"_s; }, 60000),
        qPrintable(QString::fromUtf8(corvane.readAllStandardError())));
    QCOMPARE(corvane.state(), QProcess::Running);

    QCOMPARE(::kill(static_cast<pid_t>(pid), signal), 0);
    QVERIFY2(corvane.waitForFinished(30000), "the program did not end after the signal");
    QCOMPARE(corvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(corvane.exitCode(), 128 + signal);

    // Nothing of it is left on the server: no attachment, and the table can
    // be dropped.
    QTRY_COMPARE_WITH_TIMEOUT(attachmentsOf(fb, pid), u"0"_s, 30000);
    const QStringList dropped = clientQuery(fb, fb.database, u"drop table %1;\ncommit"_s.arg(Table));
    QVERIFY2(dropped.isEmpty(), qPrintable(dropped.join(u' ')));
}

} // namespace corvane

QTEST_GUILESS_MAIN(corvane::TerminationSignalsTest)
#include "tst_termination_signals.moc"
