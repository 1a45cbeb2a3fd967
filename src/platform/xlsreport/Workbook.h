#pragma once

#include "Failure.h"
#include "LargePages.h"
#include "SharedStrings.h"
#include "StringPool.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace corvane::xls {

// A cell the report writes: a string of the shared table, or nothing (an
// empty cell that only carries the format).
struct NewCell {
    quint32 key = 0; // cellKey(row, column)
    quint32 string = 0;
    quint16 xf = 0;
};
constexpr quint32 NoString = 0xFFFFFFFF;

// Where a marker stands: a worksheet (by its substream), the cell, and the
// cell's format.
struct MarkerCell {
    int sheet = -1;
    QString sheetName;
    quint32 row = 0;
    quint32 column = 0;
    quint16 xf = 0;
};

// The cells a sheet receives, in the order they were written (a later cell
// at the same place replaces an earlier one); a big report's are many.
using NewCells = std::vector<NewCell, LargePages<NewCell>>;
// Each sheet's, by substream.
using SheetCells = std::map<int, NewCells>;

// The template's workbook stream as records. Filling copies every record
// through except the shared string table (strings appended), the target
// sheets' cell tables (rebuilt) and the stream offsets that move with them.
class Workbook final {
public:
    // The rows and columns a sheet's cells span, the last ones + 1.
    struct CellSpan {
        quint32 firstRow;
        quint32 lastRow;
        quint32 firstColumn;
        quint32 lastColumn;
    };

    // Splits the stream into records and substreams, reads the string table
    // and looks for the markers. `templatePath` only goes into messages.
    Failure load(QByteArray stream, const QString &templatePath);

    const std::vector<SharedString> &strings() const { return m_strings; }

    // The first cell (sheets in tab order, cells in row then column order)
    // whose whole text is `text`, among "**head" and "**data".
    std::optional<MarkerCell> marker(QStringView text) const;

    // True when writing the cell would break a shared or array formula or a
    // data table of the template.
    bool isLocked(int sheet, quint32 key) const;

    // The stream with the pool's new strings appended to the table (their
    // indices follow the template's strings) and the cells placed. A marker
    // cell that receives no value becomes an empty cell in its format.
    // `cells` is left sorted, each place once, with the marker cells added.
    Failure fill(const StringPool &strings, SheetCells &cells, QByteArray &out) const;

    // "Sheet1!B3", for messages.
    QString cellName(int sheet, quint32 row, quint32 column) const;

private:
    struct RecordRef {
        qsizetype offset; // of the header in the stream
        quint16 type;
        quint16 size;
    };
    struct Substream {
        std::size_t first; // the BOF record
        std::size_t end;   // after the EOF record
        quint16 kind;
        QString name; // from BOUNDSHEET, for worksheets
    };
    // How a sheet that receives cells is laid out, as record indices.
    struct SheetLayout {
        std::size_t index = 0; // INDEX record, or 0 when there is none
        std::size_t dimensions = 0;
        std::size_t tableBegin = 0;
        std::size_t tableEnd = 0;
        bool hasDefColWidth = false;
        // Where a DEFCOLWIDTH goes when the sheet has none: before its first
        // COLINFO, or before DIMENSIONS.
        std::size_t defColWidthBefore = 0;
        std::vector<quint32> lockedKeys; // sorted
        // The row whose ROW record new rows copy, when the sheet has one.
        quint32 patternRow = 0;
    };

    const char *data(const RecordRef &r) const { return m_stream.constData() + r.offset + 4; }
    // Why the markers' sheets cannot be written.
    std::optional<QString> findMarkers();
    std::optional<QString> layOutSheet(int sheet, SheetLayout &layout) const;
    std::optional<QString> cellText(const RecordRef &r) const;
    // A sheet that receives cells, its cell table rebuilt: the cells placed
    // and merged with the template's, the rows laid out, then written with
    // the records before the table adjusted (INDEX, DIMENSIONS, DEFCOLWIDTH)
    // and the INDEX filled in last.
    void writeSheet(int sheet, const SheetLayout &layout, NewCells &cells, QByteArray &out,
                    quint32 &labelCount) const;
    // Where a rebuilt sheet's INDEX and DEFCOLWIDTH records went in the output.
    struct SheetPositions {
        qsizetype index = -1;
        qsizetype defColWidth = -1;
    };
    // Empty cells in their format where the sheet's markers receive nothing.
    void addMarkerBlanks(int sheet, NewCells &cells) const;
    void copySheetRecords(std::size_t begin, std::size_t end, QByteArray &out, quint32 &labelCount,
                          SheetPositions &positions) const;
    // The records before the cell table: an INDEX (placeholder, with room for
    // `blocks` DBCELL positions), a DEFCOLWIDTH where the sheet has none, and
    // DIMENSIONS grown to `span`.
    SheetPositions writeBeforeCellTable(int sheet, const SheetLayout &layout, const CellSpan &span,
                                        std::size_t blocks, QByteArray &out, quint32 &labelCount) const;

    QByteArray m_stream;
    std::vector<RecordRef> m_records;
    std::vector<Substream> m_substreams;
    qsizetype m_trailingOffset = 0;

    // Globals: record indices, 0 when absent (record 0 is always the BOF).
    std::size_t m_sst = 0;
    std::size_t m_sstEnd = 0; // after the last CONTINUE of the table
    std::size_t m_extSst = 0;
    std::size_t m_sstInsertBefore = 0;
    // BOUNDSHEET record index and the substream it names.
    std::vector<std::pair<std::size_t, int>> m_boundSheets;

    std::vector<SharedString> m_strings;
    std::vector<StringStart> m_starts;

    std::optional<MarkerCell> m_head;
    std::optional<MarkerCell> m_data;
    std::map<int, SheetLayout> m_layouts;
};

} // namespace corvane::xls
