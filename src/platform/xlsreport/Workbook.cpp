/*
 * Reads a BIFF8 stream as a template and writes it again with new cells. load() lists records and
 * substreams, decodes strings and sheet names, finds the marker cells and has layOutSheet() check
 * and note the cell table of each marker sheet. fill() then copies the globals around a new string
 * table, lets writeSheet() rebuild the marker sheets and copies the others. Some records hold
 * positions or counts that are not known until later parts are written, so BOUNDSHEET, INDEX and
 * the string total are written first and patched afterwards. fill() relies on a load() that
 * succeeded and leaves the loaded state unchanged.
 */
#include "Workbook.h"

#include "Biff.h"
#include "LargePages.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace corvane::xls {

namespace {

constexpr quint16 Biff8Version = 0x0600;
constexpr quint16 Biff5Version = 0x0500;
constexpr quint16 UncalcedRecord = 0x005E;
constexpr quint16 ColInfoRecord = 0x007D;
// The column width Excel gives a sheet, in characters.
constexpr quint16 DefaultColumnWidth = 8;
// Bytes of a ROW record's data, and its default flags (no height or format
// of its own), as Excel and the other writers put them.
constexpr int RowSize = 16;
constexpr quint32 DefaultRowFlags = 0x000F0100;
constexpr quint16 DefaultRowHeight = 0x00FF;
constexpr int DimensionsSize = 14;
// The data of an INDEX without DBCELL positions; the rebuilt one has four more bytes for each
// block of rows.
constexpr int IndexFixedSize = field::IndexDbCells;
// Formula tokens that make a cell a member of a shared formula, an array formula
// or a data table.
constexpr quint8 PtgExp = 0x01;
constexpr quint8 PtgTbl = 0x02;

bool isCellRecord(quint16 type) {
    switch (type) {
    case record::Formula:
    case record::Blank:
    case record::MulBlank:
    case record::Rk:
    case record::MulRk:
    case record::BoolErr:
    case record::Number:
    case record::LabelSst:
    case record::Label:
    case record::RString:
        return true;
    default:
        return false;
    }
}

// Records that belong to the cell before them.
bool isAttached(quint16 type) {
    return type == record::String || type == record::SharedFormula || type == record::Array ||
           type == record::Table || type == record::Continue;
}

bool isTableRecord(quint16 type) {
    return isCellRecord(type) || isAttached(type) || type == record::Row || type == record::DbCell;
}

QString columnName(quint32 column) {
    QString name;
    // Letters have no zero digit, so one is taken off before each division. Column 27 becomes 28,
    // then 27: remainder 1 gives B, the quotient 1 becomes 0 and gives A, which makes AB.
    ++column;
    while (column > 0) {
        --column;
        name.prepend(QChar(u'A' + column % 26));
        column /= 26;
    }
    return name;
}

using RowData = std::array<char, RowSize>;

RowData defaultRow() {
    RowData row{};
    setU16(row.data() + field::RowHeight, DefaultRowHeight);
    setU32(row.data() + field::RowFlags, DefaultRowFlags);
    return row;
}

// One cell of the template's cell table with the records that belong to it,
// or a cell taken out of a MULRK or MULBLANK record.
struct CellUnit {
    quint32 key = 0;
    qsizetype begin = 0; // bytes in the stream, when not made anew
    qsizetype end = 0;
    QByteArray made;
    // Set for a member of a shared formula, an array formula or a data table. layOutSheet()
    // collects the keys of such cells for isLocked().
    bool locked = false;
    // A LABELSST record, which counts towards the total that the string table states.
    bool label = false;
};

struct RowRecord {
    quint32 row = 0;
    RowData data{};
};

// Splits the records [begin, end) of a cell table into cells and ROW records.
// Returns why it cannot.
template <typename Records, typename DataOf>
std::optional<QString> readCellTable(const Records &records, std::size_t begin, std::size_t end,
                                     const DataOf &dataOf, std::vector<CellUnit> &units,
                                     std::vector<RowRecord> &rows) {
    for (std::size_t i = begin; i < end; ++i) {
        const auto &r = records[i];
        const char *d = dataOf(r);
        if (r.type == record::Row) {
            RowRecord row;
            std::copy_n(d, std::min<int>(r.size, RowSize), row.data.begin());
            row.row = readU16(d + field::RowNumber);
            rows.push_back(row);
            continue;
        }
        if (r.type == record::DbCell)
            continue;
        if (isAttached(r.type)) {
            // A cell taken out of a MULRK or MULBLANK has its own bytes and no range in the stream
            // to extend, so an attached record after one is refused, as is one before the first
            // cell.
            if (units.empty() || !units.back().made.isEmpty())
                return u"セルに属さないレコード (種類 0x%1) があります"_s.arg(uint(r.type), 4, 16,
                                                                              QChar(u'0'));
            CellUnit &unit = units.back();
            // Moving the end keeps the cell and what follows it, such as a formula and its STRING
            // result, one run of bytes that is copied whole.
            unit.end = r.offset + RecordHeaderSize + r.size;
            if (r.type == record::SharedFormula || r.type == record::Array || r.type == record::Table)
                unit.locked = true;
            continue;
        }
        if (r.size < 6)
            return u"セルのレコード (種類 0x%1) が短すぎます"_s.arg(uint(r.type), 4, 16, QChar(u'0'));
        const quint16 row = readU16(d);
        if (r.type == record::MulRk || r.type == record::MulBlank) {
            // Each cell on its own, so that any one of them can be replaced.
            const bool rk = r.type == record::MulRk;
            const int each = rk ? 6 : 2;
            const quint16 first = readU16(d + 2);
            // Two bytes each for the row, the first and the last column are not cells: a MULRK of
            // 24 bytes has (24 - 6) / 6 = 3 cells. Each takes a format and a four-byte number, or
            // the format alone in a MULBLANK.
            const int count = (r.size - 6) / each;
            if (count < 1 || first + count > MaxColumns)
                return u"セルのレコード (種類 0x%1) が壊れています"_s.arg(uint(r.type), 4, 16, QChar(u'0'));
            for (int c = 0; c < count; ++c) {
                CellUnit unit;
                unit.key = cellKey(row, first + c);
                const quint16 type = rk ? record::Rk : record::Blank;
                const quint16 size = rk ? 10 : 6;
                appendRecordHeader(unit.made, type, size);
                appendU16(unit.made, row);
                appendU16(unit.made, static_cast<quint16>(first + c));
                // The format, and for an RK its number, follow the row and first column at byte 4,
                // so the cell with c = 2 of a MULRK starts at 4 + 2 * 6 = 16.
                unit.made.append(d + 4 + c * each, each);
                units.push_back(std::move(unit));
            }
            continue;
        }
        const quint16 column = readU16(d + 2);
        if (column >= MaxColumns)
            return u"セルのレコード (種類 0x%1) の列が範囲外です"_s.arg(uint(r.type), 4, 16, QChar(u'0'));
        CellUnit unit;
        unit.key = cellKey(row, column);
        unit.begin = r.offset;
        unit.end = r.offset + RecordHeaderSize + r.size;
        unit.label = r.type == record::LabelSst;
        // The tokens start at byte 22, behind the place, format, result, flags and token length. A
        // formula that belongs to a group starts with a token that refers to the group's
        // definition.
        if (r.type == record::Formula && r.size > 22) {
            const auto token = static_cast<quint8>(d[22]);
            unit.locked = token == PtgExp || token == PtgTbl;
        }
        units.push_back(std::move(unit));
    }
    return std::nullopt;
}

const auto byPlace = [](const NewCell &a, const NewCell &b) { return a.key < b.key; };

// The cells a sheet receives, sorted by place, the last one written at a
// place winning. They mostly come in order already.
void keepLastAtEachPlace(NewCells &cells) {
    // The sort must be stable: cells at the same place stay in the order they were written, and
    // the loop below keeps the last of them.
    if (!std::is_sorted(cells.begin(), cells.end(), byPlace))
        std::stable_sort(cells.begin(), cells.end(), byPlace);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Skips a cell while the next has the same key. Keys 5, 7, 7 leave the 5 and the second 7;
        // `kept` never passes `i`, so the list is compacted in place.
        if (i + 1 < cells.size() && cells[i + 1].key == cells[i].key)
            continue;
        cells[kept++] = cells[i];
    }
    cells.resize(kept);
}

