/*
 * Parses a BIFF8 stream into records and checks that its offsets, counts and ranges agree with
 * each other. checkWorkbookStream is the entry: it lists the records, groups them into substreams
 * and walks the first one, the workbook globals. From there each worksheet goes to checkWorksheet,
 * and the string table to decodeSst and then checkExtSst. Faults are appended to one shared list
 * of problems, and checking goes on wherever the position in the data is still known. Records are
 * referred to by their index in the record list, and byOffset turns a stream offset into that
 * index.
 */
#include "BiffChecker.h"

#include <QHash>
#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace corvane::test {

namespace {

// Builds the value byte by byte in little-endian order, so neither alignment nor the host's byte
// order matters: bytes 34 12 give 0x1234. The casts to quint8 keep bytes from 0x80 up from being
// sign-extended.
quint16 u16(const char *p) {
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}
quint32 u32(const char *p) {
    return quint32(u16(p)) | quint32(u16(p + 2)) << 16;
}

constexpr quint16 Bof = 0x0809, Eof = 0x000A, Continue = 0x003C, BoundSheet = 0x0085, Sst = 0x00FC,
                  ExtSst = 0x00FF, LabelSst = 0x00FD, Index = 0x020B, DbCell = 0x00D7, DefColWidth = 0x0055,
                  Dimensions = 0x0200, Row = 0x0208, MulRk = 0x00BD, MulBlank = 0x00BE;

bool isCell(quint16 type) {
    switch (type) {
    case 0x0006: // FORMULA
    case 0x0201: // BLANK
    case 0x0203: // NUMBER
    case 0x0204: // LABEL
    case 0x0205: // BOOLERR
    case 0x027E: // RK
    case 0x00D6: // RSTRING
    case LabelSst:
    case MulRk:
    case MulBlank:
        return true;
    default:
        return false;
    }
}

QString hex(quint32 value) {
    return u"0x%1"_s.arg(value, 0, 16);
}

// Reads across the records of the string table the way a reader does.
class Chain {
public:
    // Cuts the records into their payloads and remembers where each header was, so that positions
    // can still be given relative to the start of the whole block. Record types are not looked at;
    // the caller passes only the SST and its CONTINUE records.
    explicit Chain(const QByteArray &records) {
        for (qsizetype at = 0; at + 4 <= records.size();) {
            const qsizetype size = u16(records.constData() + at + 2);
            m_records.push_back(at);
            m_data.push_back(records.mid(at + 4, size));
            at += 4 + size;
        }
    }
    bool empty() const { return m_data.empty(); }
    // Needs a chain with at least one record, which is why decodeSst asks empty() first.
    qsizetype left() const { return m_data[m_segment].size() - m_pos; }
    // Leaves the position unchanged when there is no further record.
    bool next() {
        if (m_segment + 1 >= m_data.size())
            return false;
        ++m_segment;
        m_pos = 0;
        return true;
    }
    // Counted from the first record's header. The 4 is the current record's own header, which is
    // not part of m_data.
    qsizetype position() const { return m_records[m_segment] + 4 + m_pos; }
    qsizetype recordStart() const { return m_records[m_segment]; }
    const char *here() const { return m_data[m_segment].constData() + m_pos; }
    void advance(qsizetype count) { m_pos += count; }
    bool atEnd() const { return m_segment + 1 == m_data.size() && left() == 0; }
    // Bytes that go on in the next record without a flags byte.
    bool skip(qint64 count) {
        // With 10 bytes to skip and 4 left in the record, the first pass takes 4 and the next
        // takes 6 from the following record. A record without payload contributes 0 and is passed
        // over.
        while (count > 0) {
            if (left() == 0 && !next())
                return false;
            const qint64 now = std::min<qint64>(count, left());
            m_pos += now;
            count -= now;
        }
        return true;
    }

private:
    std::vector<qsizetype> m_records;
    std::vector<QByteArray> m_data;
    std::size_t m_segment = 0;
    qsizetype m_pos = 0;
};

} // namespace

