/*
 * Drives the real window with simulated keys, clicks and header moves against a scratch database,
 * then compares the window, the server and the exported files. Each test run gets a new window,
 * database and output folder from init(), which needs the server kind from the test's data row.
 * Answers to questions and save dialogs are queued in m_prompts before the action that asks for
 * them, and the recorded boxes are checked afterwards. The tests share the helpers below, which
 * work only once init() has filled the members.
 */
#include "DataGrid.h"
#include "MainWindowFixture.h"
#include "ScratchDatabase.h"
#include "ServerClients.h"
#include "TestWidgets.h"
#include "XlsFiles.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

namespace {

// Longer than the narrow trees show.
const QString LongEntry = u"本社のとても長い名前のデータベースサーバー_第二系統_予備"_s;
const QString LongTable = u"order_lines_of_the_last_quarter"_s; // Firebird 3 allows 31 bytes
const QString OtherTable = u"他"_s;

// A file that can't be opened gives the marker text, so a failed comparison tells a missing file
// from an empty one.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// True only if the file opened and all bytes were accepted; the file is closed when it goes out of
// scope, before the caller goes on.
bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every row of the first sheet as xlrd reads it, empty cells left out.
QList<QStringList> xlsRows(const QString &path) {
    QList<XlsSheet> sheets;
    const QString why = readWithXlrd(path, sheets);
    if (!why.isEmpty() || sheets.isEmpty())
        return {{u"<unreadable: %1>"_s.arg(why)}};
    // Cells are grouped by row number, and QMap gives the rows back in ascending order. A row
    // without text gets no entry, so a position in the result is not a row number of the sheet.
    QMap<int, QStringList> rows;
    for (auto it = sheets.first().cells.cbegin(); it != sheets.first().cells.cend(); ++it) {
        const QString text = it.value().value.toString();
        if (!text.isEmpty())
            rows[it.key().first].append(text);
    }
    return rows.values();
}

} // namespace