// A cell of the rebuilt cell table.
struct OutCell {
    quint32 key;
    qint32 unit; // -1 for a new cell
    // `string` and `xf` count for a new cell only; mergeCells() leaves them 0 for a template cell.
    quint32 string;
    quint16 xf;
};
using OutCells = std::vector<OutCell, LargePages<OutCell>>;

// Template cells and new ones in cell-table order; a new cell replaces the
// template's cell at its place.
OutCells mergeCells(const std::vector<CellUnit> &units, const NewCells &cells) {
    OutCells merged;
    merged.reserve(units.size() + cells.size());
    std::size_t u = 0;
    std::size_t c = 0;
    while (u < units.size() || c < cells.size()) {
        // Both inputs must be sorted by key. On a tie the new cell goes in and the loop below
        // passes over the template cells at that place: units 3, 5, 5 with new cells 5, 6 give
        // template 3, new 5, new 6.
        if (c < cells.size() && (u == units.size() || cells[c].key <= units[u].key)) {
            while (u < units.size() && units[u].key == cells[c].key)
                ++u;
            merged.push_back({cells[c].key, -1, cells[c].string, cells[c].xf});
            ++c;
        } else {
            merged.push_back({units[u].key, qint32(u), 0, 0});
            ++u;
        }
    }
    return merged;
}

// A ROW record of the rebuilt table and its cells [cellBegin, cellEnd).
struct OutRow {
    quint32 row;
    RowData data;
    std::size_t cellBegin;
    std::size_t cellEnd;
};

// Rows: the template's ROW records, and one for every other row with cells,
// copied from the pattern row (or a default one when it has none). Each
// row's column span grows to its cells.
std::vector<OutRow> layOutRows(const std::vector<RowRecord> &rowRecords, const OutCells &merged,
                               quint32 patternRow) {
    RowData pattern = defaultRow();
    for (const RowRecord &row : rowRecords) {
        if (row.row == patternRow)
            pattern = row.data;
    }
    std::vector<OutRow> rows;
    std::size_t p = 0;
    std::size_t k = 0;
    while (p < rowRecords.size() || k < merged.size()) {
        // With the ROW records used up this stands above every row number, so the next cell
        // decides the row.
        quint32 row = p < rowRecords.size() ? rowRecords[p].row : 0xFFFFFFFF;
        if (k < merged.size())
            row = std::min(row, keyRow(merged[k].key));
        OutRow entry{row, pattern, k, k};
        // A row the template has keeps its own data; when a row has several ROW records, the first
        // gives the data and the loop below passes over the rest.
        const bool fromTemplate = p < rowRecords.size() && rowRecords[p].row == row;
        if (fromTemplate)
            entry.data = rowRecords[p].data;
        while (p < rowRecords.size() && rowRecords[p].row == row)
            ++p;
        while (k < merged.size() && keyRow(merged[k].key) == row)
            ++k;
        entry.cellEnd = k;
        char *d = entry.data.data();
        if (entry.cellEnd > entry.cellBegin) {
            quint32 first = keyColumn(merged[entry.cellBegin].key);
            quint32 last = keyColumn(merged[entry.cellEnd - 1].key) + 1;
            const quint16 oldFirst = readU16(d + field::RowFirstColumn);
            const quint16 oldLast = readU16(d + field::RowLastColumn);
            // `last` is one past the last column. Cells in columns 1 and 3 with an old span of 2
            // to 5 give 1 to 5. A row made from the pattern ignores the span it copied, which
            // describes the pattern row's cells.
            if (fromTemplate && oldLast > oldFirst) {
                first = std::min<quint32>(first, oldFirst);
                last = std::max<quint32>(last, oldLast);
            }
            setU16(d + field::RowFirstColumn, static_cast<quint16>(first));
            setU16(d + field::RowLastColumn, static_cast<quint16>(last));
        }
        setU16(d + field::RowNumber, static_cast<quint16>(row));
        rows.push_back(entry);
    }
    return rows;
}

