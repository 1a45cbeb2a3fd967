/*
 * Drives a real main window through its controls and checks what they show, from the start state
 * to the host tree and the images of its nodes. Most tests follow one path: writeProfile puts an
 * INI file where the window looks for it, choose picks a server kind, the window rebuilds Tr_host,
 * and hostTreeText turns the tree into strings such as "name[db1,db2]" to compare. The file must
 * be written before choose, because choosing is what reads it and choosing the same kind again
 * does not. The window is made anew by init and dropped by cleanup, while the global
 * ProgramVersion is filled once for the whole run.
 */
#include "DataGrid.h"
#include "FileVersionBlock.h"
#include "HostProfileFile.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "Pictures.h"
#include "RadioGroup.h"
#include "TestFiles.h"
#include "TestWidgets.h"
#include "TreeNodes.h"
#include "Version.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

using namespace corvane;
using corvane::test::hostTreeText;
using corvane::test::writeText;

// QObject has to stay the first base, as moc requires; the fixture follows it and supplies
// m_window, m_prompts and exeDir().
class TestMainWindow final : public QObject, private corvane::test::MainWindowFixture {
    Q_OBJECT

private:
    // The kind becomes part of the file name: "MySQL" gives corvane_MySQL.ini under exeDir(). The
    // text goes in as raw bytes, so Japanese literals passed here must be UTF-8.
    void writeProfile(const QString &kind, const QByteArray &utf8Text) {
        writeText(HostProfileFile::PathFor(exeDir(), kind), utf8Text);
    }

