/*
 * Drives the query page of the real main window through its memo, F9 and the execute button, then
 * checks both the grid and the server. init() runs before each data row, opens a session on that
 * row's kind of server and creates a one-row counter table and a three-row table t. Tests send
 * statements with run(), read the outcome with gridColumn() or gridRows(), and use serverValue()
 * to see what reached the server. cleanup() closes the session after each row, so no test may rely
 * on what another one changed.
 */
#include "CheckDone.h"
#include "DataGrid.h"
#include "DataSetModel.h"
#include "MainWindowFixture.h"
#include "ScratchDatabase.h"
#include "ServerClients.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

// The query page on the real window: any statement runs once, rows fill the
// read-only grid, and nothing about a failure is shown; on both kinds of server.
class TestQueryPage final : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    QString counter() const { return q(u"counter"_s); }

    void showQueryPage() { m_window->PageControl1->setCurrentWidget(m_window->QueryEdit); }

    // Types the statement into the memo and presses F9.
    void run(const QString &statement) {
        // Replaces the whole memo text, so nothing of an earlier statement is sent along with this
        // one.
        m_window->Memo1->setPlainText(statement);
        m_window->Memo1->setFocus();
        QTest::keyClick(m_window->Memo1, Qt::Key_F9);
    }

    // Reads the displayed text through the view's own model. With no model or no rows the list is
    // empty, which lets callers compare it directly without a check for null.
    QStringList gridColumn(int column) const {
        QStringList values;
        const QAbstractItemModel *model = m_window->DBGrid2->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            values.append(model->index(row, column).data().toString());
        return values;
    }

    // No model and a model without rows both count as 0, so a test that expects 0 should first
    // show a result with rows.
    int gridRows() const { return m_window->DBGrid2->model() ? m_window->DBGrid2->model()->rowCount() : 0; }

    // Asks through clientQuery() instead of the window's connection, so an update that the window
    // ran but did not commit would not show up here. No answer gives an empty string, which cannot
    // be mistaken for a counter value.
    QString serverValue() {
        const QStringList lines =
            clientQuery(*m_env, m_scratch->name(), u"select n from %1"_s.arg(counter()));
        return lines.isEmpty() ? QString() : lines.constFirst();
    }

