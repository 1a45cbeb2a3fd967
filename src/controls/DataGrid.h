#pragma once

#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <memory>

class QAction;
class QMenu;

namespace corvane {

class ClientDataSet;
class DataGridDelegate;
class DataSetModel;
class RowIndicator;
class UserPrompts;

// The data-bound grid of the main window's pages: the rows of a ClientDataSet,
// with column titles, a row indicator, resizable columns and grid lines.
//
// The grid only translates the user's keys and clicks; the rows, the edit and
// insert states and the pending changes all live in the data set. Its current
// cell follows the data set's current row and the other way round, and moving
// to another row posts the row left (the data set does that).
//
// Editable (the default), on a data set that can be modified:
// - typing in a cell, F2 or a double-click opens the cell editor and the row
//   enters edit state; Esc closes the editor without its text, a second Esc
//   drops the row's unposted changes;
// - Insert adds a new row at the current one; Down on the last row, and Tab
//   past the last cell of the last row, add one at the end; a new row left
//   untouched goes again when the user moves up or leaves the grid;
// - Ctrl+Delete deletes the current row after "レコードを削除しますか？";
// - Ctrl+0 or the context menu's "NULL に設定" sets the current cell to NULL;
// - Tab and Shift+Tab move cell by cell and wrap to the next or previous row.
// Read-only: whole rows are selected and none of these keys change anything.
class DataGrid final : public QTableView {
    Q_OBJECT

public:
    // Column widths are fitted to the header and to this many first rows
    // (about what a window shows at first) when a data set's columns first
    // show; measuring more would freeze the window on a wide table.
    static constexpr int FittedRows = 32;

    explicit DataGrid(UserPrompts &prompts, QWidget *parent = nullptr);
    ~DataGrid() override;

    // Shows the rows of a data set through a model the grid owns; nullptr
    // shows nothing. The grid lets go of a data set that is destroyed.
    void setDataSet(ClientDataSet *dataSet);
    ClientDataSet *dataSet() const;
    DataSetModel *dataSetModel() const { return m_model; }

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    RowIndicator *rowIndicator() const { return m_indicator; }
    // "NULL に設定" with its shortcut Ctrl+0.
    QAction *setNullAction() const { return m_setNull; }

    // Sets the current cell to NULL, dropping any text typed in it. False
    // when the grid is read-only or the cell cannot be set.
    bool setCurrentCellNull();

    // Writes the text of an open cell editor into its row and closes the
    // editor. The main window calls this before committing or exporting,
    // since its buttons never take the focus from the grid.
    void commitCellEditor();
    // Closes an open cell editor without writing its text (cancelling drops
    // what was typed).
    void discardCellEditor();

    // The options a cell is painted with, NULL and pending marks included.
    QStyleOptionViewItem cellStyle(const QModelIndex &index) const;

    // The menu of a right click, with the actions that fit the current cell.
    std::unique_ptr<QMenu> createContextMenu();

    void keyboardSearch(const QString &search) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool canModify() const;
    bool isUntouchedNewRow() const;
    bool canSetNull(const QModelIndex &index) const;
    // Closes an open editor of the current cell, writing its text first when asked.
    void finishEditing(bool write);
    // Runs an operation on the data set, then puts the grid's current cell on
    // the data set's current row (in `column`, or the current column).
    template <typename Operation> void changeDataSet(Operation &&operation, int column = -1);
    void followDataSet(int column = -1);
    bool startRowEdit(const QModelIndex &index);
    void refuseValue(const QModelIndex &index, const QString &text);
    void deleteRow();
    // Down and Up as a data grid has them: adding a row at the end, taking an
    // untouched new row away. False when plain moving does it.
    bool nextRow(int column = -1);
    bool priorRow(int column = -1);
    void tab(bool forward);
    void onFocusChanged(QWidget *old, QWidget *now);
    void forgetDataSet();
    void sizeColumns();

    UserPrompts &m_prompts;
    QPointer<ClientDataSet> m_dataSet;
    DataSetModel *m_model = nullptr;
    DataGridDelegate *m_delegate;
    RowIndicator *m_indicator;
    QAction *m_setNull;
    QMetaObject::Connection m_focusConnection;
    bool m_readOnly = false;
    // The grid is moving itself or the data set: neither follows the other.
    bool m_syncing = false;
    // The data set is adding, removing or replacing rows: the view's current
    // index is in flux and tells nothing about where the user is.
    int m_changingRows = 0;
    // The column to stay in when the rows are replaced.
    int m_column = 0;
    // The field names the column widths were last fitted to.
    QStringList m_sizedFor;
};

} // namespace corvane