// A record is listed only if its whole payload lies in the stream, so callers can read up to size
// bytes after the header without checking the end again.
std::vector<BiffRecord> biffRecords(const QByteArray &stream) {
    std::vector<BiffRecord> records;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const BiffRecord r{at, u16(stream.constData() + at), u16(stream.constData() + at + 2)};
        if (at + 4 + r.size > stream.size())
            break;
        records.push_back(r);
        at += 4 + r.size;
    }
    return records;
}

// Faults that leave the next position unclear end the decoding and return what was read so far;
// the others are noted and decoding goes on. Because a start is stored before its text is read,
// starts can be one longer than strings after an early return.
SstContent decodeSst(const QByteArray &records, QStringList &problems) {
    SstContent table;
    Chain chain(records);
    if (chain.empty() || chain.left() < 8) {
        problems << u"SST: too short"_s;
        return table;
    }
    table.total = u32(chain.here());
    table.unique = u32(chain.here() + 4);
    chain.advance(8);
    for (quint32 i = 0; i < table.unique; ++i) {
        // A string may begin right at the start of a CONTINUE record. The move happens before the
        // start is stored, so the start is the string's own first byte and not the end of the
        // record before.
        if (chain.left() == 0 && !chain.next()) {
            problems << u"SST: cstUnique %1 but only %2 strings"_s.arg(table.unique).arg(i);
            return table;
        }
        table.starts.push_back(chain.position());
        table.startRecords.push_back(chain.recordStart());
        if (chain.left() < 3) {
            problems << u"SST: string %1 has its header split across records"_s.arg(i);
            return table;
        }
        const quint16 length = u16(chain.here());
        quint8 flags = quint8(chain.here()[2]);
        chain.advance(3);
        quint16 runs = 0;
        quint32 phonetic = 0;
        if (flags & 0x08) {
            runs = u16(chain.here());
            chain.advance(2);
        }
        if (flags & 0x04) {
            phonetic = u32(chain.here());
            chain.advance(4);
        }
        if (length > 0 && chain.left() == 0)
            problems << u"SST: string %1 has its header without its first character"_s.arg(i);
        QString text;
        // Counts characters, not bytes: a 16-bit character takes two bytes off the record but one
        // off this count.
        qsizetype remaining = length;
        while (remaining > 0) {
            if (chain.left() == 0) {
                if (!chain.next()) {
                    problems << u"SST: string %1 runs past the table"_s.arg(i);
                    return table;
                }
                // Text that goes on in a new record begins there with a flags byte of its own, so
                // one string can be 8-bit before the break and 16-bit after it. Only bit 0, the
                // width, has a meaning here.
                flags = quint8(chain.here()[0]);
                if (flags & ~0x01)
                    problems << u"SST: string %1 goes on with flags %2"_s.arg(i).arg(hex(flags));
                chain.advance(1);
            }
            const bool wide = flags & 0x01;
            const qsizetype left = chain.left();
            // With 5 bytes left and 4 wide characters to come, 8 bytes are needed, so the break
            // falls inside the third character. If the rest of the string fits, an odd count is no
            // fault, since the bytes behind it belong to what follows.
            if (wide && left % 2 != 0 && remaining * 2 > left)
                problems << u"SST: string %1 splits a 16-bit character"_s.arg(i);
            const qsizetype now = std::min(remaining, wide ? left / 2 : left);
            // Reached when a single byte is left of 16-bit text. Nothing would be consumed, so
            // going on would loop forever.
            if (now == 0) {
                problems << u"SST: string %1 has an empty piece"_s.arg(i);
                return table;
            }
            // 8-bit text stores the low byte of each UTF-16 unit, with the high byte taken as 0.
            for (qsizetype c = 0; c < now; ++c)
                text += QChar(wide ? u16(chain.here() + 2 * c) : quint8(chain.here()[c]));
            chain.advance(wide ? 2 * now : now);
            remaining -= now;
            // Characters still to come mean that the record ended here, so a high surrogate in
            // last place has its other half in the next record.
            if (remaining > 0 && text.back().isHighSurrogate())
                problems << u"SST: string %1 splits a surrogate pair"_s.arg(i);
        }
        // The formatting runs take 4 bytes each and the phonetic block is counted in bytes: 3 runs
        // and a block of 10 make 22 bytes to pass. They lie behind the characters, and the next
        // string starts only after them.
        if (!chain.skip(4 * qint64(runs) + phonetic)) {
            problems << u"SST: string %1 loses its formatting runs"_s.arg(i);
            return table;
        }
        table.strings << text;
    }
    // A CONTINUE record that was never entered counts as left over too, even one without payload.
    if (!chain.atEnd())
        problems << u"SST: bytes after the last of cstUnique strings"_s;
    return table;
}

