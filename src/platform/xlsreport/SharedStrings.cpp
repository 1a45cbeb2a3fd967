/*
 * Parses and builds the BIFF8 shared string table, one SST record with the CONTINUE records that
 * carry its data on. parseSharedStrings walks the records with TableReader and gives the strings
 * and where each one starts, counted from the table's first byte. SstBuilder takes an empty table
 * or existing records with their starts, appends strings at the end so that existing indexes stay
 * valid, and writes the counts in finish. buildExtSst turns such starts into the index record that
 * points into the table.
 */
#include "SharedStrings.h"

#include "Biff.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace corvane::xls {

namespace {

// Reads the table's bytes across its records. Formatting runs and phonetic
// data simply go on in the next record; characters go on after a flags byte
// that gives the width of the characters in that record.
class TableReader final {
public:
    // Splits the bytes into records by their size fields: data of 8 and 20 bytes gives records at
    // 0 to 12 and 12 to 36. A record that runs past the end, leftover bytes or no records at all
    // leave complete() false, and then no other method may be called, as they index m_records
    // unchecked.
    explicit TableReader(QByteArrayView records)
        : m_bytes(records) {
        qsizetype at = 0;
        while (at + RecordHeaderSize <= m_bytes.size()) {
            const qsizetype end = at + RecordHeaderSize + xls::readU16(m_bytes.data() + at + 2);
            if (end > m_bytes.size())
                break;
            m_records.push_back({at, at + RecordHeaderSize, end});
            at = end;
        }
        m_complete = at == m_bytes.size() && !m_records.empty();
        if (m_complete)
            m_pos = m_records.front().dataBegin;
    }

    bool complete() const { return m_complete; }
    qsizetype recordStart() const { return m_records[m_record].start; }
    qsizetype position() const { return m_pos; }
    // Does not move on by itself, so a further record counts as data left over even when it is
    // empty.
    bool atEnd() const { return m_record + 1 == m_records.size() && m_pos == m_records.back().dataEnd; }

    // Moves to the next record when this one is used up, so that the
    // position names where the next byte really is.
    bool settle() {
        // A loop, because several empty records may follow one another. On false the position
        // stays at the end of the last record.
        while (m_pos == m_records[m_record].dataEnd) {
            if (m_record + 1 == m_records.size())
                return false;
            ++m_record;
            m_pos = m_records[m_record].dataBegin;
        }
        return true;
    }

    // Gathers the bytes piece by piece, since a number may begin in one record and end in the
    // next. A count of 0 succeeds without moving.
    bool readBytes(char *out, qsizetype count) {
        while (count > 0) {
            if (!settle())
                return false;
            const qsizetype now = std::min(count, m_records[m_record].dataEnd - m_pos);
            std::copy_n(m_bytes.data() + m_pos, now, out);
            out += now;
            m_pos += now;
            count -= now;
        }
        return true;
    }

    // The count has 64 bits because a damaged phonetic size can reach 4 GiB; it then runs out of
    // records and fails.
    bool skip(qint64 count) {
        while (count > 0) {
            if (!settle())
                return false;
            const qint64 now = std::min<qint64>(count, m_records[m_record].dataEnd - m_pos);
            m_pos += now;
            count -= now;
        }
        return true;
    }

    bool readU16(quint16 &value) {
        char bytes[2];
        if (!readBytes(bytes, 2))
            return false;
        value = xls::readU16(bytes);
        return true;
    }

    bool readU32(quint32 &value) {
        char bytes[4];
        if (!readBytes(bytes, 4))
            return false;
        value = xls::readU32(bytes);
        return true;
    }

