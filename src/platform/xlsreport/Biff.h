#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstring>

// The pieces of the Excel 97 (BIFF8) record format the report layer reads and
// writes. Everything is little-endian.
namespace corvane::xls {

// Record types by their names in the format documentation.
namespace record {
constexpr quint16 Formula = 0x0006;
constexpr quint16 Eof = 0x000A;
constexpr quint16 FilePass = 0x002F;
constexpr quint16 Continue = 0x003C;
constexpr quint16 DefColWidth = 0x0055;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 MulRk = 0x00BD;
constexpr quint16 MulBlank = 0x00BE;
constexpr quint16 RString = 0x00D6;
constexpr quint16 DbCell = 0x00D7;
constexpr quint16 Sst = 0x00FC;
constexpr quint16 LabelSst = 0x00FD;
constexpr quint16 ExtSst = 0x00FF;
constexpr quint16 Dimensions = 0x0200;
constexpr quint16 Blank = 0x0201;
constexpr quint16 Number = 0x0203;
constexpr quint16 Label = 0x0204;
constexpr quint16 BoolErr = 0x0205;
constexpr quint16 String = 0x0207;
constexpr quint16 Row = 0x0208;
constexpr quint16 Index = 0x020B;
constexpr quint16 Array = 0x0221;
constexpr quint16 Table = 0x0236;
constexpr quint16 Rk = 0x027E;
constexpr quint16 SharedFormula = 0x04BC;
constexpr quint16 BookExt = 0x0863;
constexpr quint16 Bof = 0x0809;
} // namespace record

// Where fields stand in a record's data (after its four-byte header).
namespace field {
// Every cell record (LABELSST, BLANK, RK, FORMULA, ...): its place and format.
constexpr int CellRow = 0;
constexpr int CellColumn = 2;
constexpr int CellXf = 4;
// LABELSST: the string's index in the shared string table.
constexpr int LabelSstString = 6;
// ROW: the row, the columns its cells span (last + 1), its height, flags.
constexpr int RowNumber = 0;
constexpr int RowFirstColumn = 2;
constexpr int RowLastColumn = 4;
constexpr int RowHeight = 6;
constexpr int RowFlags = 12;
// DIMENSIONS: the rows and columns the cells span (last + 1).
constexpr int DimensionsFirstRow = 0;
constexpr int DimensionsLastRow = 4;
constexpr int DimensionsFirstColumn = 8;
constexpr int DimensionsLastColumn = 10;
// INDEX: the rows of the cell table (last + 1), the DEFCOLWIDTH position,
// then one DBCELL position per block of rows.
constexpr int IndexReserved = 0;
constexpr int IndexFirstRow = 4;
constexpr int IndexLastRow = 8;
constexpr int IndexDefColWidth = 12;
constexpr int IndexDbCells = 16;
// DBCELL: back from it to its block's first ROW record, then for each row
// the distance from the previous row's first cell (or from the end of the
// first ROW record) to this row's first cell.
constexpr int DbCellFirstRow = 0;
constexpr int DbCellCellOffsets = 4;
} // namespace field

// BOF's substream kinds.
namespace substream {
constexpr quint16 Globals = 0x0005;
constexpr quint16 Worksheet = 0x0010;
} // namespace substream

// The most data one record carries; longer data goes on in CONTINUE records.
constexpr int MaxRecordData = 8224;
constexpr int RecordHeaderSize = 4;

// The sheet's size in Excel 97.
constexpr qint64 MaxRows = 65536;
constexpr qint64 MaxColumns = 256;
// The most characters (UTF-16 code units) one cell holds.
constexpr qsizetype MaxCellText = 32767;

inline quint16 readU16(const char *p) {
    return static_cast<quint16>(static_cast<quint8>(p[0]) | static_cast<quint8>(p[1]) << 8);
}

inline quint32 readU32(const char *p) {
    return static_cast<quint32>(readU16(p)) | static_cast<quint32>(readU16(p + 2)) << 16;
}

inline void setU16(char *p, quint16 value) {
    p[0] = static_cast<char>(value & 0xFF);
    p[1] = static_cast<char>(value >> 8);
}

inline void setU32(char *p, quint32 value) {
    setU16(p, static_cast<quint16>(value & 0xFFFF));
    setU16(p + 2, static_cast<quint16>(value >> 16));
}

inline void appendU8(QByteArray &out, quint8 value) {
    out.append(static_cast<char>(value));
}

inline void appendU16(QByteArray &out, quint16 value) {
    char bytes[2];
    setU16(bytes, value);
    out.append(bytes, 2);
}

inline void appendU32(QByteArray &out, quint32 value) {
    char bytes[4];
    setU32(bytes, value);
    out.append(bytes, 4);
}

// Appends a record's header; the caller appends exactly `size` data bytes.
inline void appendRecordHeader(QByteArray &out, quint16 type, quint16 size) {
    appendU16(out, type);
    appendU16(out, size);
}

// A cell's place as one number, ordered as the cell table orders cells: by
// row, then by column.
inline quint32 cellKey(quint32 row, quint32 column) {
    return row << 8 | column;
}
inline quint32 keyRow(quint32 key) {
    return key >> 8;
}
inline quint32 keyColumn(quint32 key) {
    return key & 0xFF;
}

} // namespace corvane::xls
