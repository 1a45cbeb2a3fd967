// Where the program keeps its files: the host profiles beside the program
// when that folder can take them, else the user's configuration folder; the
// workbook template beside the program first, else in the installed data.
#include "FileLocations.h"
#include "HostProfileFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace Qt::StringLiterals;
using corvane::test::writeBytes;

// Most rules here get their folders as arguments and can be tried on temporary ones.
// UserConfigDirectory takes none: it depends on the process environment, which its test has to
// change and put back.
class TestFileLocations final : public QObject {
    Q_OBJECT

private slots:
    void profileDirectory_data();
    void profileDirectory();
    void writableDirectory();
    void makeUserDirectory();
    void userConfigDirectory_data();
    void userConfigDirectory();
    void installedDataDirectory();
    void templatePath_data();
    void templatePath();
};

// Root may write anywhere, so the folder's writability is told, not tried.
void TestFileLocations::profileDirectory_data() {
    QTest::addColumn<QStringList>("programFiles");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("besideProgram");

    QTest::newRow("read-only, empty") << QStringList() << false << false;
    // An ini file alone does not hold the choice to a read-only folder. corvane_Other.ini has the
    // shape of a profile name but is not one of the kinds looked for.
    QTest::newRow("read-only, other files")
        << QStringList{u"corvane"_s, u"corvane.xls"_s, u"corvane_Other.ini"_s} << false << false;
    // A profile already beside the program wins even though the folder is read-only, so existing
    // entries stay visible.
    QTest::newRow("read-only, MySQL profile") << QStringList{u"corvane_MySQL.ini"_s} << false << true;
    QTest::newRow("read-only, FireBird profile") << QStringList{u"corvane_FireBird.ini"_s} << false << true;
    QTest::newRow("writable, profile") << QStringList{u"corvane_MySQL.ini"_s} << true << true;
    QTest::newRow("writable, empty") << QStringList() << true << true;
}

void TestFileLocations::profileDirectory() {
    QFETCH(QStringList, programFiles);
    QFETCH(bool, writable);
    QFETCH(bool, besideProgram);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(u"bin"_s));
    const QString programDir = root.filePath(u"bin/"_s);
    // Only named, not created: the choice must work for a configuration folder that does not exist
    // yet.
    const QString configDir = root.filePath(u"config/corvane/"_s);
    for (const QString &name : std::as_const(programFiles))
        writeBytes(programDir + name, "[x]\r\n");

    QStringList asked;
    // Stands in for the real writability check and records each folder it is asked about. The list
    // may stay empty, since a profile beside the program can settle the choice without asking.
    const QString chosen = ProfileDirectory(programDir, configDir, [&](const QString &directory) {
        asked.append(directory);
        return writable;
    });
    QCOMPARE(chosen, besideProgram ? programDir : configDir);
    // Only the program's folder is in question; the other one is not made here.
    for (const QString &directory : std::as_const(asked))
        QCOMPARE(QDir(directory).absolutePath(), QDir(programDir).absolutePath());
    QVERIFY(!QFileInfo::exists(configDir));
    // A path that goes on with a file name works with or without the
    // caller's separator.
    QCOMPARE(ProfileDirectory(programDir.chopped(1), configDir.chopped(1),
                              [&](const QString &) { return writable; }),
             chosen);
}

void TestFileLocations::writableDirectory() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(IsWritableDirectory(dir.path()));
    QVERIFY(!IsWritableDirectory(dir.filePath(u"missing"_s)));
    writeBytes(dir.filePath(u"file"_s), "x");
    // A path that runs through a regular file cannot be a directory for any user, so this holds
    // for root too, whom permission bits would not stop.
    QVERIFY(!IsWritableDirectory(dir.filePath(u"file/below"_s)));
}

