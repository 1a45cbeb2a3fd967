// The table page: opening a table, committing and cancelling its pending changes.
#include "MainWindow.h"

#include "DataGrid.h"
#include "UserPrompts.h"

#include <QTreeWidget>

namespace corvane {

bool TCorvaneF00::ConfirmDiscardPendingChanges()
{
    DBGrid1->commitCellEditor();
    if (!SDS1.isOpen() || (SDS1.changeCount() == 0 && !SDS1.isModified()))
        return true;
    return m_prompts.confirm(QStringLiteral("更新していない変更があります。破棄してよろしいですか？"));
}

void TCorvaneF00::Tr_tablesDblClick()
{
    if (!Tr_tables->currentItem())
        return;
    if (!ConfirmDiscardPendingChanges())
        return;
    if (!OpenTable())
        m_prompts.error(QStringLiteral("指定されたテーブル情報を取得できませんでした"));
}

bool TCorvaneF00::OpenTable()
{
    SDS1.close();
    SDS1.setCommandText(Tr_tables->currentItem()->text(0));
    try {
        SDS1.open();
        SDS1.edit();
        return true;
    } catch (const std::exception &) {
        // The caller shows its own message; the driver's text is not shown.
        CloseDataSets();
        return false;
    }
}

void TCorvaneF00::bt_commitClick()
{
    if (!SDS1.isOpen())
        return;
    // Text still in a cell editor belongs to the row being committed.
    DBGrid1->commitCellEditor();
    const ApplyResult result = SDS1.applyUpdates(-1);
    if (result.refused > 0)
        m_prompts.error(QStringLiteral("サーバーが %1 件の変更を受け付けませんでした。これらの変更は未更新のまま残っています。\n%2")
                            .arg(result.refused)
                            .arg(result.firstRefusal));
}

void TCorvaneF00::bt_rollbackClick()
{
    if (!SDS1.isOpen())
        return;
    DBGrid1->discardCellEditor();
    SDS1.cancelUpdates();
}

} // namespace corvane