// Rows go in blocks of the rows of one 32-row band, each found through a
// DBCELL that the INDEX lists.
bool sameBlock(quint32 a, quint32 b) {
    // Rows 0 to 31 give 0 and rows 32 to 63 give 1, so rows 31 and 32 fall into different blocks
    // however few rows there are.
    return a >> 5 == b >> 5;
}

std::size_t blockCount(const std::vector<OutRow> &rows) {
    // This has to count the same groups as the loop in writeCellTable(): the INDEX and the cell
    // table are given their size from it before the DBCELL records exist.
    std::size_t blocks = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == 0 || !sameBlock(rows[i].row, rows[i - 1].row))
            ++blocks;
    }
    return blocks;
}

// The rows and columns the rebuilt table's cells span.
Workbook::CellSpan spanOf(const OutCells &merged) {
    // `merged` must not be empty; on a marker sheet addMarkerBlanks() sees to that. Rows come from
    // the two ends because the cells are in row order, while columns need the scan. The last row
    // and column are one past the end.
    Workbook::CellSpan span{keyRow(merged.front().key), keyRow(merged.back().key) + 1, 0xFFFF, 0};
    for (const OutCell &cell : merged) {
        span.firstColumn = std::min(span.firstColumn, keyColumn(cell.key));
        span.lastColumn = std::max(span.lastColumn, keyColumn(cell.key) + 1);
    }
    return span;
}

// A DIMENSIONS record's data grown to take the span in; an empty one (no
// rows or no columns) is replaced by it.
void growDimensions(char *d, Workbook::CellSpan span) {
    if (readU32(d + field::DimensionsLastRow) > readU32(d + field::DimensionsFirstRow) &&
        readU16(d + field::DimensionsLastColumn) > readU16(d + field::DimensionsFirstColumn)) {
        span.firstRow = std::min(span.firstRow, readU32(d + field::DimensionsFirstRow));
        span.lastRow = std::max(span.lastRow, readU32(d + field::DimensionsLastRow));
        span.firstColumn = std::min<quint32>(span.firstColumn, readU16(d + field::DimensionsFirstColumn));
        span.lastColumn = std::max<quint32>(span.lastColumn, readU16(d + field::DimensionsLastColumn));
    }
    setU32(d + field::DimensionsFirstRow, span.firstRow);
    setU32(d + field::DimensionsLastRow, span.lastRow);
    setU16(d + field::DimensionsFirstColumn, static_cast<quint16>(span.firstColumn));
    setU16(d + field::DimensionsLastColumn, static_cast<quint16>(span.lastColumn));
}

constexpr int LabelSstSize = 10;
constexpr int BlankSize = 6;

// The bytes a cell of the rebuilt table takes, header included.
qsizetype cellBytes(const OutCell &cell, const std::vector<CellUnit> &units) {
    // These sizes must match what writeCellTable() writes, because it fills exactly the room
    // summed up here and does not grow the array on the way.
    if (cell.unit < 0)
        return RecordHeaderSize + (cell.string != NoString ? LabelSstSize : BlankSize);
    const CellUnit &unit = units[std::size_t(cell.unit)];
    return unit.made.isEmpty() ? unit.end - unit.begin : unit.made.size();
}

// A new cell at `at`: its text from the shared table, or an empty one in the
// format. Returns the end of what it wrote.
char *writeNewCell(char *at, const OutCell &cell) {
    const bool text = cell.string != NoString;
    char *d = at + RecordHeaderSize;
    setU16(at, text ? record::LabelSst : record::Blank);
    setU16(at + 2, text ? LabelSstSize : BlankSize);
    setU16(d + field::CellRow, static_cast<quint16>(keyRow(cell.key)));
    setU16(d + field::CellColumn, static_cast<quint16>(keyColumn(cell.key)));
    setU16(d + field::CellXf, cell.xf);
    if (!text)
        return d + BlankSize;
    setU32(d + field::LabelSstString, cell.string);
    return d + LabelSstSize;
}

