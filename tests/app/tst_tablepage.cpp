/*
 * Works on the table page of the real main window and compares three things after each step: the
 * local data set, the prompts that were recorded, and the rows on the server. init() only starts a
 * session with a prepared people table; connecting is left to the tests, usually through
 * openPeople(), so that they can change the server's data first. Edits made in SDS1 stay pending
 * until clickCommit() sends them, and serverRows() then shows what was really written. Prompts are
 * answered in advance, so the expected answer must be queued before the action that asks.
 */
#include "CheckDone.h"
#include "DataGrid.h"
#include "MainWindowFixture.h"
#include "ScratchDatabase.h"
#include "ServerClients.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

namespace {

// Compared as a whole with the recorded prompts, so a change of the program's wording must be made
// here too.
const QString DiscardQuestion = u"更新していない変更があります。破棄してよろしいですか？"_s;

} // namespace

// The table page on the real window: open, edit, commit, cancel, and the
// questions that keep typed changes from being lost, on both kinds of server.
class TestTablePage final : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    // A keyless table of three rows, one NULL among them.
    QString makePeople() {
        // The two kinds of server have no common name for a long text column, so the type is put
        // into the create statement.
        const QString text = isMySql(*m_env) ? u"text"_s : u"blob sub_type text"_s;
        return m_scratch->execAll(
            {u"create table %1 (id int not null, name varchar(40), qty int, note %2)"_s.arg(q(u"people"_s),
                                                                                            text),
             u"insert into %1 values (1, 'a', 10, 'x')"_s.arg(q(u"people"_s)),
             u"insert into %1 values (2, 'b', 20, 'y')"_s.arg(q(u"people"_s)),
             u"insert into %1 values (3, 'c', null, null)"_s.arg(q(u"people"_s))});
    }

    // The server's rows as "id|name|qty", read with the command-line client.
    QStringList serverRows() {
        // A null in a concatenation makes the whole result null, hence the coalesce: the third row
        // reads 3|c|<null>. MySQL gets concat() because it takes || as a logical or by default.
        const QString concat =
            isMySql(*m_env) ? u"concat(id, '|', coalesce(name, '<null>'), '|', coalesce(qty, '<null>'))"_s
                            : u"id || '|' || coalesce(name, '<null>') || '|' || coalesce(qty, '<null>')"_s;
        // Ordered by id so that the lists can be compared directly, whatever order the server
        // stores the rows in.
        return clientQuery(*m_env, m_scratch->name(),
                           u"select %1 from %2 order by id"_s.arg(concat, q(u"people"_s)));
    }

    // Connects and opens the table; false, with the reason logged, when either fails.
    bool openPeople() {
        const QString error = connectSession();
        if (!error.isEmpty())
            qWarning("%s", qPrintable(error));
        // openTable() is only tried once the connection stands; an empty error text means success.
        return error.isEmpty() && openTable(u"people"_s);
    }

    int column(const QString &name) const { return m_window->SDS1.fieldIndex(name); }

    void clickCommit() { QTest::mouseClick(m_window->bt_commit, Qt::LeftButton); }

