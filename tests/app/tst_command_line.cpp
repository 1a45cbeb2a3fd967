// The command line of the real program, run with no display at all: the help
// and the version print and exit, a wrong command line is refused, and none of
// them makes a window (without a display that would abort the program).
#include "CommandLine.h"
#include "FileVersionBlock.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// The exit code -1 marks a run that did not finish normally; the tests expect 0 or 2, so it cannot
// pass for a result.
struct Run {
    int exitCode = -1;
    QString output;
    QString errors;
};

Run runProgram(const QStringList &arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The platform variable goes too: set to "offscreen" in the tester's environment, it would let
    // the program make a window without a display and hide the mistake.
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CORVANE_EXECUTABLE), arguments);
    // Not starting, running longer than a minute and crashing all give the default Run with its
    // -1.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

// Qt Test runs each test once for every row of the slot with the same name and "_data". The first
// two tests start the built program, while readsConnection calls the parser directly.
class CommandLineTest final : public QObject {
    Q_OBJECT

private slots:
    void printsAndExits_data();
    void printsAndExits();
    void refuses_data();
    void refuses();
    void readsConnection_data();
    void readsConnection();
};

// For the help, outputHolds lists fragments that must all occur; for the version, its single text
// is the entire output.
void CommandLineTest::printsAndExits_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("outputHolds");

    const QStringList help{u"Usage: corvane"_s, u"--connect KIND ENTRY DATABASE [TABLE]"_s,
                           u"--register-host KIND ENTRY HOST USER [DATABASE...]"_s, u"--version"_s,
                           u"~/.config/corvane/"_s};
    const QStringList version{u"Corvane " CORVANE_FILE_VERSION_TEXT "\n"_s};
    QTest::newRow("--help") << QStringList{u"--help"_s} << help;
    QTest::newRow("-h") << QStringList{u"-h"_s} << help;
    QTest::newRow("--version") << QStringList{u"--version"_s} << version;
    // The request for the version wins over a complete connection that stands before it.
    QTest::newRow("--version after --connect")
        << QStringList{u"--connect"_s, u"MySQL"_s, u"e"_s, u"db"_s, u"--version"_s} << version;
}

void CommandLineTest::printsAndExits() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, outputHolds);

    const Run run = runProgram(arguments);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors));
    for (const QString &text : std::as_const(outputHolds))
        QVERIFY2(run.output.contains(text), qPrintable(run.output));
    // Containing the text is not enough here: a further line of output would fail the comparison.
    if (arguments.contains(u"--version"_s))
        QCOMPARE(run.output, outputHolds.first());
}

// The error column holds only the first line, without its line break; refuses adds the second
// line, which is the same for every row.
void CommandLineTest::refuses_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown long option")
        << QStringList{u"--verbose"_s} << u"corvane: unknown option '--verbose'"_s;
    QTest::newRow("unknown short option") << QStringList{u"-x"_s} << u"corvane: unknown option '-x'"_s;
    // QGuiApplication would take this option for itself, so the row shows that the program refuses
    // it before Qt can.
    QTest::newRow("Qt's own option") << QStringList{u"-platform"_s, u"xcb"_s}
                                     << u"corvane: unknown option '-platform'"_s;
    // The word stands where the optional TABLE would, yet its dashes make it an option and not a
    // table name.
    QTest::newRow("unknown after --connect")
        << QStringList{u"--connect"_s, u"MySQL"_s, u"e"_s, u"db"_s, u"--bogus"_s}
        << u"corvane: unknown option '--bogus'"_s;
    QTest::newRow("argument without option")
        << QStringList{u"file.sql"_s} << u"corvane: unexpected argument 'file.sql'"_s;
    // Only two of the three required values are given, so the usage line takes the place of an
    // error naming an argument.
    QTest::newRow("--connect without database") << QStringList{u"--connect"_s, u"MySQL"_s, u"e"_s}
                                                << u"usage: corvane --connect KIND ENTRY DATABASE [TABLE]"_s;
    QTest::newRow("--register-host not first")
        << QStringList{u"--connect"_s, u"MySQL"_s, u"e"_s, u"db"_s, u"--register-host"_s}
        << u"corvane: --register-host must come first"_s;
}

// One line that says what is wrong, one that points to the help; nothing on
// standard output.
void CommandLineTest::refuses() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const Run run = runProgram(arguments);
    // A refusal has its own exit code, distinct from the -1 of a run that did not finish.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.output, QString());
    QCOMPARE(run.errors, error + u"\nTry 'corvane --help' for more information.\n"_s);
}

void CommandLineTest::readsConnection_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("table");

    QTest::newRow("with a table") << QStringList{u"--connect"_s, u"FireBird"_s, u"開発"_s, u"/db/x.fdb"_s,
                                                 u"T1"_s}
                                  << u"T1"_s;
    QTest::newRow("without a table") << QStringList{u"--connect"_s, u"FireBird"_s, u"開発"_s, u"/db/x.fdb"_s}
                                     << QString();
}

// Parsed inside the test, because the program itself would go on to open its window for a valid
// connection.
void CommandLineTest::readsConnection() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, table);

    const CommandLineRequest request = ParseCommandLine(arguments);
    QCOMPARE(request.action, CommandLineRequest::Action::Run);
    // A failed QVERIFY leaves the function, so the lines below never read an empty optional.
    QVERIFY(request.connection.has_value());
    QCOMPARE(request.connection->kind, u"FireBird"_s);
    QCOMPARE(request.connection->entry, u"開発"_s);
    QCOMPARE(request.connection->database, u"/db/x.fdb"_s);
    QCOMPARE(request.connection->table, table);
    // An empty command line is valid as well: the program runs, with no connection asked for.
    QCOMPARE(ParseCommandLine({}).action, CommandLineRequest::Action::Run);
    QVERIFY(!ParseCommandLine({}).connection);
}

} // namespace corvane

// Makes a QCoreApplication only, so the test itself needs no display either.
QTEST_GUILESS_MAIN(corvane::CommandLineTest)
#include "tst_command_line.moc"
