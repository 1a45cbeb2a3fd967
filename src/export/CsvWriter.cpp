/*
 * Builds CSV as UTF-8 in one growing buffer, with commas between fields and CRLF after each line.
 * The calls run in order: begin, header per column, then for each row beginRound, its cells and
 * endRound or abandonRound, and finish at the end. With an output, the buffer is passed on in
 * pieces of whole lines and reused; without one, the whole table stays in it for utf8() to view.
 */
#include "CsvWriter.h"

#include "LocaleCharset.h"
#include "WholeFile.h"

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {

constexpr char LineEnd[] = "\r\n";
constexpr char Quote[] = "\"";
// Handed to the output once this much is built: the buffer stays in the
// cache and is never grown, however big the table.
constexpr qsizetype HandOutSize = qsizetype(1) << 20;

bool needsQuote(char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
}

// Appends one field to anything with append(QByteArrayView).
template <typename Bytes> void appendUtf8Field(Bytes &buffer, QByteArrayView utf8) {
    if (std::none_of(utf8.begin(), utf8.end(), needsQuote)) {
        buffer.append(utf8);
        return;
    }
    buffer.append(Quote);
    qsizetype from = 0;
    // Each pass copies up to and including a quote, then adds a second one: a"b is written as
    // "a""b".
    for (qsizetype at = utf8.indexOf('"'); at >= 0; at = utf8.indexOf('"', from)) {
        buffer.append(utf8.sliced(from, at + 1 - from));
        buffer.append(Quote);
        from = at + 1;
    }
    buffer.append(utf8.sliced(from));
    buffer.append(Quote);
}

template <typename Bytes> void appendTextField(Bytes &buffer, QStringView text, QStringEncoder &encoder) {
    // Most values are short: encoded on the stack; a long one apart.
    char local[768];
    // A UTF-16 unit takes at most three bytes in UTF-8, so up to 256 units fit the local array.
    if (text.size() * 3 <= qsizetype(sizeof local)) {
        const char *end = encoder.appendToBuffer(local, text);
        appendUtf8Field(buffer, QByteArrayView(local, end - local));
        return;
    }
    QByteArray utf8(encoder.requiredSpace(text.size()), Qt::Uninitialized);
    // requiredSpace is an upper bound; the end pointer returned by the encoder gives the real
    // length.
    utf8.truncate(encoder.appendToBuffer(utf8.data(), text) - utf8.constData());
    appendUtf8Field(buffer, utf8);
}

} // namespace

// Bytes appended without QByteArray's work per call: an export of a big
// table makes millions of appends.
class CsvWriter::Buffer {
public:
    // The bytes must not lie in this buffer, because grow frees the old block before they are
    // copied.
    void append(QByteArrayView bytes) {
        const auto size = static_cast<size_t>(bytes.size());
        if (m_capacity - m_size < size)
            grow(size);
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (size != 0)
            std::memcpy(m_data.get() + m_size, bytes.data(), size);
        m_size += size;
    }
    void reserve(size_t capacity) {
        if (capacity > m_capacity)
            grow(capacity - m_size);
    }
    // Only for shortening: the size is not checked against what has been written.
    void truncate(qsizetype size) { m_size = static_cast<size_t>(size); }
    void clear() { m_size = 0; }
    qsizetype size() const { return static_cast<qsizetype>(m_size); }
    QByteArrayView view() const { return {m_data.get(), size()}; }

private:
    void grow(size_t more) {
        // At least doubles, so that many small appends cause few copies: with capacity 100, 90
        // used and 50 more needed, the new block has 200.
        const size_t capacity = std::max(2 * m_capacity, m_size + more);
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size != 0)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

CsvWriter::CsvWriter()
    : m_buffer(std::make_unique<Buffer>()) {}

CsvWriter::CsvWriter(Output output)
    : m_buffer(std::make_unique<Buffer>())
    , m_output(std::move(output)) {}

// Defined here because destroying the buffer needs the complete Buffer type.
CsvWriter::~CsvWriter() = default;

void CsvWriter::appendField(QByteArray &buffer, QStringView text, QStringEncoder &encoder) {
    appendTextField(buffer, text, encoder);
}

void CsvWriter::appendField(QByteArray &buffer, QByteArrayView utf8) {
    appendUtf8Field(buffer, utf8);
}

void CsvWriter::appendText(QStringView text) {
    appendTextField(*m_buffer, text, m_encoder);
}

bool CsvWriter::begin(int columnCount, int roundCount) {
    m_columnCount = columnCount;
    m_buffer->clear();
    // Held whole, the file is about this big; handed out, never more than a piece.
    const auto guess = static_cast<qsizetype>(roundCount + 1) * (columnCount * 16 + 2);
    // A piece can pass HandOutSize by the length of its last line, so twice that size is reserved
    // at most. 1000 rows of 10 columns are guessed at 1001 * 162 = 162162 bytes.
    m_buffer->reserve(static_cast<size_t>(m_output ? std::min(guess, 2 * HandOutSize) : guess));
    // Without columns no header call comes to end the header line, so it is ended here.
    if (columnCount == 0)
        m_buffer->append(LineEnd);
    return true;
}

bool CsvWriter::header(int column, const QString &fieldName) {
    if (column > 0)
        m_buffer->append(",");
    appendText(fieldName);
    if (column == m_columnCount - 1)
        m_buffer->append(LineEnd);
    return true;
}

void CsvWriter::beginRound(int) {
    // An offset rather than a pointer, so it stays valid when the buffer grows during the row.
    m_lineStart = m_buffer->size();
}

bool CsvWriter::cell(int, int column, const QString &text) {
    if (column > 0)
        m_buffer->append(",");
    appendText(text);
    return true;
}

bool CsvWriter::cellUtf8(int, int column, QByteArrayView text) {
    if (column > 0)
        m_buffer->append(",");
    // The text is already UTF-8 and skips the encoder, but is quoted by the same rules.
    appendUtf8Field(*m_buffer, text);
    return true;
}

void CsvWriter::endRound(int) {
    m_buffer->append(LineEnd);
    // Checked only between rows: an unfinished row is still in the buffer, so abandonRound can
    // take it back.
    if (m_output && m_buffer->size() >= HandOutSize)
        handOut();
}

void CsvWriter::abandonRound(int) {
    // Drops the cells written since beginRound. It must replace endRound, not follow it, since by
    // then the line may have been handed out.
    m_buffer->truncate(m_lineStart);
}

void CsvWriter::handOut() {
    // The view is valid only during this call, as the buffer is then refilled from its start; an
    // output that keeps the bytes must copy them.
    m_output(m_buffer->view());
    m_buffer->clear();
}

void CsvWriter::finish() {
    // Passes on the last piece, which never reached HandOutSize.
    if (m_output && m_buffer->size() > 0)
        handOut();
}

QByteArrayView CsvWriter::utf8() const {
    // The view lasts until the next append. With an output set, it covers only what has not been
    // handed out yet.
    return m_buffer->view();
}

// The returned function refers to the file, which must outlive it, but holds its own copy of the
// codeset.
CsvWriter::Output EncodedInto(WholeFileWriter &file, const QByteArray &codeset) {
    if (IsUtf8Codeset(codeset))
        return [&file](QByteArrayView utf8) { file.write(utf8); };
    // Each piece is whole lines, so no character is split between two.
    return [&file, codeset](QByteArrayView utf8) { file.write(EncodeUtf8As(utf8, codeset)); };
}

} // namespace corvane
