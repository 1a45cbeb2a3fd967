/*
 * Runs the whole-file writers in a temporary folder and compares the error text, the bytes on disk
 * and the folder listing with what is expected. Errors reach the checks as strings through
 * writeOrError, so one comparison covers success and failure. init() gives each test its own
 * directory in m_dir, and the listings include hidden files, so a temporary file left behind fails
 * the test.
 */
#include "CorvaneError.h"
#include "FaultInjection.h"
#include "TestFiles.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

namespace {

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// An empty result means the write succeeded. Only CorvaneError is turned into text; another
// exception type passes through to the test.
QString writeOrError(const QString &path, const QByteArray &bytes) {
    try {
        WriteWholeFile(path, bytes);
        return QString();
    } catch (const CorvaneError &error) {
        return error.text();
    }
}

} // namespace

// An export's file is written whole or not at all: replaced without a question
// when it exists, kept as it was after any failure, a full disk included.
class TestWholeFile final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    // Subfolders are left out, so the directory a test makes on purpose does not count as a
    // leftover.
    QStringList filesIn(const QString &folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void writesANewFileAndReplacesAnOldOne() {
        const QString path = m_dir->filePath(u"受注.csv"_s);
        QCOMPARE(writeOrError(path, "a\r\n"_ba), QString());
        QCOMPARE(readBytes(path), "a\r\n"_ba);

        // Group read without read for others makes a replacement that lost the old mode show up.
        // When read back, Qt adds ReadUser and WriteUser for the current user, hence the two extra
        // flags expected below.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QCOMPARE(writeOrError(path, "longer text\r\n"_ba), QString());
        QCOMPARE(readBytes(path), "longer text\r\n"_ba);
        // The replaced file keeps its permissions; nothing else is left beside it.
        QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                               QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(filesIn(m_dir->path()), QStringList{u"受注.csv"_s});

        QCOMPARE(writeOrError(path, QByteArray()), QString());
        QCOMPARE(readBytes(path), QByteArray());
    }

    void aFileThatCannotBeMadeNamesItsPathAndTheReason_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("error");
        QTest::newRow("missing folder") << u"no such folder/out.csv"_s << ENOENT;
        QTest::newRow("a folder by that name") << u"folder"_s << EISDIR;
    }
    void aFileThatCannotBeMadeNamesItsPathAndTheReason() {
        QFETCH(QString, relative);
        QFETCH(int, error);
        // Made for both rows, though only the EISDIR row aims at it.
        QVERIFY(QDir(m_dir->path()).mkdir(u"folder"_s));
        const QString path = m_dir->filePath(relative);
        // The two-argument arg() fills both places in one pass, so a percent sign in the path is
        // not taken for a placeholder.
        QCOMPARE(writeOrError(path, "x"_ba), u"ファイル \"%1\" を作成できません。%2"_s.arg(
                                                 QDir::toNativeSeparators(path), reason(error)));
        QCOMPARE(filesIn(m_dir->path()), QStringList());
    }

    // Written a piece at a time, the file takes its name only when committed.
    void piecesTakeTheNameOnlyWhenCommitted_data() {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("dropped before the commit") << false;
    }
    void piecesTakeTheNameOnlyWhenCommitted() {
        QFETCH(bool, commit);
        const QString path = m_dir->filePath(u"受注.csv"_s);
        writeBytes(path, "old\r\n"_ba);
        {
            // The inner scope destroys the writer before the last checks; without a commit, that
            // destruction is what drops the pieces.
            WholeFileWriter file(path);
            file.write("番号,品名\r\n"_ba);
            file.write("1,東京\r\n"_ba);
            QCOMPARE(readBytes(path), "old\r\n"_ba);
            if (commit)
                file.commit();
        }
        QCOMPARE(readBytes(path), commit ? "番号,品名\r\n1,東京\r\n"_ba : "old\r\n"_ba);
        QCOMPARE(filesIn(m_dir->path()), QStringList{u"受注.csv"_s});
    }

    // A real full disk where a tmpfs can be mounted (root, as in CI), else a
    // file-size limit that fails the write the same way.
    void aFullDiskKeepsTheOldFile_data() {
        QTest::addColumn<bool>("tmpfs");
        QTest::newRow("tmpfs") << true;
        QTest::newRow("file size limit") << false;
    }
    void aFullDiskKeepsTheOldFile() {
        QFETCH(bool, tmpfs);
        const QString folder = m_dir->filePath(u"disk"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + u"/受注.csv"_s;
        const QByteArray before = "id,name\r\n1,good\r\n"_ba;
        // 9 bytes of heading plus 200000 times 7 make 1400009 bytes: more than the 1048576 of the
        // tmpfs, and twice the file-size limit.
        const QByteArray bigger = QByteArray("id,name\r\n") + QByteArray("2,new\r\n").repeated(200000);

        std::unique_ptr<SmallTmpfs> disk;
        if (tmpfs) {
            disk = std::make_unique<SmallTmpfs>(folder, 1024 * 1024);
            if (!disk->mounted())
                QSKIP(qPrintable(u"cannot mount a tmpfs here: "_s + disk->failure()));
        }
        // Written after the mount, since a file put in the folder earlier would be hidden beneath
        // it.
        writeBytes(path, before);
        QString error;
        {
            // Goes out of scope before the folder is checked, so the limit covers just the write
            // under test.
            std::unique_ptr<FileSizeLimit> limit;
            if (!tmpfs) {
                limit = std::make_unique<FileSizeLimit>(bigger.size() / 2);
                QVERIFY(limit->active());
            }
            error = writeOrError(path, bigger);
        }
        QCOMPARE(error, u"ファイル \"%1\" に書き込めません。%2"_s.arg(QDir::toNativeSeparators(path),
                                                                      reason(tmpfs ? ENOSPC : EFBIG)));
        QCOMPARE(readBytes(path), before);
        QCOMPARE(filesIn(folder), QStringList{u"受注.csv"_s});
    }
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_whole_file.moc"
