#include "DataGrid.h"

#include "ClientDataSet.h"
#include "DataGridDelegate.h"
#include "DataSetModel.h"
#include "RowIndicator.h"
#include "UserPrompts.h"
#include "ValueConversion.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// Column widths fitted to the first rows stay within these: wide enough to
// hit with the mouse, narrow enough that a long memo does not push the other
// columns out of sight.
constexpr int NarrowestFittedColumn = 64;
constexpr int WidestFittedColumn = 320;

QFont gridFont() {
    QFont font;
    // "Tahoma" where it exists; the CJK face keeps Japanese values legible.
    font.setFamilies({u"Tahoma"_s, u"Noto Sans CJK JP"_s});
    font.setPixelSize(13);
    return font;
}

Qt::KeyboardModifiers plainModifiers(const QKeyEvent *event) {
    return event->modifiers() & ~Qt::KeypadModifier;
}

} // namespace

DataGrid::DataGrid(UserPrompts &prompts, QWidget *parent)
    : QTableView(parent)
    , m_prompts(prompts)
    , m_delegate(new DataGridDelegate(this))
    , m_indicator(new RowIndicator(this))
    , m_setNull(new QAction(u"NULL に設定"_s, this)) {
    setVerticalHeader(m_indicator);
    setItemDelegate(m_delegate);
    m_delegate->setEditGate([this](const QModelIndex &index) { return startRowEdit(index); });
    m_delegate->setRefusalHandler(
        [this](const QModelIndex &index, const QString &text) { refuseValue(index, text); });

    const QFont font = gridFont();
    setFont(font);
    horizontalHeader()->setFont(font);
    m_indicator->setFont(font);
    m_indicator->setDefaultSectionSize(fontMetrics().height() + 6);
    // A column title can be dragged to show the column elsewhere; Tab and
    // the export follow the order shown.
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(true);
    setSelectionMode(QAbstractItemView::SingleSelection);

    m_setNull->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    m_setNull->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_setNull);
    connect(m_setNull, &QAction::triggered, this, [this] { setCurrentCellNull(); });

    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &DataGrid::onFocusChanged);
    setReadOnly(false);
}

DataGrid::~DataGrid() {
    // The focus moves while the widget is torn down; this object must not hear of it.
    disconnect(m_focusConnection);
    if (m_dataSet)
        m_dataSet->disconnect(this);
}

void DataGrid::setDataSet(ClientDataSet *dataSet) {
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->disconnect(this);
    DataSetModel *oldModel = m_model;
    m_model = nullptr;
    m_dataSet = dataSet;
    m_changingRows = 0;
    m_sizedFor.clear();

    if (dataSet) {
        // Told before the model, so the view's current index moving during a
        // row change is not taken for a move of the user.
        connect(dataSet, &ClientDataSet::aboutToReset, this, [this] { ++m_changingRows; });
        connect(dataSet, &ClientDataSet::rowsAboutToBeInserted, this, [this] { ++m_changingRows; });
        connect(dataSet, &ClientDataSet::rowsAboutToBeRemoved, this, [this] { ++m_changingRows; });
        m_model = new DataSetModel(*dataSet, this);
        // ... and told after the model that the change is done.
        connect(dataSet, &ClientDataSet::resetDone, this, [this] {
            --m_changingRows;
            sizeColumns();
        });
        connect(dataSet, &ClientDataSet::rowsInserted, this, [this] { --m_changingRows; });
        connect(dataSet, &ClientDataSet::rowsRemoved, this, [this] { --m_changingRows; });
        connect(dataSet, &ClientDataSet::currentChanged, this, [this] {
            if (!m_syncing)
                followDataSet();
        });
        connect(dataSet, &QObject::destroyed, this, &DataGrid::forgetDataSet);
    }
    setModel(m_model);
    delete oldModel;
    sizeColumns();
    followDataSet();
}

ClientDataSet *DataGrid::dataSet() const {
    return m_dataSet;
}

void DataGrid::forgetDataSet() {
    // The data set is gone already: the model must not be asked anything more.
    DataSetModel *model = m_model;
    m_model = nullptr;
    m_changingRows = 0;
    m_sizedFor.clear();
    setModel(nullptr);
    delete model;
}

