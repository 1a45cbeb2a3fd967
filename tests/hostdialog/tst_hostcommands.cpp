// The host tree's pop-up commands on the real main window: register, modify
// and delete, with the registration dialog shown modally as the user sees it.
#include "EditEx.h"
#include "HostDialog.h"
#include "HostProfileFile.h"
#include "MainWindow.h"
#include "RadioGroup.h"
#include "RecordingPrompts.h"
#include "TestFiles.h"
#include "TestWidgets.h"
#include "Version.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

using namespace corvane;
using namespace Qt::StringLiterals;
using corvane::test::findNode;
using corvane::test::hostTreeText;
using corvane::test::readBytes;
using corvane::test::RecordingPrompts;
using corvane::test::writeText;

namespace {

// Two MySQL entries, the first with two databases.
const QByteArray TwoEntries("[dev]\nsection=MySQL\nhostName=db01\nuserName=admin\npassWord=pw\n"
                            "database1=sales\ndatabase2=stock\n"
                            "[prod]\nsection=MySQL\nhostName=db02\nuserName=root\npassWord=pw2\n"
                            "database1=orders\n");

// Empty when nothing is selected, otherwise the first column of the first selected item.
QString selectedText(const QTreeWidget *tree) {
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text(0);
}

} // namespace

// Each test gets a fresh folder, prompt recorder and main window. A registration dialog blocks
// trigger() until it closes, so a test first arms whenDialogShows() with what to do in the dialog
// and then triggers the command. The zero timer fires inside the dialog's own event loop,
// onDialogTimer() runs the action and closes what is still open, and trigger() returns to the
// test, which compares the tree, the prompts and the profile file.
class TestHostCommands final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The window holds on to this recorder, so it is declared first and destroyed after the
    // window.
    std::unique_ptr<RecordingPrompts> m_prompts;
    std::unique_ptr<TCorvaneF00> m_window;

    // Acts on the modal dialog once its event loop runs; closes it by its close
    // box afterwards if the action left it open, so exec() always returns.
    QTimer m_dialogTimer;
    // Usually captures locals of the running test by reference, so it must not run once that test
    // has returned; cleanup() stops the timer for this reason.
    std::function<void(TCorvaneF01 &)> m_dialogAction;
    // Cleared when an action is armed and set when a registration dialog was really found, so a
    // test can also prove that none appeared.
    bool m_dialogSeen = false;

    // Ends in a slash. The window and PathFor are given this same string, so the tests and the
    // window work on the same profile file.
    QString exeDir() const { return m_dir->path() + u'/'; }
    QString profilePath(const QString &kind = u"MySQL"_s) const {
        return HostProfileFile::PathFor(exeDir(), kind);
    }

    // Call it before the command is triggered: once the modal dialog is up, the test's own code
    // does not go on until the dialog has closed.
    void whenDialogShows(std::function<void(TCorvaneF01 &)> action) {
        m_dialogSeen = false;
        m_dialogAction = std::move(action);
        m_dialogTimer.start(0);
    }

    // Leaves m_dialogSeen false when no modal widget is active or when it is of another type. The
    // timer is single-shot, so there is no second try.
    void onDialogTimer() {
        auto *dialog = qobject_cast<TCorvaneF01 *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        m_dialogSeen = true;
        m_dialogAction(*dialog);
        // A successful save has already hidden the dialog by now; a refused one, or an action that
        // only looks, has not.
        if (dialog->isVisible())
            dialog->close();
    }

    // 0 is MySQL and 1 is FireBird; -1 in the data rows stands for no choice, and the tests then
    // skip this call.
    void choose(int kindIndex) { m_window->Rg_Select->setItemIndex(kindIndex); }

    // Looks for the dialog object itself, so one that was merely hidden and never deleted is found
    // too.
    bool noDialogLeft() const { return m_window->findChildren<TCorvaneF01 *>().isEmpty(); }

