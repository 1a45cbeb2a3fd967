/*
 * Shows a ClientDataSet to Qt's item views as a flat table. The data set's signals are turned into
 * the model's begin and end calls, so a view hears of a change of rows both before and after it
 * happens. Cells, row marks and flags are read from the data set on request; the model itself
 * keeps just the last known current row, in m_current, to know which header to repaint when the
 * current row moves. Edits go back through setData(), which first makes the edited row the current
 * one.
 */
#include "DataSetModel.h"

#include "ClientDataSet.h"
#include "LegacyText.h"
#include "ValueConversion.h"

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// A memo may be megabytes long; a cell shows its start.
constexpr qsizetype DisplayLimit = 1000;

bool isNumeric(FieldKind kind) {
    return kind == FieldKind::Integer || kind == FieldKind::Decimal || kind == FieldKind::Float;
}

} // namespace

QString DataSetModel::nullText() {
    return u"(NULL)"_s;
}

// The data set is held by reference and must outlive the model's use of it.
DataSetModel::DataSetModel(ClientDataSet &dataSet, QObject *parent)
    : QAbstractTableModel(parent)
    , m_dataSet(dataSet)
    , m_current(dataSet.currentRow()) {
    connect(&m_dataSet, &ClientDataSet::aboutToReset, this, &DataSetModel::beginResetModel);
    connect(&m_dataSet, &ClientDataSet::resetDone, this, &DataSetModel::endResetModel);
    // The lambda adds the empty parent index that a flat table passes for its rows.
    connect(&m_dataSet, &ClientDataSet::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&m_dataSet, &ClientDataSet::rowsInserted, this, &DataSetModel::endInsertRows);
    connect(&m_dataSet, &ClientDataSet::rowsAboutToBeRemoved, this, [this](int first, int last) {
        beginRemoveRows(QModelIndex(), first, last);
        // The current row's index is stale until the data set tells the new one.
        if (m_current >= first)
            m_current = -1;
    });
    connect(&m_dataSet, &ClientDataSet::rowsRemoved, this, &DataSetModel::endRemoveRows);
    connect(&m_dataSet, &ClientDataSet::rowsChanged, this, &DataSetModel::onRowsChanged);
    // The state is dropped here because headerData() asks the data set for it when the header is
    // repainted.
    connect(&m_dataSet, &ClientDataSet::currentChanged, this,
            [this](int row, DataSetState) { onCurrentChanged(row); });
}

int DataSetModel::rowCount(const QModelIndex &parent) const {
    // A cell has no children, so a valid parent has no rows. A closed data set counts as empty.
    return parent.isValid() || !m_dataSet.isOpen() ? 0 : m_dataSet.rowCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_dataSet.isOpen() ? 0 : m_dataSet.columnCount();
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const {
    // checkIndex() also rejects an index of another model or one out of range, so the field lookup
    // below stays within the list.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    const FieldInfo &field = m_dataSet.fields().at(column);
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant value = m_dataSet.value(row, column);
        if (value.isNull())
            return nullText();
        QString text = valueText(field, value, m_locale);
        // A text of 1200 characters is shown as its first 1000 and an ellipsis. The edit role
        // below does not cut, so an editor gets the whole text.
        if (text.size() > DisplayLimit)
            text = text.left(DisplayLimit) + u'…';
        return text;
    }
    case Qt::EditRole: {
        const QVariant value = m_dataSet.value(row, column);
        // The null keeps a type because Qt's standard delegate picks its editor by the type of the
        // edit value. A memo is edited as text, so its null is a null QString.
        if (value.isNull())
            return field.kind == FieldKind::Memo ? QVariant(QMetaType::fromType<QString>())
                                                 : nullValueOf(field);
        // When legacyText() gives no text, the bytes fall through: a memo is then read as UTF-8,
        // and another field returns them unchanged.
        if (field.legacyText && value.metaType().id() == QMetaType::QByteArray) {
            if (const std::optional<QString> text = legacyText(value.toByteArray()))
                return *text;
        }
        if (field.kind == FieldKind::Memo && value.metaType().id() == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        return value;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((isNumeric(field.kind) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case IsNullRole:
        // Lets a caller tell a real NULL from a text that happens to read (NULL), which look the
        // same in the display role.
        return m_dataSet.value(row, column).isNull();
    case CellChangedRole:
        return m_dataSet.isCellChanged(row, column);
    case RowStatusRole:
        return static_cast<int>(m_dataSet.rowStatus(row));
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < columnCount())
            return m_dataSet.fields().at(section).name;
        return {};
    }
    if (section < 0 || section >= rowCount())
        return {};
    // Taken from the data set rather than from m_current, which may be -1 while rows are being
    // removed.
    const bool current = section == m_dataSet.currentRow();
    switch (role) {
    case Qt::DisplayRole:
        switch (m_dataSet.rowStatus(section)) {
        case RowStatus::Inserted:
            return u"+"_s;
        case RowStatus::Modified:
            return u"*"_s;
        case RowStatus::Unchanged:
            return QString();
        }
        return {};
    case RowStatusRole:
        return static_cast<int>(m_dataSet.rowStatus(section));
    case RowStateRole:
        // The edit state belongs to the current row, so the other rows report Browse.
        return static_cast<int>(current ? m_dataSet.state() : DataSetState::Browse);
    case IsCurrentRole:
        return current;
    default:
        return {};
    }
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // setData() tests this same flag, so what a view offers for editing and what the model accepts
    // cannot differ.
    if (!m_dataSet.isReadOnly() && m_dataSet.fields().at(index.column()).isSettable())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Moving posts the row left; the data set keeps track of the edited row
    // even when that takes an untouched new row away.
    if (index.row() != m_dataSet.currentRow() && !m_dataSet.moveTo(index.row()))
        return false;
    // Writes to the data set's current row, not to index.row(), which may be out of date after the
    // move. Telling the views is left to onRowsChanged().
    return m_dataSet.setValue(index.column(), value);
}

void DataSetModel::onRowsChanged(int first, int last) {
    // Drops an empty range and one past the end, for which index() would give invalid indexes. A
    // closed data set has a row count of 0, so its ranges are dropped too.
    if (first > last || last >= rowCount())
        return;
    emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    // The row header shows the status mark, which may change along with the cells.
    emit headerDataChanged(Qt::Vertical, first, last);
}

// Repaints the header of the row left and of the row reached: going from 2 to 5 updates sections 2
// and 5. When the row is the same and its state alone changed, that section is still repainted.
void DataSetModel::onCurrentChanged(int row) {
    const int previous = m_current;
    m_current = row;
    for (const int section : {previous, row}) {
        // Skips -1, which stands for no current row, and an old row that no longer exists.
        if (section >= 0 && section < rowCount())
            emit headerDataChanged(Qt::Vertical, section, section);
    }
}

} // namespace corvane
