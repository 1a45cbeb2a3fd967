#include "CheckDone.h"
#include "DataGrid.h"
#include "MainWindowFixture.h"
#include "ScratchDatabase.h"
#include "ServerClients.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

namespace {

// The long operations of the window, each started as a user starts it.
enum class Operation { TableRead, QueryRead, CsvExport, Commit };

} // namespace

Q_DECLARE_METATYPE(Operation)

// While one operation runs, clicks, keys and close requests that arrive meanwhile
// start nothing: not during a table read, a query read, an export or a commit,
// on both kinds of server. Before, a double-click on another table during a read
// reused the streaming connection, cut the read short and pointed the grid at
// the other table.
class TestOneOperation final : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    static constexpr int Rows = 5000; // several progress steps

    QString makeTables() {
        const bool mysql = isMySql(*m_env);
        QStringList statements{
            u"create table %1 (id int not null primary key, name varchar(20))"_s.arg(q(u"明細"_s)),
            u"create table %1 (id int not null primary key, name varchar(20))"_s.arg(q(u"他"_s)),
            u"insert into %1 values (1, 'a')"_s.arg(q(u"他"_s)),
            u"insert into %1 values (2, 'b')"_s.arg(q(u"他"_s)),
        };
        statements.append(
            mysql ? u"insert into %1 select seq, concat('品', seq) from seq_1_to_%2"_s.arg(q(u"明細"_s))
                        .arg(Rows)
                  : u"execute block as declare i int = 1; begin while (i <= %2) do begin "
                    "insert into %1 values (:i, '品' || :i); i = i + 1; end end"_s.arg(q(u"明細"_s))
                        .arg(Rows));
        return m_scratch->execAll(statements);
    }

    static int gridRows(const DataGrid *grid) { return grid->model() ? grid->model()->rowCount() : 0; }

    QStringList serverRows(const QString &table) {
        const QString text =
            isMySql(*m_env) ? u"concat(id, '|', name)"_s : u"cast(id as varchar(11)) || '|' || name"_s;
        return clientQuery(*m_env, m_scratch->name(), u"select %1 from %2 order by id"_s.arg(text, q(table)));
    }

    // Everything an impatient user does while the operation runs, as real
    // input events, the first time the window lets events through.
    void queueIntrusions() {
        QTimer::singleShot(0, m_window.get(), [this] {
            m_intruded = true;
            const QList<QTreeWidgetItem *> other = m_window->Tr_tables->findItems(u"他"_s, Qt::MatchExactly);
            if (!other.isEmpty())
                doubleClick(m_window->Tr_tables, other.constFirst());
            QTest::keyClick(m_window->Memo1, Qt::Key_F9);
            QTest::mouseClick(m_window->bt_commit, Qt::LeftButton);
            QTest::mouseClick(m_window->bt_export, Qt::LeftButton);
            QTest::mouseClick(m_window->bt_export2, Qt::LeftButton);
            QTest::mouseClick(m_window->PageControl1->tabBar(), Qt::LeftButton, {},
                              m_window->PageControl1->tabBar()->tabRect(0).center());
        });
    }

    bool m_intruded = false;

