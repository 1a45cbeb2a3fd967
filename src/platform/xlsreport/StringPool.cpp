#include "StringPool.h"

#include <QHashFunctions>
#include <algorithm>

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
        if (m_hashes[slot - 1] == hash && entry.length == std::size_t(text.size()) &&
            std::equal(text.utf16(), text.utf16() + text.size(), m_chars.data() + entry.begin))
            return &slot;
    }
}

void StringPool::grow() {
    std::vector<quint32> table(m_slots.size() * 2, 0);
    const std::size_t mask = table.size() - 1;
    for (std::size_t e = 0; e < m_entries.size(); ++e) {
        std::size_t i = m_hashes[e] & mask;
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
    m_entries.push_back({m_chars.size(), static_cast<quint32>(text.size()), index});
    m_hashes.push_back(hash);
    m_chars.append(text.utf16(), std::size_t(text.size()));
    *slot = static_cast<quint32>(m_entries.size());
    return index;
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
