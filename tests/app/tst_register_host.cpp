// The command-line registration of a host, run as the real program: what it
// writes is what the registration dialog writes, the password protected.
#include "HostProfileFile.h"
#include "ProgramCopy.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace corvane {

using namespace test;

// Each test starts its own ProgramCopy, registers hosts through it and judges the run by its exit
// code, its error text and the profile file it leaves behind.
class RegisterHostTest final : public QObject {
    Q_OBJECT

private slots:
    void writesEntryWithPasswordProtected_data();
    void writesEntryWithPasswordProtected();
    void replacesOnlyItsOwnEntry();
    void refusesWhatTheDialogRefuses_data();
    void refusesWhatTheDialogRefuses();
};

// One row per kind: the MySQL host carries a port and has two databases, the Firebird one has a
// file path. Both include Japanese names, so the encoding is tested as well.
void RegisterHostTest::writesEntryWithPasswordProtected_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("databases");

    QTest::newRow("MySQL") << u"MySQL"_s << u"127.0.0.1:33307"_s
                           << QStringList{u"corvane_demo"_s, u"テスト"_s};
    QTest::newRow("FireBird") << u"FireBird"_s << u"127.0.0.1"_s << QStringList{u"/srv/firebird/デモ.fdb"_s};
}

void RegisterHostTest::writesEntryWithPasswordProtected() {
    QFETCH(QString, kind);
    QFETCH(QString, host);
    QFETCH(QStringList, databases);
    // Blanks, Japanese letters, a semicolon, an equals sign and a quote could each upset a file
    // made of key=value lines, so the password must come back unchanged in spite of them.
    const QString password = u"pa55 ワード;=\"x"_s;

    const ProgramCopy program;
    QVERIFY2(program.error().isEmpty(), qPrintable(program.error()));
    // The arguments are kind, entry name, host, user and then the databases. The password is
    // handed over separately and is not part of that list.
    const ProgramCopy::Outcome outcome =
        program.registerHost(QStringList{kind, u"デモ 接続"_s, host, u"corvane"_s} + databases, password);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.errors));

    QFile raw(program.profilePath(kind));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY(!bytes.contains(password.toUtf8()));
    // Also looks for the plain ASCII start alone, which would still be found if the rest had been
    // written in another encoding.
    QVERIFY(!bytes.contains("pa55"));
    const QList<QByteArray> lines = bytes.split('\n');
    const auto stored = std::find_if(lines.begin(), lines.end(),
                                     [](const QByteArray &line) { return line.startsWith("passWord="); });
    QVERIFY(stored != lines.end());
    // The key and its equals sign take nine characters, so mid(9) is the stored value; trimmed()
    // drops a carriage return that split() may leave.
    QVERIFY(PasswordProtector::isProtected(QString::fromUtf8(stored->mid(9).trimmed())));

    // Reads the file back with the same protector the program copy uses, which is what makes the
    // stored password readable again.
    const HostProfileFile file(program.profilePath(kind), program.protector());
    QStringList sections;
    file.ReadSections(sections);
    QCOMPARE(sections, QStringList{u"デモ 接続"_s});
    const HostProfile profile = ReadHostProfile(file, u"デモ 接続"_s);
    // The section field of the profile holds the kind, while the entry name is the section of the
    // file.
    QCOMPARE(profile.section, kind);
    QCOMPARE(profile.hostName, host);
    QCOMPARE(profile.userName, u"corvane"_s);
    QCOMPARE(profile.passWord, password);
    // Walks all database slots, not just the given ones: value(i) is empty past the end of the
    // list, so unused slots must be empty too.
    for (int i = 0; i < HostProfileKeys::DatabaseCount; ++i)
        QCOMPARE(profile.databases.at(static_cast<std::size_t>(i)), databases.value(i));
}

