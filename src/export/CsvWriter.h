#pragma once

#include "SourceWalk.h"

#include <QByteArray>
#include <QStringEncoder>

namespace corvane {

// Builds a CSV file in memory as the walk reads the source: a header of field
// names, one line per round, "," between values, CR LF after every line.
//
// A value or name holding a comma, a double quote, CR or LF is enclosed in
// double quotes with its quotes doubled, so a CSV reader gets it back whole;
// everything else is written exactly as it is (blanks kept, nothing trimmed).
// A round that fails leaves no part of its line behind.
class CsvWriter final : public ExportSink {
public:
    bool begin(int columnCount, int roundCount) override;
    bool header(int column, const QString &fieldName) override;
    void beginRound(int round) override;
    bool cell(int round, int column, const QString &text) override;
    bool cellUtf8(int round, int column, QByteArrayView text) override;
    void endRound(int round) override;
    void abandonRound(int round) override;
    QString refusal() const override { return QString(); }

    // What was built, as UTF-8.
    const QByteArray &utf8() const { return m_buffer; }
    // What was built, in the given character set (see EncodeUtf8As).
    QByteArray bytes(const QByteArray &codeset) const;

    // One field as the file holds it, quoted where it must be.
    static void appendField(QByteArray &buffer, QStringView text, QStringEncoder &encoder);
    static void appendField(QByteArray &buffer, QByteArrayView utf8);

private:
    void append(QStringView text);

    QByteArray m_buffer;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    int m_columnCount = 0;
    qsizetype m_lineStart = 0;
};

} // namespace corvane
