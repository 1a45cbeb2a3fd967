#pragma once

#include <QAbstractTableModel>
#include <QLocale>

namespace corvane {

class ClientDataSet;

// An item model of a data set for a grid. It follows every change of the
// data set; edits made through it go to the data set's current row (moving to
// the edited row first, which posts the row left).
//
// Roles beyond Qt's:
// - IsNullRole (cells): true for NULL, which DisplayRole shows as "(NULL)";
//   a grid paints such cells apart (italic, grey) so NULL is never taken for
//   an empty text.
// - CellChangedRole (cells): the cell differs from the value as read.
// - RowStatusRole (cells and vertical header): int(RowStatus) of the row.
// - RowStateRole (vertical header): int(DataSetState) of the row: Edit or
//   Insert for the current row while typing, Browse otherwise.
// - IsCurrentRole (vertical header): the data set's current row.
// The vertical header's DisplayRole is "+" for a new row, "*" for a changed
// row and empty otherwise. EditRole gives the raw value (a null value of the
// column's type for NULL); setting an invalid QVariant stores NULL.
class DataSetModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        IsNullRole = Qt::UserRole + 1,
        CellChangedRole,
        RowStatusRole,
        RowStateRole,
        IsCurrentRole,
    };

    // The text shown for NULL.
    static QString nullText();

    explicit DataSetModel(ClientDataSet &dataSet, QObject *parent = nullptr);

    ClientDataSet &dataSet() const { return m_dataSet; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void onCurrentChanged(int row);
    void onRowsChanged(int first, int last);

    ClientDataSet &m_dataSet;
    int m_current = -1;
    QLocale m_locale;
};

} // namespace corvane
