#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// A structural check of BIFF8 workbook streams, written apart from the
// report layer so that it catches the layer's faults: readers are lenient
// about the things checked here (stale offsets, counts and ranges), so a
// file that they open may still be one that Excel calls damaged.
namespace corvane::test {

struct BiffRecord {
    qsizetype offset = 0; // of the header
    quint16 type = 0;
    quint16 size = 0;
};

// The records from the start of the stream; stops before a record that runs
// past the end.
std::vector<BiffRecord> biffRecords(const QByteArray &stream);

// The shared string table as a reader decodes it.
struct SstContent {
    quint32 total = 0;
    quint32 unique = 0;
    QStringList strings;
    // Per string: its first byte and the header of its record, both counted
    // from the SST record's header.
    std::vector<qsizetype> starts;
    std::vector<qsizetype> startRecords;
};

// Decodes an SST record and its CONTINUE records (headers included, as in
// the stream). Appends every fault to `problems`: strings split where a
// reader fails or Excel complains (odd byte counts of 16-bit text, halves of
// a surrogate pair, a header without its first character), a count that
// differs from the strings, bytes left over.
SstContent decodeSst(const QByteArray &records, QStringList &problems);

// Checks an EXTSST record (header included) against the table it indexes,
// whose SST record starts at `tableOffset`.
void checkExtSst(const QByteArray &record, qsizetype tableOffset, const SstContent &table,
                 QStringList &problems);

// Every fault found in the stream: records over 8,224 bytes; BOUNDSHEET
// positions that miss their BOF; the string table, its EXTSST, its count of
// unique strings and of LABELSST cells; per worksheet INDEX pointing at
// DEFCOLWIDTH and at every DBCELL, DBCELL offsets landing on the block's ROW
// records and on each row's first cell, cells in order, DIMENSIONS and ROW
// ranges that cover the cells. Empty when it is sound.
QStringList checkWorkbookStream(const QByteArray &stream);

} // namespace corvane::test
