#pragma once

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringView>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace corvane::xls {

// The strings of the shared string table by text: the template's plain
// strings and every new one, each held once. Texts live in one buffer and
// are found through an open-addressing table, so a large export makes no
// allocation per cell.
class StringPool final {
public:
    // New strings take the indices from `firstNew` on.
    explicit StringPool(quint32 firstNew = 0);

    // A template string that a new cell with the same text may share.
    // The first of equal texts wins.
    void seed(QStringView text, quint32 index);

    // Decodes UTF-8 (invalid sequences become U+FFFD) for a look at the
    // text before it is added; valid until the next call.
    QStringView stage(QByteArrayView utf8);
    // The index of the staged text, added as a new string when it is new.
    quint32 addStaged();
    quint32 add(QStringView text);

    quint32 newCount() const { return static_cast<quint32>(m_entries.size() - m_seeds); }
    // The i-th new string.
    QStringView newString(quint32 i) const {
        const Entry &entry = m_entries[m_seeds + i];
        return QStringView(entry.chars, entry.length);
    }

private:
    struct Entry {
        const char16_t *chars;
        std::size_t hash;
        quint32 length;
        quint32 index;
    };
    quint32 *slotFor(QStringView text, std::size_t hash);
    void grow();
    quint32 insert(QStringView text, quint32 index);
    // A place for the text that stays where it is.
    const char16_t *keep(QStringView text);

    quint32 m_firstNew;
    std::size_t m_seeds = 0;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    char16_t *m_blockFree = nullptr; // the free end of the last block
    std::size_t m_blockLeft = 0;     // and how many characters it holds
    std::deque<Entry> m_entries;
    std::vector<quint32> m_slots; // entry + 1, 0 for a free slot
    std::u16string m_staged;
    qsizetype m_stagedLength = 0;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

} // namespace corvane::xls
