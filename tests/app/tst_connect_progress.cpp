#include "DriverSettings.h"
#include "HostProfileFile.h"
#include "MainWindow.h"
#include "Pictures.h"
#include "QtUserPrompts.h"
#include "RadioGroup.h"
#include "RecordingPrompts.h"
#include "TestWidgets.h"
#include "TreeNodes.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

namespace {

// The boxes recorded, as everywhere; the progress report the real one, so
// its dialog and its cancel button are what a user sees.
class RealProgressPrompts final : public UserPrompts {
public:
    void warning(const QString &text) override { recorded.warning(text); }
    void error(const QString &text) override { recorded.error(text); }
    bool confirm(const QString &text) override { return recorded.confirm(text); }
    bool confirmOkCancel(const QString &text) override { return recorded.confirmOkCancel(text); }
    void applicationError(const QString &text) override { recorded.applicationError(text); }
    std::optional<QString> saveFileName(const SaveDialogRequest &request) override {
        return recorded.saveFileName(request);
    }
    std::unique_ptr<ProgressReport> progress(const QString &what, qint64 total) override {
        return real.progress(what, total);
    }

    RecordingPrompts recorded;
    QtUserPrompts real; // shows after its usual half second
};

} // namespace

// A server that takes the connection and never answers held the window for
// the whole connect timeout: nothing drawn, clicks ignored, no way out. Now
// the connect runs while the window's events flow, its progress dialog
// offers キャンセル, and a cancel leaves the window as a failed connect does,
// without a box; on both kinds of server, against a silent listener.
class TestConnectProgress final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Far beyond any test's patience: only the cancel can end the wait.
        qputenv("CORVANE_CONNECT_TIMEOUT", "600");
    }

    void cancelEndsAWaitForASilentServer_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("portSeparator");
        QTest::addRow("MySQL") << 0 << u"MySQL"_s << u":"_s;
        QTest::addRow("FireBird") << 1 << u"FireBird"_s << u"/"_s;
    }
    void cancelEndsAWaitForASilentServer() {
        QFETCH(int, item);
        QFETCH(QString, kind);
        QFETCH(QString, portSeparator);

        QTcpServer silent; // takes connections, writes nothing
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString host = u"127.0.0.1"_s + portSeparator + QString::number(silent.serverPort());

        const QTemporaryDir dir;
        const QString folder = dir.path() + u'/';
        HostProfile profile;
        profile.entryName = u"silent"_s;
        profile.section = kind;
        profile.hostName = host;
        profile.userName = u"u"_s;
        profile.passWord = u"p"_s;
        profile.databases[0] = u"db"_s;
        profile.databases[1] = u"db2"_s;
        {
            HostProfileFile file(HostProfileFile::PathFor(folder, kind));
            WriteHostProfile(file, profile);
        }

        RealProgressPrompts prompts;
        {
            TCorvaneF00 window(prompts, folder);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.Rg_Select->setItemIndex(item);
            window.Tr_host->expandAll();
            // The tables of a database connected before.
            AddNode(window.Tr_tables, nullptr, u"前の表"_s, IconTable);

            QString shownText;
            QStringList buttons;
            bool intruded = false;
            std::function<void()> cancelWhenShown = [&] {
                QProgressDialog *dialog = visibleProgressDialog();
                if (!dialog) {
                    QTimer::singleShot(20, &window, cancelWhenShown);
                    return;
                }
                shownText = dialog->labelText();
                // The window is still being waited on: a double-click on the
                // other database starts nothing.
                QTreeWidgetItem *other = findNode(window.Tr_host, u"silent"_s, u"db2"_s);
                QTest::mouseDClick(window.Tr_host->viewport(), Qt::LeftButton, {},
                                   window.Tr_host->visualItemRect(other).center());
                intruded = true;
                for (const QPushButton *button : dialog->findChildren<QPushButton *>())
                    buttons.append(button->text());
                QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
            };
            QTimer::singleShot(0, &window, cancelWhenShown);

            QTreeWidgetItem *database = findNode(window.Tr_host, u"silent"_s, u"db"_s);
            QTest::mouseClick(window.Tr_host->viewport(), Qt::LeftButton, {},
                              window.Tr_host->visualItemRect(database).center());
            QTest::mouseDClick(window.Tr_host->viewport(), Qt::LeftButton, {},
                               window.Tr_host->visualItemRect(database).center());

            // The double-click returned once キャンセル was pressed.
            QVERIFY(intruded);
            QCOMPARE(shownText, u"データベース db に接続しています"_s);
            QCOMPARE(buttons, QStringList{u"キャンセル"_s});
            QVERIFY(!visibleProgressDialog());
            QVERIFY(!window.operationRunning());
            // As after a failed connect, without its box: no tables, the
            // settings of the entry, the connection closed.
            QCOMPARE(prompts.recorded.shown().size(), 0);
            QCOMPARE(window.Tr_tables->topLevelItemCount(), 0);
            QVERIFY(!window.FDB.isConnected());
            QVERIFY(!window.SDS1.isOpen());
            QCOMPARE(window.browseState().CurrentDatabase, u"db"_s);
            QCOMPARE(window.browseState().CurrentEntry, u"silent"_s);
            QCOMPARE(window.FDB.param(u"Database"_s), item == 0 ? u"db"_s : host + u":db"_s);

            // The connection given up on ends as soon as the server hangs up.
            silent.close();
        }
    }
};

QTEST_MAIN(TestConnectProgress)
#include "tst_connect_progress.moc"
