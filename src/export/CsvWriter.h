#pragma once

#include "SourceWalk.h"

#include <QByteArray>
#include <QStringEncoder>
#include <functional>
#include <memory>

namespace corvane {

class WholeFileWriter;

// Builds a CSV file as the walk reads the source: a header of field names,
// one line per round, "," between values, CR LF after every line.
//
// A value or name holding a comma, a double quote, CR or LF is enclosed in
// double quotes with its quotes doubled, so a CSV reader gets it back whole;
// everything else is written exactly as it is (blanks kept, nothing trimmed).
// A round that fails leaves no part of its line behind.
class CsvWriter final : public ExportSink {
public:
    // Takes the file's bytes piece by piece, each piece whole lines of
    // UTF-8; may throw, which stops the walk.
    using Output = std::function<void(QByteArrayView utf8)>;

    // Keeps the whole file in memory (see utf8()).
    CsvWriter();
    // Hands the file to `output` a megabyte or so at a time; see finish().
    explicit CsvWriter(Output output);
    ~CsvWriter() override;
    CsvWriter(const CsvWriter &) = delete;
    CsvWriter &operator=(const CsvWriter &) = delete;

    bool begin(int columnCount, int roundCount) override;
    bool header(int column, const QString &fieldName) override;
    void beginRound(int round) override;
    bool cell(int round, int column, const QString &text) override;
    bool cellUtf8(int round, int column, QByteArrayView text) override;
    void endRound(int round) override;
    void abandonRound(int round) override;
    QString refusal() const override { return QString(); }

    // Hands what is left to the output.
    void finish();

    // What was built and not yet handed out, as UTF-8.
    QByteArrayView utf8() const;

    // One field as the file holds it, quoted where it must be.
    static void appendField(QByteArray &buffer, QStringView text, QStringEncoder &encoder);
    static void appendField(QByteArray &buffer, QByteArrayView utf8);

private:
    class Buffer;

    void appendText(QStringView text);
    void handOut();

    std::unique_ptr<Buffer> m_buffer;
    Output m_output;
    // Stateless: a lone surrogate at a value's end becomes a replacement
    // character there, not carried into the next value.
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    int m_columnCount = 0;
    qsizetype m_lineStart = 0;
};

// An output that writes the pieces into the file in the given character set
// (see EncodeUtf8As).
CsvWriter::Output EncodedInto(WholeFileWriter &file, const QByteArray &codeset);

} // namespace corvane