void checkExtSst(const QByteArray &record, qsizetype tableOffset, const SstContent &table,
                 QStringList &problems) {
    if (record.size() < 6) {
        problems << u"EXTSST: too short"_s;
        return;
    }
    // The payload starts with the number of strings per bucket, after the 4-byte header; the
    // 8-byte entries begin at 6.
    const quint16 bucket = u16(record.constData() + 4);
    const qsizetype entries = (record.size() - 6) / 8;
    if (bucket == 0) {
        problems << u"EXTSST: dsst is 0"_s;
        return;
    }
    // Rounds up, as the last bucket may be partly filled: 17 strings in buckets of 8 need (17 + 7)
    // / 8 = 3 entries.
    const qsizetype expected = (qsizetype(table.starts.size()) + bucket - 1) / bucket;
    if (entries != expected || (record.size() - 6) % 8 != 0)
        problems << u"EXTSST: %1 entries for %2 strings in buckets of %3"_s.arg(entries)
                        .arg(table.starts.size())
                        .arg(bucket);
    // Stopping at the smaller count keeps both reads in range: the entry inside the record, and
    // the index s inside the starts.
    for (qsizetype e = 0; e < std::min(entries, expected); ++e) {
        const char *entry = record.constData() + 6 + 8 * e;
        // Each entry describes the first string of its bucket, so with buckets of 8 entry 2 stands
        // for string 16.
        const std::size_t s = std::size_t(e) * bucket;
        if (u32(entry) != tableOffset + table.starts[s])
            problems << u"EXTSST: entry %1 ib %2, string starts at %3"_s.arg(e)
                            .arg(u32(entry))
                            .arg(tableOffset + table.starts[s]);
        // This offset counts from the header of the record that holds the string. The first string
        // of the table has 12: a 4-byte header and the two 4-byte counts. A string that opens a
        // CONTINUE record has 4.
        if (u16(entry + 4) != table.starts[s] - table.startRecords[s])
            problems << u"EXTSST: entry %1 cbOffset %2, string at %3 in its record"_s.arg(e)
                            .arg(u16(entry + 4))
                            .arg(table.starts[s] - table.startRecords[s]);
    }
}

