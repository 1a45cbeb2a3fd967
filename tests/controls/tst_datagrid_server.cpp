// The data grid against real servers: what its keys change reaches a server
// only at the commit, and then exactly as the grid showed it.
#include "CheckDone.h"
#include "CorvaneError.h"
#include "GridSession.h"
#include "RowText.h"
#include "ScratchDatabase.h"
#include "TestServers.h"

#include <QMenu>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace corvane {
namespace {

using namespace test;

// The start rows in a table "t" of a scratch database, shown in the grid.
class ServerGrid final {
public:
    explicit ServerGrid(const ServerEnvironment &env)
        : scratch(env) {}

    // Creates and fills the table, opens it and shows the grid.
    QString setUp() {
        const QChar quote = scratch.quote();
        const auto q = [quote](const QString &name) { return quote + name + quote; };
        const QString table = q(u"t"_s);
        QString error = scratch.create();
        if (error.isEmpty())
            error = scratch.execAll({
                u"create table %1 (%2 integer primary key, %3 varchar(40), %4 varchar(40), %5 integer)"_s.arg(
                    table, q(u"id"_s), q(u"name"_s), q(u"note"_s), q(u"amount"_s)),
                u"insert into %1 values (1, 'a', 'x', 10)"_s.arg(table),
                u"insert into %1 values (2, 'b', null, 20)"_s.arg(table),
                u"insert into %1 values (3, '', 'z', null)"_s.arg(table),
            });
        if (!error.isEmpty())
            return error;
        m_select = u"select * from %1 order by %2"_s.arg(table, q(u"id"_s));
        s.connection.applySettings(scratch.adminSettings());
        s.dataSet.setCommandType(CommandType::Table);
        s.dataSet.setCommandText(u"t"_s);
        try {
            s.dataSet.open();
        } catch (const CorvaneError &failure) {
            return failure.text();
        }
        return s.show();
    }

    // The rows on the server, read as the administrator.
    QStringList serverRows() { return rowsText(scratch.rows(m_select)); }

    ScratchDatabase scratch;
    GridSession s;

private:
    QString m_select;
};

} // namespace

class DataGridServerTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void changesWaitForTheCommit_data() { addKindRows(); }
    void changesWaitForTheCommit();
    void nullIsSentAsShown_data() { addKindRows(); }
    void nullIsSentAsShown();
    void emptyTextIsSentApartFromNull_data() { addKindRows(); }
    void emptyTextIsSentApartFromNull();
};

void DataGridServerTest::changesWaitForTheCommit() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ServerGrid g(env);
    CHECK_DONE(g.setUp());
    GridSession &s = g.s;

    // Typing in a row, a new row and a deleted row stay in the data set.
    s.goTo(0, Name);
    s.type(u"xyz"_s);
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Insert);
    s.goTo(1, Id);
    s.type(u"7"_s);
    s.key(Qt::Key_Tab);
    s.type(u"new"_s);
    s.key(Qt::Key_Up);
    s.goTo(3, Note);
    s.key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(s.shownRows(), QStringList({u"1|xyz|x|10"_s, u"7|new|∅|∅"_s, StartRows.at(1)}));
    QCOMPARE(s.dataSet.changeCount(), 3);
    QCOMPARE(g.serverRows(), StartRows);

    QCOMPARE(s.dataSet.applyUpdates().refused, 0);
    QCOMPARE(g.serverRows(), QStringList({u"1|xyz|x|10"_s, StartRows.at(1), u"7|new|∅|∅"_s}));
}

void DataGridServerTest::nullIsSentAsShown() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ServerGrid g(env);
    CHECK_DONE(g.setUp());
    GridSession &s = g.s;

    // Ctrl+0 on a text and a number column, and the context menu's command.
    s.goTo(0, Name);
    s.key(Qt::Key_0, Qt::ControlModifier);
    s.goTo(0, Amount);
    s.key(Qt::Key_0, Qt::ControlModifier);
    s.key(Qt::Key_Down);
    s.goTo(2, Name);
    s.grid->createContextMenu()->actions().at(0)->trigger();
    QCOMPARE(s.shownRows(), QStringList({u"1|∅|x|∅"_s, StartRows.at(1), u"3|∅|z|∅"_s}));

    // The server gets NULL where the grid showed it, and nothing before the commit.
    QCOMPARE(g.serverRows(), StartRows);
    QCOMPARE(s.dataSet.applyUpdates().refused, 0);
    QCOMPARE(g.serverRows(), QStringList({u"1|∅|x|∅"_s, StartRows.at(1), u"3|∅|z|∅"_s}));
}

void DataGridServerTest::emptyTextIsSentApartFromNull() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    ServerGrid g(env);
    CHECK_DONE(g.setUp());
    GridSession &s = g.s;

    // A text emptied by typing, a number emptied (NULL), and a NULL text
    // typed into and emptied again (an empty text).
    s.goTo(0, Name);
    s.key(Qt::Key_F2);
    s.key(Qt::Key_Backspace);
    s.key(Qt::Key_Return);
    s.goTo(0, Amount);
    s.key(Qt::Key_F2);
    s.key(Qt::Key_Backspace);
    s.key(Qt::Key_Return);
    s.goTo(1, Note);
    s.type(u"q"_s);
    s.key(Qt::Key_Backspace);
    s.key(Qt::Key_Return);
    s.key(Qt::Key_Up);
    QCOMPARE(s.dataSet.changeCount(), 2);
    QVERIFY(s.prompts.shown().isEmpty());

    QCOMPARE(g.serverRows(), StartRows);
    QCOMPARE(s.dataSet.applyUpdates().refused, 0);
    QCOMPARE(g.serverRows(), QStringList({u"1||x|∅"_s, u"2|b||20"_s, StartRows.at(2)}));
}

} // namespace corvane

QTEST_MAIN(corvane::DataGridServerTest)
#include "tst_datagrid_server.moc"
