// Connecting to the chosen database and listing its tables.
#include "CorvaneError.h"
#include "DriverSettings.h"
#include "HostProfileFile.h"
#include "MainWindow.h"
#include "Pictures.h"
#include "RadioGroup.h"
#include "TreeNodes.h"
#include "UserPrompts.h"

#include <QApplication>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// The hourglass while the driver connects and reads.
class WaitCursor final {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Closes the connection when the operation ends, by any way.
class CloseOnExit final {
public:
    explicit CloseOnExit(SqlConnection &connection)
        : m_connection(connection) {}
    ~CloseOnExit() { m_connection.close(); }
    CloseOnExit(const CloseOnExit &) = delete;
    CloseOnExit &operator=(const CloseOnExit &) = delete;

private:
    SqlConnection &m_connection;
};

} // namespace

void TCorvaneF00::Tr_hostDblClick() {
    const QTreeWidgetItem *node = Tr_host->currentItem();
    if (!node || NodeImage(node) == IconHost || !node->parent())
        return;
    // Connecting closes the table and its pending changes with it.
    if (!ConfirmDiscardPendingChanges())
        return;
    const HostProfileFile file(m_browse.ProfilePath);
    m_browse.CurrentEntry = node->parent()->text(0);
    m_browse.CurrentHost = ReadHostProfile(file, m_browse.CurrentEntry).hostName;
    m_browse.CurrentDatabase = node->text(0);
    OpenDatabase();
}

void TCorvaneF00::OpenDatabase() {
    ConnectAndListTables();
}

void TCorvaneF00::ConnectAndListTables() {
    CloseDataSets();
    const HostProfile profile = ReadHostProfile(HostProfileFile(m_browse.ProfilePath), m_browse.CurrentEntry);
    m_browse.CurrentUser = profile.userName;
    m_browse.CurrentPassword = profile.passWord;
    if (m_browse.CurrentUser.isEmpty() || m_browse.CurrentPassword.isEmpty() ||
        m_browse.CurrentDatabase.isEmpty()) {
        m_prompts.error(u"必要情報が不足しています"_s);
        return;
    }

    const CloseOnExit closeOnExit(FDB);
    Tr_tables->clear();
    FDB.applySettings(driverSettingsForKind(serverKindOfItem(Rg_Select->itemIndex()),
                                            ConnectionValues{m_browse.CurrentHost, m_browse.CurrentDatabase,
                                                             m_browse.CurrentUser, m_browse.CurrentPassword,
                                                             profile.sslCA}));
    // The connect and the listing run on a thread of their own, so the window
    // stays painted and, after a moment, offers to stop the wait for a server
    // that does not answer.
    const std::unique_ptr<ProgressReport> progress = m_prompts.progress(
        u"データベース %1 に接続しています"_s.arg(m_browse.CurrentDatabase), ProgressWithoutRows);
    QStringList names;
    try {
        const WaitCursor wait;
        // It either connects and lists or throws with the driver's text,
        // which goes on to the default error box; it never returns with the
        // connection down, so there is no silent "not connected" outcome to
        // report here.
        names = m_tableListing.list(FDB.settings(), [&progress] { return progress->advance(0); });
    } catch (const OperationCancelled &) {
        return; // as after a failed connect, without a message: the user asked for it
    }
    for (const QString &name : std::as_const(names)) {
        QTreeWidgetItem *node = AddNode(Tr_tables, nullptr, name, IconTable);
        node->setFlags(node->flags() | Qt::ItemIsEditable); // labels can be edited in place
    }
}

} // namespace corvane
