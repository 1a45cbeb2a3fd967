#pragma once

#include "LargePages.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <memory>
#include <string>
#include <vector>

namespace corvane::xls {

// A text of the pool: one byte a character where every character fits one
// (the form BIFF8 calls compressed), two otherwise.
class PoolText final {
public:
    PoolText() = default;
    PoolText(QLatin1StringView text)
        : m_chars(text.data())
        , m_length(text.size()) {}
    PoolText(QStringView text)
        : m_chars(text.utf16())
        , m_length(text.size())
        , m_wide(true) {}

    bool isWide() const { return m_wide; }
    // In UTF-16 code units, as a cell counts them.
    qsizetype size() const { return m_length; }
    QLatin1StringView latin1() const { return {static_cast<const char *>(m_chars), m_length}; }
    QStringView utf16() const { return {static_cast<const char16_t *>(m_chars), m_length}; }
    QString toString() const { return m_wide ? utf16().toString() : latin1().toString(); }

private:
    const void *m_chars = nullptr;
    qsizetype m_length = 0;
    bool m_wide = false;
};

// The strings of the shared string table by text: the template's plain
// strings and every new one, each held once. Texts live in large blocks, in
// one byte a character where they can, and are found through an
// open-addressing table, so a large export makes no allocation per cell.
class StringPool final {
public:
    // New strings take the indices from `firstNew` on.
    explicit StringPool(quint32 firstNew = 0);

    // Room for this many more strings, so that a large export does not grow
    // the table again and again.
    void reserve(std::size_t strings);

    // A template string that a new cell with the same text may share.
    // The first of equal texts wins.
    void seed(QStringView text, quint32 index);

    // Decodes UTF-8 (invalid sequences become U+FFFD) for a look at the
    // text before it is added; valid until the next call.
    PoolText stage(QByteArrayView utf8);
    // The index of the staged text, added as a new string when it is new.
    quint32 addStaged();
    quint32 add(QStringView text);

    quint32 newCount() const { return static_cast<quint32>(m_entries.size() - m_seeds); }
    // The i-th new string.
    PoolText newString(quint32 i) const { return textOf(m_entries[m_seeds + i]); }

private:
    struct Entry {
        const char *chars;
        quint32 length : 31;
        quint32 wide : 1;
        quint32 index;
    };
    static PoolText textOf(const Entry &entry) {
        if (entry.wide)
            return QStringView(reinterpret_cast<const char16_t *>(entry.chars), qsizetype(entry.length));
        return QLatin1StringView(entry.chars, qsizetype(entry.length));
    }
    // The text in its one-byte form, in `room`, when every character fits one.
    static PoolText narrowed(QStringView text, std::string &room);
    // The hash beside the entry, so that a probe reads no entry of another text.
    struct Slot {
        quint32 entry; // entry + 1, 0 for a free slot
        quint32 hash;
    };
    Slot &slotFor(PoolText text, quint32 hash);
    void growTo(std::size_t slotCount);
    quint32 insert(PoolText text, quint32 index);
    // A place for the text that stays where it is.
    const char *keep(PoolText text);

    quint32 m_firstNew;
    std::size_t m_seeds = 0;
    struct FreeBlock {
        void operator()(char *block) const { std::free(block); }
    };
    std::vector<std::unique_ptr<char[], FreeBlock>> m_blocks;
    char *m_blockFree = nullptr; // the free end of the last block
    std::size_t m_blockLeft = 0; // and how many bytes it holds
    std::vector<Entry, LargePages<Entry>> m_entries;
    std::vector<Slot, LargePages<Slot>> m_slots;
    std::u16string m_staged;
    std::string m_stagedBytes;
    std::string m_narrowed;
    PoolText m_stagedText;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

} // namespace corvane::xls