// A run again (the demo registers at every start) replaces that entry and
// leaves the others as they are.
void RegisterHostTest::replacesOnlyItsOwnEntry() {
    const ProgramCopy program;
    QVERIFY2(program.error().isEmpty(), qPrintable(program.error()));
    // The database name is derived from the entry, so a and b get db_a and db_b; only the password
    // differs between the two runs for a.
    const auto run = [&](const QString &entry, const QString &password) {
        return program
            .registerHost({u"MySQL"_s, entry, u"localhost"_s, u"user"_s, u"db_"_s + entry}, password)
            .exitCode;
    };
    QCOMPARE(run(u"a"_s, u"first"_s), 0);
    QCOMPARE(run(u"b"_s, u"other"_s), 0);
    QCOMPARE(run(u"a"_s, u"second"_s), 0);

    const HostProfileFile file(program.profilePath(u"MySQL"_s), program.protector());
    QStringList sections;
    file.ReadSections(sections);
    // Entry a appears once and still comes first, so the second run replaced it in place instead
    // of adding another.
    QCOMPARE(sections, (QStringList{u"a"_s, u"b"_s}));
    QCOMPARE(ReadHostProfile(file, u"a"_s).passWord, u"second"_s);
    QCOMPARE(ReadHostProfile(file, u"b"_s).passWord, u"other"_s);
}

// Two exit codes are told apart: 2 for an unknown kind or a wrong number of arguments, 1 for
// well-formed arguments whose values are refused.
void RegisterHostTest::refusesWhatTheDialogRefuses_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QStringList host{u"entry"_s, u"localhost"_s, u"user"_s};
    // Differs from the accepted kind only in case, so the comparison must be case-sensitive. The
    // message has to name the rejected word.
    QTest::newRow("unknown kind") << (QStringList{u"mysql"_s} + host) << u"pw"_s << 2 << u"mysql"_s;
    QTest::newRow("no user") << QStringList{u"MySQL"_s, u"entry"_s, u"localhost"_s} << u"pw"_s << 2
                             << u"usage"_s;
    QStringList eleven{u"MySQL"_s};
    eleven += host;
    for (int i = 1; i <= 11; ++i)
        eleven.append(u"db%1"_s.arg(i));
    QTest::newRow("eleven databases") << eleven << u"pw"_s << 2 << u"usage"_s;
    // No databases are given either, yet the complaint is about the password: a host without
    // databases passes the argument count.
    QTest::newRow("no password") << (QStringList{u"MySQL"_s} + host) << QString() << 1
                                 << u"パスワードを入力してください"_s;
    QTest::newRow("blank host") << QStringList{u"MySQL"_s, u"entry"_s, u"  "_s, u"user"_s} << u"pw"_s << 1
                                << u"ホストを入力してください"_s;
    // Where the expected message is empty, contains() always holds, so such a row only demands
    // that some error text is printed.
    QTest::newRow("line break in the entry name")
        << QStringList{u"MySQL"_s, u"two\nlines"_s, u"localhost"_s, u"user"_s} << u"pw"_s << 1 << QString();
    // One character over the limit, taken from LongestStorablePassword() so that the row follows a
    // change of the limit.
    QTest::newRow("password too long")
        << (QStringList{u"MySQL"_s} + host) << QString(LongestStorablePassword() + 1, u'p') << 1 << QString();
}

// Refused before anything is written: the file does not even exist.
void RegisterHostTest::refusesWhatTheDialogRefuses() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    const ProgramCopy program;
    QVERIFY2(program.error().isEmpty(), qPrintable(program.error()));
    const ProgramCopy::Outcome outcome = program.registerHost(arguments, password);
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY(!outcome.errors.isEmpty());
    QVERIFY2(outcome.errors.contains(message), qPrintable(outcome.errors));
    QVERIFY(!QFile::exists(program.profilePath(u"MySQL"_s)));
}

} // namespace corvane

// Needs no window system: the test itself has no widgets and runs the program from outside.
QTEST_GUILESS_MAIN(corvane::RegisterHostTest)
#include "tst_register_host.moc"
