/*
 * Exercises PasswordProtector against real files in a temporary folder: what it writes, what it
 * reads back, and how it reacts to damaged text or an unusable key file. Protectors are built
 * afresh from two paths, a key file and a machine id file, so the key file on disk is what carries
 * state from one call to the next. The first protect() creates that key, which is why several
 * tests protect something before they look at the key or try to read. Text that cannot be
 * decrypted is expected to read as an empty string, while a key file that is unusable or open to
 * others is expected to raise CorvaneError.
 */
#include "CorvaneError.h"
#include "PasswordProtector.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

using namespace corvane;
using namespace Qt::StringLiterals;
using corvane::test::readBytes;
using corvane::test::writeBytes;

// Qt Test runs the private slots as tests and feeds each one the rows of the slot with the same
// name plus "_data". Tests must not rely on one another, because init() gives every row a new
// folder.
class TestPasswordProtector final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Returns a new object on each call, so protector().protect() followed by
    // protector().unprotect() also proves that nothing held in memory is needed to read the text
    // back.
    PasswordProtector protector(const QString &keyName = u"keys/password.key"_s,
                                const QString &machineName = u"machine-id"_s) const {
        return {path(keyName), path(machineName)};
    }

private slots:
    // Test mode redirects QStandardPaths to test locations, which keeps
    // currentUserKeyLivesInTheDataFolder() off the user's real data folder.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before every data row. Replacing the pointer deletes the previous QTemporaryDir along
    // with its files, so a row starts with two machine ids and no key file.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        writeBytes(path(u"machine-id"_s), "0123456789abcdef0123456789abcdef\n");
        writeBytes(path(u"other-machine-id"_s), "fedcba9876543210fedcba9876543210\n");
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("ASCII") << u"s3cret!"_s;
        QTest::newRow("Japanese") << u"パスワード秘密"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks around") << u"  pass  "_s;
        // A password that begins with the prefix must still be encrypted. If protect() took it for
        // finished text and returned it as it is, the contains() check would fail.
        QTest::newRow("looks protected") << u"{corvane:v1}AAAA"_s;
        QTest::newRow("long") << QString(1000, u'p');
    }

    void roundTrip() {
        QFETCH(QString, password);

        const QString stored = protector().protect(password);
        QVERIFY(PasswordProtector::isProtected(stored));
        // One line of printable ASCII that reads back the same from an INI file.
        QVERIFY(QRegularExpression(u"^[!-~]+$"_s).match(stored).hasMatch());
        // The empty password is exempt because every string contains the empty string.
        QVERIFY(!password.isEmpty() ? !stored.contains(password) : true);
        QCOMPARE(protector().unprotect(stored), password);
    }

    void plainTextPassesThrough_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("typed by hand") << u"hunter2"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("Japanese") << u"秘密"_s;
        QTest::newRow("prefix in other case") << u"{CORVANE:V1}abc"_s;
    }

    void plainTextPassesThrough() {
        QFETCH(QString, stored);
        QVERIFY(!PasswordProtector::isProtected(stored));
        QCOMPARE(protector().unprotect(stored), stored);
        // Holds only because init() left no key file behind; a protect() call earlier in this test
        // would create one.
        QVERIFY(!QFile::exists(protector().keyFilePath())); // nothing to decrypt, no key made
    }

    void otherKeyOrMachineReadsEmpty_data() {
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<QString>("machineName");
        QTest::newRow("another user's key file") << u"other/password.key"_s << u"machine-id"_s;
        QTest::newRow("another machine") << u"keys/password.key"_s << u"other-machine-id"_s;
        QTest::newRow("no key file at all") << u"missing/password.key"_s << u"machine-id"_s;
    }

    // Both the default key and the one under "other" are created first, so the first row meets a
    // valid but different key rather than a missing one. The second row keeps the key and changes
    // just the machine id.
    void otherKeyOrMachineReadsEmpty() {
        QFETCH(QString, keyName);
        QFETCH(QString, machineName);

        (void)protector(u"other/password.key"_s).protect(u"make that key too"_s);
        const QString stored = protector().protect(u"s3cret"_s);
        QCOMPARE(protector(keyName, machineName).unprotect(stored), QString());
        QVERIFY(!QFile::exists(path(u"missing/password.key"_s))); // reading makes no key
    }

    void damagedTextReadsEmpty_data() {
        // Where to change a character: after the prefix, or from the end; 0 cuts
        // the text short instead. (The last quartet of base64 may carry unused
        // bits, so changes near the end stay clear of it.)
        QTest::addColumn<int>("position");
        QTest::newRow("nonce changed") << 2;
        QTest::newRow("sealed text changed") << 40;
        QTest::newRow("near the end changed") << -6;
        QTest::newRow("cut short") << 0;
    }

    // A positive position counts from the end of the 12-character prefix, so 2 changes index 14
    // and 40 changes index 52. A negative one counts back from the end of the text.
    void damagedTextReadsEmpty() {
        QFETCH(int, position);

        const QString prefix = u"{corvane:v1}"_s;
        QString stored = protector().protect(u"s3cret password"_s);
        QVERIFY(stored.startsWith(prefix));
        if (position == 0) {
            // Dropping 8 characters removes two whole base64 quartets, so the length modulo 4
            // stays the same and the cut does not show as a broken quartet.
            stored.chop(8);
        } else {
            const qsizetype at = position > 0 ? prefix.size() + position : stored.size() + position;
            // Writes A, or B where an A already stands, so the character is sure to differ.
            stored[at] = stored.at(at) == u'A' ? u'B' : u'A';
        }
        QCOMPARE(protector().unprotect(stored), QString());
    }

    void malformedTextReadsEmpty_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("prefix only") << u"{corvane:v1}"_s;
        QTest::newRow("not base64") << u"{corvane:v1}***"_s;
        QTest::newRow("too short for a nonce") << u"{corvane:v1}AAAA"_s;
        QTest::newRow("non-Latin text") << u"{corvane:v1}秘密"_s;
    }

    // The key is made first so that the empty result comes from the malformed text and not from a
    // missing key file.
    void malformedTextReadsEmpty() {
        QFETCH(QString, stored);
        (void)protector().protect(u"make the key"_s);
        QCOMPARE(protector().unprotect(stored), QString());
    }

    void keyFileIsPrivateAndKept() {
        const QString first = protector().protect(u"a"_s);
        const QString keyFile = protector().keyFilePath();
        // Qt reports Owner flags for the file's owner and User flags for the current user. The
        // test owns the file, so mode 0600 shows up as both pairs.
        QCOMPARE(QFile::permissions(keyFile),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const QByteArray key = readBytes(keyFile);
        QCOMPARE(key.size(), 32);

        (void)protector().protect(u"b"_s);
        QCOMPARE(readBytes(keyFile), key); // made once, never replaced
        // QDir::Hidden makes the listing include dot files, so a hidden temporary file would be
        // noticed too.
        QCOMPARE(QDir(QFileInfo(keyFile).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"password.key"_s}); // no temporary file left over
        QCOMPARE(protector().unprotect(first), u"a"_s);
    }

    void randomNonceEachTime() {
        const QString first = protector().protect(u"same"_s);
        const QString second = protector().protect(u"same"_s);
        QVERIFY(first != second);
        QCOMPARE(protector().unprotect(first), protector().unprotect(second));
    }

    void unusableKeyFileThrows_data() {
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<QString>("expectedText");
        // Tests may run as root, so the refusals come from the file system's shape.
        QTest::newRow("folder cannot be made") << u"plain/password.key"_s << u"に書き込めません"_s;
        QTest::newRow("key file is a folder") << u"folder"_s << u"を読み込めません"_s;
        QTest::newRow("key file of the wrong size") << u"short.key"_s << u"を読み込めません"_s;
    }

    void unusableKeyFileThrows() {
        QFETCH(QString, keyName);
        QFETCH(QString, expectedText);

        // A plain file stands where the first row needs a folder, so creating "plain/password.key"
        // fails even for root.
        writeBytes(path(u"plain"_s), "x");
        // Ten bytes, where a key has 32.
        writeBytes(path(u"short.key"_s), "0123456789");
        QVERIFY(QDir(m_dir->path()).mkdir(u"folder"_s));
        try {
            (void)protector(keyName).protect(u"s3cret"_s);
            QFAIL("a password was protected without a key");
        } catch (const CorvaneError &error) {
            QCOMPARE(error.text(), QDir::toNativeSeparators(path(keyName)) + u' ' + expectedText);
        }
        QCOMPARE(readBytes(path(u"short.key"_s)), QByteArray("0123456789")); // never replaced
    }

    void machineWithoutIdStillProtects() {
        // init() never writes "no-machine-id". The key file is the same one protector() uses, so
        // the last check differs in the machine id alone.
        const PasswordProtector noId(path(u"keys/password.key"_s), path(u"no-machine-id"_s));
        const QString stored = noId.protect(u"s3cret"_s);
        QCOMPARE(noId.unprotect(stored), u"s3cret"_s);
        QCOMPARE(protector().unprotect(stored), QString()); // a machine with an id is another machine
    }

    void currentUserKeyLivesInTheDataFolder() {
        const PasswordProtector current = PasswordProtector::forCurrentUser();
        QCOMPARE(current.keyFilePath(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     u"/corvane/password.key"_s);
        QCOMPARE(current.machineIdPath(), u"/etc/machine-id"_s);
    }
    // A key file that group or others may read or write is refused, for
    // protecting and for reading back alike, with a message that says how to
    // fix it; the file is left as it is.
    void keyFileOpenToOthersIsRefused_data() {
        // Modes are octal. The refused rows are those with a bit set in 077: 0610 & 077 leaves
        // 010, so even an execute bit counts, while 0700 and 0400 leave 0.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("refused");
        QTest::newRow("0600") << 0600 << false;
        QTest::newRow("0400") << 0400 << false;
        QTest::newRow("0700") << 0700 << false;
        QTest::newRow("0640, group reads") << 0640 << true;
        QTest::newRow("0620, group writes") << 0620 << true;
        QTest::newRow("0604, others read") << 0604 << true;
        QTest::newRow("0602, others write") << 0602 << true;
        QTest::newRow("0644") << 0644 << true;
        QTest::newRow("0666") << 0666 << true;
        QTest::newRow("0610, group may run it") << 0610 << true;
    }

    void keyFileOpenToOthersIsRefused() {
        QFETCH(int, mode);
        QFETCH(bool, refused);

        // The text and the key must exist before chmod, since a refused key could no longer
        // produce them.
        const QString stored = protector().protect(u"本番のパスワード"_s);
        const QString keyFile = protector().keyFilePath();
        const QByteArray key = readBytes(keyFile);
        QCOMPARE(::chmod(QFile::encodeName(keyFile).constData(), static_cast<mode_t>(mode)), 0);

        const QString expected =
            u"パスワードを保護する鍵 %1 は他のユーザーも読み書きできるため使えません。"
            u"「chmod 600 %1」で本人だけが読み書きできるようにしてください"_s.arg(keyFile);
        // Protects on the first pass and reads on the second. An accepted mode leaves error empty,
        // which is what the comparison expects for it.
        for (const bool reading : {false, true}) {
            QString error;
            QString result;
            try {
                result = reading ? protector().unprotect(stored) : protector().protect(u"本部"_s);
            } catch (const CorvaneError &e) {
                error = e.text();
            }
            QCOMPARE(error, refused ? expected : QString());
            // Only the reading pass has a predictable result; protected text changes with its
            // random nonce.
            if (!refused && reading)
                QCOMPARE(result, u"本番のパスワード"_s);
        }
        QCOMPARE(readBytes(keyFile), key);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
        // The mask drops the file type bits that st_mode also carries, leaving the permissions to
        // compare with the mode set above.
        QCOMPARE(static_cast<int>(info.st_mode & 0777), mode);
    }

    // Neither "new" nor "new/keys" exists beforehand, so protect() has to create both levels. The
    // folder holding the key is checked for 0700 and the key for 0600.
    void keyFolderIsMadePrivate() {
        (void)protector(u"new/keys/password.key"_s).protect(u"a"_s);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path(u"new/keys"_s)).constData(), &info), 0);
        QCOMPARE(static_cast<int>(info.st_mode & 0777), 0700);
        QCOMPARE(::stat(QFile::encodeName(path(u"new/keys/password.key"_s)).constData(), &info), 0);
        QCOMPARE(static_cast<int>(info.st_mode & 0777), 0600);
    }

    // The protected form's length follows from the password's alone, and the
    // longest password is the last whose form fits the limit.
    void protectedLengthIsKnownBeforehand_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << QString();
        QTest::newRow("one byte") << u"a"_s;
        QTest::newRow("Japanese") << u"本番のパスワード"_s;
        // These two rows straddle the 2047 limit used in longestPasswordForALimit(): 1484 bytes
        // still fit and 1485 do not.
        QTest::newRow("1,484 bytes") << QString(1484, u'p');
        QTest::newRow("1,485 bytes") << QString(1485, u'p');
    }

    // Lengths are UTF-8 bytes, not QString characters: the Japanese row has 8 characters but
    // passes 24 to protectedLength().
    void protectedLengthIsKnownBeforehand() {
        QFETCH(QString, password);
        QCOMPARE(protector().protect(password).toUtf8().size(),
                 PasswordProtector::protectedLength(password.toUtf8().size()));
    }

    void longestPasswordForALimit() {
        for (const qsizetype limit : {qsizetype(2047), qsizetype(100), qsizetype(68)}) {
            const qsizetype longest = PasswordProtector::longestPassword(limit);
            // The two checks together pin the maximum: the returned length fits and one byte more
            // does not.
            QVERIFY(PasswordProtector::protectedLength(longest) <= limit);
            QVERIFY(PasswordProtector::protectedLength(longest + 1) > limit);
        }
        // A fixed number catches a change that shifts protectedLength() and longestPassword()
        // together, which the checks in the loop would let through.
        QCOMPARE(PasswordProtector::longestPassword(2047), qsizetype(1484));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPasswordProtector)
#include "tst_protect.moc"