    // The count is in UTF-16 units, not bytes. When this returns false the text is only partly
    // filled and must not be used.
    bool readCharacters(qsizetype count, bool wide, QString &text) {
        text.resize(count);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        while (count > 0) {
            // settle() will not do here: it would leave the new record's flags byte to be read as
            // a character. The step is taken only while characters remain, so a string ending
            // exactly at the record's end does not touch the next one.
            if (m_pos == m_records[m_record].dataEnd) {
                if (m_record + 1 == m_records.size())
                    return false;
                ++m_record;
                m_pos = m_records[m_record].dataBegin;
                if (m_pos == m_records[m_record].dataEnd)
                    return false;
                // The width may change in the middle of a string, with one-byte characters in one
                // record and two-byte ones in the next.
                wide = (m_bytes[m_pos] & 0x01) != 0;
                ++m_pos;
            }
            const qsizetype left = m_records[m_record].dataEnd - m_pos;
            // With 5 bytes left, wide characters give 2 now; if more are due, the odd byte makes
            // the next pass fail.
            const qsizetype now = std::min(count, wide ? left / 2 : left);
            if (now == 0)
                return false; // half a 16-bit character at the end of a record
            const char *in = m_bytes.data() + m_pos;
            // A narrow character is the low byte of its unit. The cast to quint8 keeps 0xE9 as
            // U+00E9 where char is signed.
            for (qsizetype i = 0; i < now; ++i)
                out[i] = wide ? xls::readU16(in + 2 * i) : static_cast<quint8>(in[i]);
            out += now;
            m_pos += wide ? 2 * now : now;
            count -= now;
        }
        return true;
    }

private:
    // Offsets into m_bytes: the header's first byte, the first data byte and one past the last
    // data byte.
    struct Record {
        qsizetype start;
        qsizetype dataBegin;
        qsizetype dataEnd;
    };
    QByteArrayView m_bytes;
    std::vector<Record> m_records;
    std::size_t m_record = 0;
    qsizetype m_pos = 0;
    bool m_complete = false;
};

// Bits of a string's flags byte. The width bit has the same place in the byte that opens a
// continued run of characters.
constexpr quint8 WideCharacters = 0x01;
constexpr quint8 PhoneticData = 0x04;
constexpr quint8 FormattingRuns = 0x08;
// Bytes before the first string: the counts of cells and of strings.
constexpr int CountsSize = 8;

} // namespace

// Returns nothing on success, otherwise why the table was refused; the vectors may then hold the
// strings read so far. On success strings and starts have the same length and order.
std::optional<QString> parseSharedStrings(QByteArrayView records, std::vector<SharedString> &strings,
                                          std::vector<StringStart> &starts) {
    TableReader reader(records);
    if (!reader.complete() || readU16(records.data()) != record::Sst)
        return u"文字列表のレコードが途中で切れています"_s;
    // The count of cells is read only to get to the count of strings behind it.
    quint32 total = 0;
    quint32 unique = 0;
    if (!reader.readU32(total) || !reader.readU32(unique))
        return u"文字列表が短すぎます"_s;
    strings.clear();
    starts.clear();
    // Each string takes at least three bytes: a bound on a damaged count.
    if (unique > records.size() / 3 + 1)
        return u"文字列表の文字列の数が壊れています"_s;
    strings.reserve(unique);
    starts.reserve(unique);
    for (quint32 i = 0; i < unique; ++i) {
        // A string may begin exactly at a record boundary. Without this step its start would name
        // the end of the old record instead of its real place in the next.
        if (!reader.settle())
            return u"文字列表の文字列が数より少なくなっています"_s;
        starts.push_back(
            {static_cast<quint32>(reader.position()), static_cast<quint32>(reader.recordStart())});
        quint16 length = 0;
        char flags = 0;
        if (!reader.readU16(length) || !reader.readBytes(&flags, 1))
            return u"文字列表の文字列 %1 が壊れています"_s.arg(i);
        const auto options = static_cast<quint8>(flags);
        // The order is fixed: the run count and the phonetic size stand before the characters, the
        // data they measure after them. Reading the sizes late would shift everything that
        // follows.
        quint16 runs = 0;
        quint32 phonetic = 0;
        if ((options & FormattingRuns) && !reader.readU16(runs))
            return u"文字列表の文字列 %1 が壊れています"_s.arg(i);
        if ((options & PhoneticData) && !reader.readU32(phonetic))
            return u"文字列表の文字列 %1 が壊れています"_s.arg(i);
        SharedString string;
        string.plain = (options & (FormattingRuns | PhoneticData)) == 0;
        // A formatting run takes 4 bytes, so 3 runs skip 12; the phonetic size is already in
        // bytes.
        if (!reader.readCharacters(length, options & WideCharacters, string.text) ||
            !reader.skip(4 * qint64(runs)) || !reader.skip(phonetic))
            return u"文字列表の文字列 %1 が壊れています"_s.arg(i);
        strings.push_back(std::move(string));
    }
    // New strings go after the last one; bytes the count leaves out would
    // shift every new index.
    if (!reader.atEnd())
        return u"文字列表に数を超えるデータがあります"_s;
    return std::nullopt;
}