// The cell table, block by block: the block's ROW records, their cells, and
// a DBCELL that finds them. Returns the DBCELL positions. Its size is known
// before it is written, so it is written in place, record by record.
std::vector<quint32> writeCellTable(const std::vector<OutRow> &rows, const OutCells &merged,
                                    const std::vector<CellUnit> &units, const char *bytes, QByteArray &out,
                                    quint32 &labelCount) {
    qsizetype size = 0;
    for (const OutCell &cell : merged)
        size += cellBytes(cell, units);
    // Two bytes per row are its cell offset in the block's DBCELL, so a row adds 4 + 16 + 2 = 22
    // bytes besides its cells.
    size += qsizetype(rows.size()) * (RecordHeaderSize + RowSize + 2) +
            qsizetype(blockCount(rows)) * (RecordHeaderSize + field::DbCellCellOffsets);
    const qsizetype start = out.size();
    out.resize(start + size);
    // Taken after the resize, and valid as long as `out` is not resized again; until the end of
    // this function writing goes through `at` alone.
    char *const base = out.data();
    char *at = base + start;

    std::vector<quint32> dbCells;
    std::vector<qsizetype> firstCells;
    for (std::size_t b = 0; b < rows.size();) {
        std::size_t e = b + 1;
        while (e < rows.size() && sameBlock(rows[e].row, rows[b].row))
            ++e;
        const qsizetype firstRow = at - base;
        for (std::size_t i = b; i < e; ++i) {
            setU16(at, record::Row);
            setU16(at + 2, RowSize);
            std::copy(rows[i].data.begin(), rows[i].data.end(), at + RecordHeaderSize);
            at += RecordHeaderSize + RowSize;
        }
        firstCells.clear();
        for (std::size_t i = b; i < e; ++i) {
            // Noted for a row without cells too, so that the DBCELL has one offset per row; such a
            // row gets the place where the next row's cells start.
            firstCells.push_back(at - base);
            for (std::size_t c = rows[i].cellBegin; c < rows[i].cellEnd; ++c) {
                const OutCell &cell = merged[c];
                if (cell.unit < 0) {
                    at = writeNewCell(at, cell);
                    labelCount += cell.string != NoString ? 1 : 0;
                    continue;
                }
                const CellUnit &unit = units[std::size_t(cell.unit)];
                if (unit.made.isEmpty())
                    at = std::copy(bytes + unit.begin, bytes + unit.end, at);
                else
                    at = std::copy(unit.made.cbegin(), unit.made.cend(), at);
                labelCount += unit.label ? 1 : 0;
            }
        }
        const qsizetype dbCell = at - base;
        dbCells.push_back(static_cast<quint32>(dbCell));
        char *d = at + RecordHeaderSize;
        const auto dbCellSize = static_cast<quint16>(field::DbCellCellOffsets + 2 * (e - b));
        setU16(at, record::DbCell);
        setU16(at + 2, dbCellSize);
        setU32(d + field::DbCellFirstRow, static_cast<quint32>(dbCell - firstRow));
        // The first offset counts from the end of the block's first ROW record, the others from
        // the previous row's first cell. With ROW records at 1000 and 1020, cells at 1040 and 1054
        // and the DBCELL at 1068, the offsets are 20 and 14 and the distance back to the first row
        // is 68.
        qsizetype previous = firstRow + RecordHeaderSize + RowSize;
        for (std::size_t i = 0; i < firstCells.size(); ++i) {
            setU16(d + field::DbCellCellOffsets + 2 * i, static_cast<quint16>(firstCells[i] - previous));
            previous = firstCells[i];
        }
        at += RecordHeaderSize + dbCellSize;
        b = e;
    }
    Q_ASSERT(at == base + start + size);
    return dbCells;
}

// An INDEX record's data for the rebuilt sheet.
void fillIndex(char *d, const std::vector<OutRow> &rows, qsizetype defColWidthPosition,
               const std::vector<quint32> &dbCells) {
    setU32(d + field::IndexReserved, 0);
    setU32(d + field::IndexFirstRow, rows.empty() ? 0 : rows.front().row);
    setU32(d + field::IndexLastRow, rows.empty() ? 0 : rows.back().row + 1);
    setU32(d + field::IndexDefColWidth, static_cast<quint32>(defColWidthPosition));
    for (std::size_t i = 0; i < dbCells.size(); ++i)
        setU32(d + field::IndexDbCells + 4 * i, dbCells[i]);
}

} // namespace