namespace {

// The record field is an index into the record list; the cells of one MULRK or MULBLANK share it.
struct Cell {
    quint32 row;
    quint32 column;
    std::size_t record;
};

// Collects the cells, rows and index records of one sheet in a single pass over records first to
// end - 1, then compares them with each other. The checks rely on cells keeping stream order.
void checkWorksheet(const QByteArray &stream, const std::vector<BiffRecord> &records, std::size_t first,
                    std::size_t end, const QHash<qsizetype, std::size_t> &byOffset, const QString &name,
                    QStringList &problems) {
    const auto problem = [&](const QString &text) { problems << name + u": "_s + text; };
    const auto data = [&](std::size_t i) { return stream.constData() + records[i].offset + 4; };
    std::vector<Cell> cells;
    std::map<quint32, std::pair<quint32, quint32>> rows; // row -> colMic, colMac
    std::vector<std::size_t> dbCells;
    std::optional<std::size_t> index;
    std::optional<std::size_t> dimensions;
    int depth = 0;
    for (std::size_t i = first; i < end; ++i) {
        const BiffRecord &r = records[i];
        if (r.type == Bof)
            ++depth;
        // Depth 1 is the sheet itself. Substreams nested in it, such as embedded charts, have
        // their own BOF and stay out, so their records are not mixed with the sheet's.
        if (depth == 1) {
            const char *d = data(i);
            if (r.type == Index && !index)
                index = i;
            else if (r.type == Dimensions && !dimensions)
                dimensions = i;
            else if (r.type == DbCell)
                dbCells.push_back(i);
            else if (r.type == Row && r.size >= 6)
                rows[u16(d)] = {u16(d + 2), u16(d + 4)};
            else if ((r.type == MulRk || r.type == MulBlank) && r.size >= 6) {
                // These records hold a run of cells in one row: row, first column, the cells, and
                // the last column in the final two bytes. Columns 3 to 5 give three cells that
                // share one record.
                const quint16 firstColumn = u16(d + 2);
                const quint16 lastColumn = u16(d + r.size - 2);
                for (quint32 c = firstColumn; c <= lastColumn; ++c)
                    cells.push_back({u16(d), c, i});
            } else if (isCell(r.type) && r.size >= 6) {
                cells.push_back({u16(d), u16(d + 2), i});
            }
        }
        if (r.type == Eof)
            --depth;
    }

    for (std::size_t c = 1; c < cells.size(); ++c) {
        // Puts the row above the 16 column bits, so comparing keys compares rows first: row 2,
        // column 3 gives 131075. An equal key is a duplicate, a smaller one a step back.
        const auto key = [](const Cell &cell) { return quint64(cell.row) << 16 | cell.column; };
        if (key(cells[c]) <= key(cells[c - 1]))
            problem(u"cell R%1C%2 out of order or twice"_s.arg(cells[c].row).arg(cells[c].column));
    }
    if (!dimensions) {
        problem(u"no DIMENSIONS"_s);
    } else if (!cells.empty()) {
        const char *d = data(*dimensions);
        // The upper bounds are exclusive: cells in rows 0 to 4 need an end of 5. Only the first
        // cell outside is reported, as one wrong range would otherwise repeat for many cells.
        for (const Cell &cell : cells) {
            if (cell.row < u32(d) || cell.row >= u32(d + 4) || cell.column < u16(d + 8) ||
                cell.column >= u16(d + 10)) {
                problem(u"DIMENSIONS rows %1-%2 columns %3-%4 miss cell R%5C%6"_s.arg(u32(d))
                            .arg(u32(d + 4))
                            .arg(u16(d + 8))
                            .arg(u16(d + 10))
                            .arg(cell.row)
                            .arg(cell.column));
                break;
            }
        }
    }
    // A sheet without ROW records skips this check; once there is one, every row with cells needs
    // its own.
    if (!rows.empty()) {
        for (const Cell &cell : cells) {
            const auto row = rows.find(cell.row);
            if (row == rows.end()) {
                problem(u"no ROW for cell R%1C%2"_s.arg(cell.row).arg(cell.column));
                break;
            }
            if (cell.column < row->second.first || cell.column >= row->second.second) {
                problem(u"ROW %1 columns %2-%3 miss cell R%1C%4"_s.arg(cell.row)
                            .arg(row->second.first)
                            .arg(row->second.second)
                            .arg(cell.column));
                break;
            }
        }
    }

    // DBCELL: the block's ROW records, then each row's first cell.
    std::map<std::size_t, const Cell *> cellAt; // first cell of each record
    // emplace keeps the first entry, so a record with several cells maps to its leftmost one. The
    // map points into cells, which must not grow from here on.
    for (const Cell &cell : cells)
        cellAt.emplace(cell.record, &cell);
    for (const std::size_t i : dbCells) {
        const BiffRecord &r = records[i];
        const char *d = data(i);
        // The first field is a distance back from the DBCELL: a DBCELL at 900 with 400 must find a
        // ROW at 500.
        const auto firstRow = byOffset.find(r.offset - qsizetype(u32(d)));
        if (firstRow == byOffset.end() || records[*firstRow].type != Row) {
            problem(u"DBCELL at %1 does not point back at a ROW"_s.arg(r.offset));
            continue;
        }
        const int count = (r.size - 4) / 2;
        // A ROW record takes 20 bytes with its header, so counting begins behind the first ROW,
        // and each offset adds to the position reached before. With ROWs at 500 and 520, offsets
        // 20 and 30 lead to 540 and 570.
        qsizetype position = records[*firstRow].offset + 20;
        for (int k = 0; k < count; ++k) {
            // The block's ROW records must follow each other directly; the k-th offset belongs to
            // the k-th of them.
            const std::size_t rowRecord = *firstRow + std::size_t(k);
            if (rowRecord >= i || records[rowRecord].type != Row) {
                problem(u"DBCELL at %1 names %2 rows, the block has fewer"_s.arg(r.offset).arg(count));
                break;
            }
            const quint16 rowNumber = u16(data(rowRecord));
            position += u16(d + 4 + 2 * k);
            const auto target = byOffset.find(position);
            if (target == byOffset.end()) {
                problem(u"DBCELL at %1: row %2 offset lands inside a record"_s.arg(r.offset).arg(rowNumber));
                break;
            }
            const bool hasCells = std::any_of(cells.begin(), cells.end(),
                                              [&](const Cell &cell) { return cell.row == rowNumber; });
            const auto cell = cellAt.find(*target);
            // The target must hold a cell of this row, and the record before it must not, or the
            // offset would point into the middle of the row. A row without cells only needs an
            // offset that lands on a record.
            if (hasCells &&
                (cell == cellAt.end() || cell->second->row != rowNumber ||
                 (*target > 0 && cellAt.count(*target - 1) && cellAt[*target - 1]->row == rowNumber))) {
                problem(u"DBCELL at %1: row %2 offset misses its first cell"_s.arg(r.offset).arg(rowNumber));
                break;
            }
        }
    }

    if (index) {
        const BiffRecord &r = records[*index];
        const char *d = data(*index);
        if (r.size < 16) {
            problem(u"INDEX too short"_s);
            return;
        }
        // Gnumeric leaves the DEFCOLWIDTH position 0; any other must be right.
        const auto defColWidth = byOffset.find(qsizetype(u32(d + 12)));
        if (u32(d + 12) != 0 && (defColWidth == byOffset.end() || records[*defColWidth].type != DefColWidth))
            problem(u"INDEX ibXF %1 misses DEFCOLWIDTH"_s.arg(u32(d + 12)));
        // After 16 fixed bytes comes one 4-byte stream position per DBCELL, so a payload of 24
        // bytes names two.
        const int count = (r.size - 16) / 4;
        if (std::size_t(count) != dbCells.size())
            problem(u"INDEX names %1 DBCELLs, the sheet has %2"_s.arg(count).arg(dbCells.size()));
        for (int k = 0; k < count; ++k) {
            const auto target = byOffset.find(qsizetype(u32(d + 16 + 4 * k)));
            if (target == byOffset.end() || records[*target].type != DbCell) {
                problem(u"INDEX entry %1 misses its DBCELL"_s.arg(k));
                break;
            }
        }
        // The first row may lie before the first ROW record, but the end is exclusive and must
        // match exactly: with ROWs 3 to 9 the start may be at most 3 and the end must be 10.
        if (!rows.empty() && (u32(d + 4) > rows.begin()->first || u32(d + 8) != rows.rbegin()->first + 1))
            problem(u"INDEX rows %1-%2, ROW records %3-%4"_s.arg(u32(d + 4))
                        .arg(u32(d + 8))
                        .arg(rows.begin()->first)
                        .arg(rows.rbegin()->first + 1));
    } else if (!dbCells.empty()) {
        problem(u"DBCELL without INDEX"_s);
    }
}

} // namespace

