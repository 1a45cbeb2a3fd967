#include "CsvWriter.h"

#include "LocaleCharset.h"

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {

constexpr char LineEnd[] = "\r\n";

template <typename Char> bool needsQuote(Char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
}

bool needsQuotes(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return needsQuote(c.unicode()); });
}

// Appends without QByteArray::append()'s work per call: a big export makes
// millions of these.
void appendBytes(QByteArray &buffer, QByteArrayView bytes) {
    const qsizetype at = buffer.size();
    if (buffer.capacity() < at + bytes.size())
        buffer.reserve(std::max(2 * buffer.capacity(), at + bytes.size()));
    buffer.resize(at + bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(buffer.data() + at, bytes.data(), static_cast<size_t>(bytes.size()));
}

void encode(QByteArray &buffer, QStringView text, QStringEncoder &encoder) {
    // Most values are short: encoded on the stack and appended, the buffer
    // grows by doubling instead of being resized for every value.
    char local[768];
    if (text.size() * 3 <= qsizetype(sizeof local)) {
        const char *end = encoder.appendToBuffer(local, text);
        appendBytes(buffer, QByteArrayView(local, end - local));
        return;
    }
    const qsizetype start = buffer.size();
    buffer.resize(start + encoder.requiredSpace(text.size()));
    char *end = encoder.appendToBuffer(buffer.data() + start, text);
    buffer.truncate(end - buffer.constData());
}

} // namespace

void CsvWriter::appendField(QByteArray &buffer, QStringView text, QStringEncoder &encoder) {
    if (!needsQuotes(text)) {
        encode(buffer, text, encoder);
        return;
    }
    buffer.append('"');
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(u'"'); at >= 0; at = text.indexOf(u'"', from)) {
        encode(buffer, text.mid(from, at + 1 - from), encoder);
        buffer.append('"');
        from = at + 1;
    }
    encode(buffer, text.mid(from), encoder);
    buffer.append('"');
}

void CsvWriter::appendField(QByteArray &buffer, QByteArrayView utf8) {
    if (std::none_of(utf8.begin(), utf8.end(), needsQuote<char>)) {
        appendBytes(buffer, utf8);
        return;
    }
    appendBytes(buffer, "\"");
    qsizetype from = 0;
    for (qsizetype at = utf8.indexOf('"'); at >= 0; at = utf8.indexOf('"', from)) {
        appendBytes(buffer, utf8.sliced(from, at + 1 - from));
        appendBytes(buffer, "\"");
        from = at + 1;
    }
    appendBytes(buffer, utf8.sliced(from));
    appendBytes(buffer, "\"");
}

void CsvWriter::append(QStringView text) {
    appendField(m_buffer, text, m_encoder);
}

bool CsvWriter::begin(int columnCount, int roundCount) {
    m_columnCount = columnCount;
    m_buffer.clear();
    // A guess that saves most of the regrowing on a big table.
    m_buffer.reserve(static_cast<qsizetype>(roundCount + 1) * (columnCount * 16 + 2));
    if (columnCount == 0)
        m_buffer.append(LineEnd);
    return true;
}

bool CsvWriter::header(int column, const QString &fieldName) {
    if (column > 0)
        m_buffer.append(',');
    append(fieldName);
    if (column == m_columnCount - 1)
        m_buffer.append(LineEnd);
    return true;
}

void CsvWriter::beginRound(int) {
    m_lineStart = m_buffer.size();
}

bool CsvWriter::cell(int, int column, const QString &text) {
    if (column > 0)
        appendBytes(m_buffer, ",");
    append(text);
    return true;
}

bool CsvWriter::cellUtf8(int, int column, QByteArrayView text) {
    if (column > 0)
        appendBytes(m_buffer, ",");
    appendField(m_buffer, text);
    return true;
}

void CsvWriter::endRound(int) {
    appendBytes(m_buffer, LineEnd);
}

void CsvWriter::abandonRound(int) {
    m_buffer.truncate(m_lineStart);
}

QByteArray CsvWriter::bytes(const QByteArray &codeset) const {
    // UTF-8 is what was built: the buffer itself, not a copy of it.
    return IsUtf8Codeset(codeset) ? m_buffer : EncodeUtf8As(m_buffer, codeset);
}

} // namespace corvane
