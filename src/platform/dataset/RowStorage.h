#pragma once

#include <QByteArrayView>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <span>

namespace corvane {

// A row's place in a storage: stable for the row's life, whatever is
// inserted or deleted around it in the data set.
using RowId = quint32;

// A cell as a storage keeps it, for a reader that can use stored text as it
// is instead of making a value of it.
struct StoredCell {
    enum class Form : quint8 {
        Null,
        Text,  // `text` holds UTF-8 text or, for a column read as the server's bytes, those bytes
        Other, // only value() can tell
    };
    Form form = Form::Other;
    QByteArrayView text;
};

// The values of a data set's rows as read from the server (or as written by
// the last commit). It only keeps values; the order of rows, the change log
// and display texts live elsewhere, so an implementation is free to hold
// values in whatever compact form suits it, as long as value() gives them back
// as the driver delivered them (NULL as a null QVariant).
class RowStorage {
public:
    virtual ~RowStorage() = default;
    RowStorage() = default;
    RowStorage(const RowStorage &) = delete;
    RowStorage &operator=(const RowStorage &) = delete;

    virtual int columnCount() const = 0;
    // Every row ever added, released ones included.
    virtual qsizetype rowCount() const = 0;
    virtual void reserve(qsizetype rows) = 0;
    // About how many bytes the rows take.
    virtual qsizetype byteSize() const { return 0; }

    virtual QVariant value(RowId row, int column) const = 0;
    virtual bool isNull(RowId row, int column) const = 0;
    // The row's cells as kept, one per column; valid until the storage changes.
    virtual void storedCells(RowId /*row*/, std::span<StoredCell> cells) const {
        std::fill(cells.begin(), cells.end(), StoredCell{});
    }

    // Adds a row of columnCount() values.
    virtual RowId appendRow(std::span<const QVariant> values) = 0;
    virtual void setRow(RowId row, std::span<const QVariant> values) = 0;
    // The row is gone for good; its values may be dropped. Its id is not reused.
    virtual void releaseRow(RowId row) = 0;
};

} // namespace corvane