QStringList checkWorkbookStream(const QByteArray &stream) {
    QStringList problems;
    const std::vector<BiffRecord> records = biffRecords(stream);
    QHash<qsizetype, std::size_t> byOffset;
    for (std::size_t i = 0; i < records.size(); ++i) {
        byOffset.insert(records[i].offset, i);
        if (records[i].size > 8224)
            problems << u"record %1 at %2 has %3 bytes, over 8,224"_s.arg(hex(records[i].type))
                            .arg(records[i].offset)
                            .arg(records[i].size);
    }
    // Substreams by BOF/EOF depth.
    std::vector<std::pair<std::size_t, std::size_t>> substreams;
    int depth = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // A substream's end stays 0 until the EOF that brings the depth back to 0 fills it in.
        // Nested BOFs only raise the depth and open no entry of their own.
        if (records[i].type == Bof && depth++ == 0)
            substreams.emplace_back(i, 0);
        else if (records[i].type == Eof && --depth == 0)
            substreams.back().second = i + 1;
        // Outside a substream only a new BOF may follow, so anything else, such as padding after
        // the last EOF, ends the scan.
        if (depth == 0 && records[i].type != Eof)
            break;
    }
    if (substreams.empty() || substreams.back().second == 0) {
        problems << u"substreams do not end"_s;
        return problems;
    }
    const auto data = [&](std::size_t i) { return stream.constData() + records[i].offset + 4; };

    SstContent table;
    quint32 labels = 0;
    const auto [globalsBegin, globalsEnd] = substreams.front();
    for (std::size_t i = globalsBegin; i < globalsEnd; ++i) {
        const BiffRecord &r = records[i];
        if (r.type == BoundSheet) {
            const quint32 position = u32(data(i));
            const auto target = byOffset.find(qsizetype(position));
            // The name only labels the problems; no check depends on it.
            const QString name = QString::fromLatin1(data(i) + 8, quint8(data(i)[6]));
            if (target == byOffset.end() || records[*target].type != Bof) {
                problems << u"BOUNDSHEET %1 points at %2, no BOF there"_s.arg(name).arg(position);
                continue;
            }
            // Both the sheet's entry and the BOF it points at must say worksheet. Other sheets,
            // such as charts, only have their position checked.
            const bool worksheet = quint8(data(i)[5]) == 0 && u16(data(*target) + 2) == 0x0010;
            const auto sub = std::find_if(substreams.begin(), substreams.end(),
                                          [&](const auto &s) { return s.first == *target; });
            if (worksheet && sub != substreams.end())
                checkWorksheet(stream, records, sub->first, sub->second, byOffset, u"sheet "_s + name,
                               problems);
        } else if (r.type == Sst) {
            // Takes the SST and the CONTINUE records behind it as one block. The globals are
            // closed by an EOF, so the run stops before the end of the list and records[end]
            // exists.
            std::size_t end = i + 1;
            while (end < records.size() && records[end].type == Continue)
                ++end;
            const qsizetype from = r.offset;
            const qsizetype to = records[end].offset;
            table = decodeSst(stream.mid(from, to - from), problems);
            if (end < records.size() && records[end].type == ExtSst)
                checkExtSst(stream.mid(records[end].offset, 4 + records[end].size), from, table, problems);
            else
                problems << u"no EXTSST right after the SST"_s;
        }
    }
    // Starts behind the globals, since the cells are in the sheets.
    for (std::size_t s = 1; s < substreams.size(); ++s) {
        for (std::size_t i = substreams[s].first; i < substreams[s].second; ++i) {
            if (records[i].type != LabelSst)
                continue;
            ++labels;
            // The string index follows row, column and format, 2 bytes each, so it sits at byte 6
            // and the payload needs at least 10.
            if (records[i].size < 10 || u32(data(i) + 6) >= quint32(table.strings.size()))
                problems << u"LABELSST at %1 names a string the table does not have"_s.arg(records[i].offset);
        }
    }
    // The total counts uses, not distinct strings: three cells that share one text make a total of
    // 3 with 1 unique string. Without an SST the total is 0, so any LABELSST cell shows up here as
    // well.
    if (labels != table.total)
        problems << u"SST cstTotal %1, LABELSST cells %2"_s.arg(table.total).arg(labels);
    return problems;
}

} // namespace corvane::test
