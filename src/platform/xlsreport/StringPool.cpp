/*
 * Keeps one copy of each distinct text and finds its index again by hash. seed(), add() and
 * addStaged() pass a text, one byte a character where it fits, to insert(), which probes the slot
 * table and appends an entry when the text is new. Slots hold entry numbers and stored hashes, so
 * neither the growing of m_entries nor a rehash touches the characters. Template strings must be
 * seeded before new ones are added, because newCount() and newString() take the first m_seeds
 * entries for seeds.
 */
#include "StringPool.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace corvane::xls {

namespace {

// FNV-1a over the bytes, then mixed so that the low bits, which pick the
// slot, depend on every byte: texts that differ only at their end (numbers,
// dates) must not crowd neighbouring slots.
quint32 hashOf(PoolText text) {
    const auto *bytes =
        static_cast<const unsigned char *>(text.isWide() ? static_cast<const void *>(text.utf16().utf16())
                                                         : static_cast<const void *>(text.latin1().data()));
    const std::size_t count = std::size_t(text.size()) * (text.isWide() ? 2 : 1);
    quint64 hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    return static_cast<quint32>(hash);
}

} // namespace

StringPool::StringPool(quint32 firstNew)
    : m_firstNew(firstNew)
    , m_slots(1024, Slot{0, 0}) {}

void StringPool::reserve(std::size_t strings) {
    const std::size_t total = m_entries.size() + strings;
    m_entries.reserve(total);
    // At most half full, as insert() keeps it.
    const std::size_t slotCount = std::bit_ceil(2 * (total + 1));
    // For 600 strings in an empty pool this asks for bit_ceil(1202) = 2048 slots, which is more
    // than the initial 1024, so the table is rehashed once; a table that is large enough stays.
    if (slotCount > m_slots.size())
        growTo(slotCount);
}

StringPool::Slot &StringPool::slotFor(PoolText text, quint32 hash) {
    // The slot count is a power of two, so the mask does the work of a modulo. The probe ends
    // because the table is at most half full and so has a free slot.
    const std::size_t mask = m_slots.size() - 1;
    const std::size_t bytes = std::size_t(text.size()) * (text.isWide() ? 2 : 1);
    const void *chars = text.isWide() ? static_cast<const void *>(text.utf16().utf16())
                                      : static_cast<const void *>(text.latin1().data());
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &slot = m_slots[i];
        if (slot.entry == 0)
            return slot;
        if (slot.hash != hash)
            continue;
        const Entry &entry = m_entries[slot.entry - 1];
        // A text has one form only, so texts of different forms differ.
        if (entry.length == std::size_t(text.size()) && bool(entry.wide) == text.isWide() &&
            (bytes == 0 || std::memcmp(entry.chars, chars, bytes) == 0))
            return slot;
    }
}

void StringPool::growTo(std::size_t slotCount) {
    std::vector<Slot, LargePages<Slot>> table(slotCount, Slot{0, 0});
    const std::size_t mask = table.size() - 1;
    for (const Slot &slot : m_slots) {
        if (slot.entry == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (table[i].entry != 0)
            i = (i + 1) & mask;
        table[i] = slot;
    }
    m_slots.swap(table);
}

quint32 StringPool::insert(PoolText text, quint32 index) {
    // At most half full, so that probes stay short.
    if (2 * (m_entries.size() + 1) > m_slots.size())
        growTo(m_slots.size() * 2);
    // The table has to grow before the probe: growTo() swaps m_slots, and the reference taken
    // below would point into the old table.
    const quint32 hash = hashOf(text);
    Slot &slot = slotFor(text, hash);
    // A known text keeps its first index, and the one passed in goes unused.
    if (slot.entry != 0)
        return m_entries[slot.entry - 1].index;
    m_entries.push_back({keep(text), static_cast<quint32>(text.size()), text.isWide() ? 1u : 0u, index});
    slot = {static_cast<quint32>(m_entries.size()), hash};
    return index;
}

const char *StringPool::keep(PoolText text) {
    constexpr std::size_t BlockSize = LargePage;
    const std::size_t bytes = std::size_t(text.size()) * (text.isWide() ? 2 : 1);
    // Two-byte characters start at an even place.
    const std::size_t pad = text.isWide() ? std::size_t(reinterpret_cast<quintptr>(m_blockFree) & 1) : 0;
    if (bytes + pad > m_blockLeft) {
        // A text longer than a block gets one of its own; what was left of
        // the last block stays unused.
        const std::size_t size = std::max(BlockSize, bytes);
        m_blocks.emplace_back(static_cast<char *>(allocateLarge(size)));
        m_blockFree = m_blocks.back().get();
        m_blockLeft = size;
    } else {
        m_blockFree += pad;
        m_blockLeft -= pad;
    }
    char *place = m_blockFree;
    // An empty text may arrive before a block exists; it then has a null place and a length of 0,
    // and nothing is copied.
    if (bytes != 0)
        std::memcpy(place,
                    text.isWide() ? static_cast<const void *>(text.utf16().utf16())
                                  : static_cast<const void *>(text.latin1().data()),
                    bytes);
    m_blockFree += bytes;
    m_blockLeft -= bytes;
    return place;
}

PoolText StringPool::narrowed(QStringView text, std::string &room) {
    const char16_t *units = text.utf16();
    // One character above 0xFF keeps the whole text wide. The wide result points at the caller's
    // characters, the narrow one into `room`, so it lasts only until `room` is next changed.
    if (std::any_of(units, units + text.size(), [](char16_t unit) { return unit > 0xFF; }))
        return text;
    room.resize(std::size_t(text.size()));
    std::transform(units, units + text.size(), room.begin(), [](char16_t unit) { return char(unit); });
    return QLatin1StringView(room.data(), text.size());
}

void StringPool::seed(QStringView text, quint32 index) {
    // A repeated seed adds no entry, so the difference is 0 or 1 and m_seeds stays the number of
    // entries before the first new string.
    const std::size_t before = m_entries.size();
    insert(narrowed(text, m_narrowed), index);
    m_seeds += m_entries.size() - before;
}

PoolText StringPool::stage(QByteArrayView utf8) {
    // Mostly plain ASCII (numbers, dates): its bytes are its one-byte form.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        m_stagedBytes.resize(std::size_t(utf8.size()));
        if (!utf8.isEmpty())
            std::memcpy(m_stagedBytes.data(), utf8.data(), std::size_t(utf8.size()));
        m_stagedText = QLatin1StringView(m_stagedBytes.data(), utf8.size());
        return m_stagedText;
    }
    m_staged.resize(
        std::max<std::size_t>(m_staged.size(), std::size_t(m_decoder.requiredSpace(utf8.size()))));
    QChar *begin = reinterpret_cast<QChar *>(m_staged.data());
    const qsizetype length = m_decoder.appendToBuffer(begin, utf8) - begin;
    m_stagedText = narrowed(QStringView(m_staged.data(), length), m_stagedBytes);
    return m_stagedText;
}

quint32 StringPool::addStaged() {
    // The count is taken before the insert, so with firstNew 10 and two new strings a third gets
    // 12; a text already held gives its old index.
    return insert(m_stagedText, m_firstNew + newCount());
}

quint32 StringPool::add(QStringView text) {
    return insert(narrowed(text, m_narrowed), m_firstNew + newCount());
}

} // namespace corvane::xls