private slots:
    // Leaves the window unconnected, unlike a test that begins with an open session: tests that
    // prepare more tables or empty one do so before connecting.
    void init() {
        QFETCH(ServerKind, kind);
        CORVANE_REQUIRE_SERVER(env, kind);
        CHECK_DONE(startSession(env, [this] { return makePeople(); }));
    }

    void cleanup() { closeSession(); }

    void kinds_data() { addKindRows(); }

    void opensWithTheFirstRowInEditState_data() { kinds_data(); }
    void opensWithTheFirstRowInEditState() {
        QVERIFY(openPeople());
        QCOMPARE(m_prompts.texts(), QStringList());
        QVERIFY(m_window->SDS1.isOpen());
        QCOMPARE(m_window->SDS1.rowCount(), 3);
        QCOMPARE(m_window->SDS1.currentRow(), 0);
        QCOMPARE(m_window->SDS1.state(), DataSetState::Edit);
        // Being in edit state is not a change yet: the count stays 0 until a value is set.
        QCOMPARE(m_window->SDS1.changeCount(), 0);
        QCOMPARE(m_window->DBGrid1->model()->columnCount(), 4);
        QCOMPARE(m_window->DBGrid1->model()->headerData(1, Qt::Horizontal).toString().toLower(), u"name"_s);
        // Commit right after opening sends nothing and leaves browse state.
        clickCommit();
        QCOMPARE(m_window->SDS1.state(), DataSetState::Browse);
        QCOMPARE(serverRows(), (QStringList{u"1|a|10"_s, u"2|b|20"_s, u"3|c|<null>"_s}));
    }

    void commitWritesExactlyThePendingChanges_data() { kinds_data(); }
    void commitWritesExactlyThePendingChanges() {
        QVERIFY(openPeople());
        ClientDataSet &data = m_window->SDS1;
        // The first row is already in edit state after opening, so a value can be set without
        // further ado. Moving away afterwards keeps it as a pending change.
        QVERIFY(data.setValue(column(u"name"_s), u"A"_s));
        QVERIFY(data.moveTo(2));
        // Index 2 is the row with id 3; the later result must lack it.
        data.deleteCurrent();
        // The new row gets only an id and a name, so its quantity reaches the server as null.
        data.append();
        QVERIFY(data.setValue(column(u"id"_s), 4));
        QVERIFY(data.setValue(column(u"name"_s), u"d"_s));
        QVERIFY(data.moveTo(1));
        // Typing still in the cell editor when the button is pressed is committed too.
        m_window->DBGrid1->setFocus();
        // Index 1 is the row with id 2, whose quantity is 20. The cell must be current before F2,
        // which opens the editor there.
        m_window->DBGrid1->setCurrentIndex(m_window->DBGrid1->model()->index(1, column(u"qty"_s)));
        QTest::keyClick(m_window->DBGrid1, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        // Makes sure an editor really has the focus; otherwise the keys below would go to the grid
        // and the test would fail for an unclear reason.
        QVERIFY(editor && editor != m_window->DBGrid1);
        // Selects the old 20, so that typing replaces it with 25 instead of adding to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, u"25"_s);
        QCOMPARE(serverRows().size(), 3); // nothing sent before the commit

        clickCommit();

        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(data.changeCount(), 0);
        // One commit carries an update, an edit still being typed, a delete and an insert: 1 is
        // renamed, 2 has 25, 3 is gone and 4 is new.
        QCOMPARE(serverRows(), (QStringList{u"1|A|10"_s, u"2|b|25"_s, u"4|d|<null>"_s}));
    }

    void refusedChangesStayPendingAndAreReported_data() { kinds_data(); }
    void refusedChangesStayPendingAndAreReported() {
        QVERIFY(openPeople());
        // Someone else changes row 2 after it was read.
        QCOMPARE(m_scratch->exec(u"update %1 set qty = 21 where id = 2"_s.arg(q(u"people"_s))), QString());
        ClientDataSet &data = m_window->SDS1;
        QVERIFY(data.setValue(column(u"name"_s), u"A"_s));
        QVERIFY(data.moveTo(1));
        // Only the name is changed here while the server's change was to the quantity. The row was
        // read with 20 and now has 21, so the refusal shows that other columns than the edited one
        // count when the row is looked up.
        QVERIFY(data.setValue(column(u"name"_s), u"B"_s));
        QVERIFY(data.moveTo(0));

        clickCommit();

        QCOMPARE(m_prompts.shown().size(), 1);
        QCOMPARE(m_prompts.shown().at(0).kind, RecordingPrompts::Kind::Error);
        QVERIFY2(m_prompts.shown().at(0).text.contains(u"1 件"_s), qPrintable(m_prompts.shown().at(0).text));
        QCOMPARE(data.changeCount(), 1);
        QCOMPARE(data.value(1, column(u"name"_s)).toString(), u"B"_s);
        // Row 1 is written although row 2 was refused, so one refusal does not undo the accepted
        // changes. The 21 of the other session survives.
        QCOMPARE(serverRows(), (QStringList{u"1|A|10"_s, u"2|b|21"_s, u"3|c|<null>"_s}));

        // Cancel undoes the refused change; the accepted one stays written.
        QTest::mouseClick(m_window->bt_rollback, Qt::LeftButton);
        QCOMPARE(data.changeCount(), 0);
        // Back to the name as it was read, without asking the server again.
        QCOMPARE(data.value(1, column(u"name"_s)).toString(), u"b"_s);
        QCOMPARE(data.value(0, column(u"name"_s)).toString(), u"A"_s);
        QCOMPARE(data.state(), DataSetState::Browse);
    }

    void cancelledCommitKeepsEveryChangePending_data() { kinds_data(); }
    void cancelledCommitKeepsEveryChangePending() {
        QVERIFY(openPeople());
        ClientDataSet &data = m_window->SDS1;
        QVERIFY(data.setValue(column(u"name"_s), u"A"_s));
        QVERIFY(data.moveTo(1));
        QVERIFY(data.setValue(column(u"name"_s), u"B"_s));
        QVERIFY(data.moveTo(0));
        // Stopped after the first change was sent.
        m_prompts.cancelProgressAt(1);

        clickCommit();

        // The progress had reached the second change when it stopped, so the first had already
        // been sent.
        QCOMPARE(m_prompts.progressTexts().last(), u"変更をサーバーに書き込んでいます (2)"_s);
        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(data.changeCount(), 2);
        QCOMPARE(data.value(0, column(u"name"_s)).toString(), u"A"_s);
        // The first change was sent but must not remain: a cancelled commit is taken back as a
        // whole. That is why both changes still count as pending.
        QCOMPARE(serverRows(), (QStringList{u"1|a|10"_s, u"2|b|20"_s, u"3|c|<null>"_s}));

        // The cancellation was good for one commit only; this one runs through and writes both.
        clickCommit();

        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(data.changeCount(), 0);
        QCOMPARE(serverRows(), (QStringList{u"1|A|10"_s, u"2|B|20"_s, u"3|c|<null>"_s}));
    }

    void lockedRowIsReportedAndStaysPending_data() { kinds_data(); }
    void lockedRowIsReportedAndStaysPending() {
        // Set before connecting and kept short, so that the commit gives up soon on a row that
        // stays locked.
        qputenv("CORVANE_LOCK_WAIT_TIMEOUT", "1");
        // A failed check returns from the function at once; the guard still unsets the variable,
        // so later tests do not inherit it.
        const auto restore = qScopeGuard([] { qunsetenv("CORVANE_LOCK_WAIT_TIMEOUT"); });
        const QString keyed = q(u"keyed"_s);
        QCOMPARE(m_scratch->execAll(
                     {u"create table %1 (id int not null primary key, name varchar(40))"_s.arg(keyed),
                      u"insert into %1 values (1, 'a')"_s.arg(keyed)}),
                 QString());
        CHECK_DONE(connectSession());
        QVERIFY(openTable(u"keyed"_s));
        const QString holderName = u"row-holder"_s;
        QCOMPARE(openAdminConnection(*m_env, m_scratch->name(), holderName), QString());
        // Qt wants a connection removed only after the last handle to it is gone. The guard
        // therefore sits outside the block below, whose end destroys the handle first.
        const auto removeHolder = qScopeGuard([&holderName] { QSqlDatabase::removeDatabase(holderName); });
        {
            QSqlDatabase holder = QSqlDatabase::database(holderName, false);
            QVERIFY(holder.transaction());
            // Sets the name to itself: the row is locked until the transaction ends, but its
            // content stays the same. The refusal can then only come from the lock, not from a
            // changed row.
            QCOMPARE(execOn(holder, u"update %1 set name = name where id = 1"_s.arg(keyed)), QString());
            QVERIFY(m_window->SDS1.setValue(column(u"name"_s), u"A"_s));
            clickCommit();
            // Released only after the click has returned, so the lock holds for the whole commit.
            holder.rollback();
            holder.close();
        }
        QCOMPARE(
            m_prompts.texts(),
            QStringList{
                u"サーバーが 1 件の変更を受け付けませんでした。これらの変更は未更新のまま残っています。\n"
                u"他のセッションがこの行をロックしているため、この行には何も書き込みませんでした"_s});
        QCOMPARE(m_window->SDS1.changeCount(), 1);
        QCOMPARE(m_window->SDS1.value(0, column(u"name"_s)).toString(), u"A"_s);
    }

    void pendingChangesAreNeverDroppedWithoutAsking_data() { kinds_data(); }
    void pendingChangesAreNeverDroppedWithoutAsking() {
        QVERIFY(openPeople());
        ClientDataSet &data = m_window->SDS1;
        QVERIFY(data.setValue(column(u"name"_s), u"A"_s));
        // Leaves the changed row, so that the questions below concern a pending change and not
        // just an open edit.
        QVERIFY(data.moveTo(1));

        // Opening the same table again, here by a double-click on empty space
        // of the tree, which acts on the selected node: No keeps everything.
        m_prompts.answerNext(false);
        doubleClick(m_window->Tr_tables, nullptr);
        QCOMPARE(m_prompts.texts(), QStringList{DiscardQuestion});
        QCOMPARE(data.changeCount(), 1);
        QCOMPARE(data.value(0, column(u"name"_s)).toString(), u"A"_s);

        // Connecting again: No keeps the table open and does not connect.
        m_prompts.clear();
        m_prompts.answerNext(false);
        doubleClick(m_window->Tr_host, findNode(u"host"_s, m_scratch->name()));
        QCOMPARE(m_prompts.texts(), QStringList{DiscardQuestion});
        QVERIFY(data.isOpen());
        QCOMPARE(data.changeCount(), 1);

        // Closing the window: No keeps it open.
        m_prompts.clear();
        m_prompts.answerNext(false);
        // close() returns false when the window refuses to close, which is what No must bring
        // about.
        QVERIFY(!m_window->close());
        QVERIFY(m_window->isVisible());
        QCOMPARE(data.changeCount(), 1);

        // Yes drops the changes and opens the table afresh.
        m_prompts.clear();
        m_prompts.answerNext(true);
        QVERIFY(openTable(u"people"_s));
        QCOMPARE(m_prompts.texts(), QStringList{DiscardQuestion});
        QCOMPARE(data.changeCount(), 0);
        // The dropped A was never sent, so opening afresh shows the server's a again.
        QCOMPARE(data.value(0, column(u"name"_s)).toString(), u"a"_s);
        QCOMPARE(serverRows().constFirst(), u"1|a|10"_s);

        // Nothing pending: no question.
        m_prompts.clear();
        QVERIFY(m_window->close());
        QCOMPARE(m_prompts.texts(), QStringList());
    }

    void aTableThatCannotBeOpenedClosesEverything_data() { kinds_data(); }
    void aTableThatCannotBeOpenedClosesEverything() {
        QVERIFY(openPeople());
        QTreeWidgetItem *node = m_window->Tr_tables->findItems(u"people"_s, Qt::MatchExactly).constFirst();
        // The label was edited in place to a name that is no table.
        node->setText(0, u"no_such_table"_s);
        // True even though the table cannot be opened, so a test that needs an open table must
        // check the data set as well.
        QVERIFY(openTable(u"no_such_table"_s));
        QCOMPARE(m_prompts.texts(), QStringList{u"指定されたテーブル情報を取得できませんでした"_s});
        QCOMPARE(m_prompts.shown().at(0).kind, RecordingPrompts::Kind::Error);
        QVERIFY(!m_window->SDS1.isOpen());
        QVERIFY(!m_window->SDS2.isOpen());
        // The failure costs more than the new table: people, which was open, is closed too, and so
        // is the connection.
        QVERIFY(!m_window->FDB.isConnected());
        QCOMPARE(m_window->SDS1.commandText(), u"no_such_table"_s);
        QCOMPARE(m_window->Tr_tables->topLevelItemCount(), 1);
        // Commit and cancel do nothing now.
        clickCommit();
        QTest::mouseClick(m_window->bt_rollback, Qt::LeftButton);
        // Still only the one error from opening: both buttons must stay silent without an open
        // table.
        QCOMPARE(m_prompts.shown().size(), 1);
    }

    void anEmptyTableOpensWithANewRow_data() { kinds_data(); }
    void anEmptyTableOpensWithANewRow() {
        // Emptied before connecting, so the window never sees the three rows.
        QCOMPARE(m_scratch->exec(u"delete from %1"_s.arg(q(u"people"_s))), QString());
        QVERIFY(openPeople());
        QCOMPARE(m_window->SDS1.state(), DataSetState::Insert);
        // The one row is the new, still blank one; the server has none.
        QCOMPARE(m_window->SDS1.rowCount(), 1);
        clickCommit();
        QCOMPARE(m_prompts.texts(), QStringList());
        // A new row in which nothing was typed is dropped on commit instead of being sent. Sending
        // it would try to store a null id, which the column forbids.
        QCOMPARE(m_window->SDS1.rowCount(), 0);
        QCOMPARE(serverRows(), QStringList());
    }
};

QTEST_MAIN(TestTablePage)
#include "tst_tablepage.moc"