// The two zeros hold the places of the counts until finish knows them.
SstBuilder::SstBuilder() {
    appendRecordHeader(m_records, record::Sst, CountsSize);
    appendU32(m_records, 0);
    appendU32(m_records, 0);
}

SstBuilder::SstBuilder(QByteArray records, std::vector<StringStart> starts)
    : SstBuilder(QByteArray(), records, std::move(starts)) {}

// Keeps the bytes of `before` in front of the table, with m_base marking where the table begins.
// The starts must belong to `records` and count from the table's first byte. m_base reads the size
// of m_records, so m_records has to be initialised first, which follows the order of declaration
// in the class.
SstBuilder::SstBuilder(QByteArray before, QByteArrayView records, std::vector<StringStart> starts)
    : m_records(std::move(before))
    , m_starts(std::move(starts))
    , m_base(m_records.size()) {
    if (records.isEmpty()) {
        appendRecordHeader(m_records, record::Sst, CountsSize);
        appendU32(m_records, 0);
        appendU32(m_records, 0);
    } else {
        m_records.append(records);
    }
    // Finds the header of the last record, which the next string goes on filling.
    qsizetype at = m_base;
    while (at < m_records.size()) {
        m_recordStart = at;
        at += RecordHeaderSize + readU16(m_records.constData() + at + 2);
    }
}

// Data bytes the open record can still take: a new table holds the 8 bytes of counts, which leaves
// 8224 - 8 = 8216.
qsizetype SstBuilder::room() const {
    return MaxRecordData - (m_records.size() - m_recordStart - RecordHeaderSize);
}

// The size field is out of date while a record grows; this sets it from the bytes really there.
void SstBuilder::closeRecord() {
    setU16(m_records.data() + m_recordStart + 2,
           static_cast<quint16>(m_records.size() - m_recordStart - RecordHeaderSize));
}

// The old record must be closed before m_recordStart moves, or its size would never be written.
// The new size of 0 stands until the next closeRecord.
void SstBuilder::startContinue() {
    closeRecord();
    m_recordStart = m_records.size();
    appendRecordHeader(m_records, record::Continue, 0);
}

// One unit above 0xFF makes the whole string wide: 10 units with a single kanji take 20 bytes, not
// 10.
void SstBuilder::append(QStringView text) {
    const char16_t *units = text.utf16();
    const bool wide = std::any_of(units, units + text.size(), [](char16_t unit) { return unit > 0xFF; });
    appendUnits(units, text.size(), wide);
}

void SstBuilder::append(QLatin1StringView text) {
    appendUnits(text.data(), text.size(), false);
}

