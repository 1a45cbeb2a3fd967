/*
 * Pins down how version texts are split into numbers and how the system's own version text is
 * built. The table-driven tests pair a _data method, which fills the rows, with a test method that
 * Qt runs once per row. File version texts go through ReadFileVersion into a fresh TVersion, both
 * for good input and for input that must throw. The system tests check the conversion on fixed
 * kernel releases first and then on the running machine.
 */
#include "CorvaneError.h"
#include "FileVersionBlock.h"
#include "Version.h"

#include <QRegularExpression>
#include <QTest>

using namespace corvane;

class TestVersion final : public QObject {
    Q_OBJECT

private slots:
    void buildEmbedsItsVersion() {
        // A build without a version block would give nullopt here and fail the comparison.
        QCOMPARE(FileVersionText(), std::optional<QString>(QString::fromUtf8(CORVANE_FILE_VERSION_TEXT)));
    }

    void splitsTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("numbers");

        QTest::newRow("four parts") << QStringLiteral("0.0.2.7") << QList<int>{0, 0, 2, 7};
        QTest::newRow("five parts, fifth ignored") << QStringLiteral("1.2.3.4.5") << QList<int>{1, 2, 3, 4};
        QTest::newRow("two dots in a row") << QStringLiteral("1..2.3.4") << QList<int>{1, 2, 3, 4};
        QTest::newRow("line breaks split too") << QStringLiteral("1.2\r\n3.4") << QList<int>{1, 2, 3, 4};
        QTest::newRow("leading dot") << QStringLiteral(".10.20.30.40") << QList<int>{10, 20, 30, 40};
        QTest::newRow("negative piece") << QStringLiteral("-1.2.3.4") << QList<int>{-1, 2, 3, 4};
    }

    void splitsTheText() {
        QFETCH(QString, text);
        QFETCH(QList<int>, numbers);

        TVersion version;
        ReadFileVersion(version, text);
        // The outer parentheses keep the commas inside the braces from being taken as macro
        // argument separators.
        QCOMPARE((QList<int>{version.Major, version.Minor, version.Release, version.Build}), numbers);
        QCOMPARE(version.Text, text);
    }

    void refusesWhatIsNotAVersion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("storedBeforeTheError");

        // The first three numbers are already stored when the missing fourth raises the error, so
        // only Build keeps its 0.
        QTest::newRow("three parts") << QStringLiteral("1.2.3") << QList<int>{1, 2, 3, 0};
        QTest::newRow("only dots") << QStringLiteral("...") << QList<int>{0, 0, 0, 0};
        QTest::newRow("letters in third part") << QStringLiteral("1.2.x.4") << QList<int>{1, 2, 0, 0};
        // 4294967296 is 2^32, one more than 32 bits can hold, so the fourth piece fails to convert
        // and Build stays 0.
        QTest::newRow("beyond 32 bits") << QStringLiteral("1.2.3.4294967296") << QList<int>{1, 2, 3, 0};
    }

    void refusesWhatIsNotAVersion() {
        QFETCH(QString, text);
        QFETCH(QList<int>, storedBeforeTheError);

        TVersion version;
        QVERIFY_THROWS_EXCEPTION(CorvaneError, ReadFileVersion(version, text));
        // Each piece is stored as soon as it converts; the text only at the end.
        QCOMPARE((QList<int>{version.Major, version.Minor, version.Release, version.Build}),
                 storedBeforeTheError);
        QVERIFY(version.Text.isEmpty());
    }

    void noVersionBlockLeavesTheRecordEmpty() {
        TVersion version;
        // Passing nullopt must not throw, unlike a text that is present but malformed.
        ReadFileVersion(version, std::nullopt);
        QCOMPARE(version.Major, 0);
        QCOMPARE(version.Build, 0);
        QVERIFY(version.Text.isEmpty());
    }

    // The system's version text: a kernel never passes for Windows NT 6.0, the
    // one system that gets the newer save dialog.
    void systemVersionText_data() {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("text");
        // The expected text is a fixed 0 followed by the first two numbers of the release:
        // 6.1.0-18-amd64 gives 0.6.1.
        QTest::newRow("Debian kernel") << QStringLiteral("6.1.0-18-amd64") << QStringLiteral("0.6.1");
        QTest::newRow("kernel 6.0") << QStringLiteral("6.0.12") << QStringLiteral("0.6.0");
        // The second number ends at the hyphen, so 10-rc1 counts as 10.
        QTest::newRow("release candidate") << QStringLiteral("5.10-rc1") << QStringLiteral("0.5.10");
        QTest::newRow("no numbers") << QStringLiteral("unknown") << QStringLiteral("0.0.0");
        QTest::newRow("empty") << QString() << QStringLiteral("0.0.0");
    }
    void systemVersionText() {
        QFETCH(QString, release);
        QFETCH(QString, text);
        QCOMPARE(OsVersionTextOf(release), text);
    }

    void runningSystemIsNeverTakenForWindowsNt() {
        const QString text = GetOsVersionText();
        // The real kernel release differs between machines, so only the shape is checked: a
        // leading 0 and two more numbers.
        QVERIFY2(QRegularExpression(QStringLiteral("^0\\.\\d+\\.\\d+$")).match(text).hasMatch(),
                 qPrintable(text));
        QVERIFY(text != QStringLiteral("2.6.0"));
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