private slots:
    // Runs once for the whole class. Test mode moves the standard paths away from the user's own
    // settings, and the timer is connected here because it outlives each test's window.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        ReadFileVersion(ProgramVersion);
        m_dialogTimer.setSingleShot(true);
        connect(&m_dialogTimer, &QTimer::timeout, this, &TestHostCommands::onDialogTimer);
    }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_prompts = std::make_unique<RecordingPrompts>();
        m_window = std::make_unique<TCorvaneF00>(*m_prompts, exeDir());
        m_window->show();
        // Waits until the window is really on screen; the right-click test needs item positions
        // and mouse delivery to work.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Runs after a failed test as well. The window goes here, before the next init() replaces the
    // recorder it refers to.
    void cleanup() {
        m_dialogTimer.stop();
        m_window.reset();
    }

    void menuItems() {
        const QList<QAction *> actions = m_window->PopupMenu1->actions();
        QCOMPARE(actions,
                 QList<QAction *>({m_window->pm_host_ins, m_window->pm_host_mod, m_window->pm_host_del}));
        const QStringList names{u"pm_host_ins"_s, u"pm_host_mod"_s, u"pm_host_del"_s};
        const QStringList captions{u"ホスト登録"_s, u"ホスト修正"_s, u"ホスト削除"_s};
        for (qsizetype i = 0; i < actions.size(); ++i) {
            // The object names matter beyond this test: commandsWithoutSelectionDoNothing() finds
            // its action by them.
            QCOMPARE(actions.at(i)->objectName(), names.at(i));
            QCOMPARE(actions.at(i)->text(), captions.at(i));
            QVERIFY(actions.at(i)->isEnabled()); // also with an empty tree and no kind chosen
        }
    }

    // With -1 the command has to pick a kind by itself, and MySQL is expected.
    void registerSavesUnderTheKind_data() {
        QTest::addColumn<int>("chosenBefore");
        QTest::addColumn<QString>("kind");
        QTest::newRow("no kind chosen yet") << -1 << u"MySQL"_s;
        QTest::newRow("MySQL") << 0 << u"MySQL"_s;
        QTest::newRow("FireBird") << 1 << u"FireBird"_s;
    }

    void registerSavesUnderTheKind() {
        QFETCH(int, chosenBefore);
        QFETCH(QString, kind);
        // Written before the kind is chosen, so that the tree has an entry to show by the time the
        // dialog opens.
        writeText(profilePath(kind), "[earlier]\nsection=" + kind.toUtf8() + "\n");
        if (chosenBefore >= 0)
            choose(chosenBefore);

        // Copied out of the dialog while it is up, because the dialog no longer exists once
        // trigger() has returned.
        QString caption;
        QStringList treeWhileShown;
        QObject *owner = nullptr;
        whenDialogShows([&](TCorvaneF01 &dialog) {
            caption = dialog.windowTitle();
            owner = dialog.parent();
            treeWhileShown = hostTreeText(m_window->Tr_host);
            dialog.Ed_entry->setText(u"新規"_s);
            dialog.Ed_host->setText(u"db09"_s);
            dialog.Ed_user->setText(u"admin"_s);
            dialog.Ed_pass->setText(u"secret"_s);
            // The first database field stays blank on purpose: the tree is expected to show
            // [sales] alone, with no empty node for the gap.
            dialog.Ed_db2->setText(u"sales"_s);
            QTest::mouseClick(dialog.bt_execute, Qt::LeftButton);
        });
        m_window->pm_host_ins->trigger();

        QVERIFY(m_dialogSeen);
        QCOMPARE(caption, kind + u"のホスト情報"_s);
        QCOMPARE(owner, m_window.get());
        // The kind was chosen, and its tree built, before the dialog showed.
        QCOMPARE(treeWhileShown, QStringList{u"earlier[]"_s});
        // A kind chosen beforehand stays as it was; -1 becomes 0.
        QCOMPARE(m_window->Rg_Select->itemIndex(), chosenBefore >= 0 ? chosenBefore : 0);
        QCOMPARE(m_window->browseState().CurrentKind, serverKindFromText(kind));
        QCOMPARE(m_window->browseState().ProfilePath, profilePath(kind));
        QVERIFY(m_prompts->shown().isEmpty());
        QCOMPARE(hostTreeText(m_window->Tr_host), QStringList({u"earlier[]"_s, u"新規[sales]"_s}));
        QCOMPARE(HostProfileFile(profilePath(kind)).ReadString(u"新規"_s, u"section"_s, QString()), kind);
        QVERIFY(noDialogLeft());
    }

    // A database node stands for the entry above it: selecting "stock" must open "dev".
    void modifyOpensTheSelectedEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("database");
        QTest::newRow("host node") << u"prod"_s << QString();
        QTest::newRow("database node") << u"dev"_s << u"stock"_s;
    }

    void modifyOpensTheSelectedEntry() {
        QFETCH(QString, entry);
        QFETCH(QString, database);
        writeText(profilePath(), TwoEntries);
        choose(0);
        m_window->Tr_host->setCurrentItem(findNode(m_window->Tr_host, entry, database));
        const QByteArray before = readBytes(profilePath());

        QString entryName;
        QString shownEntry;
        QString shownHost;
        // The host text is changed and then abandoned, so a close box that saved would alter the
        // file and fail the byte comparison below.
        whenDialogShows([&](TCorvaneF01 &dialog) {
            entryName = dialog.EntryName;
            shownEntry = dialog.Ed_entry->text();
            shownHost = dialog.Ed_host->text();
            dialog.Ed_host->setText(u"typed but not saved"_s);
            // left to the close box
        });
        m_window->pm_host_mod->trigger();

        QVERIFY(m_dialogSeen);
        QCOMPARE(entryName, entry);
        QCOMPARE(shownEntry, entry);
        QCOMPARE(shownHost, entry == u"dev"_s ? u"db01"_s : u"db02"_s);
        QCOMPARE(readBytes(profilePath()), before);
        // Nothing saved: the tree is not rebuilt, so the selection stays.
        QCOMPARE(selectedText(m_window->Tr_host), database.isEmpty() ? entry : database);
        QVERIFY(m_prompts->shown().isEmpty());
        QVERIFY(noDialogLeft());
    }

    // An overwrite is confirmed because "dev" is already in the file. Under the new name "staging"
    // nothing is replaced, so no question comes and the tree ends with three entries.
    void modifySaveRebuildsTheTree_data() {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("treeAfter");
        QTest::newRow("same name, overwrite") << u"dev"_s << QStringList{u"上書きしますか？"_s}
                                              << QStringList{u"dev[sales,stock,extra]"_s, u"prod[orders]"_s};
        QTest::newRow("renamed, the old entry stays")
            << u"staging"_s << QStringList()
            << QStringList{u"dev[sales,stock]"_s, u"prod[orders]"_s, u"staging[sales,stock,extra]"_s};
    }

    void modifySaveRebuildsTheTree() {
        QFETCH(QString, newName);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, treeAfter);
        writeText(profilePath(), TwoEntries);
        choose(0);
        m_window->Tr_host->setCurrentItem(findNode(m_window->Tr_host, u"dev"_s));

        whenDialogShows([&](TCorvaneF01 &dialog) {
            dialog.Ed_entry->setText(newName);
            // "dev" fills the first two database fields, so the third is the next free one and the
            // tree reads sales, stock, extra.
            dialog.Ed_db3->setText(u"extra"_s);
            QTest::mouseClick(dialog.bt_execute, Qt::LeftButton);
        });
        // No answer is queued, so the row that asks relies on the recorder saying yes by default.
        m_window->pm_host_mod->trigger();

        QVERIFY(m_dialogSeen);
        QCOMPARE(m_prompts->texts(), questions);
        QCOMPARE(hostTreeText(m_window->Tr_host), treeAfter);
        QVERIFY(m_window->Tr_host->selectedItems().isEmpty()); // rebuilt
        // The password was never typed in the dialog; it has to survive being loaded from the old
        // entry and saved under the new name.
        QCOMPARE(HostProfileFile(profilePath()).ReadString(newName, u"passWord"_s, QString()), u"pw"_s);
        QVERIFY(noDialogLeft());
    }

    void commandsWithoutSelectionDoNothing_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("chosen");
        QTest::newRow("modify, no kind chosen") << u"pm_host_mod"_s << -1;
        QTest::newRow("delete, no kind chosen") << u"pm_host_del"_s << -1;
        QTest::newRow("modify, nothing selected") << u"pm_host_mod"_s << 0;
        QTest::newRow("delete, nothing selected") << u"pm_host_del"_s << 0;
    }

    void commandsWithoutSelectionDoNothing() {
        QFETCH(QString, command);
        QFETCH(int, chosen);
        writeText(profilePath(), TwoEntries);
        const QByteArray before = readBytes(profilePath());
        if (chosen >= 0)
            choose(chosen);
        const QStringList treeBefore = hostTreeText(m_window->Tr_host);

        // The empty action is there for the failing case: a dialog shown by mistake is recorded
        // and closed, and the test fails instead of hanging.
        whenDialogShows([](TCorvaneF01 &) {});
        m_window->PopupMenu1->findChild<QAction *>(command)->trigger();
        // No dialog runs an event loop here, so the armed zero timer gets its chance to fire in
        // this call.
        QCoreApplication::processEvents();

        QVERIFY(!m_dialogSeen);
        QVERIFY(m_prompts->shown().isEmpty());
        QCOMPARE(readBytes(profilePath()), before);
        // Unlike registering, these two commands must not pick a kind: -1 stays -1.
        QCOMPARE(m_window->Rg_Select->itemIndex(), chosen);
        QCOMPARE(hostTreeText(m_window->Tr_host), treeBefore);
    }

    // "prod" is last in the file and "dev" first, so removal is tried at both ends. The row
    // answered with no expects the tree unchanged.
    void deleteTheSelectedEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("treeAfter");
        const QStringList both{u"dev[sales,stock]"_s, u"prod[orders]"_s};
        QTest::newRow("host node") << u"dev"_s << QString() << true << QStringList{u"prod[orders]"_s};
        QTest::newRow("database node takes the whole entry")
            << u"dev"_s << u"stock"_s << true << QStringList{u"prod[orders]"_s};
        QTest::newRow("last entry") << u"prod"_s << QString() << true << QStringList{u"dev[sales,stock]"_s};
        QTest::newRow("answer no") << u"dev"_s << u"sales"_s << false << both;
    }

    void deleteTheSelectedEntry() {
        QFETCH(QString, entry);
        QFETCH(QString, database);
        QFETCH(bool, answer);
        QFETCH(QStringList, treeAfter);
        writeText(profilePath(), TwoEntries);
        choose(0);
        m_window->Tr_host->setCurrentItem(findNode(m_window->Tr_host, entry, database));
        // The constructor adds the item to the tree. It makes the clearing visible: the count
        // falls to 0 after a delete and stays 1 after a no.
        new QTreeWidgetItem(m_window->Tr_tables, QStringList{u"customers"_s}); // tables of any entry
        const QByteArray before = readBytes(profilePath());
        const BrowseState browseBefore = m_window->browseState();
        // Queued beforehand, since the question is asked and answered inside trigger().
        m_prompts->answerNext(answer);

        m_window->pm_host_del->trigger();

        QCOMPARE(m_prompts->texts(), QStringList{u"ホスト情報を削除していいですか？"_s});
        QCOMPARE(m_prompts->shown().front().kind, RecordingPrompts::Kind::Confirm);
        QCOMPARE(hostTreeText(m_window->Tr_host), treeAfter);
        QCOMPARE(m_window->Tr_tables->topLevelItemCount(), answer ? 0 : 1);
        QCOMPARE(m_window->browseState().CurrentKind, browseBefore.CurrentKind);
        QCOMPARE(m_window->browseState().ProfilePath, browseBefore.ProfilePath);
        const HostProfileFile file(profilePath());
        if (!answer) {
            QCOMPARE(readBytes(profilePath()), before);
            // After a no, the database node itself is still selected, not its host.
            QCOMPARE(selectedText(m_window->Tr_host), database);
            return;
        }
        QStringList sections;
        file.ReadSections(sections);
        QVERIFY(!sections.contains(entry));
        // Two entries less the deleted one; the neighbour must survive.
        QCOMPARE(sections.size(), 1);
        // The default comes back only for a key that is not there, so no line of the entry may
        // linger under another heading.
        for (const char *key : {"section", "hostName", "database1", "database2"})
            QCOMPARE(file.ReadString(entry, QLatin1String(key), u"<none>"_s), u"<none>"_s);
    }

    // The order is question, failed write, error prompt, and the trees are rebuilt all the same.
    // Otherwise they would go on showing entries that can no longer be read.
    void failedDeleteStillRebuildsTheTrees() {
        writeText(profilePath(), TwoEntries);
        choose(0);
        m_window->Tr_host->setCurrentItem(findNode(m_window->Tr_host, u"prod"_s));
        new QTreeWidgetItem(m_window->Tr_tables, QStringList{u"customers"_s});
        // The profile becomes a directory: it can neither be read nor rewritten.
        QVERIFY(QFile::remove(profilePath()));
        // Done after the tree was filled, so "prod" is still selected when the command runs.
        QVERIFY(QDir().mkdir(profilePath()));

        m_window->pm_host_del->trigger();

        const QString path = QDir::toNativeSeparators(profilePath());
        QCOMPARE(m_prompts->texts(),
                 QStringList({u"ホスト情報を削除していいですか？"_s, path + u" に書き込めません."_s}));
        QCOMPARE(m_prompts->shown().at(1).kind, RecordingPrompts::Kind::ApplicationError);
        QCOMPARE(m_window->Tr_host->topLevelItemCount(), 0); // rebuilt from what can be read now
        QCOMPARE(m_window->Tr_tables->topLevelItemCount(), 0);
    }

    // Clicks on "prod" while "dev" is selected. If the click moved the selection, the delete
    // command in the pop-up would take the wrong entry.
    void rightClickKeepsTheSelection() {
        writeText(profilePath(), TwoEntries);
        choose(0);
        QTreeWidget *tree = m_window->Tr_host;
        QTreeWidgetItem *selected = findNode(tree, u"dev"_s);
        tree->setCurrentItem(selected);
        QTreeWidgetItem *clicked = findNode(tree, u"prod"_s);
        // The item rectangle is in viewport coordinates, whereas the click below is given in those
        // of the top-level window.
        const QPoint at = tree->viewport()->mapTo(m_window.get(), tree->visualItemRect(clicked).center());

        // Sent to the QWindow and not to the viewport, so that it takes the path of a platform
        // event, which also brings up the context menu; a click simulated on the widget would not.
        QTest::mouseClick(m_window->windowHandle(), Qt::RightButton, {}, at);

        QVERIFY(m_window->PopupMenu1->isVisible());
        QCOMPARE(tree->currentItem(), selected);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{selected});

        m_window->pm_host_del->trigger();
        m_window->PopupMenu1->close();

        // Only "prod" is left: the delete went to the selected entry, not to the one under the
        // mouse.
        QCOMPARE(hostTreeText(tree), QStringList{u"prod[orders]"_s});
    }
};

// Real widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestHostCommands)
#include "tst_hostcommands.moc"
