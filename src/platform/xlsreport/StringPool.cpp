#include "StringPool.h"

#include <QHashFunctions>
#include <algorithm>
#include <cstring>

namespace corvane::xls {

StringPool::StringPool(quint32 firstNew)
    : m_firstNew(firstNew)
    , m_slots(1024, 0) {}

quint32 *StringPool::slotFor(QStringView text, std::size_t hash) {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        quint32 &slot = m_slots[i];
        if (slot == 0)
            return &slot;
        const Entry &entry = m_entries[slot - 1];
        if (entry.hash == hash && entry.length == std::size_t(text.size()) &&
            std::equal(text.utf16(), text.utf16() + text.size(), entry.chars))
            return &slot;
    }
}

void StringPool::grow() {
    std::vector<quint32> table(m_slots.size() * 2, 0);
    const std::size_t mask = table.size() - 1;
    for (std::size_t e = 0; e < m_entries.size(); ++e) {
        std::size_t i = m_entries[e].hash & mask;
        while (table[i] != 0)
            i = (i + 1) & mask;
        table[i] = static_cast<quint32>(e + 1);
    }
    m_slots.swap(table);
}

quint32 StringPool::insert(QStringView text, quint32 index) {
    // At most half full, so that probes stay short.
    if (2 * (m_entries.size() + 1) > m_slots.size())
        grow();
    const std::size_t hash = qHash(text);
    quint32 *slot = slotFor(text, hash);
    if (*slot != 0)
        return m_entries[*slot - 1].index;
    m_entries.push_back({keep(text), hash, static_cast<quint32>(text.size()), index});
    *slot = static_cast<quint32>(m_entries.size());
    return index;
}

const char16_t *StringPool::keep(QStringView text) {
    constexpr std::size_t BlockSize = std::size_t(1) << 18;
    const auto length = static_cast<std::size_t>(text.size());
    if (length > m_blockLeft) {
        // A text longer than a block gets one of its own; what was left of
        // the last block stays unused.
        const std::size_t size = std::max(BlockSize, length);
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
        m_blockFree = m_blocks.back().get();
        m_blockLeft = size;
    }
    char16_t *place = m_blockFree;
    if (length != 0)
        std::memcpy(place, text.utf16(), length * sizeof(char16_t));
    m_blockFree += length;
    m_blockLeft -= length;
    return place;
}

void StringPool::seed(QStringView text, quint32 index) {
    const std::size_t before = m_entries.size();
    insert(text, index);
    m_seeds += m_entries.size() - before;
}

QStringView StringPool::stage(QByteArrayView utf8) {
    m_staged.resize(
        std::max<std::size_t>(m_staged.size(), std::size_t(m_decoder.requiredSpace(utf8.size()))));
    QChar *begin = reinterpret_cast<QChar *>(m_staged.data());
    m_stagedLength = m_decoder.appendToBuffer(begin, utf8) - begin;
    return QStringView(m_staged.data(), m_stagedLength);
}

quint32 StringPool::addStaged() {
    return add(QStringView(m_staged.data(), m_stagedLength));
}

quint32 StringPool::add(QStringView text) {
    return insert(text, m_firstNew + newCount());
}

} // namespace corvane::xls
