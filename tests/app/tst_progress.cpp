/*
 * Checks progress reports and stopping at two levels. Three tests run a table read, a query and a
 * CSV export in the real window, with the fixture's prompts stopping the work at a set row count.
 * Each then repeats the same operation without a stop, so anything the stopped run left behind
 * would show. The other two use QtUserPrompts directly and need neither server nor window.
 */
#include "CheckDone.h"
#include "DataGrid.h"
#include "MainWindowFixture.h"
#include "QtUserPrompts.h"
#include "ScratchDatabase.h"
#include "TestWidgets.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

// Long reads and exports report their progress and can be stopped: a
// stopped read leaves the grid empty and says nothing, a stopped export
// writes nothing; on both kinds of server.
class TestProgress final : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    // With a report every 1024 rows, a full read reports at 1024 and 2048; the next would come at
    // 3072, past the end. Changing this number changes the counts the tests expect.
    static constexpr int Rows = 3000; // more than one progress step

    // Returns the text of the first error, or an empty string when both statements worked; the
    // insert is not tried if the create failed.
    QString makeLongTable() {
        const bool mysql = isMySql(*m_env);
        QString error =
            m_scratch->exec(u"create table %1 (%2 int not null primary key, %3 varchar(20))"_s.arg(
                q(u"明細"_s), q(u"番号"_s), q(u"品名"_s)));
        if (error.isEmpty()) {
            // One statement makes all the rows on the server, with no round trip per row: MariaDB
            // selects from its sequence table seq_1_to_3000, Firebird runs a loop. Both give rows
            // 1 to 3000 with names 品1 to 品3000.
            error = mysql
                        ? m_scratch->exec(u"insert into %1 select seq, concat('品', seq) from seq_1_to_%2"_s
                                              .arg(q(u"明細"_s))
                                              .arg(Rows))
                        : m_scratch->exec(
                              u"execute block as declare i int = 1; begin while (i <= %2) do begin "
                              "insert into %1 values (:i, '品' || :i); i = i + 1; end end"_s.arg(q(u"明細"_s))
                                  .arg(Rows));
        }
        return error;
    }

    // A grid without a model counts as 0 rows, so a closed table and an empty one compare alike.
    int gridRows(const DataGrid *grid) const { return grid->model() ? grid->model()->rowCount() : 0; }

