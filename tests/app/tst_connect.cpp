/*
 * Drives the main window against real servers and checks what a double-click in the host tree
 * leaves behind. A test registers entries, chooses the server kind, double-clicks a node and then
 * looks at the recorded prompts, the table tree or the settings and state of the connection FDB.
 * Entries are registered before choose; one added later needs the host tree loaded again. Failure
 * tests first connect to a good entry, so that they can tell what a failed attempt keeps from what
 * it replaces.
 */
#include "HostProfileFile.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "Pictures.h"
#include "RadioGroup.h"
#include "RecordingPrompts.h"
#include "ScratchDatabase.h"
#include "TreeNodes.h"

#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

namespace {

// Takes the top-level items from top to bottom, so a comparison checks the order as well as the
// names.
QStringList tableTree(const QTreeWidget *tree) {
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names.append(tree->topLevelItem(i)->text(0));
    return names;
}

// Keeps the stored order and any repeated name, so a parameter left over from another server kind
// would show in a comparison.
QStringList paramNames(const SqlConnection &connection) {
    QStringList names;
    for (const NamedParam &param : connection.settings().Params)
        names.append(param.name);
    return names;
}

} // namespace

// Double-clicking a database node: connect with the entry's credentials, list
// the tables, close again; every outcome on both kinds of server.
class TestConnect final : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    // Runs before every data row, so each row starts with a window of its own; if it fails, Qt
    // Test skips the row.
    void init() { QVERIFY(openWindow()); }

    void cleanup() { m_window.reset(); }

    // Qt Test does not run a slot ending in "_data" as a test; this one only supplies rows to the
    // slot below.
    void kinds_data() { addKindRows(); }

    void listsTablesAndViewsInOrder_data() { kinds_data(); }
    void listsTablesAndViewsInOrder() {
        QFETCH(ServerKind, kind);
        CORVANE_REQUIRE_SERVER(env, kind);
        ScratchDatabase scratch(env);
        // An empty text means success; comparing it, instead of testing a flag, puts the server's
        // message into the failure report.
        QCOMPARE(scratch.create(), QString());
        // Quoted, so Firebird keeps the letter case.
        const auto q = [&scratch](const char *name) {
            return scratch.quote() + QLatin1String(name) + scratch.quote();
        };
        // Created as b, A, c and then the view, so the expected A, b, c, v_b cannot come from the
        // order of creation.
        QCOMPARE(scratch.execAll({u"create table %1 (id int)"_s.arg(q("b")),
                                  u"create table %1 (id int)"_s.arg(q("A")),
                                  u"create table %1 (id int)"_s.arg(q("c")),
                                  u"create view %1 as select id from %2"_s.arg(q("v_b"), q("b"))}),
                 QString());
        // The administrator owns the scratch database; connect as the administrator.
        registerHost(env, u"host"_s, hostWithPort(env, env.port), env.adminUser, env.adminPassword,
                     {scratch.name()});
        choose(env);

        doubleClick(m_window->Tr_host, findNode(u"host"_s, scratch.name()));

        // Checked first, because a message recorded here explains why the tree below is not as
        // expected.
        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(tableTree(m_window->Tr_tables), (QStringList{u"A"_s, u"b"_s, u"c"_s, u"v_b"_s}));
        // The connection serves only to list the tables and is closed again, while the browse
        // state below keeps the entry, database and user.
        QVERIFY(!m_window->FDB.isConnected());
        QCOMPARE(m_window->browseState().CurrentEntry, u"host"_s);
        QCOMPARE(m_window->browseState().CurrentDatabase, scratch.name());
        QCOMPARE(m_window->browseState().CurrentUser, env.adminUser);
        QCOMPARE(NodeImage(m_window->Tr_tables->topLevelItem(0)), IconTable);
        QVERIFY(m_window->Tr_tables->topLevelItem(0)->flags() & Qt::ItemIsEditable);

        // A database without tables: an empty tree and no message.
        ScratchDatabase empty(env);
        QCOMPARE(empty.create(), QString());
        registerHost(env, u"empty"_s, hostWithPort(env, env.port), env.adminUser, env.adminPassword,
                     {empty.name()});
        // The entry was registered after choose, so the tree is loaded again and opened before its
        // node is looked up.
        m_window->LoadHostTree();
        m_window->Tr_host->expandAll();
        doubleClick(m_window->Tr_host, findNode(u"empty"_s, empty.name()));
        QCOMPARE(m_prompts.texts(), QStringList());
        // This also shows that the four names listed for the first database are gone.
        QCOMPARE(tableTree(m_window->Tr_tables), QStringList());
    }

    // Each row leaves out one of the two credentials, so either one missing is enough for the
    // message.
    void missingCredentialsAreReportedOnce_data() {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        for (const ServerKind kind : AllServerKinds) {
            QTest::addRow("%s no password", qPrintable(corvane::serverKindText(kind)))
                << kind << u"u"_s << QString();
            QTest::addRow("%s no user", qPrintable(corvane::serverKindText(kind)))
                << kind << QString() << u"p"_s;
        }
    }

    void missingCredentialsAreReportedOnce() {
        QFETCH(ServerKind, kind);
        QFETCH(QString, user);
        QFETCH(QString, password);
        CORVANE_REQUIRE_SERVER(env, kind);
        // The two entries differ only in their credentials, so nothing else can account for the
        // different outcome.
        registerHost(env, u"good"_s, hostWithPort(env, env.port), env.user, env.password, {env.database});
        registerHost(env, u"bad"_s, hostWithPort(env, env.port), user, password, {env.database});
        choose(env);
        doubleClick(m_window->Tr_host, findNode(u"good"_s, env.database));
        QCOMPARE(m_prompts.texts(), QStringList());
        // Taken after the successful connection, as the state that the refused one must leave
        // alone.
        const QStringList tables = tableTree(m_window->Tr_tables);
        const DriverSettings settings = m_window->FDB.settings();

        doubleClick(m_window->Tr_host, findNode(u"bad"_s, env.database));
        // The list must hold exactly this one text, so a second report of the same problem would
        // fail here.
        QCOMPARE(m_prompts.texts(), QStringList{u"必要情報が不足しています"_s});
        QCOMPARE(m_prompts.shown().at(0).kind, RecordingPrompts::Kind::Error);
        // The previous database's tables and settings stay.
        QCOMPARE(tableTree(m_window->Tr_tables), tables);
        // Unchanged settings show that the missing credential is noticed before the new entry's
        // values are put in.
        QCOMPARE(m_window->FDB.settings(), settings);
    }

    // The flag picks the fault: a wrong password at the right address, or the right password at an
    // address that does not answer.
    void driverErrorsReachTheDefaultErrorBox_data() {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<bool>("unreachable");
        for (const ServerKind kind : AllServerKinds) {
            QTest::addRow("%s refused login", qPrintable(corvane::serverKindText(kind))) << kind << false;
            QTest::addRow("%s unreachable host", qPrintable(corvane::serverKindText(kind))) << kind << true;
        }
    }

    void driverErrorsReachTheDefaultErrorBox() {
        QFETCH(ServerKind, kind);
        QFETCH(bool, unreachable);
        CORVANE_REQUIRE_SERVER(env, kind);
        // Port 1 stands for the unreachable server, as no database server is expected to listen
        // there. The password stays correct in that case, so each row has a single fault.
        const QString host = unreachable ? hostWithPort(env, 1) : hostWithPort(env, env.port);
        const QString password = unreachable ? env.password : env.password + u"-wrong"_s;
        registerHost(env, u"good"_s, hostWithPort(env, env.port), env.user, env.password, {env.database});
        registerHost(env, u"bad"_s, host, env.user, password, {env.database});
        choose(env);
        doubleClick(m_window->Tr_host, findNode(u"good"_s, env.database));
        // Drops whatever the good entry caused, so the count of one below belongs to the bad entry
        // alone.
        m_prompts.clear();

        doubleClick(m_window->Tr_host, findNode(u"bad"_s, env.database));
        QCOMPARE(m_prompts.shown().size(), 1);
        // This kind sets a driver's failure apart from the program's own Error message for missing
        // credentials.
        QCOMPARE(m_prompts.shown().at(0).kind, RecordingPrompts::Kind::ApplicationError);
        QVERIFY(m_prompts.shown().at(0).text.endsWith(u'.'));
        // Unlike an entry with missing credentials, a failed login or connection empties the tree
        // of the previous database's tables.
        QCOMPARE(tableTree(m_window->Tr_tables), QStringList());
        QVERIFY(!m_window->FDB.isConnected());
        // The failed entry's settings stay in place. The first parameter is the host name for
        // MySQL, but for Firebird it is the database, written as host, colon and database.
        QCOMPARE(m_window->FDB.settings().Params.constFirst().value,
                 isMySql(env) ? host : host + u':' + env.database);
    }

    // Both connections are made in one window, so the second finds the first one's settings in
    // place and has to replace them.
    void kindSettingsReplaceEachOther() {
        CORVANE_REQUIRE_SERVER(mysql, MySqlKind);
        CORVANE_REQUIRE_SERVER(firebird, FirebirdKind);
        registerHost(mysql, u"m"_s, hostWithPort(mysql, mysql.port), mysql.user, mysql.password,
                     {mysql.database});
        registerHost(firebird, u"f"_s, firebird.host, firebird.user, firebird.password, {firebird.database});

        choose(mysql);
        doubleClick(m_window->Tr_host, findNode(u"m"_s, mysql.database));
        QCOMPARE(paramNames(m_window->FDB),
                 (QStringList{u"HostName"_s, u"Database"_s, u"User_Name"_s, u"Password"_s}));
        QCOMPARE(m_window->FDB.settings().DriverName, u"MySQL"_s);

        choose(firebird);
        doubleClick(m_window->Tr_host, findNode(u"f"_s, firebird.database));
        QCOMPARE(m_prompts.texts(), QStringList());
        // HostName must be gone: Firebird has no such parameter here, because the host is part of
        // Database, as in "localhost:/db/x.fdb".
        QCOMPARE(paramNames(m_window->FDB), (QStringList{u"Database"_s, u"User_Name"_s, u"Password"_s}));
        QCOMPARE(m_window->FDB.param(u"Database"_s), firebird.host + u':' + firebird.database);
        QCOMPARE(m_window->FDB.settings().DriverName, u"Interbase"_s);
        QCOMPARE(m_window->FDB.settings().VendorLib, u"fbclient.dll"_s);
    }

    void hostNodesAndEmptySelectionDoNothing() {
        CORVANE_REQUIRE_SERVER(env, MySqlKind);
        registerHost(env, u"m"_s, hostWithPort(env, env.port), env.user, env.password, {env.database});
        choose(env);
        doubleClick(m_window->Tr_host, nullptr);
        // Only the left button's double-click connects.
        QTreeWidgetItem *database = findNode(u"m"_s, env.database);
        // The database node is made current first, so the button is the only thing that keeps this
        // double-click from connecting.
        m_window->Tr_host->setCurrentItem(database);
        QTest::mouseDClick(m_window->Tr_host->viewport(), Qt::MiddleButton, {},
                           m_window->Tr_host->visualItemRect(database).center());
        // Found by the entry name alone, this is the host node, which has no database to connect
        // to.
        doubleClick(m_window->Tr_host, findNode(u"m"_s));
        QCOMPARE(m_prompts.texts(), QStringList());
        // Nothing has connected in this window, so an entry or a driver name found here would come
        // from one of the three double-clicks.
        QVERIFY(m_window->browseState().CurrentEntry.isEmpty());
        QVERIFY(m_window->FDB.settings().DriverName.isEmpty());
    }
};

// The window needs widgets, so this main makes a full QApplication and requires a platform to run
// on.
QTEST_MAIN(TestConnect)
#include "tst_connect.moc"
