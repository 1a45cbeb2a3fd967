/*
 * Packs table rows into large memory-mapped chunks and unpacks single cells on demand. A row
 * arrives as QVariants, which encode() turns into tagged cells in the scratch buffer m_row before
 * keepRow() copies them into a chunk, or as the server's bytes, which appendWireRow() writes there
 * directly. Both paths get space from room() and then claim it with kept(), in that order, and
 * store the resulting place in m_rowStarts under the row's id. Reading goes the other way:
 * cellStart() looks up the place and skips the cells before the wanted column, and value() decodes
 * what it finds.
 */
#include "CompactRowStorage.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <sys/mman.h>

namespace corvane {

namespace {

// The first byte of every cell: what follows it.
enum class Tag : quint8 {
    // Values stay below 0x80, because a set top bit marks a short Wire cell. A new tag needs its
    // payload size in skip() and its decoding in value(), or the cells after it are read from the
    // wrong place.
    Null,      // int32 type id
    Int,       // int32
    UInt,      // uint32
    LongLong,  // int64
    ULongLong, // uint64
    Double,    // 8 bytes
    Bool,      // 1 byte
    Utf8,      // length, UTF-8 bytes
    Utf16,     // length in units, UTF-16 units (a text UTF-8 cannot carry, a lone surrogate)
    Bytes,     // length, bytes
    Date,      // int64 Julian day
    Time,      // int32 milliseconds of the day
    DateTime,  // int64 Julian day, int32 milliseconds, uint8 time spec, int32 offset from UTC
    Wire,      // length, the server's bytes, read by the column's decoder
    WireNull,  // a NULL from the server, read by the column's decoder
    Other,     // uint32 index into the values without a compact form
};

// A first byte with this bit set is a Wire cell shorter than the bit: the
// byte less the bit is its length, the bytes follow. Most of a big table's
// cells are short, and a byte each is a large part of what they cost.
constexpr quint8 ShortWire = 0x80;

// The bytes of a short Wire cell starting at `at`; nothing for another cell.
std::optional<QByteArrayView> shortWireCell(const char *at) {
    // A length of 5 is held as 0x85 and an empty cell as 0x80, so empty stays distinct from NULL,
    // which has a tag of its own.
    const auto first = static_cast<quint8>(*at);
    if ((first & ShortWire) == 0)
        return std::nullopt;
    return QByteArrayView(at + 1, first & ~ShortWire);
}

// A real place would need chunk number 2^24 - 1 and offset 2^40 - 1 to equal this mark.
constexpr quint64 ReleasedRow = std::numeric_limits<quint64>::max();

// Copied with memcpy because cells follow one another without padding, so a number may start at an
// unaligned address.
template <typename T> void put(std::vector<char> &bytes, T value) {
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// T must be the type put() stored here; the caller's pointer ends up just behind the value.
template <typename T> T get(const char *&at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

// Seven bits go into a byte, lowest first, and the top bit says that more follow. 300 becomes 0xAC
// 0x02: its low seven bits are 0x2C, marked with 0x80, and 300 >> 7 is 2. Zero still takes one
// byte, since the loop tests at its end.
void putLength(std::vector<char> &bytes, quint64 length) {
    do {
        quint8 byte = length & 0x7F;
        length >>= 7;
        if (length != 0)
            byte |= 0x80;
        bytes.push_back(static_cast<char>(byte));
    } while (length != 0);
}

// Undoes putLength(): 0xAC 0x02 gives 0x2C + (2 << 7) = 300. The pointer is left on the first byte
// of the content.
quint64 getLength(const char *&at) {
    quint64 length = 0;
    int shift = 0;
    quint8 byte = 0;
    do {
        byte = static_cast<quint8>(*at++);
        length |= quint64(byte & 0x7F) << shift;
        shift += 7;
    } while (byte & 0x80);
    return length;
}

void putBytes(std::vector<char> &bytes, Tag tag, const char *data, qsizetype size) {
    bytes.push_back(static_cast<char>(tag));
    putLength(bytes, static_cast<quint64>(size));
    bytes.insert(bytes.end(), data, data + size);
}

// Halves of a valid pair count too, so a text with an emoji is kept as UTF-16.
bool hasSurrogate(const QString &text) {
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

// Moves past one cell.
void skip(const char *&at) {
    if (const auto cell = shortWireCell(at)) {
        at = cell->data() + cell->size();
        return;
    }
    // The sizes mirror what encode() and appendWireRow() write; a mismatch would shift the start
    // of the later cells in the row.
    switch (static_cast<Tag>(*at++)) {
    case Tag::Null:
    case Tag::Int:
    case Tag::UInt:
    case Tag::Time:
    case Tag::Other:
        at += 4;
        return;
    case Tag::LongLong:
    case Tag::ULongLong:
    case Tag::Double:
    case Tag::Date:
        at += 8;
        return;
    case Tag::Bool:
        at += 1;
        return;
    case Tag::WireNull:
        return;
    case Tag::DateTime:
        at += 8 + 4 + 1 + 4;
        return;
    case Tag::Utf16:
        // The right side runs first and moves the pointer past the length bytes, then the content
        // is added. The length counts units of two bytes, so 3 units skip 6 bytes.
        at += 2 * getLength(at);
        return;
    case Tag::Utf8:
    case Tag::Bytes:
    case Tag::Wire:
        at += getLength(at);
        return;
    }
}

} // namespace

// munmap() needs the length of the mapping, so the deleter carries the size that room() passed to
// mmap().
void CompactRowStorage::Unmap::operator()(char *data) const {
    ::munmap(data, size);
}

// One empty decoder per column is made here, so setWireDecoder() can assign by index.
CompactRowStorage::CompactRowStorage(int columnCount)
    : m_columnCount(columnCount)
    , m_decoders(static_cast<size_t>(columnCount)) {}

// Makes room for the row places alone; chunks are still mapped as rows arrive.
void CompactRowStorage::reserve(qsizetype rows) {
    m_rowStarts.reserve(static_cast<size_t>(rows));
}

// Counts whole chunks, used or not, and the capacity of the two vectors. What the values in
// m_otherValues hold on the heap is not included.
qsizetype CompactRowStorage::byteSize() const {
    size_t bytes = m_rowStarts.capacity() * sizeof(quint64) + m_otherValues.capacity() * sizeof(QVariant);
    for (const Chunk &chunk : m_chunks)
        bytes += chunk.size;
    return static_cast<qsizetype>(bytes);
}

void CompactRowStorage::setWireDecoder(int column, WireDecoder decoder) {
    m_decoders[static_cast<size_t>(column)] = std::move(decoder);
}

void CompactRowStorage::encode(const QVariant &value) {
    std::vector<char> &bytes = m_row;
    const int type = value.metaType().id();
    // Tested before the type: a null int would otherwise be stored as 0 and read back as a value.
    // The type id is kept so that value() can return a null of the same type.
    if (value.isNull()) {
        bytes.push_back(static_cast<char>(Tag::Null));
        put<qint32>(bytes, type);
        return;
    }
    switch (type) {
    case QMetaType::Int:
        bytes.push_back(static_cast<char>(Tag::Int));
        put<qint32>(bytes, value.toInt());
        return;
    case QMetaType::UInt:
        bytes.push_back(static_cast<char>(Tag::UInt));
        put<quint32>(bytes, value.toUInt());
        return;
    case QMetaType::LongLong:
        bytes.push_back(static_cast<char>(Tag::LongLong));
        put<qint64>(bytes, value.toLongLong());
        return;
    case QMetaType::ULongLong:
        bytes.push_back(static_cast<char>(Tag::ULongLong));
        put<quint64>(bytes, value.toULongLong());
        return;
    case QMetaType::Double:
        bytes.push_back(static_cast<char>(Tag::Double));
        put<double>(bytes, value.toDouble());
        return;
    case QMetaType::Bool:
        bytes.push_back(static_cast<char>(Tag::Bool));
        put<quint8>(bytes, value.toBool() ? 1 : 0);
        return;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (hasSurrogate(text)) {
            // A lone surrogate would not survive UTF-8; pairs would, but
            // they are rare enough to keep as they are.
            bytes.push_back(static_cast<char>(Tag::Utf16));
            // Counted in units, not bytes; skip() and value() double it.
            putLength(bytes, static_cast<quint64>(text.size()));
            const auto *units = reinterpret_cast<const char *>(text.constData());
            bytes.insert(bytes.end(), units, units + 2 * text.size());
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        putBytes(bytes, Tag::Utf8, utf8.constData(), utf8.size());
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        putBytes(bytes, Tag::Bytes, data.constData(), data.size());
        return;
    }
    case QMetaType::QDate: {
        bytes.push_back(static_cast<char>(Tag::Date));
        put<qint64>(bytes, value.toDate().toJulianDay());
        return;
    }
    case QMetaType::QTime: {
        // An invalid time reports 0 milliseconds and would come back as midnight, so it is kept as
        // a QVariant under Tag::Other instead.
        const QTime time = value.toTime();
        if (!time.isValid())
            break;
        bytes.push_back(static_cast<char>(Tag::Time));
        put<qint32>(bytes, time.msecsSinceStartOfDay());
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        // The compact form has no field for a named time zone, so such a value goes to Tag::Other
        // whole, as does an invalid one.
        const Qt::TimeSpec spec = dateTime.timeSpec();
        if (!dateTime.isValid() || spec == Qt::TimeZone)
            break;
        bytes.push_back(static_cast<char>(Tag::DateTime));
        // The date and time are stored as the value shows them, not converted to UTC; the spec and
        // offset that follow let value() rebuild the same reading.
        put<qint64>(bytes, dateTime.date().toJulianDay());
        put<qint32>(bytes, dateTime.time().msecsSinceStartOfDay());
        put<quint8>(bytes, static_cast<quint8>(spec));
        put<qint32>(bytes, spec == Qt::OffsetFromUTC ? dateTime.offsetFromUtc() : 0);
        return;
    }
    default:
        break;
    }
    // Reached by the types without a case above and by the values that broke out of theirs. The
    // index is written before the push, so with 3 values already kept it is 3, the slot the new
    // one gets.
    bytes.push_back(static_cast<char>(Tag::Other));
    put<quint32>(bytes, static_cast<quint32>(m_otherValues.size()));
    m_otherValues.push_back(value);
}

char *CompactRowStorage::room(size_t size) {
    // A row is not split across chunks. With 304 bytes left, a row of 400 opens a new chunk and
    // the 304 stay unused.
    if (m_chunks.empty() || m_chunks.back().size - m_chunks.back().used < size) {
        // New room, never a move of what is kept: growing one buffer would
        // hold the old and the new copy at once.
        const size_t chunkSize = std::max(ChunkSize, size);
        // A row larger than ChunkSize gets a mapping of its own size.
        void *data = ::mmap(nullptr, chunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED)
            throw std::bad_alloc();
        m_chunks.push_back(
            {std::unique_ptr<char[], Unmap>(static_cast<char *>(data), Unmap{chunkSize}), chunkSize, 0});
        // The count belongs to the last chunk, so it starts again with the new one.
        m_populated = 0;
    }
    Chunk &chunk = m_chunks.back();
    // The pages are made in batches ahead of the rows: one fault per page
    // would cost more than copying the rows into them.
    if (chunk.used + size > m_populated) {
        // Rounds up to whole steps of 256 KiB: a row ending at byte 300000 has pages made up to
        // 524288. The cap matters for an oversized chunk, whose length need not be a multiple of
        // the step.
        const size_t end =
            std::min(chunk.size, (chunk.used + size + PopulateStep - 1) / PopulateStep * PopulateStep);
#ifdef MADV_POPULATE_WRITE
        // An older kernel refuses: its pages are then made as they are written.
        ::madvise(chunk.data.get() + m_populated, end - m_populated, MADV_POPULATE_WRITE);
#endif
        // Set whether or not the kernel took the advice, so the same range is not asked for again.
        m_populated = end;
    }
    // Nothing is claimed yet: until kept() runs, another call may return the same address.
    return chunk.data.get() + chunk.used;
}

// Must follow room() with the same size and no other row in between, since it claims space in the
// last chunk. In chunk 1 with 500 bytes used, a row of 20 gets the place (1 << 40) | 500 and
// leaves 520 used.
quint64 CompactRowStorage::kept(size_t size) {
    Chunk &chunk = m_chunks.back();
    const quint64 place = (quint64(m_chunks.size() - 1) << OffsetBits) | chunk.used;
    chunk.used += size;
    return place;
}

quint64 CompactRowStorage::keepRow() {
    const size_t size = m_row.size();
    std::memcpy(room(size), m_row.data(), size);
    // Clearing keeps the capacity, so the next row is usually built without allocating.
    m_row.clear();
    return kept(size);
}

// The id is the row's index in m_rowStarts, so ids run on from 0 in the order rows are added. The
// span needs a value for each column.
RowId CompactRowStorage::appendRow(std::span<const QVariant> values) {
    for (int column = 0; column < m_columnCount; ++column)
        encode(values[static_cast<size_t>(column)]);
    const auto row = static_cast<RowId>(m_rowStarts.size());
    m_rowStarts.push_back(keepRow());
    return row;
}

RowId CompactRowStorage::appendWireRow(std::span<const QByteArrayView> cells) {
    // Written straight into its place: a big read copies each byte once.
    size_t size = 0;
    // The first pass finds the exact size, because room() must be told before a byte is written. A
    // cell of 128 bytes counts 1 for the tag, 2 for the length and 128 for the content, 131 in
    // all. The count must agree with what the second pass writes.
    for (const QByteArrayView cell : cells) {
        size += 1;
        if (cell.data() != nullptr && cell.size() >= ShortWire) {
            for (auto length = static_cast<quint64>(cell.size()); length >= 0x80; length >>= 7)
                ++size;
            size += 1;
        }
        if (cell.data() != nullptr)
            size += static_cast<size_t>(cell.size());
    }
    char *at = room(size);
    for (int column = 0; column < m_columnCount; ++column) {
        const QByteArrayView cell = cells[static_cast<size_t>(column)];
        // The pointer decides, not the size: an empty view that has a data pointer is an empty
        // cell, not NULL.
        if (cell.data() == nullptr) {
            *at++ = static_cast<char>(Tag::WireNull);
            continue;
        }
        if (cell.size() < ShortWire) {
            *at++ = static_cast<char>(ShortWire | static_cast<quint8>(cell.size()));
            std::memcpy(at, cell.data(), static_cast<size_t>(cell.size()));
            at += cell.size();
            continue;
        }
        *at++ = static_cast<char>(Tag::Wire);
        // The same coding as putLength(), written through a raw pointer into the chunk.
        auto length = static_cast<quint64>(cell.size());
        do {
            quint8 byte = length & 0x7F;
            length >>= 7;
            if (length != 0)
                byte |= 0x80;
            *at++ = static_cast<char>(byte);
        } while (length != 0);
        std::memcpy(at, cell.data(), static_cast<size_t>(cell.size()));
        at += cell.size();
    }
    const auto row = static_cast<RowId>(m_rowStarts.size());
    m_rowStarts.push_back(kept(size));
    return row;
}

// The id stays the same while its place changes, so callers can go on using it. A released row
// gets a place again this way.
void CompactRowStorage::setRow(RowId row, std::span<const QVariant> values) {
    for (int column = 0; column < m_columnCount; ++column)
        encode(values[static_cast<size_t>(column)]);
    m_rowStarts[row] = keepRow();
}

// Gives up the place but not the id: rowCount() still counts the row, and its bytes stay in the
// chunk.
void CompactRowStorage::releaseRow(RowId row) {
    m_rowStarts[row] = ReleasedRow;
}

// Cells have no index of their own, so the cost grows with the column number. Returns null for a
// released row, which callers must test before reading.
const char *CompactRowStorage::cellStart(RowId row, int column) const {
    const quint64 place = m_rowStarts[row];
    if (place == ReleasedRow)
        return nullptr;
    // The high bits pick the chunk and the low 40 bits the offset in it.
    const char *at = m_chunks[place >> OffsetBits].data.get() + (place & ((quint64(1) << OffsetBits) - 1));
    for (int c = 0; c < column; ++c)
        skip(at);
    return at;
}

bool CompactRowStorage::isNull(RowId row, int column) const {
    const char *at = cellStart(row, column);
    if (at == nullptr)
        return true;
    // The first byte of a short Wire cell is 0x80 or more and so matches neither tag. The column's
    // decoder is not called.
    const auto tag = static_cast<Tag>(*at);
    return tag == Tag::Null || tag == Tag::WireNull;
}

// Walks the row once, where a value() call per column would start from the first cell each time.
// The views point into the chunk without a copy, so they must not outlive this storage. Wire bytes
// are handed out as they came, without the decoder.
void CompactRowStorage::storedCells(RowId row, std::span<StoredCell> cells) const {
    const char *at = cellStart(row, 0);
    for (int column = 0; column < m_columnCount; ++column) {
        StoredCell &cell = cells[static_cast<size_t>(column)];
        // A released row reads as NULL in every column.
        if (at == nullptr) {
            cell = {StoredCell::Form::Null, {}};
            continue;
        }
        if (const auto shortCell = shortWireCell(at)) {
            cell = {StoredCell::Form::Text, *shortCell};
            skip(at);
            continue;
        }
        switch (static_cast<Tag>(*at)) {
        case Tag::Null:
        case Tag::WireNull:
            cell = {StoredCell::Form::Null, {}};
            break;
        case Tag::Utf8:
        case Tag::Wire: {
            const char *length = at + 1;
            const auto size = static_cast<qsizetype>(getLength(length));
            cell = {StoredCell::Form::Text, QByteArrayView(length, size)};
            break;
        }
        default:
            // Numbers, dates, UTF-16 texts and byte arrays have no UTF-8 text to point at, so the
            // cell is left in its default state.
            cell = {};
            break;
        }
        skip(at);
    }
}

// Decodes afresh on every call; nothing is cached. A wire cell goes through the column's decoder,
// which must have been set by then.
QVariant CompactRowStorage::value(RowId row, int column) const {
    const char *at = cellStart(row, column);
    if (at == nullptr)
        return QVariant();
    if (const auto cell = shortWireCell(at))
        return m_decoders[static_cast<size_t>(column)](*cell);
    switch (static_cast<Tag>(*at++)) {
    case Tag::Null:
        return QVariant(QMetaType(get<qint32>(at)));
    case Tag::Int:
        return get<qint32>(at);
    case Tag::UInt:
        return get<quint32>(at);
    case Tag::LongLong:
        return get<qint64>(at);
    case Tag::ULongLong:
        return get<quint64>(at);
    case Tag::Double:
        return get<double>(at);
    case Tag::Bool:
        return get<quint8>(at) != 0;
    case Tag::Utf8: {
        const auto length = static_cast<qsizetype>(getLength(at));
        return QString::fromUtf8(at, length);
    }
    case Tag::Utf16: {
        const auto length = static_cast<qsizetype>(getLength(at));
        // The units are copied bytewise, as they may start at an odd address in the chunk.
        QString text(length, Qt::Uninitialized);
        std::memcpy(text.data(), at, static_cast<size_t>(2 * length));
        return text;
    }
    case Tag::Bytes: {
        const auto length = static_cast<qsizetype>(getLength(at));
        return QByteArray(at, length);
    }
    case Tag::Date:
        return QDate::fromJulianDay(get<qint64>(at));
    case Tag::Time:
        return QTime::fromMSecsSinceStartOfDay(get<qint32>(at));
    case Tag::DateTime: {
        // The four reads must keep the order in which encode() wrote the fields.
        const QDate date = QDate::fromJulianDay(get<qint64>(at));
        const QTime time = QTime::fromMSecsSinceStartOfDay(get<qint32>(at));
        const auto spec = static_cast<Qt::TimeSpec>(get<quint8>(at));
        const qint32 offset = get<qint32>(at);
        return QDateTime(date, time, spec, offset);
    }
    case Tag::Wire: {
        const auto length = static_cast<qsizetype>(getLength(at));
        return m_decoders[static_cast<size_t>(column)](QByteArrayView(at, length));
    }
    case Tag::WireNull:
        // The decoder also gets NULLs, so it decides which null value the column yields.
        return m_decoders[static_cast<size_t>(column)](QByteArrayView());
    case Tag::Other:
        return m_otherValues[get<quint32>(at)];
    }
    return QVariant();
}

} // namespace corvane