private slots:
    void init() {
        m_intruded = false;
        QFETCH(ServerKind, kind);
        CORVANE_REQUIRE_SERVER(env, kind);
        CHECK_DONE(openSession(env, [this] { return makeTables(); }));
        QCOMPARE(m_window->Tr_tables->topLevelItemCount(), 2);
    }

    void cleanup() { closeSession(); }

    void inputDuringAnOperationIsDropped_data() {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<Operation>("operation");
        const std::pair<const char *, Operation> operations[] = {{"table read", Operation::TableRead},
                                                                 {"query read", Operation::QueryRead},
                                                                 {"CSV export", Operation::CsvExport},
                                                                 {"commit", Operation::Commit}};
        for (const ServerKind kind : AllServerKinds) {
            for (const auto &[name, operation] : operations)
                QTest::addRow("%s, %s", qPrintable(serverKindText(kind)), name) << kind << operation;
        }
    }
    void inputDuringAnOperationIsDropped() {
        QFETCH(Operation, operation);
        const QStringList otherBefore = serverRows(u"他"_s);
        QCOMPARE(otherBefore.size(), 2);
        const QTemporaryDir out;
        const QString exportPath = out.filePath(u"明細.csv"_s);

        switch (operation) {
        case Operation::TableRead:
            // With the query page in front, F9 would run its statement.
            m_window->PageControl1->setCurrentIndex(1);
            m_window->Memo1->setPlainText(u"select * from %1"_s.arg(q(u"他"_s)));
            queueIntrusions();
            QVERIFY(openTable(u"明細"_s));
            break;
        case Operation::QueryRead:
            m_window->PageControl1->setCurrentIndex(1);
            m_window->Memo1->setPlainText(u"select * from %1"_s.arg(q(u"明細"_s)));
            queueIntrusions();
            QTest::mouseClick(m_window->bt_execute, Qt::LeftButton);
            break;
        case Operation::CsvExport:
            QVERIFY(openTable(u"明細"_s));
            m_prompts.saveNext(out.filePath(u"明細"_s));
            queueIntrusions();
            QTest::mouseClick(m_window->bt_export, Qt::LeftButton);
            break;
        case Operation::Commit: {
            QVERIFY(openTable(u"明細"_s));
            ClientDataSet &table = m_window->SDS1;
            for (const int row : {0, 2500, Rows - 1}) {
                QVERIFY(table.moveTo(row));
                table.edit();
                QVERIFY(table.setValue(1, u"変更%1"_s.arg(row)));
                table.post();
            }
            // A commit reports no progress: what arrives meanwhile waits in
            // the queue and must not act once it returns.
            queueIntrusions();
            QTest::mouseClick(m_window->bt_commit, Qt::LeftButton);
            break;
        }
        }
        // Give input that was only held back the chance to act.
        QTest::qWait(200);
        QVERIFY(m_intruded);
        QVERIFY(!m_window->operationRunning());

        const bool tablePage = operation != Operation::QueryRead;
        if (tablePage) {
            QCOMPARE(m_window->SDS1.commandText(), u"明細"_s);
            QCOMPARE(gridRows(m_window->DBGrid1), Rows);
            QCOMPARE(m_window->SDS1.changeCount(), 0);
            QVERIFY(!m_window->SDS2.isOpen()); // F9 ran nothing
        } else {
            QCOMPARE(gridRows(m_window->DBGrid2), Rows);
            QVERIFY(!m_window->SDS1.isOpen()); // the double-click opened nothing
        }
        // The tab click was dropped too.
        QCOMPARE(m_window->PageControl1->currentIndex(),
                 operation == Operation::TableRead || operation == Operation::QueryRead ? 1 : 0);
        QCOMPARE(m_prompts.boxTexts(), QStringList());
        // Only the export's own save dialog was shown.
        QCOMPARE(m_prompts.shown().size(), operation == Operation::CsvExport ? 1 : 0);
        QCOMPARE(serverRows(u"他"_s), otherBefore);

        if (operation == Operation::CsvExport) {
            QFile file(exportPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            QCOMPARE(lines.size(), Rows + 2); // the header, every row, and nothing after the last CR LF
            QCOMPARE(lines.at(1), QByteArray("1,品1\r"));
            QCOMPARE(lines.at(Rows), u"%1,品%1\r"_s.arg(Rows).toUtf8());
            QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{u"明細.csv"_s});
        }
        if (operation == Operation::Commit) {
            const QStringList rows = serverRows(u"明細"_s);
            QCOMPARE(rows.size(), Rows);
            QCOMPARE(rows.at(0), u"1|変更0"_s);
            QCOMPARE(rows.at(2500), u"2501|変更2500"_s);
            QCOMPARE(rows.at(Rows - 1), u"%1|変更%2"_s.arg(Rows).arg(Rows - 1));
        }
    }

    // A close request during a read waits for it: the read ends whole, then
    // the window closes.
    void closeWaitsForTheOperation_data() { addKindRows(); }
    void closeWaitsForTheOperation() {
        bool closedAtOnce = true;
        QTimer::singleShot(0, m_window.get(), [this, &closedAtOnce] {
            m_intruded = true;
            closedAtOnce = m_window->close();
        });
        QVERIFY(openTable(u"明細"_s));
        QVERIFY(m_intruded);
        QVERIFY(!closedAtOnce);
        QCOMPARE(gridRows(m_window->DBGrid1), Rows);
        QVERIFY(m_window->SDS1.isOpen());
        QTRY_VERIFY(!m_window->isVisible());
        QVERIFY(!m_window->SDS1.isOpen()); // closed the usual way, data sets with it
    }
};

QTEST_MAIN(TestOneOperation)
#include "tst_one_operation.moc"
