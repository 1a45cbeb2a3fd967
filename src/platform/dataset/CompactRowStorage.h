#pragma once

#include "RowStorage.h"

#include <QByteArrayView>
#include <functional>
#include <memory>
#include <vector>

namespace corvane {

// Rows kept close to the form they came in: each row's cells one after the
// other in one growing buffer, a tag byte before each cell (which holds the
// length of a short cell of the server's bytes too), numbers and dates
// in their binary form, texts as UTF-8 and, for a reader that hands over the
// server's own bytes, those bytes as they are. A value becomes a QVariant only
// when it is asked for (the rows a grid paints, the row a writer reads), so a
// big table costs about its size on the wire, not a QVariant per cell.
//
// A row that is set again is written anew at the end of the buffer; the old
// bytes stay until the data set closes (commits change few rows).
class CompactRowStorage final : public RowStorage {
public:
    // Turns a cell the server delivered as bytes into the value the data set
    // holds; a NULL comes as a view without data (a null data pointer).
    using WireDecoder = std::function<QVariant(QByteArrayView)>;

    explicit CompactRowStorage(int columnCount);

    int columnCount() const override { return m_columnCount; }
    qsizetype rowCount() const override { return static_cast<qsizetype>(m_rowStarts.size()); }
    void reserve(qsizetype rows) override;

    QVariant value(RowId row, int column) const override;
    bool isNull(RowId row, int column) const override;
    void storedCells(RowId row, std::span<StoredCell> cells) const override;

    RowId appendRow(std::span<const QVariant> values) override;
    void setRow(RowId row, std::span<const QVariant> values) override;
    void releaseRow(RowId row) override;

    // How a column's wire cells become values; needed before appendWireRow().
    void setWireDecoder(int column, WireDecoder decoder);
    // Adds a row as the server's bytes, one view per column; a view without
    // data (a null data pointer) is NULL.
    RowId appendWireRow(std::span<const QByteArrayView> cells);
    qsizetype byteSize() const override;

private:
    // Chunks are mapped from the system apart from the heap: a closed table
    // gives them back at once, and the next one does not land in its holes.
    struct Unmap {
        size_t size = 0;
        void operator()(char *data) const;
    };
    struct Chunk {
        std::unique_ptr<char[], Unmap> data;
        size_t size = 0;
        size_t used = 0;
    };
    static constexpr size_t ChunkSize = size_t(4) << 20;
    static constexpr int OffsetBits = 40; // a row's place: chunk << 40 | offset
    static constexpr size_t PopulateStep = size_t(256) << 10;

    // Adds a cell to the row being built.
    void encode(const QVariant &value);
    // Where `size` bytes of a row go: at the end of the last chunk, or of a new one.
    char *room(size_t size);
    // The place of the row just written into room(), which is now taken.
    quint64 kept(size_t size);
    // Keeps the row being built; its place.
    quint64 keepRow();
    const char *cellStart(RowId row, int column) const;

    int m_columnCount;
    std::vector<char> m_row;
    std::vector<Chunk> m_chunks;
    size_t m_populated = 0;              // bytes of the last chunk whose pages are made
    std::vector<quint64> m_rowStarts;    // released rows hold ReleasedRow
    std::vector<QVariant> m_otherValues; // values of types without a compact form
    std::vector<WireDecoder> m_decoders;
};

} // namespace corvane