// Must run on a new Workbook: the lists are appended to, and an index left in m_sst would be taken
// for a second string table. A failure may leave the object partly filled.
Failure Workbook::load(QByteArray stream, const QString &templatePath) {
    m_stream = std::move(stream);
    const auto notExcel97 = [&](const QString &why) {
        return Failure{
            XlsReportNotExcel97,
            u"テンプレート \"%1\" は Excel 97 のブックではありません: %2"_s.arg(templatePath, why)};
    };

    // Records, and substreams from each BOF to its EOF; charts inside a
    // worksheet nest their own BOF and EOF.
    const qsizetype length = m_stream.size();
    const char *bytes = m_stream.constData();
    qsizetype at = 0;
    int depth = 0;
    while (at + RecordHeaderSize <= length) {
        const quint16 type = readU16(bytes + at);
        const quint16 size = readU16(bytes + at + 2);
        if (depth == 0 && type != record::Bof)
            break; // padding after the last substream
        if (at + RecordHeaderSize + size > length)
            return notExcel97(u"レコードが途中で切れています"_s);
        const std::size_t index = m_records.size();
        m_records.push_back({at, type, size});
        if (type == record::Bof) {
            // Only an outermost BOF opens a substream; a nested chart's records stay in the range
            // of the sheet around it. The kind is the second field of the BOF.
            if (++depth == 1)
                m_substreams.push_back({index, 0, size >= 4 ? readU16(bytes + at + 6) : quint16(0), {}});
        } else if (type == record::Eof) {
            if (--depth == 0)
                m_substreams.back().end = index + 1;
        }
        at += RecordHeaderSize + size;
    }
    // fill() copies what lies from here to the end of the stream unchanged.
    m_trailingOffset = at;
    if (m_substreams.empty())
        return notExcel97(u"ブックの先頭 (BOF) がありません"_s);
    if (depth != 0)
        return notExcel97(u"ブックのデータが途中で切れています"_s);
    const RecordRef &bof = m_records.front();
    const quint16 version = bof.size >= 4 ? readU16(data(bof)) : 0;
    if (version == Biff5Version)
        return notExcel97(u"Excel 5.0/95 の形式です"_s);
    if (version != Biff8Version || m_substreams.front().kind != substream::Globals)
        return notExcel97(u"BIFF8 の形式ではありません"_s);

    const Substream &globals = m_substreams.front();
    for (std::size_t i = globals.first + 1; i < globals.end; ++i) {
        const RecordRef &r = m_records[i];
        switch (r.type) {
        // FILEPASS announces encryption. Record headers stay readable in such a workbook, which is
        // why the loop above got this far, but the data of the records does not.
        case record::FilePass:
            return {XlsReportEncrypted,
                    u"テンプレート \"%1\" はパスワードで保護されています"_s.arg(templatePath)};
        case record::Sst:
            // Record 0 is the BOF, so 0 can stand for no table here, as it does for m_extSst and
            // m_sstInsertBefore.
            if (m_sst != 0)
                return notExcel97(u"文字列表が二つあります"_s);
            m_sst = i;
            m_sstEnd = i + 1;
            while (m_sstEnd < globals.end && m_records[m_sstEnd].type == record::Continue)
                ++m_sstEnd;
            break;
        case record::ExtSst:
            m_extSst = i;
            break;
        case record::BoundSheet:
            m_boundSheets.emplace_back(i, -1);
            break;
        case record::BookExt:
            if (m_sstInsertBefore == 0)
                m_sstInsertBefore = i;
            break;
        default:
            break;
        }
    }
    // Without a BOOKEXT a new table goes in front of the EOF that ends the globals.
    if (m_sstInsertBefore == 0)
        m_sstInsertBefore = globals.end - 1;
    // An EXTSST before its table cannot be placed yet: it is written anew
    // after the table.
    if (m_extSst != 0 && (m_sst == 0 || m_extSst < m_sst))
        m_extSst = 0;

    if (m_sst != 0) {
        const qsizetype begin = m_records[m_sst].offset;
        const qsizetype end = m_records[m_sstEnd].offset;
        if (const auto why =
                parseSharedStrings(QByteArrayView(bytes + begin, end - begin), m_strings, m_starts))
            return notExcel97(*why);
    }

    for (auto &[record, sheet] : m_boundSheets) {
        const RecordRef &r = m_records[record];
        if (r.size < 8)
            return notExcel97(u"シートの一覧が壊れています"_s);
        const char *d = data(r);
        const qsizetype position = readU32(d);
        // Starts at 1 because substream 0 is the globals. The position must be exactly that of a
        // substream's BOF.
        for (std::size_t s = 1; s < m_substreams.size(); ++s) {
            if (m_records[m_substreams[s].first].offset == position)
                sheet = static_cast<int>(s);
        }
        if (sheet < 0)
            return notExcel97(u"シートの位置が壊れています"_s);
        // The name's length in characters is at byte 6, its flags at byte 7 and its characters
        // from byte 8. Six characters need 8 + 6 = 14 bytes in the one-byte form and 8 + 12 = 20
        // in the other.
        const quint8 count = static_cast<quint8>(d[6]);
        const bool wide = d[7] & 0x01;
        if (8 + count * (wide ? 2 : 1) > r.size)
            return notExcel97(u"シートの名前が壊れています"_s);
        QString name(count, Qt::Uninitialized);
        for (int c = 0; c < count; ++c)
            name[c] = QChar(wide ? readU16(d + 8 + 2 * c) : static_cast<quint8>(d[8 + c]));
        m_substreams[sheet].name = name;
    }

    // Comes last because it reads the decoded strings, the sheet positions and the sheet names.
    if (const auto why = findMarkers())
        return notExcel97(*why);
    return {};
}

std::optional<QString> Workbook::cellText(const RecordRef &r) const {
    const char *d = data(r);
    if (r.type == record::LabelSst) {
        if (r.size < 10)
            return std::nullopt;
        const quint32 index = readU32(d + field::LabelSstString);
        if (index >= m_strings.size())
            return std::nullopt;
        return m_strings[index].text;
    }
    if (r.type == record::Label || r.type == record::RString) {
        if (r.size < 9)
            return std::nullopt;
        // Here the length takes two bytes and the flags stand at byte 8, so the characters start
        // at 9, one later than in a sheet name.
        const quint16 count = readU16(d + 6);
        const bool wide = d[8] & 0x01;
        if (9 + count * (wide ? 2 : 1) > r.size)
            return std::nullopt;
        QString text(count, Qt::Uninitialized);
        for (int c = 0; c < count; ++c)
            text[c] = QChar(wide ? readU16(d + 9 + 2 * c) : static_cast<quint8>(d[9 + c]));
        return text;
    }
    return std::nullopt;
}

std::optional<QString> Workbook::findMarkers() {
    static const QString Head = u"**head"_s;
    static const QString Data = u"**data"_s;
    // The order is that of the BOUNDSHEET records, which is the order of the tabs and need not be
    // that of the substreams. The first sheet with a marker of a kind gives it.
    for (const auto &[record, sheet] : m_boundSheets) {
        const Substream &s = m_substreams[sheet];
        if (s.kind != substream::Worksheet)
            continue;
        std::optional<quint32> head;
        std::optional<quint32> dataKey;
        MarkerCell headCell;
        MarkerCell dataCell;
        int depth = 0;
        for (std::size_t i = s.first; i < s.end; ++i) {
            const RecordRef &r = m_records[i];
            if (r.type == record::Bof)
                ++depth;
            else if (r.type == record::Eof)
                --depth;
            // The sheet's own BOF makes the depth 1, so text inside an embedded chart is passed
            // over.
            if (depth != 1 ||
                (r.type != record::LabelSst && r.type != record::Label && r.type != record::RString))
                continue;
            const std::optional<QString> text = cellText(r);
            if (!text || (*text != Head && *text != Data))
                continue;
            const char *d = data(r);
            const quint32 row = readU16(d + field::CellRow);
            const quint32 column = readU16(d + field::CellColumn);
            if (column >= MaxColumns)
                continue;
            const quint32 key = cellKey(row, column);
            auto &found = *text == Head ? head : dataKey;
            // The topmost marker wins, and the leftmost in a row, wherever its record stands in
            // the stream.
            if (!found || key < *found) {
                found = key;
                (*text == Head ? headCell : dataCell) = {sheet, s.name, row, column,
                                                         readU16(d + field::CellXf)};
            }
        }
        if (!m_head && head)
            m_head = headCell;
        if (!m_data && dataKey)
            m_data = dataCell;
    }
    for (const auto &marker : {m_head, m_data}) {
        // Both markers on one sheet need one layout. layOutSheet() reads m_head and m_data for the
        // pattern row, so it runs after both are set.
        if (!marker || m_layouts.count(marker->sheet))
            continue;
        SheetLayout layout;
        if (auto why = layOutSheet(marker->sheet, layout))
            return why;
        m_layouts.emplace(marker->sheet, std::move(layout));
    }
    return std::nullopt;
}

