/*
 * Checks how host entries are saved, read and erased in an ini profile, using real files in a
 * temporary folder that is made anew for each data row. Entries go in through WriteHostProfile or
 * WriteString and come back through ReadHostProfile or ReadString, while the raw bytes are read
 * separately to see what reached the disk. Passwords pass through a PasswordProtector whose key
 * file and machine id lie in the same folder. Refused values and failed writes must arrive as
 * CorvaneError and leave the profile file as it was, or absent.
 */
#include "CorvaneError.h"
#include "FaultInjection.h"
#include "HostProfileFile.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace corvane;
using namespace Qt::StringLiterals;
using corvane::test::readBytes;
using corvane::test::writeBytes;

namespace {

// The entry most tests save. Its password mixes ASCII and Japanese, so byte and character counts
// differ. Eight of the ten databases stay empty and sslCA is not set, which savedEntryLines and
// authorityIsReadAndKeptBySaves rely on.
HostProfile developmentServer() {
    HostProfile profile;
    profile.entryName = u"開発サーバー"_s;
    profile.section = u"MySQL"_s;
    profile.hostName = u"db01"_s;
    profile.userName = u"admin"_s;
    profile.passWord = u"s3cret-パス"_s;
    profile.databases[0] = u"sales"_s;
    profile.databases[1] = u"stock"_s;
    return profile;
}

} // namespace

class TestHostProfileFile final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Set by init, which needs m_dir first. The file itself does not exist until a test writes it.
    QString m_path;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Two protectors with the same key name share a key file and can read each other's texts.
    // Another key name on the same machine id plays a different user.
    PasswordProtector protector(const QString &keyName = u"user/password.key"_s) const {
        return {path(keyName), path(u"machine-id"_s)};
    }

    // Each call makes a new object on the same path, so reading through a second one shows what is
    // on disk and not what the first may still hold.
    HostProfileFile file(const QString &keyName = u"user/password.key"_s) const {
        return HostProfileFile(m_path, protector(keyName));
    }