// Writes one string and breaks it over as many CONTINUE records as it needs, without parting a
// surrogate pair. The length is stored in 16 bits, so callers must stay within 65535 units.
template <typename Unit> void SstBuilder::appendUnits(const Unit *units, qsizetype length, bool wide) {
    const auto pairAt = [&](qsizetype i) {
        return i + 1 < length && QChar::isHighSurrogate(char16_t(units[i])) &&
               QChar::isLowSurrogate(char16_t(units[i + 1]));
    };
    // The header (length and flags) stays with the first whole character.
    const qsizetype first = length == 0 ? 0 : !wide ? 1 : pairAt(0) ? 4 : 2;
    // A string that opens with a surrogate pair needs 3 + 4 = 7 bytes here, a narrow one 4, an
    // empty one 3.
    if (room() < 3 + first)
        startContinue();
    // Taken only after a possible new record, so that it names where the string's header really
    // lands.
    m_starts.push_back(
        {static_cast<quint32>(m_records.size() - m_base), static_cast<quint32>(m_recordStart - m_base)});
    // What goes before the characters: the header, then in each CONTINUE
    // record the flags again. Written with the characters in one step.
    char lead[3];
    setU16(lead, static_cast<quint16>(length));
    lead[2] = wide ? WideCharacters : 0;
    qsizetype leadSize = 3;
    qsizetype done = 0;
    for (;;) {
        // For 5000 wide units and 8216 bytes of room, 8213 are left after the header and hold 4106
        // units. The CONTINUE record has 8223 after its flags byte and takes the other 894.
        const qsizetype space = room() - leadSize;
        qsizetype now = std::min(length - done, wide ? space / 2 : space);
        // The last unit that fits is the first half of a pair, so it moves to the next record with
        // its other half.
        if (wide && done + now < length && now > 0 && pairAt(done + now - 1))
            --now;
        const qsizetype at = m_records.size();
        m_records.resize(at + leadSize + (wide ? 2 * now : now));
        // The pointer is taken after the resize, which may move the buffer.
        char *out = std::copy_n(lead, leadSize, m_records.data() + at);
        if (wide) {
            for (qsizetype i = 0; i < now; ++i)
                setU16(out + 2 * i, static_cast<quint16>(units[done + i]));
        } else if constexpr (sizeof(Unit) == 1) {
            // An empty text may have a null pointer, which memcpy must not get even for 0 bytes.
            if (now > 0)
                std::memcpy(out, units + done, std::size_t(now));
        } else {
            for (qsizetype i = 0; i < now; ++i)
                out[i] = static_cast<char>(units[done + i]);
        }
        done += now;
        // Tested after writing, so an empty string still gets its header, and a string that just
        // fills the record starts no empty CONTINUE.
        if (done == length)
            break;
        startContinue();
        lead[0] = wide ? WideCharacters : 0;
        leadSize = 1;
    }
}

// Closes the last record and fills in the counts: `total` for the cells, then the number of
// strings. The result is the builder's own buffer, including what stood before the table, so a
// later append changes it.
const QByteArray &SstBuilder::finish(quint32 total) {
    closeRecord();
    setU32(m_records.data() + m_base + RecordHeaderSize, total);
    setU32(m_records.data() + m_base + RecordHeaderSize + 4, count());
    return m_records;
}

// 1023 strings in buckets of 8 give 128 entries; 1024 give 9 and 114 entries; 5000 give 40 and
// 125. The result is at least 8, so it can be divided by.
quint16 extSstBucketSize(quint32 count) {
    // At most 128 entries, as Excel writes it; the cap keeps the size in its
    // 16 bits for tables beyond any real sheet.
    const quint32 size = count < 1024 ? 8 : 1 + count / 128;
    return static_cast<quint16>(std::min<quint32>(size, 0xFFFF));
}

// `tableOffset` is added to each start, turning a place in the table into one in the stream that
// holds it.
QByteArray buildExtSst(const std::vector<StringStart> &starts, quint32 tableOffset) {
    const auto count = static_cast<quint32>(starts.size());
    const quint16 bucket = extSstBucketSize(count);
    // Rounds up, so a last bucket that is not full has its entry too: 17 strings in buckets of 8
    // give 3, for strings 0, 8 and 16. No strings give no entries.
    const quint32 entries = (count + bucket - 1) / bucket;
    QByteArray out;
    out.reserve(RecordHeaderSize + 2 + 8 * entries);
    appendRecordHeader(out, record::ExtSst, static_cast<quint16>(2 + 8 * entries));
    appendU16(out, bucket);
    for (quint32 i = 0; i < entries; ++i) {
        const StringStart &start = starts[std::size_t(i) * bucket];
        appendU32(out, tableOffset + start.position);
        // Counted from the record's header, so the table's first string gives 4 + 8 = 12.
        appendU16(out, static_cast<quint16>(start.position - start.recordStart));
        appendU16(out, 0);
    }
    return out;
}

} // namespace corvane::xls