// What everyday use asks of the window beyond the designed controls: long
// names readable in a tooltip, Enter on a tree node and Ctrl+S for the mouse,
// columns shown (and exported) in the order the user dragged them to, no
// file replaced without consent, and the tree kept on the table that stays
// open; on both kinds of server.
class TestEverydayKeys final : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    // Set in init() after the server is known to be there; q(), connectByDoubleClick() and
    // serverNames() dereference it without a check.
    std::unique_ptr<ScratchDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_out;

    // Puts the server's own quote character around a name. Without quotes Firebird would fold the
    // lower-case names to capitals, and they would no longer match the names the tests look for.
    QString q(const QString &name) const { return m_db->quote() + name + m_db->quote(); }

    QTreeWidgetItem *tableNode(const QString &name) const {
        const QList<QTreeWidgetItem *> nodes = m_window->Tr_tables->findItems(name, Qt::MatchExactly);
        return nodes.isEmpty() ? nullptr : nodes.constFirst();
    }

    void connectByDoubleClick() { doubleClick(m_window->Tr_host, findNode(LongEntry, m_db->name())); }

    // Asks the server through clientQuery instead of reading the window's data set, so changes
    // still pending in the window must not appear here.
    QStringList serverNames() {
        return clientQuery(*m_env, m_db->name(),
                           u"select %1 from %2 order by %3"_s.arg(q(u"name"_s), q(OtherTable), q(u"id"_s)));
    }

    void exportTable(bool workbook, const QString &chosen) {
        m_window->PageControl1->setCurrentIndex(0);
        (workbook ? m_window->rb_2003 : m_window->rb_csv)->setChecked(true);
        // Queued before the click, because the export asks for its file name while the click is
        // being handled.
        m_prompts.saveNext(chosen);
        QTest::mouseClick(m_window->bt_export, Qt::LeftButton);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() {
        QVERIFY(openWindow());
        // Replacing the pointer destroys the folder of the previous run, so each run starts with
        // an empty one.
        m_out = std::make_unique<QTemporaryDir>();
        // Every test needs a data function with a "kind" column, as this fetch runs before the
        // test body.
        QFETCH(ServerKind, kind);
        CORVANE_REQUIRE_SERVER(env, kind);
        m_env = env;
        m_db = std::make_unique<ScratchDatabase>(env);
        QCOMPARE(m_db->create(), QString());
        const QString id = q(u"id"_s), a = q(u"a"_s), b = q(u"b"_s), name = q(u"name"_s);
        // execAll gives an empty string on success. The long table has two rows, so Tab can pass
        // from one row to the next; the other has one row, whose name "x" the commit test changes.
        QCOMPARE(m_db->execAll({
                     u"create table %1 (%2 int not null primary key, %3 varchar(10), %4 varchar(10))"_s.arg(
                         q(LongTable), id, a, b),
                     u"insert into %1 values (1, 'a1', 'b1')"_s.arg(q(LongTable)),
                     u"insert into %1 values (2, 'a2', 'b2')"_s.arg(q(LongTable)),
                     u"create table %1 (%2 int not null primary key, %3 varchar(10))"_s.arg(q(OtherTable), id,
                                                                                            name),
                     u"insert into %1 values (1, 'x')"_s.arg(q(OtherTable)),
                 }),
                 QString());
        registerHost(env, LongEntry, hostWithPort(env, env.port), env.adminUser, env.adminPassword,
                     {m_db->name()});
        choose(env);
        // QFile::copy does not overwrite, so a workbook left by an earlier run is removed first.
        QFile::remove(exeDir() + u"corvane.xls"_s);
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_TEMPLATE_FILE), exeDir() + u"corvane.xls"_s));
    }

    void cleanup() {
        // The window may still be connected to the scratch database, so it goes first.
        m_window.reset();
        m_db.reset();
    }

    // QtTest takes slots ending in _data as data functions, so this one is not run as a test; the
    // others call it to share their rows.
    void kinds_data() { addKindRows(); }

    // Host, database and table nodes show their whole text as a tooltip,
    // also after a table label was edited in place.
    void nodesShowTheirWholeText_data() { kinds_data(); }
    void nodesShowTheirWholeText() {
        QTreeWidgetItem *host = findNode(LongEntry);
        QTreeWidgetItem *database = findNode(LongEntry, m_db->name());
        QVERIFY(host && database);
        for (const QTreeWidgetItem *node : {host, database})
            QCOMPARE(node->data(0, Qt::ToolTipRole).toString(), node->text(0));
        // Compares with the known name too, since the loop above would also pass if text and
        // tooltip were both wrong in the same way.
        QCOMPARE(host->data(0, Qt::ToolTipRole).toString(), LongEntry);

        connectByDoubleClick();
        QCOMPARE(m_window->Tr_tables->topLevelItemCount(), 2);
        for (int i = 0; i < m_window->Tr_tables->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *node = m_window->Tr_tables->topLevelItem(i);
            QCOMPARE(node->data(0, Qt::ToolTipRole).toString(), node->text(0));
        }
        QTreeWidgetItem *table = tableNode(LongTable);
        QVERIFY(table);
        // Changes the text through the item, without opening an editor; the tooltip has to follow
        // at once.
        table->setText(0, LongTable + u"_edited"_s);
        QCOMPARE(table->data(0, Qt::ToolTipRole).toString(), LongTable + u"_edited"_s);
    }

    // Enter on a database node connects, on a table node opens it, on a
    // host node does nothing: what a double-click does.
    void enterActsAsTheDoubleClick_data() { kinds_data(); }
    void enterActsAsTheDoubleClick() {
        QTreeWidget *hosts = m_window->Tr_host;
        hosts->setFocus();
        hosts->setCurrentItem(findNode(LongEntry));
        QTest::keyClick(hosts, Qt::Key_Return);
        QVERIFY(m_window->browseState().CurrentEntry.isEmpty());
        QCOMPARE(m_window->Tr_tables->topLevelItemCount(), 0);

        hosts->setCurrentItem(findNode(LongEntry, m_db->name()));
        QTest::keyClick(hosts, Qt::Key_Return);
        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(m_window->browseState().CurrentDatabase, m_db->name());
        QCOMPARE(m_window->Tr_tables->topLevelItemCount(), 2);

        QTreeWidget *tables = m_window->Tr_tables;
        tables->setFocus();
        tables->setCurrentItem(tableNode(OtherTable));
        // The keypad's Enter has a key code of its own, Key_Enter, while the presses above send
        // Key_Return; both have to work.
        QTest::keyClick(tables, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(m_window->SDS1.isOpen());
        QCOMPARE(m_window->SDS1.commandText(), OtherTable);
        QCOMPARE(m_window->DBGrid1->model()->rowCount(), 1);
        // Not a label edit: the node reads as before.
        QCOMPARE(tables->currentItem()->text(0), OtherTable);
        QCOMPARE(m_prompts.texts(), QStringList());
    }

    // Ctrl+S commits as 更新 does, on the table page only.
    void ctrlSCommitsOnTheTablePage_data() { kinds_data(); }
    void ctrlSCommitsOnTheTablePage() {
        connectByDoubleClick();
        QVERIFY(openTable(OtherTable));
        ClientDataSet &table = m_window->SDS1;
        // Column 1 is the name. The value is set but not posted, so Ctrl+S has to post the row as
        // well as send it: afterwards no change is pending and the row is no longer being
        // modified.
        QVERIFY(table.setValue(1, u"y"_s));
        m_window->DBGrid1->setFocus();
        QTest::keyClick(m_window->DBGrid1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(serverNames(), QStringList{u"y"_s});
        QCOMPARE(table.changeCount(), 0);
        QVERIFY(!table.isModified());

        table.edit();
        QVERIFY(table.setValue(1, u"z"_s));
        // Posting only moves the edit into the pending changes. On the query page Ctrl+S must
        // leave it there, so the server keeps "y" and the count stays at 1.
        table.post();
        m_window->PageControl1->setCurrentIndex(1);
        m_window->Memo1->setFocus();
        QTest::keyClick(m_window->Memo1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(serverNames(), QStringList{u"y"_s});
        QCOMPARE(table.changeCount(), 1);
        QCOMPARE(m_prompts.texts(), QStringList());
    }

    // A column title dragged elsewhere: Tab and both exports follow the
    // order shown, on both grids.
    void columnsFollowTheOrderShown_data() { kinds_data(); }
    void columnsFollowTheOrderShown() {
        QVERIFY(m_window->DBGrid1->horizontalHeader()->sectionsMovable());
        QVERIFY(m_window->DBGrid2->horizontalHeader()->sectionsMovable());
        connectByDoubleClick();
        QVERIFY(openTable(LongTable));
        DataGrid *grid = m_window->DBGrid1;
        // moveSection takes positions as shown, while model indexes keep the original numbers: id
        // 0, a 1, b 2. The order shown becomes 2, 0, 1.
        grid->horizontalHeader()->moveSection(2, 0); // shown: b, id, a

        // Tab goes by what is shown.
        grid->setFocus();
        // Starts on b, the first cell shown. Tab goes to column 0, then 1, then to column 2 of the
        // next row; Backtab from there returns to column 1 of the first row.
        grid->setCurrentIndex(grid->model()->index(0, 2));
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->currentIndex().column(), 0);
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->currentIndex().column(), 1);
        QTest::keyClick(grid, Qt::Key_Tab); // on to the next row's first shown cell
        QCOMPARE(grid->currentIndex().row(), 1);
        QCOMPARE(grid->currentIndex().column(), 2);
        QTest::keyClick(grid, Qt::Key_Backtab);
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(grid->currentIndex().column(), 1);

        exportTable(false, m_out->filePath(u"shown"_s));
        QCOMPARE(fileBytes(m_out->filePath(u"shown.csv"_s)), QByteArray("b,id,a\r\nb1,1,a1\r\nb2,2,a2\r\n"));
        exportTable(true, m_out->filePath(u"shown"_s));
        const QList<QStringList> sheet = xlsRows(m_out->filePath(u"shown.xls"_s));
        // The heading is searched for by its content, so the check does not depend on what stands
        // above it; the two data rows must follow directly.
        const qsizetype head = sheet.indexOf(QStringList{u"b"_s, u"id"_s, u"a"_s});
        QVERIFY2(head >= 0, qPrintable(u"%1"_s.arg(sheet.size())));
        QCOMPARE(sheet.mid(head + 1, 2),
                 (QList<QStringList>{{u"b1"_s, u"1"_s, u"a1"_s}, {u"b2"_s, u"2"_s, u"a2"_s}}));

        // The query page's grid as well.
        m_window->PageControl1->setCurrentIndex(1);
        m_window->Memo1->setPlainText(
            u"select %2, %3, %4 from %1 order by %2"_s.arg(q(LongTable), q(u"id"_s), q(u"a"_s), q(u"b"_s)));
        QTest::mouseClick(m_window->bt_execute, Qt::LeftButton);
        QCOMPARE(m_window->DBGrid2->model()->rowCount(), 2);
        // Here id moves from first to last, so the order shown is columns 1, 2, 0, and the file
        // must follow it although the statement selects id first.
        m_window->DBGrid2->horizontalHeader()->moveSection(0, 2); // shown: a, b, id
        m_window->rb2_csv->setChecked(true);
        m_prompts.saveNext(m_out->filePath(u"query"_s));
        QTest::mouseClick(m_window->bt_export2, Qt::LeftButton);
        QCOMPARE(fileBytes(m_out->filePath(u"query.csv"_s)), QByteArray("a,b,id\r\na1,b1,1\r\na2,b2,2\r\n"));
        QCOMPARE(m_prompts.boxTexts(), QStringList());
    }

    // The dialog asked about the name typed; a file that the added
    // extension names is replaced only after a yes.
    void replacedOnlyWithConsent_data() {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<bool>("workbook");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        for (const ServerKind kind : AllServerKinds) {
            const QByteArray k = serverKindText(kind).toUtf8();
            for (const bool workbook : {false, true}) {
                const QString ext = workbook ? u".xls"_s : u".csv"_s;
                const char *format = workbook ? "xls" : "csv";
                QTest::addRow("%s %s, yes", k.constData(), format)
                    << kind << workbook << u"out"_s << true << true;
                QTest::addRow("%s %s, no", k.constData(), format)
                    << kind << workbook << u"out"_s << false << true;
                // With the extension typed, the dialog has already asked about this very file, so
                // no second question is expected. The answer column is unused in this row.
                QTest::addRow("%s %s, typed with extension", k.constData(), format)
                    << kind << workbook << u"out"_s + ext << false << false;
            }
        }
    }
    void replacedOnlyWithConsent() {
        QFETCH(bool, workbook);
        QFETCH(QString, typed);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        connectByDoubleClick();
        QVERIFY(openTable(OtherTable));
        const QString name = workbook ? u"out.xls"_s : u"out.csv"_s;
        const QString path = m_out->filePath(name);
        QVERIFY(writeBytes(path, "old"));
        m_prompts.clear();
        // An answer is queued only where a question is expected; the comparison of box texts below
        // catches a question too many or too few.
        if (asked)
            m_prompts.answerNext(answer);
        exportTable(workbook, m_out->filePath(typed));

        const QStringList questions =
            asked ? QStringList{name + u" は既に存在します。置き換えますか？"_s} : QStringList();
        QCOMPARE(m_prompts.boxTexts(), questions);
        if (asked)
            QCOMPARE(m_prompts.shown().constLast().kind, RecordingPrompts::Kind::Confirm);
        // Typed with extension: not asked, so replaced. Typed without: replaced only if the answer
        // was yes, otherwise "old" must still be there.
        const bool replaced = !asked || answer;
        const QByteArray bytes = fileBytes(path);
        if (replaced)
            QVERIFY(workbook ? bytes.startsWith("\xD0\xCF\x11\xE0") : bytes.startsWith("id,name\r\n"));
        else
            QCOMPARE(bytes, QByteArray("old"));
        // One file in the folder, also after a no: neither a file without the extension nor a
        // leftover beside it.
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList{name});
    }

    // いいえ to the pending-changes question keeps the tree on the table
    // that stays open.
    void noKeepsTheOpenTableSelected_data() { kinds_data(); }
    void noKeepsTheOpenTableSelected() {
        connectByDoubleClick();
        QVERIFY(openTable(OtherTable));
        ClientDataSet &table = m_window->SDS1;
        QVERIFY(table.setValue(1, u"y"_s));
        table.post();
        m_prompts.answerNext(false);
        // openTable has to succeed here although the no keeps the other table open; which table is
        // open is told by commandText below.
        QVERIFY(openTable(LongTable));
        QCOMPARE(m_prompts.boxTexts(),
                 QStringList{u"更新していない変更があります。破棄してよろしいですか？"_s});
        QCOMPARE(table.commandText(), OtherTable);
        QCOMPARE(table.changeCount(), 1);
        QCOMPARE(m_window->Tr_tables->currentItem()->text(0), OtherTable);
        QVERIFY(m_window->Tr_tables->currentItem()->isSelected());

        // Yes then opens the other one, and the tree selects it.
        m_prompts.answerNext(true);
        QVERIFY(openTable(LongTable));
        QCOMPARE(table.commandText(), LongTable);
        QCOMPARE(m_window->Tr_tables->currentItem()->text(0), LongTable);
    }
};

QTEST_MAIN(TestEverydayKeys)
#include "tst_everyday_keys.moc"
