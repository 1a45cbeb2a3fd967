#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// The shared string table (SST) of a BIFF8 workbook: every text cell names a
// string of it by index. The table is one SST record followed by as many
// CONTINUE records as its strings need, then an EXTSST record that indexes
// every few strings for readers that seek.
namespace corvane::xls {

// Where a string starts in the table's records, both counted in bytes from
// the SST record's header: the string's first byte and the header of the
// record it starts in.
struct StringStart {
    quint32 position = 0;
    quint32 recordStart = 0;
};

struct SharedString {
    QString text;
    // Neither formatting runs nor phonetic data: a new cell with the same
    // text may use it.
    bool plain = true;
};

// Decodes the table: `records` is the SST record and the CONTINUE records
// after it, headers included, exactly as they stand in the stream. Gives
// every string with where it starts. Returns why it cannot.
std::optional<QString> parseSharedStrings(QByteArrayView records, std::vector<SharedString> &strings,
                                          std::vector<StringStart> &starts);

// Appends strings to a table. The template's records are kept byte for byte,
// only its last record grows; new strings are split across CONTINUE records
// as readers require: a string's header never ends a record without its first
// character, a string that goes on in a new record repeats its flags byte
// there, 16-bit characters split only between whole characters and never
// between the halves of a surrogate pair.
class SstBuilder final {
public:
    // A new, empty table.
    SstBuilder();
    // Goes on after the template's table as parseSharedStrings read it.
    SstBuilder(QByteArray records, std::vector<StringStart> starts);
    // Builds the table at the end of `before` (the stream written so far),
    // from the template's records, or a new table when there are none, so
    // that the table need not be copied into the stream. finish() then
    // gives the stream with the table; its starts count from the table.
    SstBuilder(QByteArray before, QByteArrayView records, std::vector<StringStart> starts);

    void append(QStringView text);
    // A text whose characters all fit one byte, written in that form.
    void append(QLatin1StringView text);

    quint32 count() const { return static_cast<quint32>(m_starts.size()); }
    const std::vector<StringStart> &starts() const { return m_starts; }

    // The records with the counts set: `total` is the number of LABELSST
    // cells in the workbook.
    const QByteArray &finish(quint32 total);
    // The records (after what came before them), finished, to go on with.
    QByteArray take(quint32 total) {
        finish(total);
        return std::move(m_records);
    }

private:
    void startContinue();
    void closeRecord();
    qsizetype room() const;
    template <typename Unit> void appendUnits(const Unit *units, qsizetype length, bool wide);

    QByteArray m_records;
    std::vector<StringStart> m_starts;
    qsizetype m_recordStart = 0;
    qsizetype m_base = 0; // where the table starts in m_records
};

// How many strings share one EXTSST entry for a table of `count` strings.
quint16 extSstBucketSize(quint32 count);

// The EXTSST record, header included, for a table whose SST record starts at
// `tableOffset` in the stream.
QByteArray buildExtSst(const std::vector<StringStart> &starts, quint32 tableOffset);

} // namespace corvane::xls