std::optional<QString> Workbook::layOutSheet(int sheet, SheetLayout &layout) const {
    const Substream &s = m_substreams[sheet];
    const QString where = u"シート \"%1\": "_s.arg(s.name);
    int depth = 0;
    // BOF and EOF of the sheet are left out, so its own records are at depth 0 here, not 1 as in
    // findMarkers().
    for (std::size_t i = s.first + 1; i + 1 < s.end; ++i) {
        const quint16 type = m_records[i].type;
        if (depth == 0) {
            // The rebuilt INDEX goes where the old one stood, before the
            // cell table; one behind it would be left without a place.
            if (type == record::Index && layout.index == 0 && layout.tableBegin != 0)
                return where + u"INDEX がセルの表の後にあります"_s;
            if (type == record::Index && layout.index == 0)
                layout.index = i;
            else if (type == record::Dimensions && layout.dimensions == 0)
                layout.dimensions = i;
            else if (type == record::DefColWidth)
                layout.hasDefColWidth = true;
            // Remembers the first COLINFO or DIMENSIONS: the place for a DEFCOLWIDTH if the
            // template has none.
            if ((type == ColInfoRecord || type == record::Dimensions) && layout.defColWidthBefore == 0)
                layout.defColWidthBefore = i;
            const bool starts = isCellRecord(type) || type == record::Row || type == record::DbCell;
            // tableBegin and tableEnd carry the state of the scan: both 0 is before the table,
            // tableEnd alone 0 is inside it, and both set is behind it.
            if (layout.tableBegin == 0) {
                // writeBeforeCellTable() updates DIMENSIONS and stops where the table starts, so
                // the record must stand before it.
                if (starts && layout.dimensions == 0)
                    return where + u"セルが DIMENSIONS の前にあります"_s;
                if (starts)
                    layout.tableBegin = i;
            } else if (layout.tableEnd == 0) {
                if (!isTableRecord(type))
                    layout.tableEnd = i;
            } else if (isCellRecord(type) || type == record::Row) {
                // writeSheet() replaces one range of records; cells outside it would be copied as
                // they are, without the new ones merged in.
                return where + u"セルの表が一続きではありません"_s;
            }
        }
        if (type == record::Bof)
            ++depth;
        else if (type == record::Eof)
            --depth;
    }
    if (layout.dimensions == 0 || m_records[layout.dimensions].size < DimensionsSize)
        return where + u"DIMENSIONS がありません"_s;
    if (layout.tableBegin == 0)
        return where + u"セルがありません"_s;
    if (layout.tableEnd == 0)
        layout.tableEnd = s.end - 1;
    if (layout.index != 0 && m_records[layout.index].size < IndexFixedSize)
        return where + u"INDEX が短すぎます"_s;

    std::vector<CellUnit> units;
    std::vector<RowRecord> rows;
    // Read here for the locked cells, and so that a broken table is refused while loading; fill()
    // reads the range again and ignores the result.
    if (const auto why = readCellTable(
            m_records, layout.tableBegin, layout.tableEnd, [this](const RecordRef &r) { return data(r); },
            units, rows))
        return where + *why;
    for (const CellUnit &unit : units) {
        if (unit.locked)
            layout.lockedKeys.push_back(unit.key);
    }
    std::sort(layout.lockedKeys.begin(), layout.lockedKeys.end());
    // The data marker's row is copied for new rows. A sheet without that marker was laid out for
    // the head marker, so m_head is set in the other case.
    layout.patternRow = m_data && m_data->sheet == sheet ? m_data->row : m_head->row;
    return std::nullopt;
}

std::optional<MarkerCell> Workbook::marker(QStringView text) const {
    if (text == u"**head")
        return m_head;
    if (text == u"**data")
        return m_data;
    return std::nullopt;
}

bool Workbook::isLocked(int sheet, quint32 key) const {
    const auto it = m_layouts.find(sheet);
    return it != m_layouts.end() &&
           std::binary_search(it->second.lockedKeys.begin(), it->second.lockedKeys.end(), key);
}

QString Workbook::cellName(int sheet, quint32 row, quint32 column) const {
    // Row and column count from 0: row 4, column 2 of a sheet S gives S!C5.
    return u"%1!%2%3"_s.arg(m_substreams[sheet].name, columnName(column)).arg(row + 1);
}