void DataGrid::setReadOnly(bool readOnly) {
    if (readOnly)
        finishEditing(false);
    m_readOnly = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::DoubleClicked);
    setSelectionBehavior(readOnly ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

bool DataGrid::canModify() const {
    return !m_readOnly && m_model && m_dataSet && m_dataSet->isOpen() && !m_dataSet->isReadOnly();
}

bool DataGrid::isUntouchedNewRow() const {
    if (!m_dataSet || m_dataSet->state() != DataSetState::Insert)
        return false;
    const int row = m_dataSet->currentRow();
    for (int column = 0; column < m_dataSet->columnCount(); ++column) {
        if (!m_dataSet->value(row, column).isNull())
            return false;
    }
    return true;
}

bool DataGrid::canSetNull(const QModelIndex &index) const {
    return canModify() && index.isValid() && (m_model->flags(index) & Qt::ItemIsEditable);
}

template <typename Operation> void DataGrid::changeDataSet(Operation &&operation, int column) {
    {
        const QScopedValueRollback guard(m_syncing, true);
        operation(*m_dataSet);
    }
    followDataSet(column);
}

void DataGrid::followDataSet(int column) {
    if (!m_model || !m_dataSet || m_changingRows > 0)
        return;
    const int row = m_dataSet->currentRow();
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0)
        return;
    const QModelIndex current = currentIndex();
    if (column < 0)
        column = current.isValid() ? current.column() : m_column;
    column = std::clamp(column, 0, m_model->columnCount() - 1);
    if (current.isValid() && current.row() == row && current.column() == column)
        return;
    const QScopedValueRollback guard(m_syncing, true);
    if (current.isValid() && current.row() != row)
        finishEditing(false); // the data set has left that row already
    setCurrentIndex(m_model->index(row, column));
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    // The base class writes an open editor of the cell left into its row first.
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        m_column = current.column();
    if (m_syncing || m_changingRows > 0 || !m_dataSet || !current.isValid() ||
        current.row() == m_dataSet->currentRow())
        return;
    // Moving posts the row left; an untouched new row going away shifts the rows after it.
    changeDataSet([&current](ClientDataSet &dataSet) { dataSet.moveTo(current.row()); });
}

bool DataGrid::startRowEdit(const QModelIndex &index) {
    if (!canModify() || index.row() != m_dataSet->currentRow())
        return false;
    if (m_dataSet->state() == DataSetState::Browse)
        changeDataSet([](ClientDataSet &dataSet) { dataSet.edit(); });
    return true;
}

void DataGrid::refuseValue(const QModelIndex &index, const QString &text) {
    const QString column =
        m_model ? m_model->headerData(index.column(), Qt::Horizontal).toString() : QString();
    QString message = u"'%1' は列 %2 の値として正しくありません。"_s.arg(text, column);
    // Where the column's limits are what the text goes past, the message says which.
    if (m_dataSet && index.column() >= 0 && index.column() < m_dataSet->fields().size()) {
        if (const auto reason = refusalReason(m_dataSet->fields().at(index.column()), text))
            message += *reason;
    }
    m_prompts.error(message);
}

void DataGrid::finishEditing(bool write) {
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget *editor = indexWidget(currentIndex());
    if (!editor)
        return;
    if (write)
        commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DataGrid::commitCellEditor() {
    finishEditing(true);
}

void DataGrid::discardCellEditor() {
    finishEditing(false);
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
    // Tab and Shift+Tab in an editor move like Tab in the grid, wrapping to the
    // next or previous row; the editor's text is already written.
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        tab(hint == QAbstractItemDelegate::EditNextItem);
        return;
    }
    QTableView::closeEditor(editor, hint);
}

bool DataGrid::setCurrentCellNull() {
    const QModelIndex index = currentIndex();
    if (!canSetNull(index))
        return false;
    finishEditing(false);
    bool done = false;
    changeDataSet([&](ClientDataSet &) { done = m_model->setData(index, QVariant(), Qt::EditRole); });
    return done;
}

void DataGrid::deleteRow() {
    finishEditing(false);
    if (!m_prompts.confirmOkCancel(u"レコードを削除しますか？"_s))
        return;
    changeDataSet([](ClientDataSet &dataSet) { dataSet.deleteCurrent(); });
}

bool DataGrid::nextRow(int column) {
    if (!canModify())
        return false;
    if (m_dataSet->state() == DataSetState::Insert)
        finishEditing(true);
    const int row = m_dataSet->currentRow();
    const bool last = row < 0 || row >= m_dataSet->rowCount() - 1;
    if (isUntouchedNewRow()) {
        // An empty new row at the end stays for typing; one in the middle goes
        // and the row it was inserted at is current again.
        if (!last)
            changeDataSet([](ClientDataSet &dataSet) { dataSet.cancel(); }, column);
        return true;
    }
    if (!last)
        return false;
    finishEditing(true);
    changeDataSet([](ClientDataSet &dataSet) { dataSet.append(); }, column);
    return true;
}

bool DataGrid::priorRow(int column) {
    if (!canModify() || m_dataSet->state() != DataSetState::Insert)
        return false;
    finishEditing(true);
    if (!isUntouchedNewRow() || m_dataSet->currentRow() != m_dataSet->rowCount() - 1)
        return false; // moving up posts the row, and the data set drops it when it is empty
    changeDataSet([](ClientDataSet &dataSet) { dataSet.cancel(); }, column);
    return true;
}