    // Index 0 is MySQL and 1 is FireBird, the order startsAsDesigned checks. Passing the index
    // already chosen changes nothing, so a test that needs a rebuild calls LoadHostTree instead.
    void choose(int kindIndex) { m_window->Rg_Select->setItemIndex(kindIndex); }

private slots:
    // Qt Test calls this once, before the first init, so ProgramVersion is filled before a window
    // takes its title from it.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        ReadFileVersion(ProgramVersion);
    }

    // Runs before every test function and every data row. If it fails, Qt Test skips the test
    // body, so the tests can use m_window without checking it.
    void init() { QVERIFY(openWindow()); }

    void cleanup() { m_window.reset(); }

    void everyControlExists_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        // Class names are spelled as the meta-object reports them, so the program's own classes
        // carry their namespace. The object name doubles as the row name, so a failure names the
        // control at once.
        const QList<std::pair<const char *, const char *>> controls{
            {"pn_head", "QFrame"},
            {"Rg_Select", "corvane::RadioGroup"},
            {"StatusBar1", "QStatusBar"},
            {"pn_info", "QFrame"},
            {"pn_host", "QFrame"},
            {"Image1", "QLabel"},
            {"Tr_host", "QTreeWidget"},
            {"Splitter2", "QSplitter"},
            {"pn_table", "QFrame"},
            {"Image2", "QLabel"},
            {"Tr_tables", "QTreeWidget"},
            {"pn_split", "QFrame"},
            {"PageControl1", "QTabWidget"},
            {"DataInfomation", "QWidget"},
            {"pn_dtbutton", "QFrame"},
            {"bt_commit", "QToolButton"},
            {"bt_rollback", "QToolButton"},
            {"bt_export", "QToolButton"},
            {"rb_2003", "QRadioButton"},
            {"rb_csv", "QRadioButton"},
            {"DBGrid1", "corvane::DataGrid"},
            {"QueryEdit", "QWidget"},
            {"pn_query", "QFrame"},
            {"pn_qrbutton", "QFrame"},
            {"bt_execute", "QToolButton"},
            {"bt_export2", "QToolButton"},
            {"rb2_2003", "QRadioButton"},
            {"rb2_csv", "QRadioButton"},
            {"pn_qrsql", "QFrame"},
            {"Memo1", "QPlainTextEdit"},
            {"Splitter1", "QSplitter"},
            {"DBGrid2", "corvane::DataGrid"},
            {"Act_F9", "QAction"},
            {"PopupMenu1", "QMenu"},
        };
        for (const auto &[name, className] : controls)
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className);
    }

    void everyControlExists() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        // The search goes by object name through all levels of children, so moving a control into
        // another panel does not fail the test, but renaming it does.
        const QObject *control = m_window->findChild<QObject *>(name);
        QVERIFY2(control, qPrintable(name));
        // A class derived from the listed one passes too. On failure the message is the class the
        // control really has.
        QVERIFY2(control->inherits(qPrintable(className)), control->metaObject()->className());
    }

    void startsAsDesigned() {
        QCOMPARE(m_window->windowTitle(), u"Corvane "_s + QString::fromUtf8(CORVANE_FILE_VERSION_TEXT));
        QCOMPARE(m_window->Rg_Select->title(), u"サーバーを選択"_s);
        // Index -1 means no kind is chosen yet, which is why both trees are expected to be empty
        // below.
        QCOMPARE(m_window->Rg_Select->itemIndex(), -1);
        QCOMPARE(m_window->Rg_Select->itemText(0), u"MySQL"_s);
        QCOMPARE(m_window->Rg_Select->itemText(1), u"FireBird"_s);
        QCOMPARE(m_window->Tr_host->topLevelItemCount(), 0);
        QCOMPARE(m_window->Tr_tables->topLevelItemCount(), 0);
        QCOMPARE(m_window->PageControl1->currentWidget(), m_window->DataInfomation);
        QCOMPARE(m_window->PageControl1->tabText(0), u"テーブルデータ"_s);
        QCOMPARE(m_window->PageControl1->tabText(1), u"クエリ"_s);
        QVERIFY(m_window->rb_csv->isChecked());
        QVERIFY(!m_window->rb_2003->isChecked());
        QVERIFY(m_window->rb2_csv->isChecked());
        QVERIFY(!m_window->rb2_2003->isChecked());
        QCOMPARE(m_window->bt_commit->text(), u"更新"_s);
        QCOMPARE(m_window->bt_rollback->text(), u"キャンセル"_s);
        QCOMPARE(m_window->bt_export->text(), u"出力"_s);
        QCOMPARE(m_window->bt_execute->text(), u"更新"_s);
        QCOMPARE(m_window->bt_commit->focusPolicy(), Qt::NoFocus);
        QCOMPARE(m_window->Act_F9->shortcut(), QKeySequence(Qt::Key_F9));
        // With this context F9 works wherever the focus is in the window, not just in the query
        // editor.
        QCOMPARE(m_window->Act_F9->shortcutContext(), Qt::WindowShortcut);
        QCOMPARE(m_window->Act_F9->property("category").toString(), u"ファンクションキー"_s);
        // Splitting at newlines gives seven entries, three of them blank lines. A newline after
        // the last sentence would add an eighth and fail.
        QCOMPARE(m_window->Memo1->toPlainText().split(u'\n'),
                 (QStringList{u"＊＊諸注意＊＊"_s, QString(),
                              u"トランザクションが効いていないので自動でcommitされます。"_s, QString(),
                              u"なお実行後の戻り値は設定していません。"_s, QString(),
                              u"ver1 で実装いたします。"_s}));
        QCOMPARE(m_window->DBGrid2->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(m_window->DBGrid2->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(m_window->Tr_host->indentation(), 19);
        QCOMPARE(m_window->Image1->pixmap().size(), QSize(177, 32));
        QVERIFY(m_prompts.shown().isEmpty());
    }

    void captionWithoutVersionBlock() {
        const TVersion saved = ProgramVersion;
        ProgramVersion = TVersion{};
        // Needs a window of its own, since the one init opened already has its title. With an
        // empty version the blank after the name remains.
        TCorvaneF00 window(m_prompts, exeDir());
        window.show();
        QCOMPARE(window.windowTitle(), u"Corvane "_s);
        // initTestCase fills this global only once, so later tests depend on getting the value
        // back.
        ProgramVersion = saved;
    }

    void choosingAKindListsItsHosts() {
        // The entry [fb] sits in the MySQL file but says section=FireBird, and the expected tree
        // leaves it out: a host must match the chosen kind by its section value, not just by the
        // file it is in.
        writeProfile(u"MySQL"_s, "[開発サーバー]\nsection=MySQL\nhostName=db01\ndatabase1=sales\n"
                                 "database2=stock\n[fb]\nsection=FireBird\ndatabase1=x\n");
        writeProfile(u"FireBird"_s, "[本番]\nsection=FireBird\ndatabase1=/data/a.fdb\n");

        choose(0);
        QCOMPARE(m_window->browseState().CurrentKind, ServerKind::MySQL);
        QCOMPARE(m_window->browseState().ProfilePath, exeDir() + u"corvane_MySQL.ini"_s);
        QCOMPARE(hostTreeText(m_window->Tr_host), QStringList{u"開発サーバー[sales,stock]"_s});

        // The second choice must replace the hosts of the first, not add to them.
        choose(1);
        QCOMPARE(m_window->browseState().CurrentKind, ServerKind::FireBird);
        QCOMPARE(m_window->browseState().ProfilePath, exeDir() + u"corvane_FireBird.ini"_s);
        QCOMPARE(hostTreeText(m_window->Tr_host), QStringList{u"本番[/data/a.fdb]"_s});
    }

    void hostTreeRules_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QStringList>("tree");

        // Empty bytes tell hostTreeRules to write no file at all, so this row covers a missing
        // profile and not an empty one.
        QTest::newRow("no file") << QByteArray() << QStringList{};
        QTest::newRow("sections in file order")
            << QByteArray("[b]\nsection=MySQL\n[a]\nsection=MySQL\n[c]\nsection=MySQL\n")
            << QStringList{u"b[]"_s, u"a[]"_s, u"c[]"_s};
        // "mysql" fails on case alone, and [none] is left out because it has no section key.
        QTest::newRow("kind compared exactly")
            << QByteArray("[lower]\nsection=mysql\n[blank]\nsection= MySQL "
                          "\n[none]\nhostName=h\n[ok]\nsection=MySQL\n")
            // Values are trimmed when read, so " MySQL " reads as MySQL.
            << QStringList{u"blank[]"_s, u"ok[]"_s};
        // An empty database2 is skipped without ending the list, so database3 is still found.
        QTest::newRow("gaps among databases")
            << QByteArray("[h]\nsection=MySQL\ndatabase1=one\ndatabase2=\ndatabase3=three\n")
            << QStringList{u"h[one,three]"_s};
        QTest::newRow("key order, not file order")
            << QByteArray("[h]\nsection=MySQL\ndatabase5=five\ndatabase1=one\n")
            << QStringList{u"h[one,five]"_s};
        // Three blanks and a tab, both in quotes, count as empty. The bytes e3 80 80 are U+3000,
        // which QString::trimmed would strip, so the trimming of values must not rely on it.
        QTest::newRow("blank values make no node, a full-width space does")
            << QByteArray("[h]\nsection=MySQL\ndatabase1=\"   \"\ndatabase2=\"\t\"\ndatabase3=\xe3\x80\x80\n")
            << QStringList{u"h[\u3000]"_s};
        QTest::newRow("inner blanks kept")
            << QByteArray("[h]\nsection=MySQL\ndatabase4=my  db\n") << QStringList{u"h[my  db]"_s};
        // Only the keys database1 to database10 count; database0 falls outside the range just as
        // database11 does.
        QTest::newRow("nothing after database10")
            << QByteArray("[h]\nsection=MySQL\ndatabase10=ten\ndatabase11=eleven\ndatabase0=zero\n")
            << QStringList{u"h[ten]"_s};
    }

    void hostTreeRules() {
        QFETCH(QByteArray, profile);
        QFETCH(QStringList, tree);
        if (!profile.isEmpty())
            writeProfile(u"MySQL"_s, profile);
        choose(0);
        QCOMPARE(hostTreeText(m_window->Tr_host), tree);
    }

    // Every registered host is listed with its whole name, however many
    // there are: 3,000 long Japanese names take some 250,000 bytes, of which
    // a list of 16,384 bytes showed fewer than 200. Each listed name opens
    // its own entry.
    void everyHostListedWhole() {
        constexpr int hostCount = 3000;
        // The number is padded to four digits, so 7 becomes 0007 and all names have the same
        // length.
        const auto entryName = [](int i) {
            return u"東京本社第%1データセンター本番系データベースサーバー群"_s.arg(i, 4, 10, QChar(u'0'));
        };
        QByteArray profile;
        QStringList expected;
        for (int i = 0; i < hostCount; ++i) {
            // The first arg call fills %1 with the name, the second fills both %2 with the number:
            // entry 7 gets hostName=db7.example.jp and database1=売上7.
            profile +=
                u"[%1]\nsection=MySQL\nhostName=db%2.example.jp\ndatabase1=売上%2\n"_s.arg(entryName(i))
                    .arg(i)
                    .toUtf8();
            expected.append(u"%1[売上%2]"_s.arg(entryName(i)).arg(i));
        }
        writeProfile(u"MySQL"_s, profile);
        choose(0);
        QCOMPARE(hostTreeText(m_window->Tr_host), expected);

        const HostProfileFile file(m_window->browseState().ProfilePath);
        for (int i = 0; i < hostCount; ++i) {
            // Looks the entry up by the text shown in the tree, so a label that was cut or altered
            // would miss its section. databases[0] holds the value of database1.
            const HostProfile opened = ReadHostProfile(file, m_window->Tr_host->topLevelItem(i)->text(0));
            QCOMPARE(opened.hostName, u"db%1.example.jp"_s.arg(i));
            QCOMPARE(opened.databases[0], u"売上%1"_s.arg(i));
        }
    }

    // Expands everything and selects a child first, so that the rebuild has a state to lose.
    // LoadHostTree is called directly because choosing the same kind again would rebuild nothing.
    void rebuiltTreeIsCollapsedWithNothingSelected() {
        writeProfile(u"MySQL"_s, "[a]\nsection=MySQL\ndatabase1=x\n[b]\nsection=MySQL\ndatabase1=y\n");
        choose(0);
        QTreeWidget *tree = m_window->Tr_host;
        tree->expandAll();
        tree->setCurrentItem(tree->topLevelItem(1)->child(0));
        m_window->LoadHostTree();
        QCOMPARE(tree->topLevelItemCount(), 2);
        QVERIFY(tree->selectedItems().isEmpty());
        // Qt keeps the current item apart from the selection, so an empty selection alone would
        // not prove that no item is current.
        QCOMPARE(tree->currentItem(), nullptr);
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            QVERIFY(!tree->topLevelItem(i)->isExpanded());
    }

    void choosingTheChosenKindAgainDoesNotRereadTheFile() {
        writeProfile(u"MySQL"_s, "[a]\nsection=MySQL\n");
        choose(0);
        // The file now has a second host. If it were read again, b[] would appear in the tree.
        writeProfile(u"MySQL"_s, "[a]\nsection=MySQL\n[b]\nsection=MySQL\n");
        choose(0);
        QCOMPARE(hostTreeText(m_window->Tr_host), QStringList{u"a[]"_s});
        // A user's click on the chosen button is no change either.
        QTest::mouseClick(m_window->Rg_Select->findChildren<QRadioButton *>().at(0), Qt::LeftButton);
        QCOMPARE(hostTreeText(m_window->Tr_host), QStringList{u"a[]"_s});
    }

    void switchingKindsChangesOnlyTheHostTree() {
        // The node is put in by hand, so the table tree has something to lose without a server
        // connection.
        AddNode(m_window->Tr_tables, nullptr, u"orders"_s, IconTable);
        choose(0);
        choose(1);
        QCOMPARE(m_window->Tr_tables->topLevelItemCount(), 1);
        QCOMPARE(m_window->Tr_tables->topLevelItem(0)->text(0), u"orders"_s);
    }

    // IconHost is also the image a new node starts with, so a host node cannot show whether
    // selecting it did anything. The database and table nodes can: they start with IconHost and
    // must switch to their own image once they are current.
    void selectedNodeShowsItsOwnImage() {
        writeProfile(u"MySQL"_s, "[a]\nsection=MySQL\ndatabase1=x\n");
        choose(0);
        QTreeWidgetItem *host = m_window->Tr_host->topLevelItem(0);
        QTreeWidgetItem *database = host->child(0);
        // A new node's image while selected is image 0 until selected.
        QCOMPARE(NodeSelectedImage(database), IconHost);
        m_window->Tr_host->setCurrentItem(database);
        QCOMPARE(NodeImage(database), IconDatabase);
        QCOMPARE(NodeSelectedImage(database), IconDatabase);
        m_window->Tr_host->setCurrentItem(host);
        QCOMPARE(NodeSelectedImage(host), IconHost);

        QTreeWidgetItem *table = AddNode(m_window->Tr_tables, nullptr, u"t"_s, IconTable);
        QCOMPARE(NodeSelectedImage(table), IconHost);
        m_window->Tr_tables->setCurrentItem(table);
        QCOMPARE(NodeSelectedImage(table), IconTable);
        // The view draws a selected node with the icon's selected mode.
        QCOMPARE(table->icon(0).pixmap(16, 16, QIcon::Selected).toImage(),
                 DrawTreeImage(IconTable).toImage());
    }

    void clearBrowseStateKeepsTheProfilePath() {
        choose(1);
        const QString path = m_window->browseState().ProfilePath;
        // Only the kind is emptied. The path stays that of the kind chosen last, here FireBird.
        m_window->ClearBrowseState();
        QCOMPARE(m_window->browseState().ProfilePath, path);
        QVERIFY(!m_window->browseState().CurrentKind.has_value());
    }

    void closingBeforeAnyConnectionEndsNormally() {
        // close() returns true only if the window accepts the request, so a refusal or a question
        // to the user would fail here.
        QVERIFY(m_window->close());
        QVERIFY(m_prompts.shown().isEmpty());
    }
};

// The class is defined in this source file, so its moc output has to be included here, after the
// class.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