private slots:
    // In test mode QStandardPaths points its writable locations, among them the
    // GenericDataLocation used further down, away from the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() {
        // Assigning the new folder destroys the previous QTemporaryDir, which removes its files,
        // so nothing carries over from one row to the next.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        writeBytes(path(u"machine-id"_s), "0123456789abcdef0123456789abcdef\n");
        // QTemporaryDir::path() has no separator at its end, and PathFor is given folders that
        // have one, so it is added here.
        m_path = HostProfileFile::PathFor(m_dir->path() + u'/', u"MySQL"_s);
    }

    void pathIsBuiltFromTheFolderAndKind_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("MySQL") << u"/opt/corvane/"_s << u"MySQL"_s << u"/opt/corvane/corvane_MySQL.ini"_s;
        QTest::newRow("FireBird") << u"/opt/corvane/"_s << u"FireBird"_s
                                  << u"/opt/corvane/corvane_FireBird.ini"_s;
    }

    void pathIsBuiltFromTheFolderAndKind() {
        QFETCH(QString, dir);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QCOMPARE(HostProfileFile::PathFor(dir, kind), expected);
    }

    // applicationDirPath() returns no trailing separator. The one added lets the result go
    // straight to PathFor as its folder.
    void executableDirectoryEndsWithASeparator() {
        QCOMPARE(ExecutableDirectory(), QCoreApplication::applicationDirPath() + u'/');
    }

    // The order is that of the lines in a saved entry. Database keys count from 1, so database10
    // belongs to databases[9].
    void keysInSaveOrder() {
        QStringList keys;
        for (const QLatin1StringView key : HostProfileKeys::SaveOrder)
            keys.append(key);
        QCOMPARE(keys,
                 (QStringList{u"section"_s, u"hostName"_s, u"userName"_s, u"passWord"_s, u"database1"_s,
                              u"database2"_s, u"database3"_s, u"database4"_s, u"database5"_s, u"database6"_s,
                              u"database7"_s, u"database8"_s, u"database9"_s, u"database10"_s}));
        QCOMPARE(HostProfileKeys::databaseKey(1), u"database1"_s);
        QCOMPARE(HostProfileKeys::databaseKey(10), u"database10"_s);
    }

    // One entry registered for MySQL: fifteen lines, the password protected.
    void savedEntryLines() {
        HostProfileFile profiles = file();
        WriteHostProfile(profiles, developmentServer());

        const QByteArray bytes = readBytes(m_path);
        QVERIFY(bytes.endsWith("\r\n"));
        // Equal counts mean that each LF belongs to a CR LF pair and no bare LF was written.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        const QStringList lines = QString::fromUtf8(bytes).split(u"\r\n"_s).mid(0, 15);
        // The header and fourteen keys make 15 lines, and splitting after the last CR LF adds an
        // empty sixteenth part. This is checked before lines.at(4) below, which needs the index to
        // exist.
        QCOMPARE(QString::fromUtf8(bytes).split(u"\r\n"_s).size(), 16);

        // The password line is compared with itself here, because its protected text is not known
        // in advance. It is examined separately below.
        QStringList expected{u"[開発サーバー]"_s, u"section=MySQL"_s, u"hostName=db01"_s,
                             u"userName=admin"_s, lines.at(4),        u"database1=sales"_s,
                             u"database2=stock"_s};
        // Empty databases are written too, as a key with nothing after the equals sign.
        for (int n = 3; n <= 10; ++n)
            expected.append(u"database%1="_s.arg(n));
        QCOMPARE(lines, expected);

        const QString stored = lines.at(4).mid(QStringView(u"passWord=").size());
        QVERIFY(lines.at(4).startsWith(u"passWord="_s));
        QVERIFY(PasswordProtector::isProtected(stored));
        // Printable ASCII without a space: such a text loses nothing when blanks around a value
        // are trimmed, and it has the same bytes in UTF-8 and CP932.
        QVERIFY(QRegularExpression(u"^[!-~]+$"_s).match(stored).hasMatch());

        QStringList sections;
        profiles.ReadSections(sections);
        QCOMPARE(sections, QStringList{u"開発サーバー"_s});
        const HostProfile read = ReadHostProfile(file(), u"開発サーバー"_s);
        const HostProfile saved = developmentServer();
        QCOMPARE(read.entryName, saved.entryName);
        QCOMPARE(read.section, saved.section);
        QCOMPARE(read.hostName, saved.hostName);
        QCOMPARE(read.userName, saved.userName);
        QCOMPARE(read.passWord, saved.passWord);
        QVERIFY(read.databases == saved.databases);
    }

    void secondEntryFollowsTheFirst() {
        HostProfileFile profiles = file();
        WriteHostProfile(profiles, developmentServer());
        HostProfile second = developmentServer();
        second.entryName = u"本番"_s;
        WriteHostProfile(profiles, second);

        const QStringList lines = QString::fromUtf8(readBytes(m_path)).split(u"\r\n"_s);
        // Two entries of 15 lines and the empty part after the last CR LF. No blank line separates
        // them, so the second header is at index 15.
        QCOMPARE(lines.size(), 31);
        QCOMPARE(lines.at(15), u"[本番]"_s);
        QStringList sections;
        profiles.ReadSections(sections);
        QCOMPARE(sections, (QStringList{u"開発サーバー"_s, u"本番"_s}));
    }

    void readsPassword_data() {
        QTest::addColumn<QString>("line"); // the passWord line; {same} and {other} stand for protected texts
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain text typed by hand") << u"passWord=hunter2"_s << u"hunter2"_s;
        QTest::newRow("plain text with blanks around") << u"passWord = hunter2 "_s << u"hunter2"_s;
        QTest::newRow("protected") << u"passWord={same}"_s << u"s3cret"_s;
        QTest::newRow("protected, key in other case") << u"PASSWORD={same}"_s << u"s3cret"_s;
        // A text that cannot be unprotected, from another key or damaged, reads as an empty
        // password and not as an error or as the stored text.
        QTest::newRow("protected by another user") << u"passWord={other}"_s << QString();
        QTest::newRow("damaged") << u"passWord={same}AAAA"_s << QString();
        QTest::newRow("empty") << u"passWord="_s << QString();
        QTest::newRow("missing") << u"other=1"_s << QString();
    }

    void readsPassword() {
        QFETCH(QString, line);
        QFETCH(QString, expected);

        // Filled in here and not in the data function, which runs before init makes the folder for
        // the row. A text protected there would belong to a key file in another folder.
        line.replace(u"{same}"_s, protector().protect(u"s3cret"_s));
        line.replace(u"{other}"_s, protector(u"other/password.key"_s).protect(u"s3cret"_s));
        writeBytes(m_path, (u"[dev]\r\n"_s + line + u"\r\n"_s).toUtf8());
        QCOMPARE(file().ReadString(u"dev"_s, u"passWord"_s, QString()), expected);
    }

    // The key decides, not the look of the value: a protected text under hostName comes back
    // exactly as stored.
    void otherKeysAreNotUnprotected() {
        const QString stored = protector().protect(u"s3cret"_s);
        writeBytes(m_path, (u"[dev]\r\nhostName="_s + stored + u"\r\n"_s).toUtf8());
        QCOMPARE(file().ReadString(u"dev"_s, u"hostName"_s, QString()), stored);
    }

    void writesPasswordProtected_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("passWord") << u"passWord"_s;
        // Key names match in any letter case, so protection must as well. Otherwise PassWord would
        // put clear text where passWord is read.
        QTest::newRow("other letter case") << u"PassWord"_s;
    }

    void writesPasswordProtected() {
        QFETCH(QString, key);

        HostProfileFile profiles = file();
        profiles.WriteString(u"dev"_s, key, u"s3cret"_s);
        // IniFile reads the stored value without unprotecting it, which a HostProfileFile would do
        // for this key.
        const QString stored = IniFile(m_path).ReadString(u"dev"_s, u"passWord"_s, QString());
        QVERIFY(PasswordProtector::isProtected(stored));
        QCOMPARE(protector().unprotect(stored), u"s3cret"_s);
        QCOMPARE(profiles.ReadString(u"dev"_s, u"passWord"_s, QString()), u"s3cret"_s);
    }

    // A password typed by hand stays in clear while it is only read. Writing back the same value
    // is what replaces it with protected text.
    void plainPasswordIsStoredProtectedOnTheNextSave() {
        writeBytes(m_path, "[dev]\r\npassWord=hunter2\r\n");
        HostProfileFile profiles = file();
        const QString password = profiles.ReadString(u"dev"_s, u"passWord"_s, QString());
        profiles.WriteString(u"dev"_s, u"passWord"_s, password);
        QVERIFY(!readBytes(m_path).contains("hunter2"));
        QCOMPARE(profiles.ReadString(u"dev"_s, u"passWord"_s, QString()), u"hunter2"_s);
    }

    // The authority's file is typed into the profile by hand: it is read,
    // never needed, and a save of the entry (as the dialog makes one) keeps it.
    void authorityIsReadAndKeptBySaves() {
        writeBytes(m_path, u"[開発サーバー]\r\nsslCA=/etc/corvane/ca.pem\r\n"_s.toUtf8());
        HostProfileFile profiles = file();
        QCOMPARE(ReadHostProfile(profiles, u"開発サーバー"_s).sslCA, u"/etc/corvane/ca.pem"_s);
        // The saved profile has an empty sslCA, yet the line survives, because sslCA is not among
        // the keys in SaveOrder. Adding it there would make this save blank the path.
        WriteHostProfile(profiles, developmentServer());
        const HostProfile saved = ReadHostProfile(profiles, u"開発サーバー"_s);
        QCOMPARE(saved.sslCA, u"/etc/corvane/ca.pem"_s);
        QCOMPARE(saved.hostName, u"db01"_s);
        QCOMPARE(ReadHostProfile(profiles, u"other"_s).sslCA, QString());
    }

    // An empty password is stored as an empty value, so clearing one needs no key and creates no
    // key file.
    void emptyPasswordStaysEmpty() {
        file().WriteString(u"dev"_s, u"passWord"_s, QString());
        QCOMPARE(readBytes(m_path), QByteArray("[dev]\r\npassWord=\r\n"));
        QVERIFY(!QFile::exists(protector().keyFilePath()));
    }

    // Passwords never reach any file in the clear: not the profile file, not
    // the key's folder, not a temporary file left behind.
    void noFileHoldsThePasswordInClear() {
        const QStringList passwords{u"s3cret-パス"_s, u"hunter2"_s, u"秘密のパスワード"_s};
        HostProfileFile profiles = file();
        WriteHostProfile(profiles, developmentServer());
        for (const QString &password : passwords) {
            profiles.WriteString(u"dev"_s, u"passWord"_s, password);
            // Here the password line is carried over and not set, so this checks that rewriting it
            // does not bring back the clear text.
            profiles.WriteString(u"dev"_s, u"hostName"_s, u"db02"_s); // rewrites the file around it
        }

        int filesSearched = 0;
        // Hidden files and subfolders are included, because a leftover temporary file may have a
        // dotted name and the key lies in user/.
        QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray bytes = readBytes(it.next());
            ++filesSearched;
            for (const QString &password : passwords)
                QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(it.filePath()));
        }
        // The exact count keeps the search from passing on an empty folder and also reveals any
        // extra file.
        QCOMPARE(filesSearched, 3); // profile file, key file, machine id
        QCOMPARE(profiles.ReadString(u"dev"_s, u"passWord"_s, QString()), passwords.last());
    }

    // Only a password makes the protector touch its key.
    void keyIsNotTouchedWithoutAPassword() {
        HostProfileFile profiles = file();
        profiles.WriteString(u"dev"_s, u"hostName"_s, u"db01"_s);
        QCOMPARE(profiles.ReadString(u"dev"_s, u"hostName"_s, QString()), u"db01"_s);
        QStringList sections;
        profiles.ReadSections(sections);
        profiles.EraseSection(u"dev"_s);
        QVERIFY(!QFile::exists(protector().keyFilePath()));

        const QString userKey = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                u"/corvane/password.key"_s;
        // The key may be there from an earlier run, so the test asks only that its presence does
        // not change.
        const bool existedBefore = QFile::exists(userKey);
        // Made without a protector, so this covers the default one.
        HostProfileFile withUserKey(m_path);
        withUserKey.WriteString(u"dev"_s, u"hostName"_s, u"db01"_s);
        QCOMPARE(withUserKey.ReadString(u"dev"_s, u"hostName"_s, QString()), u"db01"_s);
        QCOMPARE(QFile::exists(userKey), existedBefore);
    }

    void refusedWriteReachesTheCaller() {
        // A regular file takes the place of the folder, so opening the profile fails even for
        // root. The key file's folder is usable, which leaves the profile as the only thing that
        // can fail.
        writeBytes(path(u"plain"_s), "x");
        const QString blocked = path(u"plain/corvane_MySQL.ini"_s);
        HostProfileFile profiles(blocked, protector());
        try {
            profiles.WriteString(u"dev"_s, u"passWord"_s, u"s3cret"_s);
            QFAIL("the write was not refused");
        } catch (const CorvaneError &error) {
            QCOMPARE(error.text(), QDir::toNativeSeparators(blocked) + u" に書き込めません"_s);
        }
    }

    void erasesAnEntry() {
        HostProfileFile profiles = file();
        for (const QString &name : {u"a"_s, u"b"_s, u"c"_s}) {
            HostProfile profile = developmentServer();
            profile.entryName = name;
            WriteHostProfile(profiles, profile);
        }
        // Section names match in any letter case: B removes b, and its neighbours a and c remain.
        profiles.EraseSection(u"B"_s);
        QStringList sections;
        profiles.ReadSections(sections);
        QCOMPARE(sections, (QStringList{u"a"_s, u"c"_s}));
        QCOMPARE(profiles.ReadString(u"b"_s, u"passWord"_s, QString()), QString());
        QCOMPARE(profiles.ReadString(u"c"_s, u"passWord"_s, QString()), developmentServer().passWord);
    }
    // A save is one rewrite: when anything fails part-way (the password's key
    // file is unusable, the disk is full), nothing of the entry is written
    // and the old file stays as it was.
    void failedSaveLeavesTheOldFile_data() {
        QTest::addColumn<QString>("fault");
        // A verb and an entry name with one space between. 本番 is already in the file, while 本部 is
        // new.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expectedError"); // {path}, {key} stand for the paths
        QTest::newRow("key file is a folder, new entry")
            << u"key folder"_s << u"save 本部"_s << u"{key} を読み込めません"_s;
        QTest::newRow("key file is a folder, existing entry")
            << u"key folder"_s << u"save 本番"_s << u"{key} を読み込めません"_s;
        QTest::newRow("key file open to others") << u"key mode"_s << u"save 本部"_s << u"chmod 600 {key}"_s;
        QTest::newRow("full disk, new entry")
            << u"file-size limit"_s << u"save 本部"_s << u"{path} に書き込めません"_s;
        QTest::newRow("full disk, existing entry")
            << u"file-size limit"_s << u"save 本番"_s << u"{path} に書き込めません"_s;
        QTest::newRow("full disk, erase")
            << u"file-size limit"_s << u"erase 本番"_s << u"{path} に書き込めません"_s;
    }

    void failedSaveLeavesTheOldFile() {
        QFETCH(QString, fault);
        QFETCH(QString, operation);
        QFETCH(QString, expectedError);

        // Two entries, 本番 first: erasing it rewrites nearly the whole file.
        {
            HostProfileFile profiles = file();
            HostProfile first = developmentServer();
            first.entryName = u"本番"_s;
            WriteHostProfile(profiles, first);
            WriteHostProfile(profiles, developmentServer());
        }
        // Taken before the failure is set up. The saves above also created the key file, which the
        // key mode case needs in order to change its permissions.
        const QByteArray before = readBytes(m_path);

        QString keyName = u"user/password.key"_s;
        if (fault == u"key folder"_s) {
            // A folder stands where the key file should be, so protecting the password fails
            // before the profile can be replaced.
            keyName = u"key-folder"_s;
            QVERIFY(QDir(m_dir->path()).mkdir(keyName));
        } else if (fault == u"key mode"_s) {
            QVERIFY(QFile::setPermissions(protector().keyFilePath(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        }
        HostProfile changed = developmentServer();
        // Everything after the first space: "save 本部" gives 本部.
        changed.entryName = operation.section(u' ', 1);
        changed.hostName = u"db-changed"_s;
        changed.databases[9] = u"archive"_s;

        QString error;
        {
            // The limit ends with this block, so the checks and the test's own output below run
            // without it. Being declared before profiles, it also outlives that object.
            std::unique_ptr<test::FileSizeLimit> limit;
            if (fault == u"file-size limit"_s) {
                // Half the old size stops the erase as well. Both entries differ only in their
                // names, 6 bytes for 本番 and 18 for 開発サーバー, so what is left after erasing 本番 is
                // still 6 bytes over half.
                limit = std::make_unique<test::FileSizeLimit>(before.size() / 2);
                QVERIFY(limit->active());
            }
            HostProfileFile profiles = file(keyName);
            try {
                if (operation.startsWith(u"erase"_s))
                    profiles.EraseSection(changed.entryName);
                else
                    WriteHostProfile(profiles, changed);
            } catch (const CorvaneError &e) {
                error = e.text();
            }
        }
        expectedError.replace(u"{path}"_s, QDir::toNativeSeparators(m_path));
        expectedError.replace(u"{key}"_s, QDir::toNativeSeparators(path(keyName)));
        // The error stays empty if nothing was thrown, so this also fails when the operation went
        // through.
        QVERIFY2(error.contains(expectedError), qPrintable(error));
        QCOMPARE(readBytes(m_path), before);
        // Lists files of the top folder only, so the key folders do not appear. A temporary file
        // left beside the profile would.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"corvane_MySQL.ini"_s, u"machine-id"_s}));
    }

    // What the file could not give back as typed is refused before anything
    // is written, with a message for the dialog's warning box.
    void problemsAreRefused_data() {
        QTest::addColumn<QString>("field"); // which member of the entry changes
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");

        // The limit is in UTF-8 bytes. A full-width character usually takes 3, and 1,484 / 3 gives
        // 494 whole characters.
        const QString tooLongPassword =
            u"パスワードが長すぎます（保存できるのは 1,484 バイトまで、全角文字ならおよそ 494 文字までです）"_s;
        // The entry name is the section header and has no key of its own, so the problem's key is
        // empty.
        QTest::newRow("LF in the entry name")
            << u"entry"_s << u"本番\n本部"_s << QString() << u"エントリー名に改行を含めることはできません"_s;
        QTest::newRow("CR LF at the end of the entry name")
            << u"entry"_s << u"本番\r\n"_s << QString() << u"エントリー名に改行を含めることはできません"_s;
        QTest::newRow("LF in the host")
            << u"host"_s << u"db01\n"_s << u"hostName"_s << u"ホストに改行を含めることはできません"_s;
        QTest::newRow("CR in the user")
            << u"user"_s << u"ad\rmin"_s << u"userName"_s << u"ユーザー名に改行を含めることはできません"_s;
        QTest::newRow("LF in the password") << u"password"_s << u"pass\nword"_s << u"passWord"_s
                                            << u"パスワードに改行を含めることはできません"_s;
        QTest::newRow("LF in database 10") << u"database10"_s << u"a\nb"_s << u"database10"_s
                                           << u"データベース10に改行を含めることはできません"_s;
        QTest::newRow("password of 1,485 bytes")
            << u"password"_s << QString(1485, u'p') << u"passWord"_s << tooLongPassword;
        // 495 characters of 3 bytes are 1,485 bytes, one over the limit, although the character
        // count is far below it.
        QTest::newRow("password of 495 Japanese characters")
            << u"password"_s << QString(495, u'秘') << u"passWord"_s << tooLongPassword;
        QTest::newRow("host of 2,048 bytes")
            << u"host"_s << QString(2048, u'h') << u"hostName"_s
            << u"ホストが長すぎます（保存できるのは 2,047 バイトまでです）"_s;
        // 683 characters of 3 bytes are 2,049 bytes, over the 2,047 allowed; 682 would be 2,046
        // and fit.
        QTest::newRow("database of 683 Japanese characters")
            << u"database1"_s << QString(683, u'本') << u"database1"_s
            << u"データベース1が長すぎます（保存できるのは 2,047 バイトまでです）"_s;
    }

    void problemsAreRefused() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QString, message);

        HostProfile profile = developmentServer();
        // A database field carries its number: mid(8) cuts "database" off database10, and 10 - 1
        // gives index 9.
        if (field == u"entry"_s)
            profile.entryName = value;
        else if (field == u"host"_s)
            profile.hostName = value;
        else if (field == u"user"_s)
            profile.userName = value;
        else if (field == u"password"_s)
            profile.passWord = value;
        else
            profile.databases.at(static_cast<std::size_t>(field.mid(8).toInt() - 1)) = value;

        const auto problem = CheckHostProfile(profile);
        // Must come before problem is dereferenced; on failure it leaves the function.
        QVERIFY(problem);
        QCOMPARE(problem->key, key);
        QCOMPARE(problem->message, message);

        HostProfileFile profiles = file();
        // The same message must come from the check alone, from saving the whole entry and from
        // writing the single value, so no way in skips the rule.
        try {
            WriteHostProfile(profiles, profile);
            QFAIL("the entry was saved");
        } catch (const CorvaneError &error) {
            QCOMPARE(error.text(), message);
        }
        // Rows about the entry name have no key to write, so the single write is left out for
        // them.
        if (!key.isEmpty()) {
            try {
                profiles.WriteString(profile.entryName, key, value);
                QFAIL("the value was saved");
            } catch (const CorvaneError &error) {
                QCOMPARE(error.text(), message);
            }
        }
        // All the refused writes together must not even have created the file.
        QVERIFY(!QFile::exists(m_path));
    }

    // The longest values the file holds are saved and read back whole.
    void longestValuesRoundTrip_data() {
        // The accepted side of the limits in problemsAreRefused_data: 494 characters make 1,482
        // bytes and 682 make 2,046, each the most whole characters that fit.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("host");
        QTest::newRow("1,484-byte password") << QString(1484, u'p') << u"db01"_s;
        QTest::newRow("494 Japanese characters") << QString(494, u'秘') << u"db01"_s;
        QTest::newRow("2,047-byte host") << u"s3cret"_s << QString(2047, u'h');
        QTest::newRow("682 Japanese characters of host") << u"s3cret"_s << QString(682, u'本');
    }

    void longestValuesRoundTrip() {
        QFETCH(QString, password);
        QFETCH(QString, host);

        HostProfile profile = developmentServer();
        profile.passWord = password;
        profile.hostName = host;
        QVERIFY(!CheckHostProfile(profile));
        HostProfileFile profiles = file();
        WriteHostProfile(profiles, profile);
        const HostProfile read = ReadHostProfile(file(), profile.entryName);
        QCOMPARE(read.passWord, password);
        QCOMPARE(read.hostName, host);
    }

    void longestStorablePasswordIsTheValueBufferLessProtection() {
        QCOMPARE(LongestStorablePassword(), qsizetype(1484));
        // Protection lengthens 1,484 bytes to 2,044, which still fits the 2,047 bytes a value may
        // have. Changing the protected format changes this limit and the number in the message.
        QCOMPARE(PasswordProtector::protectedLength(LongestStorablePassword()), qsizetype(2044));
    }

    // Saving under 本部 next to a CP932 entry 本番 (an older tool's file): both
    // stay, the file becomes UTF-8, and deleting one keeps the other.
    void cp932FileKeepsEntriesApart() {
        // These are the CP932 bytes of 本番. They are not valid UTF-8, since 0x96 cannot begin a
        // character, so the file has to be recognised as the older encoding.
        writeBytes(m_path, "[\x96\x7B\x94\xD4]\r\nsection=MySQL\r\nhostName=db-honban\r\n");
        HostProfileFile profiles = file();
        HostProfile honbu = developmentServer();
        honbu.entryName = u"本部"_s;
        WriteHostProfile(profiles, honbu);
        QStringList sections;
        profiles.ReadSections(sections);
        QCOMPARE(sections, (QStringList{u"本番"_s, u"本部"_s}));
        // The old entry keeps its place and its lines; only its encoding changes, as the whole
        // file is rewritten.
        QVERIFY(
            readBytes(m_path).startsWith(u"[本番]\r\nsection=MySQL\r\nhostName=db-honban\r\n"_s.toUtf8()));

        profiles.EraseSection(u"本番"_s);
        // The list still holds two names from the call above, and the comparison expects one, so
        // ReadSections must replace the contents and not append.
        profiles.ReadSections(sections);
        QCOMPARE(sections, QStringList{u"本部"_s});
        QCOMPARE(ReadHostProfile(profiles, u"本部"_s).passWord, honbu.passWord);
    }
};

// Creates a QCoreApplication, which applicationDirPath() needs, without asking for a display.
QTEST_GUILESS_MAIN(TestHostProfileFile)
#include "tst_hostprofilefile.moc"