private slots:
    void init() {
        // The kind column must exist in the data of every test here, because init() fetches it for
        // each data row before the test body runs.
        QFETCH(ServerKind, kind);
        CORVANE_REQUIRE_SERVER(env, kind);
        // Connecting must show no box: openSession fails on any.
        CHECK_DONE(openSession(env, [this] {
            return m_scratch->execAll({u"create table %1 (n int, s varchar(20))"_s.arg(counter()),
                                       u"insert into %1 values (1, 'one')"_s.arg(counter()),
                                       u"create table %1 (id int, name varchar(20))"_s.arg(q(u"t"_s)),
                                       u"insert into %1 values (2, 'b')"_s.arg(q(u"t"_s)),
                                       u"insert into %1 values (1, null)"_s.arg(q(u"t"_s)),
                                       u"insert into %1 values (3, '')"_s.arg(q(u"t"_s))});
        }));
    }

    void cleanup() { closeSession(); }

    // Shared source of the kind column. Qt Test does not run a slot whose name ends in _data as a
    // test, so this is only called by the other data functions.
    void kinds_data() { addKindRows(); }

    void selectFillsTheGridInOrder_data() { kinds_data(); }
    void selectFillsTheGridInOrder() {
        showQueryPage();
        // The statement is wrapped in blanks and line breaks to show that they are trimmed before
        // it becomes the command text. The rows were inserted as 2, 1, 3, so the order 1, 2, 3 can
        // only come from the statement's order by.
        run(u"  \n select id, name from %1 order by id \n\n"_s.arg(q(u"t"_s)));
        QCOMPARE(m_window->SDS2.commandText(), u"select id, name from %1 order by id"_s.arg(q(u"t"_s)));
        QCOMPARE(gridColumn(0), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        // NULL shows apart from the empty text.
        const QAbstractItemModel *model = m_window->DBGrid2->model();
        // Row 0 is id 1, whose name is null; row 2 is id 3, whose name is ''. Both have no text to
        // show, so only the role tells them apart.
        QVERIFY(model->index(0, 1).data(DataSetModel::IsNullRole).toBool());
        QVERIFY(!model->index(2, 1).data(DataSetModel::IsNullRole).toBool());
        QCOMPARE(model->index(2, 1).data(Qt::EditRole).toString(), QString());
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));

        // A blank memo keeps the previous result.
        run(u" \n\t\n"_s);
        QCOMPARE(gridRows(), 3);
        // The button does what F9 does.
        m_window->Memo1->setPlainText(u"select id from %1 where id > 1 order by id"_s.arg(q(u"t"_s)));
        // Expects two rows where the grid held three, so a click that did nothing would fail the
        // next check.
        QTest::mouseClick(m_window->bt_execute, Qt::LeftButton);
        QCOMPARE(gridColumn(0), (QStringList{u"2"_s, u"3"_s}));
        QCOMPARE(m_prompts.texts(), QStringList());
    }

    void statementsWithoutRowsRunOnceAndAreCommitted_data() { kinds_data(); }
    void statementsWithoutRowsRunOnceAndAreCommitted() {
        showQueryPage();
        run(u"select n from %1"_s.arg(counter()));
        QCOMPARE(gridRows(), 1);
        // An update returns no rows, so the grid must drop from the one row of the select to none.
        run(u"update %1 set n = n + 1"_s.arg(counter()));
        QCOMPARE(gridRows(), 0);
        // The counter starts at 1, so 2 means the update ran exactly once; a second run would give
        // 3.
        QCOMPARE(serverValue(), u"2"_s);
        run(u"update %1 set n = n + 1"_s.arg(counter()));
        QCOMPARE(serverValue(), u"3"_s);
        QCOMPARE(m_prompts.texts(), QStringList());
    }

    void failuresPassSilently_data() { kinds_data(); }
    void failuresPassSilently() {
        showQueryPage();
        // Fills the grid first; otherwise the 0 rows expected after the broken statement would
        // prove nothing.
        run(u"select n from %1"_s.arg(counter()));
        QCOMPARE(gridRows(), 1);
        run(u"selec nothing from nowhere"_s);
        QCOMPARE(gridRows(), 0);
        QVERIFY(!m_window->SDS2.isOpen());

        // The notice the memo starts with is sent as it is, and refused.
        TCorvaneF00 fresh(m_prompts, exeDir());
        // This window never had a connection, so F9 has to cope with a page that is current but
        // has no session.
        fresh.PageControl1->setCurrentWidget(fresh.QueryEdit);
        fresh.Act_F9->trigger(); // before any connection: nothing visible happens
        QVERIFY(!fresh.SDS2.isOpen());
        const QString notice = m_window->Memo1->toPlainText();
        run(notice);
        QCOMPARE(gridRows(), 0);
        QCOMPARE(m_prompts.texts(), QStringList());
    }

    // Brings its own kind column, which init() needs, and adds three rows for each kind of server.
    void parameterMarkers_data() {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("counterAfter");
        QTest::addColumn<QString>("firstCell");
        for (const ServerKind kind : AllServerKinds) {
            // Qt Test calls data functions before init(), so there is no session to take the
            // quoting from and the table name is quoted by hand.
            const QChar quote = kind == MySqlKind ? u'`' : u'"';
            const QString table = quote + u"counter"_s + quote;
            // The condition 1 = 1 matches the row whatever might be bound to :n, so a statement
            // that was sent after all would raise the counter from 1 to 2.
            QTest::addRow("%s marker outside quotes sends nothing", qPrintable(corvane::serverKindText(kind)))
                << kind << u"update %1 set n = n + 1 where n = :n or 1 = 1"_s.arg(table) << u"1"_s
                << QString();
            QTest::addRow("%s colon inside a literal is sent", qPrintable(corvane::serverKindText(kind)))
                << kind << u"update %1 set n = n + 1, s = 'a:b'"_s.arg(table) << u"2"_s << QString();
            // A doubled colon outside quotes reaches the server as one colon.
            QTest::addRow("%s doubled colon", qPrintable(corvane::serverKindText(kind)))
                << kind
                << (kind == MySqlKind ? u"select @v ::= 5"_s
                                      : u"execute block returns (x int) as declare y int = 5; "
                                        "begin x = ::y; suspend; end"_s)
                << u"1"_s << u"5"_s;
        }
    }

    // Each row checks two effects: the counter shows whether an update arrived, the first cell
    // shows what a result returned. In the doubled colon rows the counter stays 1 and the cell is
    // 5, since ::= arrives as := and ::y as :y.
    void parameterMarkers() {
        QFETCH(QString, statement);
        QFETCH(QString, counterAfter);
        QFETCH(QString, firstCell);
        showQueryPage();
        run(statement);
        QCOMPARE(serverValue(), counterAfter);
        // value(0) gives an empty string for an empty list, so rows that expect no result need no
        // branch of their own.
        QCOMPARE(gridColumn(0).value(0), firstCell);
        QCOMPARE(m_prompts.texts(), QStringList());
    }

    void f9OnTheTablePageDoesNothing_data() { kinds_data(); }
    void f9OnTheTablePageDoesNothing() {
        m_window->PageControl1->setCurrentWidget(m_window->DataInfomation);
        m_window->Memo1->setPlainText(u"update %1 set n = 100"_s.arg(counter()));
        // The key goes to the table page's grid while the memo holds a valid update; had it run,
        // the counter would read 100.
        QTest::keyClick(m_window->DBGrid1, Qt::Key_F9);
        QCOMPARE(serverValue(), u"1"_s);
    }

    void aFailedRunLeavesTheTablePageAlone_data() { kinds_data(); }
    void aFailedRunLeavesTheTablePageAlone() {
        QVERIFY(openTable(u"counter"_s));
        ClientDataSet &table = m_window->SDS1;
        QVERIFY(table.setValue(table.fieldIndex(u"s"_s), u"pending"_s));
        // Posting only moves the edit into the pending changes; the server still has the old row.
        table.post();

        showQueryPage();
        run(u"selec broken"_s);
        QVERIFY(table.isOpen());
        QCOMPARE(table.changeCount(), 1);

        // The row changes on the server through the query page: the pending
        // change no longer finds it, and stays pending.
        run(u"update %1 set n = 7"_s.arg(counter()));
        QTest::mouseClick(m_window->bt_commit, Qt::LeftButton);
        QCOMPARE(table.changeCount(), 1);
        QCOMPARE(m_prompts.shown().size(), 1);
        QVERIFY(m_prompts.shown().at(0).text.contains(u"1 件"_s));
        // The 7 comes from the query page, so the refused commit of the pending text wrote nothing
        // over it.
        QCOMPARE(serverValue(), u"7"_s);
    }
};

QTEST_MAIN(TestQueryPage)
#include "tst_querypage.moc"