void DataGrid::tab(bool forward) {
    if (!m_model || m_model->rowCount() == 0 || m_model->columnCount() == 0)
        return;
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        setCurrentIndex(m_model->index(0, 0));
        return;
    }
    // Cell by cell in the order the columns are shown, which the user may
    // have changed by dragging a title.
    const QHeaderView *header = horizontalHeader();
    const int shownAt = header->visualIndex(current.column());
    const int lastShown = m_model->columnCount() - 1;
    const int firstColumn = header->logicalIndex(0);
    const int lastColumn = header->logicalIndex(lastShown);
    if (forward) {
        if (shownAt < lastShown)
            setCurrentIndex(current.siblingAtColumn(header->logicalIndex(shownAt + 1)));
        else if (current.row() < m_model->rowCount() - 1)
            setCurrentIndex(m_model->index(current.row() + 1, firstColumn));
        else
            nextRow(firstColumn);
    } else {
        if (shownAt > 0)
            setCurrentIndex(current.siblingAtColumn(header->logicalIndex(shownAt - 1)));
        else if (!priorRow(lastColumn) && current.row() > 0)
            setCurrentIndex(m_model->index(current.row() - 1, lastColumn));
    }
}

void DataGrid::keyPressEvent(QKeyEvent *event) {
    const Qt::KeyboardModifiers modifiers = plainModifiers(event);
    switch (event->key()) {
    case Qt::Key_Escape:
        // An open editor takes the first Esc itself; this one drops the row's typing.
        if (modifiers == Qt::NoModifier && canModify() && m_dataSet->state() != DataSetState::Browse) {
            changeDataSet([](ClientDataSet &dataSet) { dataSet.cancel(); });
            event->accept();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (modifiers == Qt::NoModifier) {
            if (canModify()) {
                finishEditing(true);
                changeDataSet([](ClientDataSet &dataSet) { dataSet.insert(); });
            }
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (modifiers == Qt::ControlModifier) {
            if (canModify() && m_dataSet->currentRow() >= 0)
                deleteRow();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Down:
        if (modifiers == Qt::NoModifier && nextRow()) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
        if (modifiers == Qt::NoModifier && priorRow()) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (tabKeyNavigation() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
            tab(event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::keyboardSearch(const QString &) {
    // A typed letter that opens no editor must not jump to another row.
}

void DataGrid::onFocusChanged(QWidget *old, QWidget *now) {
    const auto inside = [this](QWidget *widget) { return widget == this || isAncestorOf(widget); };
    if (!old || !now || !inside(old) || inside(now))
        return;
    // Only a move to another control of the same window leaves the grid; a
    // message box, a menu or another window taking the focus does not.
    if (now->window() != window())
        return;
    if (canModify() && isUntouchedNewRow())
        changeDataSet([](ClientDataSet &dataSet) { dataSet.cancel(); });
}

QStyleOptionViewItem DataGrid::cellStyle(const QModelIndex &index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    m_delegate->styleCell(&option, index);
    return option;
}

std::unique_ptr<QMenu> DataGrid::createContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    QAction *setNull = menu->addAction(m_setNull->text(), this, [this] { setCurrentCellNull(); });
    setNull->setShortcut(m_setNull->shortcut());
    setNull->setEnabled(canSetNull(currentIndex()));
    return menu;
}

void DataGrid::contextMenuEvent(QContextMenuEvent *event) {
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid() && index != currentIndex())
        setCurrentIndex(index);
    createContextMenu()->exec(event->globalPos());
}

void DataGrid::sizeColumns() {
    if (!m_model || !m_dataSet)
        return;
    QStringList names;
    for (int column = 0; column < m_model->columnCount(); ++column)
        names.append(m_model->headerData(column, Qt::Horizontal).toString());
    // Widths the user set stay while the same columns are shown again (a cancel, a reopen).
    if (names.isEmpty() || names == m_sizedFor)
        return;
    m_sizedFor = names;
    // Only the header and the first rows are measured, as the view's own fit
    // measures every row it may show for every column, which on a table of a
    // thousand columns takes seconds.
    const int sampledRows = std::min(m_model->rowCount(), FittedRows);
    const int gridLine = showGrid() ? 1 : 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        int width = horizontalHeader()->sectionSizeHint(column);
        for (int row = 0; row < sampledRows; ++row) {
            const QModelIndex index = m_model->index(row, column);
            width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width() + gridLine);
        }
        setColumnWidth(column, std::clamp(width, NarrowestFittedColumn, WidestFittedColumn));
    }
}

} // namespace corvane