Failure Workbook::fill(const StringPool &strings, SheetCells &cells, QByteArray &out) const {
    if (!m_head || !m_data)
        return {XlsReportMarkerMissing, u"マーカーがありません"_s};
    qsizetype cellCount = 0;
    for (const auto &[sheet, list] : cells) {
        if (!m_layouts.count(sheet))
            return {XlsReportWrongOrder, u"マーカーのないシートにセルを書こうとしました"_s};
        cellCount += qsizetype(list.size());
    }
    // Marker sheets are rebuilt even without a value: the markers go.
    for (const MarkerCell &marker : {*m_head, *m_data})
        cells[marker.sheet];
    // Header, flags and characters of each string, then a CONTINUE header
    // and a repeated flags byte per record.
    qsizetype stringBytes = 0;
    for (quint32 i = 0; i < strings.newCount(); ++i) {
        const PoolText text = strings.newString(i);
        // Two bytes of length and one of flags come before the characters: five one-byte
        // characters take 8 bytes, five wide ones 13.
        stringBytes += 3 + text.size() * (text.isWide() ? 2 : 1);
    }
    stringBytes += (stringBytes / (MaxRecordData - 8) + 1) * (RecordHeaderSize + 1);

    out.clear();
    // Room enough that the stream is never moved while it is written: the
    // template, the strings, and per cell its record, a ROW record and a
    // DBCELL entry at the most. Pages that stay unused cost nothing.
    out.reserve(m_stream.size() + stringBytes +
                (RecordHeaderSize + LabelSstSize + RecordHeaderSize + RowSize + 2) * cellCount + 65536);
    adviseLargePages(out.data(), std::size_t(out.capacity()));
    const char *bytes = m_stream.constData();
    const auto copyRecord = [&](const RecordRef &r) {
        out.append(bytes + r.offset, RecordHeaderSize + r.size);
    };

    // The globals: the table and its index anew, BOUNDSHEET positions patched
    // once the sheets are placed.
    qsizetype tableOffset = -1;
    std::vector<StringStart> tableStarts;
    std::vector<std::pair<qsizetype, int>> boundSheetPatches;
    // The table is built in place, the template's records first, then the
    // new strings, each in the form the pool holds it in.
    const auto writeTable = [&] {
        // Has to be read before `out` is moved into the builder. The string starts count from
        // here.
        tableOffset = out.size();
        const QByteArrayView templateTable =
            m_sst == 0 ? QByteArrayView()
                       : QByteArrayView(bytes + m_records[m_sst].offset,
                                        m_records[m_sstEnd].offset - m_records[m_sst].offset);
        SstBuilder table(std::move(out), templateTable, m_starts);
        for (quint32 i = 0; i < strings.newCount(); ++i) {
            const PoolText text = strings.newString(i);
            if (text.isWide())
                table.append(text.utf16());
            else
                table.append(text.latin1());
        }
        tableStarts = table.starts();
        // The total is not known until the sheets are written; the 0 is replaced at the end of
        // fill().
        out = table.take(0);
    };
    const auto writeExtSst = [&] { out.append(buildExtSst(tableStarts, static_cast<quint32>(tableOffset))); };
    const Substream &globals = m_substreams.front();
    for (std::size_t i = globals.first; i < globals.end; ++i) {
        const RecordRef &r = m_records[i];
        if (m_sst != 0 && i == m_sst) {
            writeTable();
            if (m_extSst == 0)
                writeExtSst();
            // Goes on behind the last CONTINUE of the old table, as the loop adds one.
            i = m_sstEnd - 1;
            continue;
        }
        if (r.type == record::ExtSst) {
            // An EXTSST behind the table keeps its place. The new one needs the starts and the
            // offset that writeTable() sets, which is why load() cleared m_extSst when it came
            // before.
            if (i == m_extSst)
                writeExtSst();
            continue; // a stray one is dropped with the old table's index
        }
        if (m_sst == 0 && i == m_sstInsertBefore) {
            writeTable();
            writeExtSst();
        }
        if (r.type == record::BoundSheet) {
            const auto it = std::find_if(m_boundSheets.begin(), m_boundSheets.end(),
                                         [i](const auto &entry) { return entry.first == i; });
            // The position of the copy about to be written. Its sheet is still to be placed, so
            // the pair is kept and the field set after the loop over the sheets.
            boundSheetPatches.emplace_back(out.size(), it->second);
        }
        copyRecord(r);
    }

    // The sheets, in stream order.
    quint32 labelCount = 0;
    std::vector<qsizetype> newOffsets(m_substreams.size(), 0);
    for (std::size_t s = 1; s < m_substreams.size(); ++s) {
        const Substream &sub = m_substreams[s];
        newOffsets[s] = out.size();
        const auto layout = m_layouts.find(int(s));
        const auto list = cells.find(int(s));
        // The check at the top and the lists made for the markers mean that a sheet has either
        // both of these or neither.
        if (layout != m_layouts.end() && list != cells.end()) {
            writeSheet(int(s), layout->second, list->second, out, labelCount);
            continue;
        }
        // Kept as it is; only its INDEX moves with it.
        const qsizetype oldStart = m_records[sub.first].offset;
        // A sheet that moves from 5000 to 7300 gives 2300, and a DBCELL position of 5400 becomes
        // 7700. The DBCELL records themselves hold distances and need no change.
        const qsizetype delta = out.size() - oldStart;
        const qsizetype oldEnd =
            m_records[sub.end - 1].offset + RecordHeaderSize + m_records[sub.end - 1].size;
        out.append(bytes + oldStart, oldEnd - oldStart);
        int depth = 0;
        for (std::size_t i = sub.first; i < sub.end; ++i) {
            const RecordRef &r = m_records[i];
            if (r.type == record::Bof)
                ++depth;
            else if (r.type == record::Eof)
                --depth;
            if (r.type == record::LabelSst)
                ++labelCount;
            if (depth == 1 && r.type == record::Index && r.size >= IndexFixedSize) {
                char *d = out.data() + r.offset + delta + RecordHeaderSize;
                // The DEFCOLWIDTH position, then the DBCELL positions; 0 names
                // nothing (Gnumeric leaves the DEFCOLWIDTH position 0).
                for (int at = field::IndexDefColWidth; at + 4 <= r.size; at += 4) {
                    if (const quint32 position = readU32(d + at); position != 0)
                        setU32(d + at, static_cast<quint32>(position + delta));
                }
            }
        }
    }
    out.append(bytes + m_trailingOffset, m_stream.size() - m_trailingOffset);

    // Both fields set here are the first of their record: a BOUNDSHEET starts with its sheet's
    // position and the SST with the number of cells that use it. Offsets were kept rather than
    // pointers because the array may have moved since.
    for (const auto &[position, sheet] : boundSheetPatches)
        setU32(out.data() + position + RecordHeaderSize, static_cast<quint32>(newOffsets[sheet]));
    setU32(out.data() + tableOffset + RecordHeaderSize, labelCount);
    return {};
}

