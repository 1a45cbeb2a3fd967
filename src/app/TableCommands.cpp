// The table page: opening a table, committing and cancelling its pending changes.
#include "AppLog.h"
#include "CorvaneError.h"
#include "DataGrid.h"
#include "DefaultErrorHandler.h"
#include "MainWindow.h"
#include "UserPrompts.h"

#include <QScopeGuard>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace corvane {

bool TCorvaneF00::ConfirmDiscardPendingChanges() {
    DBGrid1->commitCellEditor();
    if (!SDS1.isOpen() || (SDS1.changeCount() == 0 && !SDS1.isModified()))
        return true;
    return m_prompts.confirm(u"更新していない変更があります。破棄してよろしいですか？"_s);
}

void TCorvaneF00::Tr_tablesDblClick() {
    if (!Tr_tables->currentItem())
        return;
    if (!ConfirmDiscardPendingChanges()) {
        // The table kept open stays the one the tree selects.
        if (m_openTableNode.isValid())
            Tr_tables->setCurrentIndex(m_openTableNode);
        return;
    }
    // A read the user stopped ends without a message.
    if (!OpenTable() && !m_tableOpenCancelled)
        m_prompts.error(u"指定されたテーブル情報を取得できませんでした"_s);
}

bool TCorvaneF00::OpenTable() {
    m_tableOpenCancelled = false;
    SDS1.close();
    SDS1.setCommandText(Tr_tables->currentItem()->text(0));
    const std::unique_ptr<ProgressReport> progress =
        m_prompts.progress(u"テーブル %1 を読み込んでいます"_s.arg(SDS1.commandText()), -1);
    SDS1.setReadProgress([&progress](qint64 rows) { return progress->advance(rows); });
    const auto forget = qScopeGuard([this] { SDS1.setReadProgress({}); });
    // Table nodes are all roots of the tree.
    const QModelIndex node =
        Tr_tables->model()->index(Tr_tables->indexOfTopLevelItem(Tr_tables->currentItem()), 0);
    m_openTableNode = QPersistentModelIndex();
    try {
        SDS1.open();
        SDS1.edit();
        m_openTableNode = node;
        return true;
    } catch (const OperationCancelled &) {
        // As after a failed open, without a message: the user asked for it.
        CloseDataSets();
        m_tableOpenCancelled = true;
        return false;
    } catch (const std::exception &error) {
        // The caller shows its own message; the driver's text is only logged.
        qCInfo(lcApp, "table %s did not open: %s", qUtf8Printable(SDS1.commandText()),
               qUtf8Printable(ErrorText(error)));
        CloseDataSets();
        return false;
    }
}

void TCorvaneF00::bt_commitClick() {
    if (!SDS1.isOpen())
        return;
    // Text still in a cell editor belongs to the row being committed.
    DBGrid1->commitCellEditor();
    // The dialog shows between changes: a statement that waits for a locked
    // row holds the window until the lock wait ends it.
    const std::unique_ptr<ProgressReport> progress = m_prompts.progress(
        u"変更をサーバーに書き込んでいます"_s, SDS1.changeCount() + (SDS1.isModified() ? 1 : 0));
    SDS1.setCommitProgress([&progress](qint64 changes) { return progress->advance(changes); });
    const auto forget = qScopeGuard([this] { SDS1.setCommitProgress({}); });
    ApplyResult result;
    try {
        result = SDS1.applyUpdates(-1);
    } catch (const OperationCancelled &) {
        return; // every change stays pending, as the user asked
    }
    // After a lost connection the user is told what the server was found to hold.
    if (result.settledAfterLostCommit) {
        m_prompts.warning(*result.settledAfterLostCommit);
        return;
    }
    if (result.refused > 0)
        m_prompts.error(
            u"サーバーが %1 件の変更を受け付けませんでした。これらの変更は未更新のまま残っています。\n%2"_s
                .arg(result.refused)
                .arg(result.firstRefusal));
}

void TCorvaneF00::bt_rollbackClick() {
    if (!SDS1.isOpen())
        return;
    DBGrid1->discardCellEditor();
    SDS1.cancelUpdates();
}

} // namespace corvane