void TestFileLocations::makeUserDirectory() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString config = root.filePath(u"home/.config"_s);
    const QString corvane = config + u"/corvane/"_s;
    QVERIFY(MakeUserDirectory(corvane));
    // Three levels are missing at the start, and each one made on the way must be private, not
    // just the last.
    for (const QString &made : {root.filePath(u"home"_s), config, corvane}) {
        QVERIFY2(QFileInfo(made).isDir(), qPrintable(made));
        // The mask keeps the six group and other bits, and all must be clear. A folder of mode
        // 0755 would leave read and execute for both and fail.
        QCOMPARE(QFileInfo(made).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
    }
    // Asking again for a folder that exists counts as success, so callers need not check first.
    QVERIFY(MakeUserDirectory(corvane));
    writeBytes(root.filePath(u"file"_s), "x");
    QVERIFY(!MakeUserDirectory(root.filePath(u"file/below"_s)));
}

void TestFileLocations::userConfigDirectory_data() {
    QTest::addColumn<QByteArray>("xdgConfigHome");
    QTest::addColumn<QString>("expected");

    const QString home = QDir::homePath();
    QTest::newRow("absolute") << QByteArray("/tmp/xdg-config") << u"/tmp/xdg-config/corvane/"_s;
    // The same result as the row above: a separator already there is not doubled.
    QTest::newRow("absolute, separator") << QByteArray("/tmp/xdg-config/") << u"/tmp/xdg-config/corvane/"_s;
    // A null QByteArray stands for a variable that is not set; the test below turns it into
    // qunsetenv.
    QTest::newRow("unset") << QByteArray() << home + u"/.config/corvane/"_s;
    // The XDG base directory rules accept absolute paths only, so a relative value is treated as
    // if it were unset.
    QTest::newRow("relative") << QByteArray("relative/config") << home + u"/.config/corvane/"_s;
}

void TestFileLocations::userConfigDirectory() {
    QFETCH(QByteArray, xdgConfigHome);
    QFETCH(QString, expected);

    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Kept apart from the value, so that a variable set to nothing is restored as empty and an
    // unset one is removed again.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    if (xdgConfigHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", xdgConfigHome);
    const QString directory = UserConfigDirectory();
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
    // Compared only after the environment is restored: QCOMPARE leaves the function on failure,
    // and the changed variable would then leak into later rows.
    QCOMPARE(directory, expected);
}

// The install rules put the program in bin/ and the data in share/corvane/.
void TestFileLocations::installedDataDirectory() {
    // The last folder of the path is replaced, with or without a separator at its end.
    QCOMPARE(InstalledDataDirectory(u"/usr/bin/"_s), u"/usr/share/corvane/"_s);
    QCOMPARE(InstalledDataDirectory(u"/opt/x/bin"_s), u"/opt/x/share/corvane/"_s);
}

void TestFileLocations::templatePath_data() {
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<bool>("inData");
    QTest::addColumn<bool>("fromData");

    QTest::newRow("both: the program's wins") << true << true << false;
    QTest::newRow("beside the program only") << true << false << false;
    QTest::newRow("installed only") << false << true << true;
    // With no template anywhere the result is still a full path, to a file that does not exist, so
    // the caller has a name to report.
    QTest::newRow("neither: named beside the program") << false << false << false;
}

void TestFileLocations::templatePath() {
    QFETCH(bool, besideProgram);
    QFETCH(bool, inData);
    QFETCH(bool, fromData);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(u"bin"_s));
    QVERIFY(QDir(root.path()).mkpath(u"share/corvane"_s));
    const QString programDir = root.filePath(u"bin/"_s);
    const QString dataDir = root.filePath(u"share/corvane/"_s);
    if (besideProgram)
        writeBytes(programDir + u"corvane.xls"_s, "program");
    if (inData)
        writeBytes(dataDir + u"corvane.xls"_s, "data");
    // Only the path is compared. The files' contents differ just to tell them apart when looking
    // into the folder by hand.
    QCOMPARE(TemplatePath(programDir, dataDir), (fromData ? dataDir : programDir) + u"corvane.xls"_s);
}

QTEST_GUILESS_MAIN(TestFileLocations)
#include "tst_filelocations.moc"