void Workbook::addMarkerBlanks(int sheet, NewCells &cells) const {
    for (const MarkerCell &marker : {*m_head, *m_data}) {
        if (marker.sheet != sheet)
            continue;
        // mergeCells() puts this in place of the marker text and so keeps the marker's format.
        const NewCell blank{cellKey(marker.row, marker.column), NoString, marker.xf};
        // Needs the list sorted, so keepLastAtEachPlace() runs first. A value written at the
        // marker's place wins over the blank.
        const auto at = std::lower_bound(cells.begin(), cells.end(), blank, byPlace);
        if (at == cells.end() || at->key != blank.key)
            cells.insert(at, blank);
    }
}

void Workbook::copySheetRecords(std::size_t begin, std::size_t end, QByteArray &out, quint32 &labelCount,
                                SheetPositions &positions) const {
    for (std::size_t i = begin; i < end; ++i) {
        const RecordRef &r = m_records[i];
        if (r.type == record::DefColWidth && positions.defColWidth < 0)
            positions.defColWidth = out.size();
        if (r.type == record::LabelSst)
            ++labelCount;
        out.append(m_stream.constData() + r.offset, RecordHeaderSize + r.size);
    }
}

Workbook::SheetPositions Workbook::writeBeforeCellTable(int sheet, const SheetLayout &layout,
                                                        const CellSpan &span, std::size_t blocks,
                                                        QByteArray &out, quint32 &labelCount) const {
    const Substream &sub = m_substreams[sheet];
    SheetPositions positions;
    const auto writeIndex = [&] {
        positions.index = out.size();
        // Filled with zeros for now, because the positions it lists come later; fillIndex() sets
        // them. Rows 0 to 39 make two blocks and so add 8 bytes.
        const auto size = static_cast<quint16>(IndexFixedSize + 4 * blocks);
        appendRecordHeader(out, record::Index, size);
        out.append(size, '\0');
    };
    const auto copy = [&](std::size_t i) { copySheetRecords(i, i + 1, out, labelCount, positions); };

    // INDEX anew, right after BOF and UNCALCED when the template had none.
    copy(sub.first);
    std::size_t next = sub.first + 1;
    if (layout.index == 0) {
        if (m_records[next].type == UncalcedRecord)
            copy(next++);
        writeIndex();
    }
    for (; next < layout.tableBegin; ++next) {
        if (!layout.hasDefColWidth && next == layout.defColWidthBefore) {
            positions.defColWidth = out.size();
            appendRecordHeader(out, record::DefColWidth, 2);
            appendU16(out, DefaultColumnWidth);
        }
        if (next == layout.index) {
            writeIndex();
        } else if (next == layout.dimensions) {
            // An offset, since the append below may move the array; the pointer is taken after it.
            const qsizetype at = out.size();
            copy(next);
            growDimensions(out.data() + at + RecordHeaderSize, span);
        } else {
            copy(next);
        }
    }
    return positions;
}

void Workbook::writeSheet(int sheet, const SheetLayout &layout, NewCells &cells, QByteArray &out,
                          quint32 &labelCount) const {
    keepLastAtEachPlace(cells);
    addMarkerBlanks(sheet, cells);

    std::vector<CellUnit> units;
    std::vector<RowRecord> rowRecords;
    // Read without fault when the sheet was laid out.
    readCellTable(
        m_records, layout.tableBegin, layout.tableEnd, [this](const RecordRef &r) { return data(r); }, units,
        rowRecords);
    // The template's cells may stand out of order, and the merge needs them by place. Stable
    // sorting leaves cells at the same place in stream order.
    std::stable_sort(units.begin(), units.end(),
                     [](const CellUnit &a, const CellUnit &b) { return a.key < b.key; });
    std::stable_sort(rowRecords.begin(), rowRecords.end(),
                     [](const RowRecord &a, const RowRecord &b) { return a.row < b.row; });

    const OutCells merged = mergeCells(units, cells);
    const std::vector<OutRow> rows = layOutRows(rowRecords, merged, layout.patternRow);

    // Needs the span for DIMENSIONS and the number of blocks for the INDEX, so cells and rows are
    // settled before the first byte is written.
    SheetPositions positions =
        writeBeforeCellTable(sheet, layout, spanOf(merged), blockCount(rows), out, labelCount);
    const std::vector<quint32> dbCells =
        writeCellTable(rows, merged, units, m_stream.constData(), out, labelCount);
    // Runs before fillIndex(), because a DEFCOLWIDTH behind the table is noted here.
    copySheetRecords(layout.tableEnd, m_substreams[sheet].end, out, labelCount, positions);
    // The data pointer is taken after the last append, which may have moved the array; the INDEX
    // can be completed now that both kinds of position are known.
    fillIndex(out.data() + positions.index + RecordHeaderSize, rows, positions.defColWidth, dbCells);
}

} // namespace corvane::xls
