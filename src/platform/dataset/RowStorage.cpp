/*
 * Keeps the rows' values in one flat vector, row after row, so a row id is simply the row's
 * position and every access goes through the same index arithmetic. Rows are only added at the end
 * and never removed, which keeps ids already handed out valid.
 */
#include "RowStorage.h"

#include <algorithm>
#include <vector>

namespace corvane {

namespace {

class VariantRowStorage final : public RowStorage {
public:
    explicit VariantRowStorage(int columnCount)
        : m_columnCount(columnCount) {}

    int columnCount() const override { return m_columnCount; }

    qsizetype rowCount() const override {
        // Without columns no cell is ever stored, so rows are counted apart; this also avoids
        // dividing by zero.
        return m_columnCount == 0 ? m_rowsWithoutColumns
                                  : static_cast<qsizetype>(m_cells.size()) / m_columnCount;
    }

    void reserve(qsizetype rows) override { m_cells.reserve(static_cast<size_t>(rows * m_columnCount)); }

    QVariant value(RowId row, int column) const override { return m_cells[cell(row, column)]; }

    bool isNull(RowId row, int column) const override { return m_cells[cell(row, column)].isNull(); }

    RowId appendRow(std::span<const QVariant> values) override {
        // Taken before the insert, which raises rowCount().
        const auto row = static_cast<RowId>(rowCount());
        m_cells.insert(m_cells.end(), values.begin(), values.begin() + m_columnCount);
        if (m_columnCount == 0)
            ++m_rowsWithoutColumns;
        return row;
    }

    void setRow(RowId row, std::span<const QVariant> values) override {
        std::copy_n(values.begin(), m_columnCount, m_cells.begin() + static_cast<qsizetype>(cell(row, 0)));
    }

    void releaseRow(RowId row) override {
        // Nulls the cells but keeps their slots, as erasing them would shift every later row.
        std::fill_n(m_cells.begin() + static_cast<qsizetype>(cell(row, 0)), m_columnCount, QVariant());
    }

private:
    size_t cell(RowId row, int column) const {
        // With 3 columns, row 2, column 1 is cell 2 * 3 + 1 = 7.
        return static_cast<size_t>(row) * static_cast<size_t>(m_columnCount) + static_cast<size_t>(column);
    }

    int m_columnCount;
    qsizetype m_rowsWithoutColumns = 0;
    std::vector<QVariant> m_cells;
};

} // namespace

std::unique_ptr<RowStorage> makeVariantRowStorage(int columnCount) {
    return std::make_unique<VariantRowStorage>(columnCount);
}

} // namespace corvane