private slots:
    void init() {
        // These two tests have no data rows, so QFETCH would find no kind to fetch. A new test
        // without a kind column must be added to this list.
        const QByteArray test(QTest::currentTestFunction());
        if (test == "progressDialogShowsAndStops" || test == "quickOperationsShowNothing")
            return;
        QFETCH(ServerKind, kind);
        CORVANE_REQUIRE_SERVER(env, kind);
        CHECK_DONE(openSession(env, [this] { return makeLongTable(); }));
    }

    // Runs after the two tests without a server as well, so it must cope with a session that was
    // never opened.
    void cleanup() { closeSession(); }

    // Qt Test does not run slots ending in _data as tests, so this can serve as a shared helper
    // for the tests below.
    void kinds_data() { addKindRows(); }

    // Stopped while reading: closed, empty, silent; the next open works
    // (on MariaDB over a new session, the old one was cut).
    void stoppedTableReadLeavesTheGridEmpty_data() { kinds_data(); }
    void stoppedTableReadLeavesTheGridEmpty() {
        // The stop works once: the second read below passes 1024 without a new call.
        m_prompts.cancelProgressAt(1024);
        // The result is true even for a stopped read, so SDS1.isOpen() has to tell how it ended.
        QVERIFY(openTable(u"明細"_s));
        QVERIFY(!m_window->SDS1.isOpen());
        QCOMPARE(gridRows(m_window->DBGrid1), 0);
        QCOMPARE(m_prompts.texts(), QStringList());
        // The -1 is the total: the number of rows is not known while a table is being read.
        QCOMPARE(m_prompts.progressTexts(), QStringList{u"テーブル 明細 を読み込んでいます (-1)"_s});
        QCOMPARE(m_prompts.mostProgress(), 1024);

        QVERIFY(openTable(u"明細"_s));
        QVERIFY(m_window->SDS1.isOpen());
        QCOMPARE(gridRows(m_window->DBGrid1), Rows);
        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(m_prompts.mostProgress(), 2048); // reported every 1024 rows
    }

    void stoppedQueryReadLeavesTheGridEmpty_data() { kinds_data(); }
    void stoppedQueryReadLeavesTheGridEmpty() {
        m_window->PageControl1->setCurrentIndex(1);
        m_window->Memo1->setPlainText(u"select * from %1"_s.arg(q(u"明細"_s)));
        // 2048 is the last report of this read, so the stop comes with most rows already fetched,
        // and none of them may stay in the grid.
        m_prompts.cancelProgressAt(2048);
        QTest::mouseClick(m_window->bt_execute, Qt::LeftButton);
        QVERIFY(!m_window->SDS2.isOpen());
        QCOMPARE(gridRows(m_window->DBGrid2), 0);
        QCOMPARE(m_prompts.texts(), QStringList());

        QTest::mouseClick(m_window->bt_execute, Qt::LeftButton);
        QCOMPARE(gridRows(m_window->DBGrid2), Rows);
    }

    // Stopped while exporting: no file, no message, the first row current.
    void stoppedExportWritesNothing_data() { kinds_data(); }
    void stoppedExportWritesNothing() {
        QVERIFY(openTable(u"明細"_s));
        // Leaves row 0 on purpose, so that the check for row 0 below proves the export moved back
        // to the start.
        QVERIFY(m_window->SDS1.moveTo(5));
        const QTemporaryDir out;
        m_prompts.saveNext(out.filePath(u"明細"_s));
        m_prompts.cancelProgressAt(1024);
        QTest::mouseClick(m_window->bt_export, Qt::LeftButton);
        // Hidden files are listed too, so a leftover temporary file would also fail the test.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(m_prompts.shown().size(), 1); // the save dialog alone
        QCOMPARE(m_window->SDS1.currentRow(), 0);
        // Unlike a read, an export knows its total, since the rows are already loaded.
        QCOMPARE(m_prompts.progressTexts().last(), u"CSV に出力しています (%1)"_s.arg(Rows));

        // The name is given without an extension; the export adds .csv.
        m_prompts.saveNext(out.filePath(u"明細"_s));
        QTest::mouseClick(m_window->bt_export, Qt::LeftButton);
        QVERIFY(QFile::exists(out.filePath(u"明細.csv"_s)));
    }

    // The real report: with no threshold it shows at once, counts the rows,
    // and its cancel button stops the operation.
    void progressDialogShowsAndStops() {
        QtUserPrompts prompts;
        prompts.setProgressThreshold(0);
        const std::unique_ptr<ProgressReport> report = prompts.progress(u"読み込んでいます"_s, 5000);
        QVERIFY(report->advance(1200));
        QProgressDialog *dialog = visibleProgressDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"Corvane"_s);
        // Digit grouping depends on the locale, so the expected text is built with QLocale too.
        QCOMPARE(dialog->labelText(),
                 u"読み込んでいます\n%1 / %2 行"_s.arg(QLocale().toString(1200), QLocale().toString(5000)));
        // 1200 of 5000 rows is 0.24, shown as 240 thousandths.
        QCOMPARE(dialog->value(), 240);
        QPushButton *cancel = dialog->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), u"キャンセル"_s);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTest::qWait(60);
        // The click reaches the operation through this return value: true meant go on, false means
        // stop.
        QVERIFY(!report->advance(1300));
    }

    // Below the threshold nothing shows.
    void quickOperationsShowNothing() {
        QtUserPrompts prompts;
        // Keeps the default threshold, so a report made just after the start must stay hidden
        // while still answering go on.
        const std::unique_ptr<ProgressReport> report = prompts.progress(u"読み込んでいます"_s, -1);
        QVERIFY(report->advance(1024));
        QVERIFY(!visibleProgressDialog());
    }
};

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
